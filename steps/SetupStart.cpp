// Starting setup.exe with the chosen command line, in either mode.
#include "machinery/Children.h"
#include "machinery/StartFolder.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

// The setup's handles are kept, to see at the end whether it is over and how
// it ended. The setup is waited for through its job (or its process), in
// the default mode after the pauses and its clean-up window.
bool StartSetup(SetupRun& run) {
    if (!run.LogName.empty()) run.HadLog = GetFileLastWriteTime(run.LogName, run.LogTimeBefore);
    WriteRunLog("Setup: ", SetupCommand.c_str());
    if (!StartChild(run.Setup, InStartFolder(Engine::SetupProgram), SetupCommand)) {
        ShowSetupStartFailure();
        return false;
    }
    return true;
}

void ShowSetupStartFailure() { ShowWorkerBox(SetupStartFailed, MbSystemModal | MbIconError); }
