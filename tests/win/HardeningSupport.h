// What the hardening scenarios add to the end-to-end helpers: a snapshot of the
// files on C: to show that a run wrote nowhere it should not, the worker's pause
// before it looks for the clean-up window and a sleep until a given tick, the
// processes of the engine stand-ins reached by the ids in their run logs, the
// message boxes of one process among several, and the windows a process owns.
#pragma once

#include "tests/win/EndToEndSupport.h"

#include <map>
#include <string>
#include <vector>

namespace hardening {

// ---- Files on C: ------------------------------------------------------------

struct FileFact {
    bool isFolder = false;
    ULONGLONG size = 0;       // files only
    ULONGLONG writeTime = 0;  // files only: a folder's time changes with its content
};
// Every file and folder under C:\ by its full path.
using DriveSnapshot = std::map<std::string, FileFact>;

// The files and folders under C:\, leaving out the system's own folders (C:\windows,
// C:\users, C:\ProgramData), the run logs (C:\harness\logs) and the given folders
// with everything in them.
DriveSnapshot SnapshotDrive(const std::vector<std::string>& excludedFolders = {});
// "added <path>", "removed <path>", "changed <path>" (a file of another size or
// write time, or a file that became a folder or the other way round), in path order.
std::vector<std::string> ChangesBetween(const DriveSnapshot& before, const DriveSnapshot& after);

// ---- Time ----------------------------------------------------------------------

// The worker's pause after the setup's start, before its first look for the clean-up window.
constexpr DWORD PauseBeforeTheFirstLook = 15000;

// Sleeps until GetTickCount() reaches the tick, when it is still to come.
void SleepUntil(DWORD tick);

// ---- Processes of the run logs ----------------------------------------------

// The process id a run log names, or 0.
DWORD ProcessIdOf(const harness::RunLog& log);
// Whether a process with this id still runs.
bool IsProcessRunning(DWORD processId);
// Ends a process the test started indirectly (a stand-in left running on purpose).
bool EndProcess(DWORD processId);

// ---- Windows of a process ----------------------------------------------------

DWORD ProcessOfWindow(HWND window);
// The visible message boxes ("#32770") with this caption, of any process.
std::vector<HWND> VisibleBoxes(const std::string& caption);
// The windows a process owns: its top-level windows and all their descendants.
std::vector<HWND> WindowsOfProcess(DWORD processId);

}  // namespace hardening
