// Composing the top-level report's text.
#include "platform/ErrorReport.h"

namespace Platform {

ReportText& ReportText::Append(const char* text) {
    while (*text != '\0' && Length < Capacity) Chars[Length++] = *text++;
    Chars[Length] = '\0';
    return *this;
}

ReportText& ReportText::AppendEightHexDigits(std::uint32_t value) {
    char digits[9] = "";
    for (int position = 7; position >= 0; --position, value >>= 4) digits[position] = "0123456789ABCDEF"[value & 0xF];
    return Append(digits);
}

EscapedError DescribeOutOfMemory() {
    EscapedError error;
    error.ClassName = "OutOfMemoryError";
    error.Message.Append("Out of memory");
    return error;
}

ReportText FormatErrorReport(const EscapedError& error, const char* moduleName, std::uint32_t address) {
    ReportText text;
    text.Append("Exception ").Append(error.ClassName).Append(" in module ").Append(moduleName).Append(" at ");
    text.AppendEightHexDigits(address).Append(".\n").Append(error.Message.Chars);
    if (error.Message.Length != 0 && error.Message.Chars[error.Message.Length - 1] != '.') text.Append(".");
    return text;
}

}  // namespace Platform
