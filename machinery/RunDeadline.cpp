// The run's deadline: how long an unattended run may still wait, asked by
// every wait of every road. The default mode keeps no deadline.
#include "machinery/Deadline.h"
#include "platform/Platform.h"
#include "platform/RunLog.h"

using namespace Platform;

std::uint64_t ComputeRunDeadline(std::uint64_t startTick, std::uint32_t minutes) {
    return startTick + static_cast<std::uint64_t>(minutes) * 60000;
}

// Infinite itself is never given for a wait with a deadline.
std::uint32_t LimitToDeadline(std::uint32_t wanted, std::uint64_t now, std::uint64_t deadline) {
    if (deadline == 0) return wanted;
    if (now >= deadline) return 0;
    const std::uint64_t left = deadline - now;
    const std::uint64_t longest = wanted == Infinite ? Infinite - 1 : wanted;
    return static_cast<std::uint32_t>(left < longest ? left : longest);
}

std::uint32_t RunTimeLeft(const RunRecord& run, std::uint32_t wanted) {
    if (run.Deadline == 0) return wanted;
    return LimitToDeadline(wanted, GetTickCount64(), run.Deadline);
}

bool PauseWithinDeadline(RunRecord& run, std::uint32_t milliseconds, const char* step) {
    const std::uint32_t pause = RunTimeLeft(run, milliseconds);
    if (pause != 0) Sleep(pause);
    if (pause == milliseconds) return true;
    NoteTimeOut(run, step);
    return false;
}

// The first step to meet the deadline is the one the log names, at once:
// what the run does after is the deadline's doing.
void NoteTimeOut(RunRecord& run, const char* step) {
    if (run.TimedOutStep != nullptr) return;
    run.TimedOutStep = step;
    WriteRunLog("Deadline reached in ", step);
}
