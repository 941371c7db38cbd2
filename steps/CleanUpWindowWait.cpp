// The wait for the setup's clean-up window, which it shows while it finishes.
#include "platform/Engine.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"

using namespace Platform;

namespace {

constexpr std::uint32_t CleanUpLookPause = 1000;

}  // namespace

void WaitForCleanUpWindow(Child& setup) {
    if (FindWindowA(Engine::CleanUpWindowTitle) == nullptr) {
        WriteRunLog("Clean-up window: not there");
        return;
    }
    WriteRunLog("Clean-up window: seen");
    do {
        PauseBesideChild(setup, CleanUpLookPause);
    } while (FindWindowA(Engine::CleanUpWindowTitle) != nullptr);
    WriteRunLog("Clean-up window: gone");
}
