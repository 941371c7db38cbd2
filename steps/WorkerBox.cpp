// The worker's message boxes; unattended, nobody is there to answer them.
#include "launcher/SharedGlobals.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

int ShowWorkerBox(const char* text, std::uint32_t flags) {
    if (ThisRun.Mode != RunMode::Default) {
        WriteRunLog("Message box not shown (unattended): ", text);
        return IdOk;
    }
    WriteRunLog("Message box ", HexText(flags).c_str(), ": ", text);
    const int answer = MessageBoxA(GetFocus(), text, BoxCaption, flags);
    WriteRunLog("Message box answered: ", DecimalText(answer).c_str());
    return answer;
}
