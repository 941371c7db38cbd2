// Previous-edition removal: run the old edition's uninstaller and wait for it.
#include "platform/Engine.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

namespace {

constexpr char CannotUninstall[] =
    "Cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might remain.";
constexpr char SetupCannotUninstall[] =
    "Setup cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might remain.";

void ShowRemovalError(const char* text) { ShowWorkerBox(text, MbIconError); }

// Runs the uninstaller; the removal is over when its primary thread ends,
// whatever other threads or programs of it still run.
bool RunUninstaller(const UninstallReading& reading) {
    const AnsiText command =
        reading.State == RegistrationState::Registered ? BuildUninstallCommand(reading.Text) : AnsiText();
    if (command.empty()) {
        WriteRunLog("Uninstaller: no command line in the registration");
        ShowRemovalError(CannotUninstall);
        return false;
    }
    StartupRecord startup;
    GetStartupInfoA(startup);
    ProcessRecord process;
    WriteRunLog("Uninstaller: ", command.c_str());
    if (!CreateProcessA(command, CreateNewProcessGroup, startup, process)) {
        WriteRunLog("Uninstaller: could not be started");
        ShowRemovalError(SetupCannotUninstall);
        return false;
    }
    LogStartedChild("Uninstaller", process);
    WaitForSingleObject(process.Thread, Infinite);
    WriteRunLog("Uninstaller: its primary thread ended");
    CloseHandle(process.Thread);
    CloseChild("Uninstaller", process.Process);
    return true;
}

}  // namespace

// A command line is never cut short: a value without the marker, or one whose
// tail does not fit, gives none.
AnsiText BuildUninstallCommand(const AnsiText& uninstallString) {
    const std::size_t marker = uninstallString.find(Engine::FolderMarker);
    if (marker == AnsiText::npos) return AnsiText();
    const std::size_t prefixLength = sizeof Engine::UninstallCommandPrefix - 1;
    if (uninstallString.size() - marker > Engine::UninstallCommandCapacity - prefixLength) return AnsiText();
    return Engine::UninstallCommandPrefix + uninstallString.substr(marker);
}

bool RemovePreviousEdition() {
    const UninstallReading reading = ReadUninstallString(Engine::PreviousEditionKey);
    if (reading.State == RegistrationState::NotRegistered) return true;
    return RunUninstaller(reading);
}
