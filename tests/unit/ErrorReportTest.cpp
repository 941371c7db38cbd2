// The text of the top-level error report.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/ErrorReport.h"
#include "platform/IniFile.h"

using namespace Platform;

namespace {

template <typename Error>
EscapedError Describe(const Error& error) {
    try {
        throw error;
    } catch (...) {
        return DescribeCurrentException();
    }
}

TEST(ErrorReport, NamesOurErrorsAndAddsAFullStopWhereTheMessageLacksOne) {
    struct Case {
        EscapedError Error;
        const char* Text;
    };
    const Case cases[] = {
        {Describe(IniFileError("D:\\setup.iss")),
         "Exception IniFileError in module OrvantaSetup.exe at 0000152C.\nUnable to write to D:\\setup.iss."},
        {Describe(std::bad_alloc()), "Exception OutOfMemoryError in module OrvantaSetup.exe at 0000152C.\nOut of memory."},
        {Describe(std::runtime_error("Done.")), "Exception RuntimeError in module OrvantaSetup.exe at 0000152C.\nDone."},
        {Describe(std::logic_error("")), "Exception LogicError in module OrvantaSetup.exe at 0000152C.\n"},
        {Describe(42), "Exception Exception in module OrvantaSetup.exe at 0000152C.\nUnknown error."},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(FormatErrorReport(row.Error, "OrvantaSetup.exe", 0x152C), row.Text);
    }
}

TEST(ErrorReport, ShowsAddressesAsEightUpperCaseHexDigits) {
    EXPECT_EQ(EightHexDigits(0), "00000000");
    EXPECT_EQ(EightHexDigits(0x152C), "0000152C");
    EXPECT_EQ(EightHexDigits(0xDEADBEEF), "DEADBEEF");
}

TEST(ErrorReport, NamesAnEndWithoutAnyErrorInFlight) {
    const EscapedError error = DescribeCurrentException();
    EXPECT_EQ(error.ClassName, "Exception");
    EXPECT_EQ(error.Message, "Unhandled error");
}

}  // namespace
