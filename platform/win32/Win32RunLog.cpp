// The run's log file over the real API.
#include "platform/Platform.h"
#include "platform/RunLog.h"
#include "platform/win32/Win32Internal.h"

namespace Platform {

namespace {

HANDLE LogFile = INVALID_HANDLE_VALUE;
AnsiText LogName;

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

// Appending only: every write lands at the end as one piece, whichever
// thread makes it, and the file is shared for reading while the run goes on.
HANDLE CreateLog(const AnsiText& name, DWORD disposition) {
    return ::CreateFileA(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

void Write(const char* bytes, DWORD length) {
    DWORD written = 0;
    ::WriteFile(LogFile, bytes, length, &written, nullptr);
}

}  // namespace

bool OpenRunLog(const AnsiText& requestedName) {
    if (!requestedName.empty()) {
        LogFile = CreateLog(requestedName, CREATE_ALWAYS);
        if (LogFile == INVALID_HANDLE_VALUE) return false;
        LogName = requestedName;
        return true;
    }
    const AnsiText folder = GetTempPathA();
    if (folder.empty()) return false;
    const LocalTime start = Now();
    // Another run may have started in the same second: the next free name.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const AnsiText name = FormatRunLogName(folder, start, attempt);
        LogFile = CreateLog(name, CREATE_NEW);
        if (LogFile != INVALID_HANDLE_VALUE) {
            LogName = name;
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

const AnsiText& RunLogName() { return LogName; }

void WriteRunLog(const char* first, const char* second, const char* third, const char* fourth, const char* fifth) {
    if (LogFile == INVALID_HANDLE_VALUE) return;
    char buffer[1024];
    FormatLogTime(Now(), buffer);
    DWORD length = 23;
    buffer[length++] = ' ';
    const char* const pieces[] = {first, second, third, fourth, fifth};
    for (const char* piece : pieces) {
        for (const char* line = piece != nullptr ? piece : ""; *line != '\0'; ++line) {
            if (length + 4 > sizeof buffer) {  // room for an escaped character and the line end
                Write(buffer, length);     // a long line goes in pieces
                length = 0;
            }
            if (*line == '\r' || *line == '\n') {
                buffer[length++] = '\\';
                buffer[length++] = *line == '\r' ? 'r' : 'n';
            } else {
                buffer[length++] = *line;
            }
        }
    }
    buffer[length++] = '\r';
    buffer[length++] = '\n';
    Write(buffer, length);
}

}  // namespace Platform
