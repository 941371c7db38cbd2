// The worker sequence: the road of an install, from the first look for
// running editions to the end of the launcher.
#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

AnsiText StartFolder;
AnsiText SetupCommand;
AnsiText EditionFolder;

namespace {

constexpr char SetupStartFailed[] = "Setup was not able to start SETUP.EXE. Please run it manually.";
constexpr char InstallationCompleted[] = "Orvanta Installation completed.";
constexpr std::uint32_t SilentSetupPause = 15000;
constexpr std::uint32_t PauseBeforeHiding = 3000;
constexpr std::uint32_t PauseAfterHiding = 12000;
constexpr std::uint32_t CleanUpLookPause = 1000;

void ChooseNormalSetup() {
    SetupCommand = Engine::SetupCommandPlainInstall;
    SetWindowTextA(StatusLabel, "Starting Setup..");
}

// The handles are of no further use: the setup is known only through the
// pauses and its clean-up window from here on.
bool StartSetup() {
    StartupRecord startup;
    GetStartupInfoA(startup);
    ProcessRecord process;
    if (!CreateProcessA(SetupCommand, CreateNewProcessGroup, startup, process)) return false;
    CloseHandle(process.Thread);
    CloseHandle(process.Process);
    return true;
}

// The setup shows its clean-up window while it finishes; both modes wait
// 15 s before the first look, the normal mode hiding the launcher on the way.
void WaitForSetup() {
    if (SilentUpgrade) {
        Sleep(SilentSetupPause);
    } else {
        Sleep(PauseBeforeHiding);
        ShowWindow(LauncherWindow, SwHide);
        Sleep(PauseAfterHiding);
    }
    while (FindWindowA(Engine::CleanUpWindowTitle) != nullptr) Sleep(CleanUpLookPause);
}

// The dots stop before the box is up.
void ReportCompletion() {
    if (!SilentUpgrade) return;
    SilentUpgrade = false;
    ShowWorkerBox(InstallationCompleted, MbSystemModal | MbIconInformation);
}

void OpenWelcomePage() {
    if (!FileExists(EditionFolder + Engine::WelcomePagePath)) return;
    ShellExecuteA(nullptr, nullptr, Engine::WelcomePage, "", EditionFolder, SwShowMaximized);
}

void CopyNetworkSettings() {
    if (!FileExists(StartFolder + Engine::NetworkSettingsMarker)) return;
    CopyFileA(StartFolder + Engine::NetworkSettingsFile, EditionFolder + Engine::NetworkSettingsFile, false);
}

}  // namespace

int ShowWorkerBox(const char* text, std::uint32_t flags) { return MessageBoxA(GetFocus(), text, WorkerCaption, flags); }

std::uint32_t UpgradeWorker(void*) {
    CloseRunningEditions();
    StartFolder = GetCurrentDirectoryA();
    SilentUpgrade = false;
    SetupCommand = Engine::SetupCommandUsualMode;
    if (QueryPreviousEdition(EditionFolder)) {
        PrepareUpgrade();
    } else {
        ChooseNormalSetup();
    }
    if (!StartSetup()) {
        ShowWorkerBox(SetupStartFailed, MbSystemModal | MbIconError);
        return 0;
    }
    WaitForSetup();
    ReportCompletion();
    QueryCurrentEdition(EditionFolder);
    // Without the new edition's folder the names would point at the root of
    // the current drive: nothing is opened or written there.
    if (!EditionFolder.empty()) {
        OpenWelcomePage();
        CopyNetworkSettings();
    }
    SendMessageA(LauncherWindow, WmDestroy, 0, 0);
    return 1;
}
