// Running-edition shutdown: ask the editions and the sibling product to close.
#include "machinery/Deadline.h"
#include "platform/Engine.h"
#include "platform/Platform.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"

using namespace Platform;

namespace {

constexpr int SiblingPauseCount = 6;
constexpr std::uint32_t SiblingPauseMilliseconds = 1000;

// Only the first window found with the whole title is asked.
bool AskToClose(const char* title) {
    WindowHandle window = FindWindowA(title);
    if (window == nullptr) return false;
    PostMessageA(window, WmClose, 0, 0);
    WriteRunLog("Running: \"", title, "\", asked to close");
    return true;
}

}  // namespace

void CloseRunningEditions(RunRecord& run) {
    AskToClose(Engine::PreviousEditionTitle);
    AskToClose(Engine::CurrentEditionTitle);
    if (!AskToClose(Engine::SiblingProductTitle)) return;
    // The sibling gets up to six seconds to go; the last pause is not
    // followed by a look, as the worker goes on regardless.
    for (int pauses = 1;; ++pauses) {
        if (!PauseWithinDeadline(run, SiblingPauseMilliseconds, "the close requests")) return;
        if (pauses == SiblingPauseCount) {
            WriteRunLog("Waited 6 s for \"", Engine::SiblingProductTitle, "\" to close; going on");
            return;
        }
        if (FindWindowA(Engine::SiblingProductTitle) == nullptr) {
            WriteRunLog("\"", Engine::SiblingProductTitle, "\" closed within ", DecimalText(pauses).c_str(), " s");
            return;
        }
    }
}
