// Unattended run: what a deployment system starts on every desk. An upgrade
// of the previous edition without asking, or a fresh silent install, from a
// copy of the medium's setup.iss in a folder of the run's own, so that any
// number of desks can run from one read-only share; the outcome is the exit
// code, and the log says why.
#include "launcher/SharedGlobals.h"
#include "machinery/Children.h"
#include "machinery/PendingRenames.h"
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "platform/RunLog.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

constexpr char StartFolderUnreachable[] = "the launcher's own folder cannot be entered";

// Whatever the setup started is waited for. At the deadline a setup that has
// already succeeded is left to finish what it still does; any other is ended,
// and its end is the launcher's, not an outcome. The reason is empty for a
// success.
AnsiText WaitForUnattendedSetup(RunRecord& run, SetupRun& setup, const char* road) {
    AnsiText reason;
    if (WaitForChild(run, setup.Setup)) {
        HasSetupSucceeded(setup, true, road, EditionFolder, reason);
    } else if (JudgeSetup(setup, true, EditionFolder, reason)) {
        LogOutcome(road, reason);
        LeaveChildRunning(setup.Setup, " at the deadline");
    } else {
        EndChild(setup.Setup);
        reason = AnsiText("time-out in ") + run.TimedOutStep;
    }
    CloseChild(run, setup.Setup);
    return reason;
}

// What the road read before its run folder was made: the upgrade plan, once.
struct PlanReading {
    PlanState State = PlanState::None;
    AnsiText Folder;
};

// The old edition is removed only when its folder is known, and only where
// the new one can be installed: a run that cannot install removes nothing,
// and never installs beside the users' data.
int UpgradePreviousEdition(RunRecord& run, const Registration& previous) {
    if (previous.Fault != nullptr) {
        return FailRun("Orvanta 2001 is registered, but its folder cannot be read from it (", previous.Fault, ")");
    }
    WriteRunLog("Upgrading without asking");
    switch (RemoveForUpgrade(run)) {
        case RemovalOutcome::Removed: break;
        case RemovalOutcome::InUse: return ExitEditionInUse;
        case RemovalOutcome::Cancelled: return ExitUserCancelled;
        case RemovalOutcome::OutOfTime: return FailAtDeadline(run);
        case RemovalOutcome::NotRemoved: return FailStep(run, "the previous edition could not be removed");
        case RemovalOutcome::StillRegistered: return FailRun("Orvanta 2001 is still registered");
    }
    if (!WriteResponseFile(run.Folder + Engine::ResponseFileName, EditionFolder, QuorvelInstalled, NetworkToolsInstalled)) {
        return FailRun("could not write ", (run.Folder + Engine::ResponseFileName).c_str());
    }
    return RoadGoesOn;
}

// What the setup is to install: the unfinished upgrade, the previous
// edition's upgrade, or a fresh install where neither is there; the road
// says which.
int ChooseInstallation(RunRecord& run, const PlanReading& plan, const char*& road) {
    switch (plan.State) {
        case PlanState::Usable:
            WriteRunLog("Upgrade plan: used without asking");
            EditionFolder = plan.Folder;
            if (const int end = EndWhereInUse(run, AwaitEditionClosed(run, EditionFolder)); end != RoadGoesOn) return end;
            NotePlanSetupLog(run);
            if (!WriteResponseFile(run.Folder + Engine::ResponseFileName, EditionFolder, QuorvelInstalled, NetworkToolsInstalled)) {
                return FailRun("could not write ", (run.Folder + Engine::ResponseFileName).c_str());
            }
            return RoadGoesOn;
        case PlanState::Rejected:
            // Its folder is the users' data: only an administrator can tell it now.
            return FailRun("the upgrade plan cannot be used; it is kept");
        case PlanState::None:
        case PlanState::SetAside:
        case PlanState::Finished:
            break;
    }
    const Registration previous = ReadRegistration(Engine::PreviousEditionKey);
    EditionFolder = previous.Folder;
    if (previous.IsRegistered) return UpgradePreviousEdition(run, previous);
    WriteRunLog("No previous edition: a fresh install");
    ProgressStem = FreshInstallProgressText;
    road = InstallationRoad;
    return RoadGoesOn;
}

int InstallFrom(RunRecord& run, const PlanReading& plan) {
    const AnsiText& runFolder = run.Folder;
    const AnsiText copy = runFolder + Engine::ResponseFileName;
    // Before anything is removed: a run that cannot install removes nothing.
    switch (CopyMediumResponseFile(runFolder)) {
        case MediumCheck::NoResponseFile:
            return FailRun("no response file ", InStartFolder(Engine::ResponseFileName).c_str());
        case MediumCheck::NoSetupProgram:
            return FailRun("no setup program ", InStartFolder(Engine::SetupProgram).c_str());
        case MediumCheck::ResponseFileUnreadable:
        case MediumCheck::CopyNotWritten:
            return FailRun("could not copy the response file to ", copy.c_str());
        case MediumCheck::Ready:
            break;
    }
    const AnsiText renamesBefore = ReadPendingRenames();
    const char* road = UpgradeRoad;
    const int chosen = ChooseInstallation(run, plan, road);
    if (chosen != RoadGoesOn) return chosen;
    SetupRun setup;
    setup.LogName = runFolder + Engine::SetupLogName;
    SetupCommand = BuildSilentSetupCommand(runFolder);
    ShowsProgressDots = true;
    if (!StartSetup(run, setup)) return FailRun("setup.exe could not be started");
    // The launcher named its log, so a run without one has not succeeded.
    const AnsiText reason = WaitForUnattendedSetup(run, setup, road);
    ShowsProgressDots = false;
    if (!reason.empty()) return FailRun(reason.c_str());
    // Nobody is there to read the welcome page; the network settings are the
    // installation's own. The plan goes last: a run cut short before serves
    // it again.
    if (!EditionFolder.empty()) CopyNetworkSettings();
    DeleteUpgradePlan();
    return EndWithRenames(renamesBefore);
}

// A failure keeps what its setup was given and wrote; a removal has neither.
// The context: the plan as the road read it.
int Install(RunRecord& run, const void* context) {
    const int exitCode = InstallFrom(run, *static_cast<const PlanReading*>(context));
    if (exitCode == ExitFailed) KeepSetupEvidence(run);
    return exitCode;
}

}  // namespace

// A re-run finds the new edition and leaves it as it is: nothing closed,
// nothing copied over its own settings. An upgrade whose setup an earlier run
// left to finish, and which succeeded, is only ended.
int RunUnattended(RunRecord& run) {
    const bool isInstalled = IsEditionRegistered(Engine::CurrentEditionKey, EditionFolder);
    // The plan is read once, for both decisions.
    PlanReading plan;
    plan.State = FindUnfinishedUpgrade(run, plan.Folder);
    if (plan.State == PlanState::Finished) {
        if (!EnterStartFolder()) return FailRun(StartFolderUnreachable);
        LogOutcome(UpgradeRoad, AnsiText());
        CopyNetworkSettings(true);
        DeleteUpgradePlan();
        return ExitSucceeded;
    }
    if (isInstalled && plan.State != PlanState::Usable) {
        WriteRunLog("Orvanta 2002 is already installed in ", EditionFolder.c_str());
        // A plan of an upgrade that a run since has finished has served.
        DeleteUpgradePlan();
        return ExitSucceeded;
    }
    // The medium is found before anything is asked to close.
    if (!EnterStartFolder()) return FailRun(StartFolderUnreachable);
    CloseRunningEditions(run);
    if (run.TimedOutStep != nullptr) return FailAtDeadline(run);
    return WorkInRunFolder(run, Install, &plan);
}
