// The run's log file over the real API.
#include "platform/Platform.h"
#include "platform/RunLog.h"
#include "platform/win32/Win32Internal.h"

namespace Platform {

namespace {

HANDLE LogFile = INVALID_HANDLE_VALUE;
AnsiText LogName;
// The temporary folder that holds the log, with its backslash; empty for a
// log elsewhere.
AnsiText LogFolder;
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

// Always a new file, appended to only: a file that someone made first is
// never written through, and while the run goes on others may read it but
// not write it.
bool Open(const AnsiText& name) {
    const HANDLE file = ::CreateFileA(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::InitializeCriticalSection(&LogLock);
    LogFile = file;
    LogName = name;
    return true;
}

}  // namespace

bool OpenRunLog(const AnsiText& requestedName) {
    if (!requestedName.empty()) {
        if (!Open(requestedName)) return false;
        // Named in full, as the log and the boxes show it.
        char full[MAX_PATH];
        const DWORD length = ::GetFullPathNameA(requestedName.c_str(), sizeof full, full, nullptr);
        if (length != 0 && length < sizeof full) LogName = AnsiText(full, length);
        return true;
    }
    const AnsiText folder = GetTempPathA();
    if (folder.empty()) return false;
    const LocalTime start = Now();
    // Another run may have started in the same second: the next free name.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        if (Open(FormatRunLogName(folder, start, attempt))) {
            LogFolder = folder;
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

const AnsiText& RunLogName() { return LogName; }

void WriteRunLog(const char* first, const char* second, const char* third, const char* fourth, const char* fifth) {
    if (LogFile == INVALID_HANDLE_VALUE) return;
    const char* const pieces[] = {first, second, third, fourth, fifth};
    ::EnterCriticalSection(&LogLock);
    char time[24];
    FormatLogTime(Now(), time);
    ComposeRunLogLine(time, pieces, 5, Write);
    ::LeaveCriticalSection(&LogLock);
}

// Only names of the launcher's own making count, and the run's own log is
// never among them. The first look notes the latest; the second deletes what
// is earlier than each of them, so that a log that another run makes
// meanwhile stays.
void DeleteOlderRunLogs() {
    if (LogFolder.empty()) return;
    // Every log of the folder: the names are read below.
    const AnsiText pattern = LogFolder + "*.log";
    const AnsiText ownName = LogName.substr(LogFolder.size());
    LatestRunLogs latest;
    for (int look = 1; look <= 2; ++look) {
        WIN32_FIND_DATAA entry;
        HANDLE search = ::FindFirstFileA(pattern.c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            RunLogStamp stamp;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ownName == entry.cFileName ||
                !ReadRunLogName(entry.cFileName, stamp)) {
                continue;
            }
            if (look == 1) {
                NoteRunLog(latest, stamp);
            } else if (IsBeyondLatest(latest, stamp)) {
                const AnsiText name = LogFolder + entry.cFileName;
                WriteRunLog("Older log ", name.c_str(), ::DeleteFileA(name.c_str()) ? " deleted" : " not deleted");
            }
        } while (::FindNextFileA(search, &entry));
        ::FindClose(search);
    }
}

}  // namespace Platform
