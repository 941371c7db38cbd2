// How an unattended run ends, whichever its road: why it failed, where its
// time ran out, the restart it leaves, and the folder of its own it works in.
#include "machinery/PendingRenames.h"
#include "machinery/RunFolders.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/RunLog.h"
#include "roads/Roads.h"

using namespace Platform;

namespace {

// A failed run's evidence: what its setup was given and wrote, in the run's
// folder, and its name beside the run's log.
constexpr const char* Evidence[][2] = {{Engine::ResponseFileName, ".setup.iss"}, {Engine::SetupLogName, ".setup.log"}};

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

int FailAtDeadline(const RunRecord& run) { return FailRun("time-out in ", run.TimedOutStep); }

int FailStep(const RunRecord& run, const char* reason) {
    return run.TimedOutStep != nullptr ? FailAtDeadline(run) : FailRun(reason);
}

int EndWhereInUse(const RunRecord& run, EditionUse use) {
    switch (use) {
        case EditionUse::InUse: return ExitEditionInUse;
        case EditionUse::OutOfTime: return FailAtDeadline(run);
        case EditionUse::Cancelled: return ExitUserCancelled;
        case EditionUse::Free: break;
    }
    return RoadGoesOn;
}

// The launcher never restarts the machine: it tells the deployment system.
int EndWithRenames(const AnsiText& renamesBefore) {
    if (ReportNewRenames(renamesBefore, ReadPendingRenames(), LogNewRename) == 0) return ExitSucceeded;
    WriteRunLog("Restart needed");
    return ExitRestartNeeded;
}

void KeepSetupEvidence(RunRecord& run) {
    const AnsiText log = RunLogName();
    if (log.empty()) return;
    run.HasKeptEvidence = true;
    // An earlier failure's goes first, also where this run has none to keep:
    // as itself, a link or another file's second name in its place too, never
    // written through.
    RemoveEarlierEvidence();
    for (const auto& pair : Evidence) {
        const AnsiText target = log + pair[1];
        if (CopyToNewFile(run.Folder + pair[0], target)) {
            WriteRunLog("Kept for reading: ", target.c_str());
        } else if (GetLastError() != ErrorFileNotFound) {
            WriteRunLog("Not kept: ", target.c_str(), " (", DescribeError(GetLastError()).c_str(), ")");
        }
    }
}

void RemoveEarlierEvidence() {
    for (const auto& pair : Evidence) {
        const AnsiText name = RunLogName() + pair[1];
        if (!FileExists(name)) continue;
        WriteRunLog(RemoveFolderTree(name) ? "Removed " : "Could not remove ", name.c_str(), " (an earlier failure's)");
    }
}

int WorkInRunFolder(RunRecord& run, int (*work)(RunRecord& run, const void* context), const void* context) {
    if (!MakeRunFolder(run)) return FailRun("no folder of the run's own could be made under %TEMP%");
    PointTemporaryFolderInto(run.Folder);
    const int exitCode = work(run, context);
    RemoveRunFolder(run);
    return exitCode;
}
