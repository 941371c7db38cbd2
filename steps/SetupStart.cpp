// Starting setup.exe with the chosen command line, in either mode.
#include "machinery/Children.h"
#include "machinery/StartFolder.h"
#include "platform/Files.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

// The setup's handles are kept, to see at the end whether it is over and how
// it ended. The setup is waited for through its job (or its process), in
// the default mode after the pauses and its clean-up window.
bool StartSetup(RunRecord& run, SetupRun& setup) {
    if (!setup.LogName.empty()) setup.HadLog = GetFileLastWriteTime(setup.LogName, setup.LogTimeBefore);
    WriteRunLog("Setup: ", SetupCommand.c_str());
    if (!StartChild(run, setup.Setup, InStartFolder(Engine::SetupProgram), SetupCommand)) {
        ShowSetupStartFailure(run);
        return false;
    }
    return true;
}

void ShowSetupStartFailure(const RunRecord& run) { ShowWorkerBox(run, SetupStartFailed, MbSystemModal | MbIconError); }
