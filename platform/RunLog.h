// The run's log: one line per event of the run, for whoever has to find out
// afterwards what happened. Plain 8-bit text with CRLF line ends, each line
// starting with the local time to the millisecond, written as it happens so
// that a run that is ended or fails leaves its log up to that point.
#pragma once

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
// time, or under the given name when it is not empty. False when it cannot
// be created: the run then goes on without one.
bool OpenRunLog(const AnsiText& requestedName);
// The log's full name, empty when there is none.
const AnsiText& RunLogName();
// Appends one line of the pieces given, after the time; nothing happens
// without a log. Line
// breaks inside it are written as \r and \n, so that an event is one line.
// Composes without allocating, as an error report written here may be about
// memory.
void WriteRunLog(const char* first, const char* second = nullptr, const char* third = nullptr,
                 const char* fourth = nullptr, const char* fifth = nullptr);

// "<folder>\OrvantaSetup-YYYYMMDD-HHMMSS.log", with "-<attempt>" before the
// extension from the second attempt on; the folder ends with a backslash or
// is empty.
AnsiText FormatRunLogName(const AnsiText& folder, const LocalTime& start, int attempt);
// "YYYY-MM-DD HH:MM:SS.mmm" into room of at least 24 characters.
void FormatLogTime(const LocalTime& time, char* text);

}  // namespace Platform
