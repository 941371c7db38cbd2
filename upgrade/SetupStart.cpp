// Starting setup.exe with the chosen command line, in either mode.
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

namespace {

constexpr char SetupStartFailed[] = "Setup was not able to start SETUP.EXE. Please run it manually.";

}  // namespace

// The setup's handles are kept, to see at the end whether it is over and how
// it ended. The setup is waited for through the pauses and its clean-up
// window, and in an unattended run through its job.
bool StartSetup(SetupRun& run) {
    if (!run.LogName.empty()) run.HadLog = GetFileLastWriteTime(run.LogName, run.LogTimeBefore);
    WriteRunLog("Setup: ", SetupCommand.c_str());
    if (!StartChild(run.Setup, StartFolder + Engine::SetupProgram, SetupCommand)) {
        ShowWorkerBox(SetupStartFailed, MbSystemModal | MbIconError);
        return false;
    }
    return true;
}
