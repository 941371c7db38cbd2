// Unattended uninstall: what a deployment system runs to remove Orvanta 2002,
// wherever an upgrade put it. Its own uninstaller from its registration, as
// for the previous edition's removal, within the run's deadline; the
// registration afterwards tells the outcome. Orvanta 2001 is never touched.
#include "launcher/SharedGlobals.h"
#include "machinery/Deadline.h"
#include "machinery/PendingRenames.h"
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/RunLog.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

int Remove(const AnsiText&) {
    const AnsiText renamesBefore = ReadPendingRenames();
    ShowsProgressDots = true;
    const bool isRun = RunUninstaller(ReadUninstallString(Engine::CurrentEditionKey), false);
    ShowsProgressDots = false;
    if (!isRun) return FailStep("the uninstaller could not be run");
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

int RunUninstall() {
    ProgressStem = RemovalProgressText;
    const UninstallReading reading = ReadUninstallString(Engine::CurrentEditionKey);
    if (!IsRegistered(reading)) {
        WriteRunLog("Orvanta 2002 is not installed: nothing to remove");
        DeleteUpgradePlan();
        return ExitSucceeded;
    }
    IsEditionRegistered(Engine::CurrentEditionKey, EditionFolder);
    CloseRunningEditions();
    if (ThisRun.TimedOutStep != nullptr) return FailAtDeadline();
    if (const char* fault = FindRemovalFault(reading, EditionFolder)) {
        return FailRun("Orvanta 2002's uninstaller cannot be given its folder (", fault, ")");
    }
    if (const int end = EndWhereInUse(CheckEditionUse(EditionFolder)); end != RoadGoesOn) return end;
    EnterStartFolder();
    return WorkInRunFolder(Remove);
}
