// The programs the worker starts: found, started, waited for, ended, told.
#pragma once

#include <cstdint>

#include "machinery/Run.h"
#include "platform/AnsiText.h"
#include "platform/Processes.h"

// --- children: the programs the worker starts --------------------------------
// A started program, waited for as a whole tree: with the job that holds it
// and everything it starts (none: the process alone).
struct Child {
    Child(const char* name, const char* phrase) : Name(name), Phrase(phrase) {}
    const char* Name;    // as the log's lines about it begin ("Setup")
    const char* Phrase;  // as a sentence names it ("the setup"), and its step
    Platform::ProcessRecord Process;
    Platform::JobRecord Job;
    bool IsEndedByLauncher = false;  // its exit code is then the launcher's
};
// The program's full name in the system folder, else in the Windows folder;
// empty (and logged) when it is in neither. Never the current folder or PATH.
Platform::AnsiText FindSystemProgram(const char* fileName);
// Starts the program by its full name with the command line, suspended
// inside a job of its own, then resumed; from then on it is the run's child
// (the one the window tells of when it is closed). False when it could not be
// started; each step logged.
bool StartChild(RunRecord& run, Child& child, const Platform::AnsiText& program, const Platform::AnsiText& commandLine);
// Until no process of its job is left (or, without a job, its process has
// ended), within the run's deadline (none in the default mode); false when
// the deadline came first, which is noted as the child's step. Each wait on a
// child reads its job's port, and each process that joined the job and is in
// it gets the lock's handles.
bool WaitForChild(RunRecord& run, Child& child);
// Pauses so long, the child's job's port read meanwhile, whenever its
// processes end.
void PauseBesideChild(Child& child, std::uint32_t milliseconds);
// Ends the child and everything it started.
void EndChild(Child& child);
// Logs each process of the child's job that still runs, left to finish; when
// tells at what moment (" at the deadline").
void LeaveChildRunning(Child& child, const char* when);
// Logs how the child ended, or that it still runs, and what it started
// outside its job, and closes its handles; one still running keeps the
// run's folder. Where the window has taken the child to tell of it, the
// process is ending: the worker waits for its end and touches nothing more.
void CloseChild(RunRecord& run, Child& child);
// The window was closed (the default mode: the launcher ends at once): the
// log says so, and what of the run's child goes on by itself. Called on the
// window's thread.
void TellWindowClosed(RunRecord& run);
