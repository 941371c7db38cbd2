// A test's own run, set up as the launcher sets one up.
#pragma once

#include "machinery/Deadline.h"
#include "machinery/Run.h"

namespace Scripted {

// The mode and road; unattended, 45 minutes from a start at clock 0 and a
// failure's code until the worker says otherwise.
inline void ArrangeRun(RunRecord& run, RunMode mode, Road road) {
    run.Mode = mode;
    run.Taken = road;
    run.Deadline = mode == RunMode::Default ? 0 : ComputeRunDeadline(0, DefaultRunTimeoutMinutes);
    run.ExitCode = mode == RunMode::Default ? 0 : 1603;
}

}  // namespace Scripted
