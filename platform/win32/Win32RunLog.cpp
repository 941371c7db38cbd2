// The run's log file over the real API.
#include "platform/Files.h"
#include "platform/Isolation.h"
#include "platform/Ownership.h"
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

// Others may read the log while the run goes on, never write it.
constexpr DWORD LogSharing = FILE_SHARE_READ;

void Use(HANDLE file, const AnsiText& name) {
    ::InitializeCriticalSection(&LogLock);
    LogFile = file;
    LogName = name;
}

// Always a new file: a file that someone made first is never written
// through.
bool Make(const AnsiText& name) {
    const HANDLE file =
        ::CreateFileA(name.c_str(), FILE_APPEND_DATA, LogSharing, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    Use(file, name);
    return true;
}

// Each missing folder of the name, with the rights it inherits. A double-byte
// character's second byte may be a backslash's code: the name is stepped
// character by character.
void MakeFolders(const AnsiText& name) {
    const char* text = name.c_str();
    for (const char* position = text; *position != '\0'; position = ::CharNextA(position)) {
        const std::size_t length = static_cast<std::size_t>(position - text);
        if (*position == '\\' && length >= 3) ::CreateDirectoryA(name.substr(0, length).c_str(), nullptr);
    }
}

// What the opened file is, from its handle: what was checked is what is
// written.
LogFileFacts FactsOf(HANDLE file) {
    LogFileFacts facts;
    facts.Exists = true;
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) return facts;
    facts.IsOrdinaryFile =
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    facts.Size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    facts.Links = information.nNumberOfLinks;
    facts.IsLaunchersOwner = IsLaunchersOwner(HandleOwner(file), GetTokenOwner(), GetTokenUser());
    return facts;
}

// The named log, its missing folders made: appended to, moved aside, or made
// anew; a link is opened as itself, never followed.
LogOpening OpenNamed(const AnsiText& name) {
    MakeFolders(name);
    const HANDLE file = ::CreateFileA(name.c_str(), FILE_APPEND_DATA | READ_CONTROL, LogSharing, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const DWORD error = ::GetLastError();
    LogFileFacts facts;
    if (file != INVALID_HANDLE_VALUE) {
        facts = FactsOf(file);
    } else if (error == ERROR_SHARING_VIOLATION) {
        return LogOpening::None;  // another program writes it
    } else {
        facts.Exists = error != ERROR_FILE_NOT_FOUND;
    }
    const LogOpening choice = ChooseLogFile(facts);
    if (choice == LogOpening::Appended) {
        Use(file, name);
        return choice;
    }
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (choice == LogOpening::Moved) {
        ::MoveFileExA(name.c_str(), (name + ".old").c_str(), MOVEFILE_REPLACE_EXISTING);
    } else if (choice == LogOpening::Replaced || choice == LogOpening::Unlinked) {
        ::DeleteFileA(name.c_str());
    }
    return Make(name) ? choice : LogOpening::None;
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
        const LogOpening opening = OpenNamed(name);
        if (opening != LogOpening::None) return opening;
        Problem = name + ": " + DescribeError(::GetLastError());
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

// Only names of the launcher's own making count, and the run's own log is
// never among them. The first look notes the latest; the second deletes what
// is earlier than each of them, so that a log that another run makes
// meanwhile stays.
void DeleteOlderRunLogs() {
    if (LogFolder.empty()) return;
    // Every log of the folder: the names are read below.
    const AnsiText pattern = LogFolder + "*.log";
    const AnsiText ownName = LogName.substr(LogFolder.size());
    RunLogStamp own;
    if (!ReadRunLogName(ownName.c_str(), own)) return;
    const AnsiText tokenOwner = GetTokenOwner();
    const AnsiText tokenUser = GetTokenUser();
    LatestRunLogs latest;
    for (int look = 1; look <= 2; ++look) {
        WalkFolder(pattern, [&](const FolderEntry& entry) {
            RunLogStamp stamp;
            if ((entry.Attributes & (FileAttributeDirectory | FileAttributeReparsePoint)) != 0 ||
                ownName == entry.Name || !ReadRunLogName(entry.Name.c_str(), stamp)) {
                return true;
            }
            const AnsiText name = LogFolder + entry.Name;
            if (!IsCountedRunLog(stamp, own, IsLaunchersOwner(GetFileOwner(name), tokenOwner, tokenUser))) return true;
            if (look == 1) {
                NoteRunLog(latest, stamp);
            } else if (IsBeyondLatest(latest, stamp)) {
                WriteRunLog("Older log ", name.c_str(), ::DeleteFileA(name.c_str()) ? " deleted" : " not deleted");
                // A failed run's evidence goes with its log.
                static constexpr const char* Evidence[] = {".setup.iss", ".setup.log"};
                for (const char* kept : Evidence) {
                    if (::DeleteFileA((name + kept).c_str())) WriteRunLog("Older log's ", kept + 1, " deleted");
                }
            }
            return true;
        });
    }
}

}  // namespace Platform
