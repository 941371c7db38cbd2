// The run log's names, times and lines, and which of its names a folder keeps.
#include "platform/RunLog.h"

#include <cstring>

namespace Platform {

namespace {

// Writes the number in exactly the given count of digits.
char* PutDigits(char* text, int number, int count) {
    for (int position = count - 1; position >= 0; --position, number /= 10) text[position] = static_cast<char>('0' + number % 10);
    return text + count;
}

constexpr char LogStem[] = "OrvantaSetup-";
constexpr std::size_t StampStart = sizeof LogStem - 1;
// "-N" stays within nine digits: any longer is no attempt of ours.
constexpr std::size_t LongestAttempt = 9;

// The fields of the time in a log's name, in the order of LocalTime's.
struct NameField {
    unsigned char Start;
    unsigned char Digits;
    unsigned char Lowest;
    unsigned short Highest;
};
constexpr NameField NameFields[] = {
    {StampStart, 4, 0, 9999},   {StampStart + 4, 2, 1, 12},  {StampStart + 6, 2, 1, 31},
    {StampStart + 9, 2, 0, 23}, {StampStart + 11, 2, 0, 59}, {StampStart + 13, 2, 0, 59},
};

// A line's part as it is composed.
struct LinePart {
    char Bytes[RunLogPart];
    std::size_t Length;
    void (*Write)(const char* bytes, std::size_t length);
};

// An escaped character stays in one part.
void Put(LinePart& part, const char* bytes, std::size_t count) {
    if (part.Length + count > sizeof part.Bytes) {
        part.Write(part.Bytes, part.Length);
        part.Length = 0;
    }
    for (std::size_t index = 0; index < count; ++index) part.Bytes[part.Length++] = bytes[index];
}

}  // namespace

AnsiText FormatRunLogName(const AnsiText& folder, const LocalTime& start, int attempt) {
    char stamp[16];
    char* end = PutDigits(stamp, start.Year, 4);
    end = PutDigits(end, start.Month, 2);
    end = PutDigits(end, start.Day, 2);
    *end++ = '-';
    end = PutDigits(end, start.Hour, 2);
    end = PutDigits(end, start.Minute, 2);
    end = PutDigits(end, start.Second, 2);
    AnsiText name = folder + LogStem;
    name.append(stamp, static_cast<std::size_t>(end - stamp));
    if (attempt > 1) name += "-" + DecimalText(attempt);
    return name + ".log";
}

void FormatLogTime(const LocalTime& time, char* text) {
    char* end = PutDigits(text, time.Year, 4);
    *end++ = '-';
    end = PutDigits(end, time.Month, 2);
    *end++ = '-';
    end = PutDigits(end, time.Day, 2);
    *end++ = ' ';
    end = PutDigits(end, time.Hour, 2);
    *end++ = ':';
    end = PutDigits(end, time.Minute, 2);
    *end++ = ':';
    end = PutDigits(end, time.Second, 2);
    *end++ = '.';
    end = PutDigits(end, time.Millisecond, 3);
    *end = '\0';
}

void ComposeRunLogLine(const char* time, const char* const* pieces, int count,
                       void (*write)(const char* bytes, std::size_t length)) {
    LinePart part{{}, 0, write};
    for (const char* rest = time; *rest != '\0'; ++rest) Put(part, rest, 1);
    Put(part, " ", 1);
    for (int index = 0; index < count; ++index) {
        for (const char* rest = pieces[index] != nullptr ? pieces[index] : ""; *rest != '\0'; ++rest) {
            Put(part, *rest == '\r' ? "\\r" : *rest == '\n' ? "\\n" : rest, *rest == '\r' || *rest == '\n' ? 2 : 1);
        }
    }
    Put(part, "\r\n", 2);
    write(part.Bytes, part.Length);
}

bool ReadRunLogName(const char* fileName, RunLogStamp& stamp) {
    if (std::strlen(fileName) < StampStart + 15) return false;
    int fields[6];
    for (int index = 0; index < 6; ++index) {
        const NameField& field = NameFields[index];
        int& number = fields[index] = 0;
        for (const char* digit = fileName + field.Start; digit < fileName + field.Start + field.Digits; ++digit) {
            if (*digit < '0' || *digit > '9') return false;
            number = number * 10 + (*digit - '0');
        }
        if (number < field.Lowest || number > field.Highest) return false;
    }
    int attempt = 1;
    if (fileName[StampStart + 15] == '-') {
        attempt = 0;
        for (const char* digit = fileName + StampStart + 16;
             digit < fileName + StampStart + 16 + LongestAttempt && *digit >= '0' && *digit <= '9'; ++digit) {
            attempt = attempt * 10 + (*digit - '0');
        }
    }
    LocalTime time;
    time.Year = fields[0];
    time.Month = fields[1];
    time.Day = fields[2];
    time.Hour = fields[3];
    time.Minute = fields[4];
    time.Second = fields[5];
    // Made again from what was read, the name is the same only when it has the
    // stem, the dashes and the extension where they belong, and an attempt
    // from 2 on without leading zeros.
    if (FormatRunLogName(AnsiText(), time, attempt) != fileName) return false;
    stamp.Date = static_cast<std::uint32_t>((fields[0] * 100 + fields[1]) * 100 + fields[2]);
    stamp.Time = static_cast<std::uint32_t>((fields[3] * 100 + fields[4]) * 100 + fields[5]);
    stamp.Attempt = attempt;
    return true;
}

LogOpening ChooseLogFile(const LogFileFacts& facts) {
    if (!facts.Exists) return LogOpening::Made;
    if (!facts.IsOrdinaryFile || !facts.IsLaunchersOwner) return LogOpening::Replaced;
    if (facts.Links > 1) return LogOpening::Unlinked;
    return facts.Size > LongestAppendedLog ? LogOpening::Moved : LogOpening::Appended;
}

bool IsCountedRunLog(const RunLogStamp& stamp, const RunLogStamp& own, bool isLaunchersOwner) {
    return isLaunchersOwner && !IsEarlierRunLog(own, stamp);
}

bool IsEarlierRunLog(const RunLogStamp& left, const RunLogStamp& right) {
    if (left.Date != right.Date) return left.Date < right.Date;
    if (left.Time != right.Time) return left.Time < right.Time;
    return left.Attempt < right.Attempt;
}

namespace {

int EarliestOf(const LatestRunLogs& latest) {
    int earliest = 0;
    for (int index = 1; index < latest.Count; ++index) {
        if (IsEarlierRunLog(latest.Stamps[index], latest.Stamps[earliest])) earliest = index;
    }
    return earliest;
}

}  // namespace

void NoteRunLog(LatestRunLogs& latest, const RunLogStamp& stamp) {
    if (latest.Count < LatestRunLogs::Capacity) {
        latest.Stamps[latest.Count++] = stamp;
        return;
    }
    RunLogStamp& earliest = latest.Stamps[EarliestOf(latest)];
    if (IsEarlierRunLog(earliest, stamp)) earliest = stamp;
}

bool IsBeyondLatest(const LatestRunLogs& latest, const RunLogStamp& stamp) {
    return latest.Count == LatestRunLogs::Capacity && IsEarlierRunLog(stamp, latest.Stamps[EarliestOf(latest)]);
}

}  // namespace Platform
