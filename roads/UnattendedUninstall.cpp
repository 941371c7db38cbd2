// Unattended uninstall: what a deployment system runs to remove Orvanta 2002,
// wherever an upgrade put it. Its own uninstaller from its registration, as
// for the previous edition's removal, within the run's deadline; the
// registration afterwards tells the outcome. Orvanta 2001 is never touched.
#include "launcher/SharedGlobals.h"
#include "machinery/PendingRenames.h"
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "platform/RunLog.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

// The context: Orvanta 2002's registration as the road read it.
int Remove(RunRecord& run, const void* context) {
    const Registration& current = *static_cast<const Registration*>(context);
    const AnsiText renamesBefore = ReadPendingRenames();
    ShowsProgressDots = true;
    const bool isRun = RunUninstaller(run, current.Reading, false);
    ShowsProgressDots = false;
    if (!isRun) return FailStep(run, "the uninstaller could not be run");
    // Its end says nothing of its success; the registration does.
    AnsiText folderLeft;
    if (IsEditionRegistered(Engine::CurrentEditionKey, folderLeft)) {
        LogOutcome(RemovalRoad, "Orvanta 2002 is still registered");
        return FailRun("Orvanta 2002 is still registered");
    }
    LogOutcome(RemovalRoad, AnsiText());
    DeleteUpgradePlan();
    return EndWithRenames(renamesBefore);
}

}  // namespace

int RunUninstall(RunRecord& run) {
    ProgressStem = RemovalProgressText;
    // Read once: what is removed is what was found.
    const Registration current = ReadRegistration(Engine::CurrentEditionKey);
    if (!current.IsRegistered) {
        WriteRunLog("Orvanta 2002 is not installed: nothing to remove");
        // With neither edition a plan's folder is the one record of where the
        // users' data is, and the next installation's way there.
        AnsiText planFolder;
        const PlanState plan = FindUnfinishedUpgrade(run, planFolder);
        if ((plan == PlanState::Usable || plan == PlanState::Rejected) && !planFolder.empty()) {
            WriteRunLog("An upgrade plan for ", planFolder.c_str(), " is kept: the users' data is there");
        } else if (plan != PlanState::None) {
            DeleteUpgradePlan();
        }
        return ExitSucceeded;
    }
    EditionFolder = current.Folder;
    // Nothing of the medium is needed: a folder that cannot be entered leaves
    // the current one as it was.
    EnterStartFolder();
    CloseRunningEditions(run);
    if (run.TimedOutStep != nullptr) return FailAtDeadline(run);
    if (current.Fault != nullptr) {
        return FailRun("Orvanta 2002's uninstaller cannot be given its folder (", current.Fault, ")");
    }
    if (const int end = EndWhereInUse(run, CheckEditionUse(run, EditionFolder)); end != RoadGoesOn) return end;
    return WorkInRunFolder(run, Remove, &current);
}
