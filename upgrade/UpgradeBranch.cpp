// Upgrade branch: probe the old components, remove the old edition, and
// choose the silent setup or fall back to the usual mode.
#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "platform/IniFile.h"
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

bool QuorvelInstalled = false;
bool NetworkToolsInstalled = false;

namespace {

constexpr char UpgradeFailed[] = "Automatic Upgrade failed. \rSetup will start in usual mode.";
constexpr char ResponseFileMissing[] =
    "Setup.iss not found. Automatic Upgrade failed. \rSetup will start in usual mode.";

// A component of the old installation is known by its program's file.
bool Probe(const char* file) {
    const AnsiText name = EditionFolder + file;
    const bool isThere = FileExists(name);
    WriteRunLog("Component ", name.c_str(), isThere ? ": found" : ": not found");
    return isThere;
}

void ShowUsualModeNotice(const char* text) { ShowWorkerBox(text, MbSystemModal | MbIconInformation); }

// The profile functions rewrite the whole file for each entry: a power cut
// in the middle of one would leave the medium's recorded answers half gone.
// The entries go into a copy beside it, which then takes its place in one
// step. The response file could not be written (a start folder on a CD,
// say): the old edition is gone by now, so the new one is installed
// interactively rather than not at all.
bool TryWriteResponseFile() {
    const AnsiText medium = StartFolder + Engine::ResponseFileName;
    const AnsiText copy = medium + ".new";
    if (CopyFileA(medium, copy, false) &&
        WriteResponseFile(copy, EditionFolder, QuorvelInstalled, NetworkToolsInstalled) && MoveFileExA(copy, medium)) {
        return true;
    }
    DeleteFileA(copy);
    const AnsiText refusal = IniWriteRefused + medium;
    ShowWorkerBox(refusal.c_str(), MbSystemModal | MbIconError);
    return false;
}

}  // namespace

bool ProbeAndRemovePreviousEdition() {
    SetWindowTextA(StatusLabel, "Stopping components..");
    QuorvelInstalled = Probe(Engine::QuorvelProbe);
    NetworkToolsInstalled = Probe(Engine::NetworkToolsProbe);
    SetWindowTextA(StatusLabel, "Uninstalling\rprevious version..");
    KeepUpgradePlan();
    const bool removed = RemovePreviousEdition();
    SetCurrentDir(StartFolder);
    return removed;
}

void PrepareUpgrade() {
    if (!ProbeAndRemovePreviousEdition()) {
        ShowUsualModeNotice(UpgradeFailed);
        return;
    }
    PrepareSilentSetup();
}

void PrepareSilentSetup() {
    if (!FileExists(StartFolder + Engine::ResponseFileName)) {
        WriteRunLog("Response file: ", StartFolder.c_str(), Engine::ResponseFileName, " not found");
        ShowUsualModeNotice(ResponseFileMissing);
        return;
    }
    if (!TryWriteResponseFile()) {
        ShowUsualModeNotice(UpgradeFailed);
        return;
    }
    SetupCommand = Engine::SetupCommandSilent;
    SilentUpgrade = true;
}
