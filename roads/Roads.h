// The roads a run takes: the worker's thread procedure, which takes the
// run's road (the desk's, the unattended installation, the removal), and how
// an unattended road ends. Each road is a file of this folder.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"
#include "machinery/Run.h"
#include "platform/Platform.h"
#include "steps/Steps.h"

// --- worker sequence ------------------------------------------------------
// The worker's thread procedure, started by the frame with the run (a
// RunRecord) that the worker takes the road of.
std::uint32_t UpgradeWorker(void* parameter);

// --- the end of an unattended run, whichever its road ---------------------
// Logs "Failed: " and the reason; 1603.
int FailRun(const char* reason, const char* detail = nullptr, const char* more = nullptr);
// The failure of a run whose time ran out, naming the step.
int FailAtDeadline(const RunRecord& run);
// A step that did not get done: the deadline's failure when it came first,
// else a failure for the reason.
int FailStep(const RunRecord& run, const char* reason);
// Not an exit code: the road goes on.
constexpr int RoadGoesOn = -1;
// The end of a road whose edition is in use (1618), whose time ran out while
// it looked, or whose person cancelled (1602); RoadGoesOn where the edition
// is free.
int EndWhereInUse(const RunRecord& run, EditionUse use);
// A success: 0, or 3010 when pending renames were added since, each logged.
int EndWithRenames(const Platform::AnsiText& renamesBefore);
// Makes the run's folder, points TEMP and TMP into it for the children,
// does the work there and removes it; the work's exit code.
// The work is handed the run and what its road has read (the context).
int WorkInRunFolder(RunRecord& run, int (*work)(RunRecord& run, const void* context), const void* context);
// What a failed run's setup was given and wrote, kept for whoever reads the
// run's log: the run folder's response file and setup log beside the log, as
// "<log>.setup.iss" and "<log>.setup.log", each in place of an earlier
// failure's; each named in the log. Nothing without a log.
void KeepSetupEvidence(RunRecord& run);
// An earlier failure's evidence beside the run's log, which a success leaves
// no longer true: removed, each removal logged.
void RemoveEarlierEvidence();

// --- unattended uninstall ---------------------------------------------------
// Removes Orvanta 2002 with its own uninstaller; the exit code.
int RunUninstall(RunRecord& run);

// --- unattended run -------------------------------------------------------
// The road of the quiet and passive modes that installs: no question, no
// box, the medium never written; the exit code.
int RunUnattended(RunRecord& run);
// A road's end: its exit code for the process, then the launcher ended;
// the worker's result.
std::uint32_t EndRun(RunRecord& run, int exitCode);
