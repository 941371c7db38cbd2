// What the test programs share: the run log they write, the standin.ini beside
// them, and a window that lives for a given time. The log format is described in
// tests/win/README.md; the harness reads it back (harness/Harness.h).
#pragma once

#include <windows.h>

#include <string>

namespace program {

// The folder the logs go to: the value of LogFolderVariable, or DefaultLogFolder.
constexpr const char LogFolderVariable[] = "ORVANTA_LOG_DIR";
constexpr const char DefaultLogFolder[] = "C:\\harness\\logs";
std::string LogFolder();

// The log of this process: "<folder>\<program>-<pid>.log", one "key=value" line per
// fact. The constructor writes the facts every program records at its start, all
// in one append, so that a reader sees all of them or none.
class RunLog {
public:
    explicit RunLog(const std::string& program);
    void Write(const std::string& key, const std::string& value) const;
    // Writes key=<GetTickCount()>, the moment something happened.
    void Event(const std::string& key) const;

private:
    void Append(const std::string& lines) const;
    std::string path_;
};

// The folder holding this program's file, without a trailing backslash.
std::string OwnFolder();

// Options from "standin.ini" beside the program.
std::string ConfigText(const char* section, const char* key, const char* fallback);
long ConfigNumber(const char* section, const char* key, long fallback);

// Creates a visible top-level window with this title, keeps it for the given
// seconds (negative: until the process is ended) while handling its messages,
// then destroys it. Logs "<name>_shown" and "<name>_destroyed" events. Its top-left
// corner is at (left, top) on the screen.
void ShowWindowFor(const RunLog& log, const std::string& name, const std::string& title, long seconds, int left = 40,
                   int top = 40);

// A stand-in that hands its work to a copy of itself marks the copy with this
// variable, whose value names the copy's role ("engine", "remover"); the first
// process runs without it.
constexpr const char RoleVariable[] = "ORVANTA_STANDIN_ROLE";
// Whether this process was started as a copy in this role.
bool HasRole(const char* role);
// Starts this program's own file again with the same command line, in the same
// current folder, marked with the role; logs "<role>_started=<pid>" or
// "<role>_error=<error>". The copy inherits no handle, so that nothing of this
// process keeps it waiting or is kept by it.
bool StartCopyOfItself(const RunLog& log, const char* role, DWORD creationFlags = 0);

// Waits this many seconds; a negative number: until the process is ended.
void WaitSeconds(long seconds);

// Waits until the file exists, looking every 50 ms, so that a test can hold a
// program at a step for as long as it needs, with no guess of a time, and let
// it go on by making the file. Logs the events "file_wait_start" and
// "file_wait_end".
void WaitForFile(const RunLog& log, const std::string& file);

// As an engine does with a file in use: writes the file and schedules its
// deletion at the next start of the machine (MOVEFILE_DELAY_UNTIL_REBOOT, which
// adds it to the system's PendingFileRenameOperations). Logs
// "deletion_scheduled=<file>" or "deletion_error=<error>".
void ScheduleDeletionAtRestart(const RunLog& log, const std::string& file);

// Creates the folder and any missing parents.
bool MakeFolders(const std::string& folder);

// Creates or replaces the file with exactly this content.
bool WriteTextFile(const std::string& path, const std::string& content);

// The uninstall registrations under HKEY_LOCAL_MACHINE, followed by the edition's name.
constexpr const char UninstallKeyPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

}  // namespace program
