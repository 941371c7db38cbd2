// The programs the worker starts, as its log tells them: which file was
// started as which process, and how it ended.
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

void LogStartedChild(const char* child, const ProcessRecord& process) {
    WriteRunLog(child, ": started ", QueryFullProcessImageNameA(process.Process).c_str(), ", process id ",
                DecimalText(static_cast<std::int32_t>(process.ProcessId)).c_str());
}

void CloseChild(const char* child, KernelHandle process) {
    if (WaitForSingleObject(process, 0) == WaitTimeout) {
        WriteRunLog(child, ": still running");
    } else {
        WriteRunLog(child, ": exit code ", DecimalText(static_cast<std::int32_t>(GetExitCodeProcess(process))).c_str());
    }
    CloseHandle(process);
}
