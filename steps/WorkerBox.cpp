// The worker's message boxes; unattended, nobody is there to answer them.
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

int ShowWorkerBox(const RunRecord& run, const char* text, std::uint32_t flags) {
    if (run.IsUnattended()) {
        WriteRunLog("Message box not shown (unattended): ", text);
        return IdOk;
    }
    WriteRunLog("Message box ", HexText(flags).c_str(), ": ", text);
    const int answer = MessageBoxA(GetFocus(), text, BoxCaption, flags);
    WriteRunLog("Message box answered: ", DecimalText(answer).c_str());
    return answer;
}
