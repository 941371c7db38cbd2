// Upgrade branch: the old edition's removal that every seat shares (the look
// for programs in use, the probes, the plan, the uninstaller's whole job, the
// registration after it), and the desk's choice between the silent setup and
// the usual mode.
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

// The old edition is removed where nothing of it runs, and removed whole:
// every process of its uninstaller has ended (the engine's hands its work to
// a second one, which deletes the folder's files) and its registration is
// gone before the new edition goes into its folder. The same at every seat:
// only what a person is told differs.
RemovalOutcome RemoveForUpgrade(RunRecord& run) {
    SetWindowTextA(StatusLabel, StoppingComponents);
    switch (AwaitEditionClosed(run, EditionFolder)) {
        case EditionUse::InUse: return RemovalOutcome::InUse;
        case EditionUse::Cancelled: return RemovalOutcome::Cancelled;
        case EditionUse::OutOfTime: return RemovalOutcome::OutOfTime;
        case EditionUse::Free: break;
    }
    QuorvelInstalled = Probe(Engine::QuorvelProbe);
    NetworkToolsInstalled = Probe(Engine::NetworkToolsProbe);
    SetWindowTextA(StatusLabel, UninstallingPreviousVersion);
    KeepUpgradePlan(run);
    const bool isRun = RemovePreviousEdition(run);
    SetCurrentDir(StartFolder);
    if (!isRun) return RemovalOutcome::NotRemoved;
    // The uninstaller's end says nothing of its success; the registration does.
    AnsiText folderLeft;
    if (IsEditionRegistered(Engine::PreviousEditionKey, folderLeft)) {
        WriteRunLog("Orvanta 2001 is still registered after its uninstaller");
        ShowWorkerBox(run, CannotUninstall, MbIconError);
        return RemovalOutcome::StillRegistered;
    }
    return RemovalOutcome::Removed;
}

bool PrepareUpgrade(RunRecord& run) {
    switch (RemoveForUpgrade(run)) {
        case RemovalOutcome::Removed:
            PrepareSilentSetup(run);
            return true;
        case RemovalOutcome::Cancelled: return false;
        default:
            // Whatever is left of the old edition, the new one is installed by hand.
            ShowUsualModeNotice(run, UpgradeFailed);
            return true;
    }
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
