// The run's log: one line per event of the run, for whoever has to find out
// afterwards what happened. Plain 8-bit text with CRLF line ends, each line
// starting with the local time to the millisecond, written as it happens so
// that a run that is ended or fails leaves its log up to that point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/AnsiText.h"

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

// Creates the log: in the user's temporary folder under a name of the start
// time, or under the given name when it is not empty. Always a new file, and
// nobody else may write it while the run goes on (readers may). False when it
// cannot be created: the run then goes on without one.
bool OpenRunLog(const AnsiText& requestedName);
// The log's full name, empty when there is none.
const AnsiText& RunLogName();
// Appends one line of the pieces given, after the time; nothing happens
// without a log. Line
// breaks inside it are written as \r and \n, so that an event is one line.
// Composes without allocating, as an error report written here may be about
// memory; the other thread's lines wait until the line is whole.
void WriteRunLog(const char* first, const char* second = nullptr, const char* third = nullptr,
                 const char* fourth = nullptr, const char* fifth = nullptr);
// Deletes the older logs beside a log in the temporary folder, so that at
// most RunLogsKept remain there, the run's own among them; each one is named
// in the log. Nothing for a log elsewhere, or none.
void DeleteOlderRunLogs();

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
