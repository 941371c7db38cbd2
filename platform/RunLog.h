// The run's log: one line per event of the run, for whoever has to find out
// afterwards what happened. Plain 8-bit text with CRLF line ends, each line
// starting with the local time to the millisecond, written as it happens so
// that a run that is ended or fails leaves its log up to that point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Platform.h"

namespace Platform {

// A moment in local time, as the log's names and lines show it.
struct LocalTime {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// How the log was opened.
enum class LogOpening : std::uint8_t {
    None,      // no log: the run goes on without one
    Made,      // a new file
    Appended,  // the named file, a log of a launcher's, goes on
    Moved,     // the named file had grown past its room: moved to FILE.old, a new one made
    Replaced,  // the named file was somebody else's, or no ordinary file: deleted, made anew
    Unlinked,  // the named file had other names (hard links): this name deleted, made anew
};
// Opens the log: under the given name when it is not empty (its missing
// folders made), else in the folder given (with its backslash: where the run
// keeps unnamed logs) under a name of the start time. A named file is
// appended to, or made anew, as ChooseLogFile says. Nobody else may write it
// while the run goes on (readers may). A named file that cannot be used
// leaves the log in that folder, and RunLogProblem says why.
LogOpening OpenRunLog(const AnsiText& requestedName, const AnsiText& folder);
// The log's full name, empty when there is none.
const AnsiText& RunLogName();
// Why the named log could not be used ("<name>: error <n>: <text>"); empty when it was,
// or none was named.
const AnsiText& RunLogProblem();

// What an existing file of the log's name is.
struct LogFileFacts {
    bool Exists = false;
    bool IsOrdinaryFile = false;    // neither a folder nor a link
    bool IsLaunchersOwner = false;  // see IsLaunchersOwner
    std::uint64_t Size = 0;
    std::uint32_t Links = 1;  // the file's names: more than one, and another file is written with it
};
// Past this size a log that would be appended to is moved aside first.
constexpr std::uint64_t LongestAppendedLog = 1024 * 1024;
// What to do with the named log's file: a launcher's ordinary file is
// appended to (moved aside first once it has grown past its room), any other
// is deleted and made anew, as is one with other names, which would be written
// through this one.
LogOpening ChooseLogFile(const LogFileFacts& facts);
// Appends one line of the pieces given, after the time; nothing happens
// without a log. Line
// breaks inside it are written as \r and \n, so that an event is one line.
// Composes without allocating, as an error report written here may be about
// memory; the other thread's lines wait until the line is whole.
void WriteRunLog(const char* first, const char* second = nullptr, const char* third = nullptr,
                 const char* fourth = nullptr, const char* fifth = nullptr);
// Deletes the older logs beside a log in the folder of unnamed logs, so that
// at most RunLogsKept remain there, the run's own among them; each one is named
// in the log, and a failed run's evidence beside it (its ".setup.iss" and
// ".setup.log") goes with it. Nothing for a log elsewhere, or none.
void DeleteOlderRunLogs();

// What the two above do with files, each opened as itself: a link is never
// followed, and a file with other names is another file too.
//
// The named log's file, of a full name: none of its folders below the root
// may be a link, each opened as itself (made first, with the rights it
// inherits, where it is missing) while the one above it is held, the last
// held until the file is open; then appended
// to, moved aside or made anew as ChooseLogFile says, whatever had its name
// deleted or moved as itself. The file's handle for the log, or null and
// `problem` says why ("<name>: ...").
LogOpening OpenNamedRunLogFile(const AnsiText& name, KernelHandle& file, AnsiText& problem);
// The older logs of the folder (with its backslash) beside the run's own log
// there: only a launcher's ordinary file of one name counts and is deleted;
// what else has a log's name and is beyond the latest is left, and the log
// says why.
void DeleteOlderRunLogsIn(const AnsiText& folder, const AnsiText& log);

// "<folder>\OrvantaSetup-YYYYMMDD-HHMMSS.log", with "-<attempt>" before the
// extension from the second attempt on; the folder ends with a backslash or
// is empty.
AnsiText FormatRunLogName(const AnsiText& folder, const LocalTime& start, int attempt);
// "YYYY-MM-DD HH:MM:SS.mmm" into room of at least 24 characters.
void FormatLogTime(const LocalTime& time, char* text);

// The most bytes handed to the write at once.
constexpr std::size_t RunLogPart = 1024;
// One line: the time, a space, the pieces that are not null with their line
// breaks spelt \r and \n, then CRLF. Composed in room on the stack and handed
// to the write in parts of at most RunLogPart bytes, in order.
void ComposeRunLogLine(const char* time, const char* const* pieces, int count,
                       void (*write)(const char* bytes, std::size_t length));

// A log's place among the others: the start time in its name, then its
// attempt (1 for a name without "-N").
struct RunLogStamp {
    std::uint32_t Date = 0;  // YYYYMMDD
    std::uint32_t Time = 0;  // HHMMSS
    std::int32_t Attempt = 0;
};
// True for a file name (without a folder) exactly as FormatRunLogName makes
// them, of a real time; anything else is no log of ours.
bool ReadRunLogName(const char* fileName, RunLogStamp& stamp);
bool IsEarlierRunLog(const RunLogStamp& left, const RunLogStamp& right);

// Whether a log of the folder counts among those it keeps, and may be
// deleted: a launcher's own, named for a time not later than the run's own.
// Names planted by others, or dated in the future, are never counted.
bool IsCountedRunLog(const RunLogStamp& stamp, const RunLogStamp& own, bool isLaunchersOwner);

// The logs a folder keeps: the run's own and the latest of the others by the
// time in their names.
constexpr int RunLogsKept = 20;
struct LatestRunLogs {
    static constexpr int Capacity = RunLogsKept - 1;
    RunLogStamp Stamps[Capacity];  // in no order
    int Count = 0;
};
// Notes a log of the folder, other than the run's own, when it is among the
// latest so far.
void NoteRunLog(LatestRunLogs& latest, const RunLogStamp& stamp);
// True for a log earlier than each of the latest, once there are as many of
// them as the folder keeps beside the run's own.
bool IsBeyondLatest(const LatestRunLogs& latest, const RunLogStamp& stamp);

}  // namespace Platform
