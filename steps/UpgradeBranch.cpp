// Upgrade branch: probe the old components, remove the old edition, and
// choose the silent setup or fall back to the usual mode.
#include "launcher/SharedGlobals.h"
#include "machinery/RunFolders.h"
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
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

void ShowUsualModeNotice(const RunRecord& run, const char* text) {
    ShowWorkerBox(run, text, MbSystemModal | MbIconInformation);
}

void ShowWriteRefusal(const RunRecord& run, const AnsiText& file) {
    const AnsiText refusal = IniWriteRefused + file;
    ShowWorkerBox(run, refusal.c_str(), MbSystemModal | MbIconError);
}

}  // namespace

// The old edition is removed only once the new one can be installed from
// what the launcher holds: a CD's or a share's setup.iss is never written,
// and a desk's entries never meet another desk's.
DeskReadiness PrepareDeskRunFolder(RunRecord& run) {
    if (!MakeRunFolder(run)) {
        WriteRunLog("No folder of the run's own could be made under %TEMP%");
        ShowUsualModeNotice(run, UpgradeFailed);
        return DeskReadiness::UsualMode;
    }
    const AnsiText copy = run.Folder + Engine::ResponseFileName;
    const MediumCheck check = CopyMediumResponseFile(run.Folder);
    if (check == MediumCheck::Ready) {
        PointTemporaryFolderInto(run.Folder);
        return DeskReadiness::Ready;
    }
    RemoveRunFolder(run);
    switch (check) {
        case MediumCheck::NoSetupProgram:
            ShowSetupStartFailure(run);
            return DeskReadiness::NoSetup;
        case MediumCheck::CopyNotWritten:
            ShowWriteRefusal(run, copy);
            ShowUsualModeNotice(run, UpgradeFailed);
            break;
        default:
            ShowUsualModeNotice(run, ResponseFileMissing);
            break;
    }
    return DeskReadiness::UsualMode;
}

namespace {

// The registration's reading, or null for the removal to read it itself.
bool ProbeAndRemove(RunRecord& run, const UninstallReading* reading) {
    SetWindowTextA(StatusLabel, StoppingComponents);
    QuorvelInstalled = Probe(Engine::QuorvelProbe);
    NetworkToolsInstalled = Probe(Engine::NetworkToolsProbe);
    SetWindowTextA(StatusLabel, UninstallingPreviousVersion);
    KeepUpgradePlan();
    const bool removed = reading == nullptr ? RemovePreviousEdition(run) : RunUninstaller(run, *reading, true);
    SetCurrentDir(StartFolder);
    return removed;
}

}  // namespace

bool ProbeAndRemovePreviousEdition(RunRecord& run) { return ProbeAndRemove(run, nullptr); }
bool ProbeAndRemovePreviousEdition(RunRecord& run, const Registration& previous) {
    return ProbeAndRemove(run, &previous.Reading);
}

void PrepareUpgrade(RunRecord& run) {
    if (!ProbeAndRemovePreviousEdition(run)) {
        ShowUsualModeNotice(run, UpgradeFailed);
        return;
    }
    PrepareSilentSetup(run);
}

// The old edition may be gone by now: the new one is installed interactively
// rather than not at all.
void PrepareSilentSetup(const RunRecord& run) {
    const AnsiText copy = run.Folder + Engine::ResponseFileName;
    if (!WriteResponseFile(copy, EditionFolder, QuorvelInstalled, NetworkToolsInstalled)) {
        ShowWriteRefusal(run, copy);
        ShowUsualModeNotice(run, UpgradeFailed);
        return;
    }
    SetupCommand = BuildSilentSetupCommand(run.Folder);
    SilentUpgrade = true;
}
