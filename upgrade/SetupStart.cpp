// Starting setup.exe with the chosen command line, in either mode.
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

namespace {

constexpr char SetupStartFailed[] = "Setup was not able to start SETUP.EXE. Please run it manually.";

}  // namespace

// The thread's handle is of no use; the process's is kept, to see at the end
// whether it is over and how it ended. The setup is waited for through the
// pauses and its clean-up window, and in an unattended run its process.
bool StartSetup(SetupRun& run) {
    StartupRecord startup;
    GetStartupInfoA(startup);
    ProcessRecord process;
    if (!run.LogName.empty()) run.HadLog = GetFileLastWriteTime(run.LogName, run.LogTimeBefore);
    WriteRunLog("Setup: ", SetupCommand.c_str());
    if (!CreateProcessA(SetupCommand, CreateNewProcessGroup, startup, process)) {
        WriteRunLog("Setup: could not be started");
        ShowWorkerBox(SetupStartFailed, MbSystemModal | MbIconError);
        return false;
    }
    LogStartedChild("Setup", process);
    CloseHandle(process.Thread);
    run.Process = process.Process;
    return true;
}
