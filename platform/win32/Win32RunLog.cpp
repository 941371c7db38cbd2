// The run's log file over the real API.
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/RunLog.h"
#include "platform/win32/Win32Internal.h"

namespace Platform {

namespace {

HANDLE LogFile = nullptr;  // none open
AnsiText LogName;
// The folder of unnamed logs that holds the log, with its backslash; empty
// for a log elsewhere.
AnsiText LogFolder;
// Why a named log could not be used.
AnsiText Problem;
// Keeps a line's parts together when both threads write.
CRITICAL_SECTION LogLock;

LocalTime Now() {
    SYSTEMTIME system;
    ::GetLocalTime(&system);
    LocalTime time;
    time.Year = system.wYear;
    time.Month = system.wMonth;
    time.Day = system.wDay;
    time.Hour = system.wHour;
    time.Minute = system.wMinute;
    time.Second = system.wSecond;
    time.Millisecond = system.wMilliseconds;
    return time;
}

void Write(const char* bytes, std::size_t length) {
    DWORD written = 0;
    ::WriteFile(LogFile, bytes, static_cast<DWORD>(length), &written, nullptr);
}

void Use(HANDLE file, const AnsiText& name) {
    ::InitializeCriticalSection(&LogLock);
    LogFile = file;
    LogName = name;
}

// Always a new file: a file that someone made first is never written
// through.
bool Make(const AnsiText& name) {
    const HANDLE file = CreateNewFile(name);
    if (file == nullptr) return false;
    Use(file, name);
    return true;
}

// The attempt after the highest that a log of the folder has for the second:
// a name freed by the retention is never taken again, as it would rank as the
// oldest of its second.
int NextAttempt(const AnsiText& folder, const LocalTime& start) {
    AnsiText pattern = FormatRunLogName(folder, start, 1);
    pattern.resize(pattern.size() - 4);
    pattern += "*.log";
    RunLogStamp own;
    ReadRunLogName(FormatRunLogName(AnsiText(), start, 1).c_str(), own);
    int highest = 0;
    WalkFolder(pattern, [&](const FolderEntry& entry) {
        RunLogStamp stamp;
        if (ReadRunLogName(entry.Name.c_str(), stamp) && stamp.Date == own.Date && stamp.Time == own.Time &&
            stamp.Attempt > highest) {
            highest = stamp.Attempt;
        }
        return true;
    });
    return highest + 1;
}

// A log of the start time's name in the folder the run keeps its logs in.
bool OpenInFolder(const AnsiText& folder) {
    if (folder.empty()) return false;
    const LocalTime start = Now();
    // Another run may have started in the same second, or start meanwhile:
    // the next free name.
    for (int attempt = NextAttempt(folder, start), last = attempt + 100; attempt < last; ++attempt) {
        if (Make(FormatRunLogName(folder, start, attempt))) {
            LogFolder = folder;
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

}  // namespace

LogOpening OpenRunLog(const AnsiText& requestedName, const AnsiText& folder) {
    if (!requestedName.empty()) {
        // Named in full, as the log and the boxes show it.
        AnsiText name = requestedName;
        char full[MAX_PATH];
        const DWORD length = ::GetFullPathNameA(requestedName.c_str(), sizeof full, full, nullptr);
        if (length != 0 && length < sizeof full) name = AnsiText(full, length);
        HANDLE file = nullptr;
        const LogOpening opening = OpenNamedRunLogFile(name, file, Problem);
        if (file != nullptr) {
            Use(file, name);
            return opening;
        }
    }
    return OpenInFolder(folder) ? LogOpening::Made : LogOpening::None;
}

const AnsiText& RunLogProblem() { return Problem; }

const AnsiText& RunLogName() { return LogName; }

void WriteRunLog(const char* first, const char* second, const char* third, const char* fourth, const char* fifth) {
    if (LogFile == nullptr) return;
    const char* const pieces[] = {first, second, third, fourth, fifth};
    ::EnterCriticalSection(&LogLock);
    char time[24];
    FormatLogTime(Now(), time);
    ComposeRunLogLine(time, pieces, 5, Write);
    ::LeaveCriticalSection(&LogLock);
}

void DeleteOlderRunLogs() {
    if (!LogFolder.empty()) DeleteOlderRunLogsIn(LogFolder, LogName);
}

}  // namespace Platform
