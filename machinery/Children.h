// The programs the worker starts: found, started, waited for, ended, told.
#pragma once

#include <cstdint>

#include "machinery/Run.h"
#include "platform/AnsiText.h"
#include "platform/Processes.h"

// --- children: the programs the worker starts --------------------------------
// A started program; when it is waited for as a whole tree, with the job
// that holds it and everything it starts (none: the process alone).
struct Child {
    Child(const char* name, bool waitsForTree) : Name(name), WaitsForTree(waitsForTree) {}
    const char* Name;  // as the log calls it
    bool WaitsForTree;  // else the primary thread alone is waited for
    Platform::ProcessRecord Process;
    Platform::JobRecord Job;
    bool IsEndedByLauncher = false;  // its exit code is then the launcher's
};
// The program's full name in the system folder, else in the Windows folder;
// empty (and logged) when it is in neither. Never the current folder or PATH.
Platform::AnsiText FindSystemProgram(const char* fileName);
// Starts the program by its full name with the command line; a child waited
// for as a tree is started suspended inside a job of its own, then resumed.
// False when it could not be started; each step logged.
bool StartChild(Child& child, const Platform::AnsiText& program, const Platform::AnsiText& commandLine);
// A tree: until no process of its job is left (or, without a job, its process
// has ended), within the run's deadline (none in the default mode); false when
// the deadline came first, which is noted as the step's. Else until its
// primary thread has ended, as long as it takes.
bool WaitForChild(RunRecord& run, Child& child, const char* step);
// Ends the child and everything it started.
void EndChild(Child& child);
// Logs each process of the child's job that still runs, left to finish.
void LeaveChildRunning(Child& child);
// Logs how the child ended, or that it still runs, and what it started
// outside its job, and closes its handles; one still running keeps the
// run's folder.
void CloseChild(RunRecord& run, Child& child);
