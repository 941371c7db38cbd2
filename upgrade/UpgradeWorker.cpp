// The worker sequence: the road of an install, from the first look for
// running editions to the end of the launcher.
#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

AnsiText StartFolder;
AnsiText SetupCommand;
AnsiText EditionFolder;

namespace {

constexpr char InstallationCompleted[] = "Orvanta Installation completed.";
constexpr char StartingSetup[] = "Starting Setup..";
constexpr std::uint32_t SilentSetupPause = 15000;
constexpr std::uint32_t PauseBeforeHiding = 3000;
constexpr std::uint32_t PauseAfterHiding = 12000;

void ChooseNormalSetup() {
    SetupCommand = Engine::SetupCommandPlainInstall;
    SetWindowTextA(StatusLabel, StartingSetup);
}

// The setup shows its clean-up window while it finishes; both modes wait
// 15 s before the first look, the normal mode hiding the launcher on the way.
void WaitForSetup() {
    if (SilentUpgrade) {
        WriteRunLog("Waiting 15 s");
        Sleep(SilentSetupPause);
    } else {
        WriteRunLog("Waiting 3 s, hiding, waiting 12 s");
        Sleep(PauseBeforeHiding);
        ShowWindow(LauncherWindow, SwHide);
        Sleep(PauseAfterHiding);
    }
    WaitForCleanUpWindow();
}

// The dots stop before the box is up.
void ReportCompletion() {
    SilentUpgrade = false;
    ShowWorkerBox(InstallationCompleted, MbSystemModal | MbIconInformation);
}

// The old edition is gone and the new one did not arrive: the user is told
// why, and the setup runs in its usual mode so that it can be installed by
// hand; the dotted text would be stale by then.
bool FallBackAfterFailedUpgrade(const AnsiText& reason) {
    SilentUpgrade = false;
    ShowWorkerBox(BuildSetupFailureText(reason, RunLogName()).c_str(), MbSystemModal | MbIconWarning);
    SetupCommand = Engine::SetupCommandUsualMode;
    SetWindowTextA(StatusLabel, StartingSetup);
    SetupRun run;
    if (!StartSetup(run)) return false;
    WaitForSetup();
    CloseChild(run.Setup);
    return true;
}

// The page is opened as the signed-in user by the desktop's shell where
// there is one: the launcher runs with administrator rights, which a browser
// should not inherit.
const char* OpenWelcomePage(const AnsiText& page) {
    if (!FileExists(page)) return "none";
    if (OpenWithDesktopShell(Engine::WelcomePage, "", EditionFolder, SwShowMaximized)) {
        return "opened by the desktop's shell";
    }
    return ShellExecuteExA(Engine::WelcomePage, "", EditionFolder, SwShowMaximized)
               ? "opened by the launcher, no desktop shell"
               : "not opened, no desktop shell";
}

}  // namespace

std::uint32_t UpgradeWorker(void*) {
    if (LaunchMode != RunMode::Default) return UnattendedWorker();
    CloseRunningEditions();
    EnterStartFolder();
    SilentUpgrade = false;
    SetupCommand = Engine::SetupCommandUsualMode;
    if (QueryUnfinishedUpgrade(EditionFolder)) {
        PrepareSilentSetup();
    } else if (QueryPreviousEdition(EditionFolder)) {
        PrepareUpgrade();
    } else {
        ChooseNormalSetup();
    }
    SetupRun run;
    if (SilentUpgrade) run.LogName = StartFolder + Engine::SetupLogName;
    if (!StartSetup(run)) return 0;
    WaitForSetup();
    if (!SilentUpgrade) {
        CloseChild(run.Setup);
    } else {
        // The new folder is read again at the end, after the box, as ever.
        AnsiText newFolder;
        AnsiText reason;
        const bool failed = HasSilentSetupFailed(run, false, newFolder, reason);
        CloseChild(run.Setup);
        if (!failed) {
            ReportCompletion();
        } else if (!FallBackAfterFailedUpgrade(reason)) {
            return 0;
        }
    }
    if (IsEditionRegistered(Engine::CurrentEditionKey, EditionFolder)) DeleteUpgradePlan();
    // Without the new edition's folder the names would point at the root of
    // the current drive: nothing is opened or written there.
    if (!EditionFolder.empty()) {
        const AnsiText page = EditionFolder + Engine::WelcomePagePath;
        WriteRunLog("Welcome page ", page.c_str(), ": ", OpenWelcomePage(page));
        CopyNetworkSettings();
    } else {
        WriteRunLog("No new folder: no welcome page, no settings copied");
    }
    WriteRunLog("Ending the launcher");
    SendMessageA(LauncherWindow, WmDestroy, 0, 0);
    return 1;
}
