// Previous-edition removal: run the old edition's uninstaller and wait for it.
#include "machinery/Children.h"
#include "platform/Engine.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

void ShowRemovalError(const RunRecord& run, const char* text) { ShowWorkerBox(run, text, MbIconError); }

}  // namespace

// Runs the uninstaller from a known folder. The removal is over when nothing
// it started runs any more: the engine's uninstaller hands its work to a
// second process and ends, and that one deletes the folder's files (waiting
// for its primary thread alone would start the new setup into a folder being
// emptied). Unattended, at the deadline it is ended.
bool RunUninstaller(RunRecord& run, const UninstallReading& reading, bool isPreviousEdition) {
    const AnsiText command =
        reading.State == RegistrationState::Registered ? BuildUninstallCommand(reading.Text) : AnsiText();
    if (command.empty()) {
        WriteRunLog("Uninstaller: no command line in the registration");
        if (isPreviousEdition) ShowRemovalError(run, CannotUninstall);
        return false;
    }
    WriteRunLog("Uninstaller: ", command.c_str());
    const AnsiText program = FindSystemProgram(Engine::UninstallProgram);
    Child uninstaller{"Uninstaller", "the uninstaller"};
    if (program.empty() || !StartChild(run, uninstaller, program, command)) {
        if (isPreviousEdition) ShowRemovalError(run, SetupCannotUninstall);
        return false;
    }
    const bool isOver = WaitForChild(run, uninstaller);
    if (!isOver) EndChild(uninstaller);
    CloseChild(run, uninstaller);
    return isOver;
}

// A command line is never cut short: a value without the marker, or one whose
// tail does not fit, gives none.
AnsiText BuildUninstallCommand(const AnsiText& uninstallString) {
    const std::size_t marker = uninstallString.find(Engine::FolderMarker);
    if (marker == AnsiText::npos) return AnsiText();
    const std::size_t prefixLength = sizeof Engine::UninstallCommandPrefix - 1;
    if (uninstallString.size() - marker > Engine::UninstallCommandCapacity - prefixLength) return AnsiText();
    return Engine::UninstallCommandPrefix + uninstallString.substr(marker);
}

const char* FindRemovalFault(const UninstallReading& reading, const AnsiText& folder) {
    if (reading.State != RegistrationState::Registered) return "its value is no text";
    if (reading.Text.find(Engine::FolderMarker) == AnsiText::npos) return "no -f\" marker";
    if (BuildUninstallCommand(reading.Text).empty()) return "too long for the uninstaller's command line";
    return FindUpgradePlanFault(folder);
}

bool RemovePreviousEdition(RunRecord& run) {
    const UninstallReading reading = ReadUninstallString(Engine::PreviousEditionKey);
    if (reading.State == RegistrationState::NotRegistered) return true;
    return RunUninstaller(run, reading, true);
}
