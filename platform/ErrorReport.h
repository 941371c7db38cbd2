// The top-level error report: the text of the "Application Error" box shown
// for an error that escapes a thread, before the process ends with code 1.
// It is composed in fixed room, without allocating: one of the errors it
// reports is that memory has run out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

inline constexpr char ErrorReportCaption[] = "Application Error";
constexpr std::uint32_t ErrorReportFlags = 0x2010;  // MbOk | MbIconHand | MbTaskModal

// A text in fixed room; what would not fit is cut off.
struct ReportText {
    static constexpr std::size_t Capacity = 1023;
    // Only the terminator is set: a template of the whole room would be data
    // in the program's file.
    ReportText() { Chars[0] = '\0'; }
    char Chars[Capacity + 1];
    std::size_t Length = 0;

    ReportText& Append(const char* text);
    // Eight upper-case hexadecimal digits, as addresses and codes are shown.
    ReportText& AppendEightHexDigits(std::uint32_t value);
};

struct EscapedError {
    const char* ClassName = "";
    ReportText Message;
};

// The report of an allocation that failed.
EscapedError DescribeOutOfMemory();

// "Exception <class> in module <module> at <address>." then a line feed and
// the message, with a full stop added where it lacks one.
ReportText FormatErrorReport(const EscapedError& error, const char* moduleName, std::uint32_t address);

}  // namespace Platform
