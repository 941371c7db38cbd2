// How an unattended run ends, whichever its road: why it failed, where its
// time ran out, the restart it leaves, and the folder of its own it works in.
#include "launcher/SharedGlobals.h"
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

namespace {

// An empty target is a deletion.
void LogNewRename(const char* source, const char* target) {
    if (*target == '\0') {
        WriteRunLog("Pending deletion: ", source);
    } else {
        WriteRunLog("Pending rename: ", source, " to ", target);
    }
}

}  // namespace

int FailRun(const char* reason, const char* detail, const char* more) {
    WriteRunLog("Failed: ", reason, detail, more);
    return ExitFailed;
}

int FailAtDeadline() { return FailRun("time-out in ", TimedOutStep); }

// The launcher never restarts the machine: it tells the deployment system.
int EndWithRenames(const AnsiText& renamesBefore) {
    if (ReportNewRenames(renamesBefore, ReadPendingRenames(), LogNewRename) == 0) return ExitSucceeded;
    WriteRunLog("Restart needed");
    return ExitRestartNeeded;
}

int WorkInRunFolder(int (*work)(const AnsiText& runFolder)) {
    AnsiText runFolder;
    if (!MakeRunFolder(runFolder)) return FailRun("no folder of the run's own could be made under %TEMP%");
    PointTemporaryFolderInto(runFolder);
    const int exitCode = work(runFolder);
    RemoveRunFolder(runFolder);
    return exitCode;
}
