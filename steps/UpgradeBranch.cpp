// Upgrade branch: probe the old components, remove the old edition, and
// choose the silent setup or fall back to the usual mode.
#include "launcher/SharedGlobals.h"
#include "machinery/RunFolders.h"
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "platform/IniFile.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

bool QuorvelInstalled = false;
bool NetworkToolsInstalled = false;

namespace {


// A component of the old installation is known by its program's file.
bool Probe(const char* file) {
    const AnsiText name = EditionFolder + file;
    const bool isThere = FileExists(name);
    WriteRunLog("Component ", name.c_str(), isThere ? ": found" : ": not found");
    return isThere;
}

void ShowUsualModeNotice(const char* text) { ShowWorkerBox(text, MbSystemModal | MbIconInformation); }

void ShowWriteRefusal(const AnsiText& file) {
    const AnsiText refusal = IniWriteRefused + file;
    ShowWorkerBox(refusal.c_str(), MbSystemModal | MbIconError);
}

}  // namespace

// The old edition is removed only once the new one can be installed from
// what the launcher holds: a CD's or a share's setup.iss is never written,
// and a desk's entries never meet another desk's.
DeskReadiness PrepareDeskRunFolder(AnsiText& runFolder) {
    if (!MakeRunFolder(runFolder)) {
        WriteRunLog("No folder of the run's own could be made under %TEMP%");
        runFolder.clear();
        ShowUsualModeNotice(UpgradeFailed);
        return DeskReadiness::UsualMode;
    }
    const AnsiText copy = runFolder + Engine::ResponseFileName;
    const MediumCheck check = CopyMediumResponseFile(runFolder);
    if (check == MediumCheck::Ready) {
        PointTemporaryFolderInto(runFolder);
        return DeskReadiness::Ready;
    }
    RemoveRunFolder(runFolder);
    runFolder.clear();
    switch (check) {
        case MediumCheck::NoSetupProgram:
            ShowSetupStartFailure();
            return DeskReadiness::NoSetup;
        case MediumCheck::CopyNotWritten:
            ShowWriteRefusal(copy);
            ShowUsualModeNotice(UpgradeFailed);
            break;
        default:
            ShowUsualModeNotice(ResponseFileMissing);
            break;
    }
    return DeskReadiness::UsualMode;
}

namespace {

// The registration's reading, or null for the removal to read it itself.
bool ProbeAndRemove(const UninstallReading* reading) {
    SetWindowTextA(StatusLabel, StoppingComponents);
    QuorvelInstalled = Probe(Engine::QuorvelProbe);
    NetworkToolsInstalled = Probe(Engine::NetworkToolsProbe);
    SetWindowTextA(StatusLabel, UninstallingPreviousVersion);
    KeepUpgradePlan();
    const bool removed = reading == nullptr ? RemovePreviousEdition() : RunUninstaller(*reading, true);
    SetCurrentDir(StartFolder);
    return removed;
}

}  // namespace

bool ProbeAndRemovePreviousEdition() { return ProbeAndRemove(nullptr); }
bool ProbeAndRemovePreviousEdition(const Registration& previous) { return ProbeAndRemove(&previous.Reading); }

void PrepareUpgrade(const AnsiText& runFolder) {
    if (!ProbeAndRemovePreviousEdition()) {
        ShowUsualModeNotice(UpgradeFailed);
        return;
    }
    PrepareSilentSetup(runFolder);
}

// The old edition may be gone by now: the new one is installed interactively
// rather than not at all.
void PrepareSilentSetup(const AnsiText& runFolder) {
    const AnsiText copy = runFolder + Engine::ResponseFileName;
    if (!WriteResponseFile(copy, EditionFolder, QuorvelInstalled, NetworkToolsInstalled)) {
        ShowWriteRefusal(copy);
        ShowUsualModeNotice(UpgradeFailed);
        return;
    }
    SetupCommand = BuildSilentSetupCommand(runFolder);
    SilentUpgrade = true;
}
