// The run's deadline: how long an unattended run may still wait.
#pragma once

#include <cstdint>

#include "machinery/Run.h"

// --- the run's deadline ----------------------------------------------------
// The tick count at which a run of so many minutes, started at the tick, is up.
std::uint64_t ComputeRunDeadline(std::uint64_t startTick, std::uint32_t minutes);
// What is left of the wanted wait (Infinite: as long as may be) at the tick
// before the deadline: all of it where there is none (0), nothing once it has
// passed.
std::uint32_t LimitToDeadline(std::uint32_t wanted, std::uint64_t now, std::uint64_t deadline);
// What the run may still wait of the wanted time, now.
std::uint32_t RunTimeLeft(const RunRecord& run, std::uint32_t wanted);
// Pauses for the time, cut short at the run's deadline; false when the
// deadline has come, which is noted as the step's.
bool PauseWithinDeadline(RunRecord& run, std::uint32_t milliseconds, const char* step);
// The first step to meet the deadline is the run's, and logged at once.
void NoteTimeOut(RunRecord& run, const char* step);
