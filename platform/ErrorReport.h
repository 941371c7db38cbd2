// The top-level error report: the text of the "Application Error" box shown
// for an error that escapes a thread, before the process ends with code 1.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

constexpr char ErrorReportCaption[] = "Application Error";
constexpr std::uint32_t ErrorReportFlags = 0x2010;  // MbOk | MbIconHand | MbTaskModal

struct EscapedError {
    std::string ClassName;
    std::string Message;
};

// Names the exception being handled (inside a catch block, or while the
// run-time terminates because of one).
EscapedError DescribeCurrentException();

// Eight upper-case hexadecimal digits, as addresses and codes are shown.
std::string EightHexDigits(std::uint32_t value);

// "Exception <class> in module <module> at <address>." then a line feed and
// the message, with a full stop added where it lacks one.
std::string FormatErrorReport(const EscapedError& error, const std::string& moduleName, std::uint32_t address);

}  // namespace Platform
