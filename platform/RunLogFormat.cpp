// The run log's names and times.
#include "platform/RunLog.h"

namespace Platform {

namespace {

// Writes the number in exactly the given count of digits.
char* PutDigits(char* text, int number, int count) {
    for (int position = count - 1; position >= 0; --position, number /= 10) text[position] = static_cast<char>('0' + number % 10);
    return text + count;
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
    AnsiText name = folder + "OrvantaSetup-";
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

}  // namespace Platform
