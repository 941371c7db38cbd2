// The text of the top-level error report, composed in fixed room.
#include <gtest/gtest.h>

#include <string>

#include "platform/ErrorReport.h"

using namespace Platform;

namespace {

EscapedError Error(const char* className, const char* message) {
    EscapedError error;
    error.ClassName = className;
    error.Message.Append(message);
    return error;
}

TEST(ErrorReport, NamesTheErrorAndAddsAFullStopWhereTheMessageLacksOne) {
    struct Case {
        EscapedError Error;
        const char* Text;
    };
    const Case cases[] = {
        {DescribeOutOfMemory(), "Exception OutOfMemoryError in module OrvantaSetup.exe at 0000152C.\nOut of memory."},
        {Error("AccessViolation", "Access violation at address 0040152C. Read of address 00000000"),
         "Exception AccessViolation in module OrvantaSetup.exe at 0000152C.\n"
         "Access violation at address 0040152C. Read of address 00000000."},
        {Error("ExternalException", "Done."), "Exception ExternalException in module OrvantaSetup.exe at 0000152C.\nDone."},
        {Error("ExternalException", ""), "Exception ExternalException in module OrvantaSetup.exe at 0000152C.\n"},
    };
    for (const Case& row : cases) {
        EXPECT_STREQ(FormatErrorReport(row.Error, "OrvantaSetup.exe", 0x152C).Chars, row.Text);
    }
}

TEST(ErrorReport, ShowsAddressesAsEightUpperCaseHexDigits) {
    for (const auto& [value, digits] : {std::pair<std::uint32_t, const char*>{0, "00000000"},
                                        {0x152C, "0000152C"},
                                        {0xDEADBEEF, "DEADBEEF"}}) {
        EXPECT_STREQ(ReportText().AppendEightHexDigits(value).Chars, digits);
    }
}

// A module name as long as a path can be: the report is cut, never overrun.
TEST(ErrorReport, CutsWhatDoesNotFitItsRoom) {
    const std::string longName(5000, 'm');
    const ReportText text = FormatErrorReport(DescribeOutOfMemory(), longName.c_str(), 0x152C);
    EXPECT_EQ(text.Length, ReportText::Capacity);
    EXPECT_EQ(std::string(text.Chars), "Exception OutOfMemoryError in module " + longName.substr(0, ReportText::Capacity - 37));
}

}  // namespace
