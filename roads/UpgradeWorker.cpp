// The worker sequence: the road of an install, from the first look for
// running editions to the end of the launcher.
#include "launcher/SharedGlobals.h"
#include "machinery/Children.h"
#include "machinery/RunFolders.h"
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "platform/Isolation.h"
#include "platform/Ownership.h"
#include "platform/RunLog.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

AnsiText StartFolder;
AnsiText SetupCommand;
AnsiText EditionFolder;

namespace {

constexpr std::uint32_t SilentSetupPause = 15000;
constexpr std::uint32_t PauseBeforeHiding = 3000;
constexpr std::uint32_t PauseAfterHiding = 12000;

void ChooseNormalSetup() {
    SetupCommand = Engine::SetupCommandPlainInstall;
    SetWindowTextA(StatusLabel, StartingSetup);
}

// The setup shows its clean-up window while it finishes; both modes wait
// 15 s before the first look, the normal mode hiding the launcher on the way.
// A person may take any time over the setup's dialogs, and the window may
// come and go before its end: the desk's end waits for every process that
// the setup started, as long as it takes (the user can close the launcher).
// Every pause reads the setup's job's port from its start on.
void WaitForDeskSetup(RunRecord& run, SetupRun& setup) {
    Child& child = setup.Setup;
    if (SilentUpgrade) {
        WriteRunLog("Waiting 15 s");
        PauseBesideChild(child, SilentSetupPause);
    } else {
        WriteRunLog("Waiting 3 s, hiding, waiting 12 s");
        PauseBesideChild(child, PauseBeforeHiding);
        ShowWindow(LauncherWindow, SwHide);
        PauseBesideChild(child, PauseAfterHiding);
    }
    WaitForCleanUpWindow(child);
    WaitForChild(run, child);
}

// The dots stop before the box is up.
void ReportCompletion(const RunRecord& run) {
    SilentUpgrade = false;
    ShowWorkerBox(run, InstallationCompleted, MbSystemModal | MbIconInformation);
}

// The old edition is gone and the new one did not arrive: the user is told
// why, and the setup runs in its usual mode so that it can be installed by
// hand; the dotted text would be stale by then.
bool FallBackAfterFailedUpgrade(RunRecord& run, const AnsiText& reason) {
    SilentUpgrade = false;
    ShowWorkerBox(run, BuildSetupFailureText(reason, RunLogName()).c_str(), MbSystemModal | MbIconWarning);
    SetupCommand = Engine::SetupCommandUsualMode;
    SetWindowTextA(StatusLabel, StartingSetup);
    SetupRun setup;
    if (!StartSetup(run, setup)) return false;
    WaitForDeskSetup(run, setup);
    CloseChild(run, setup.Setup);
    return true;
}

// The page is opened as the signed-in user by the desktop's shell where
// there is one: the launcher runs with administrator rights, which a browser
// should not inherit. Opened by the launcher itself only for the person whose
// desktop it is, known to be: never a SYSTEM browser, or another account's
// (a teacher's credentials typed at a pupil's desk), with its file dialogs.
const char* OpenWelcomePage(const AnsiText& page) {
    if (!FileExists(page)) return "none";
    if (OpenWithDesktopShell(Engine::WelcomePage, "", EditionFolder, SwShowMaximized)) {
        return "opened by the desktop's shell";
    }
    const AnsiText user = GetTokenUser();
    if (user == SystemSid) return "not opened, no desktop shell: the launcher runs as SYSTEM";
    const AnsiText shellUser = GetShellUser();
    if (shellUser.empty()) return "not opened, no desktop shell: the desktop's user unknown";
    if (shellUser != user) {
        return "not opened, no desktop shell: the launcher runs as another user than the desktop's";
    }
    return ShellExecuteExA(Engine::WelcomePage, "", EditionFolder, SwShowMaximized)
               ? "opened by the launcher, no desktop shell"
               : "not opened, no desktop shell";
}

// What the desk's choice came to: a setup to run, none that can start (the
// window stays), or the person cancelled with nothing changed.
enum class DeskChoice : std::uint8_t { Setup, NoSetup, Cancelled };

// The desk's setup: the normal one, or an upgrade's silent one from the run
// folder once the medium has been looked at and nothing of the old folder
// runs any more.
DeskChoice ChooseDeskSetup(RunRecord& run) {
    const bool resumes = QueryUnfinishedUpgrade(run, EditionFolder);
    if (!resumes && !QueryPreviousEdition(run, EditionFolder)) {
        ChooseNormalSetup();
        return DeskChoice::Setup;
    }
    switch (PrepareDeskRunFolder(run)) {
        case DeskReadiness::NoSetup: return DeskChoice::NoSetup;
        case DeskReadiness::UsualMode: return DeskChoice::Setup;
        case DeskReadiness::Ready: break;
    }
    if (!resumes) return PrepareUpgrade(run) ? DeskChoice::Setup : DeskChoice::Cancelled;
    if (AwaitEditionClosed(run, EditionFolder) == EditionUse::Cancelled) return DeskChoice::Cancelled;
    NotePlanSetupLog(run);
    PrepareSilentSetup(run);
    return DeskChoice::Setup;
}

// The new edition's welcome page and network settings; the plan goes last:
// a run cut short before serves it again. Settings that the installation
// may have had copied already are kept when asked. The desk's code is the
// registration's word at the end: 0 where Orvanta 2002 is registered, else
// 1603; a road named gets its outcome from it (a silent setup's was judged
// as it ended).
int FinishInstallation(const char* road, bool keepsSettings = false) {
    const bool isRegistered = IsEditionRegistered(Engine::CurrentEditionKey, EditionFolder);
    if (road != nullptr) LogOutcome(road, isRegistered ? AnsiText() : AnsiText(NotRegisteredAfterSetup));
    // Without the new edition's folder the names would point at the root of
    // the current drive: nothing is opened or written there.
    if (!EditionFolder.empty()) {
        const AnsiText page = EditionFolder + Engine::WelcomePagePath;
        WriteRunLog("Welcome page ", page.c_str(), ": ", OpenWelcomePage(page));
        CopyNetworkSettings(keepsSettings);
    } else {
        WriteRunLog("No new folder: no welcome page, no settings copied");
    }
    if (!isRegistered) return ExitFailed;
    DeleteUpgradePlan();
    return ExitSucceeded;
}

// Runs the chosen setup to its end, then finishes: the run's exit code, or
// RoadGoesOn where no setup could be started, and the launcher's window stays.
int RunDeskSetup(RunRecord& run) {
    SetupRun setup;
    // A code in the log that the launcher named for it is the setup's word;
    // without one, the new registration tells.
    if (SilentUpgrade) setup.LogName = run.Folder + Engine::SetupLogName;
    if (!StartSetup(run, setup)) return RoadGoesOn;
    WaitForDeskSetup(run, setup);
    // The usual setup's outcome is whatever the person made of it.
    const char* road = InstallationRoad;
    if (!SilentUpgrade) {
        CloseChild(run, setup.Setup);
    } else {
        // The new folder is read again at the end, after the box, as ever.
        AnsiText newFolder;
        AnsiText reason;
        const bool failed = JudgeDeskUpgrade(setup, newFolder, reason) == Judgement::Failed;
        CloseChild(run, setup.Setup);
        if (!failed) {
            ReportCompletion(run);
            road = nullptr;
        } else {
            KeepSetupEvidence(run);
            if (!FallBackAfterFailedUpgrade(run, reason)) return RoadGoesOn;
        }
    }
    return FinishInstallation(road);
}

// The desk's road: the running editions asked to close, the question, the
// setup, the welcome page and the settings; the window stays where no setup
// could be started (its close ends the run with 0), and a Cancel in the
// launcher's own box ends it with 1602. An upgrade whose setup an earlier run
// left to finish, and which succeeded, is only ended: nothing is asked to
// close, nothing installed again.
std::uint32_t RunDesk(RunRecord& run) {
    // Before anything is asked to close: a medium that cannot be reached is
    // told as a setup that cannot start, and the window stays.
    if (!EnterStartFolder()) {
        ShowSetupStartFailure(run);
        return 0;
    }
    if (run.HasEarlierSetupSucceeded && FindUnfinishedUpgrade(run, EditionFolder) == PlanState::Finished) {
        LogOutcome(UpgradeRoad, AnsiText());
        ReportCompletion(run);
        return EndRun(run, FinishInstallation(nullptr, true));
    }
    CloseRunningEditions(run);
    SilentUpgrade = false;
    SetupCommand = Engine::SetupCommandUsualMode;
    const DeskChoice choice = ChooseDeskSetup(run);
    const int exitCode = choice == DeskChoice::Setup ? RunDeskSetup(run) : RoadGoesOn;
    RemoveRunFolder(run);
    if (choice == DeskChoice::Cancelled) return EndRun(run, ExitUserCancelled);
    return exitCode != RoadGoesOn ? EndRun(run, exitCode) : 0;
}

}  // namespace

// A run that did not succeed tells where it leaves the machine; one that did
// leaves no earlier failure's evidence beside its log.
std::uint32_t EndRun(RunRecord& run, int exitCode) {
    run.ExitCode = exitCode;
    if (exitCode != ExitSucceeded && exitCode != ExitRestartNeeded) {
        LogWhereMachineStands(run);
    } else if (run.IsLogNamed && !run.HasKeptEvidence) {
        RemoveEarlierEvidence();
    }
    WriteRunLog("Ending the launcher");
    SendMessageA(LauncherWindow, WmDestroy, 0, 0);
    return 1;
}

std::uint32_t UpgradeWorker(void* parameter) {
    RunRecord& run = *static_cast<RunRecord*>(parameter);
    // What can wait for the window: the run's lock is held, so no process
    // of an earlier run can still use its folder.
    DeleteOlderRunLogs();
    ReadEarlierSetupResult(run);
    RemoveEarlierRunFolders();
    switch (run.Taken) {
        case Road::UnattendedInstall: return EndRun(run, RunUnattended(run));
        case Road::Removal: return EndRun(run, RunUninstall(run));
        case Road::Desk: break;
    }
    return RunDesk(run);
}
