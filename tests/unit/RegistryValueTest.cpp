// The reading rules for a fetched registry value.
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "tests/common/TextSupport.h"

using namespace Platform;

namespace {

TEST(DecodeUninstallValue, GivesTextForTextTypesAndUnreadableForTheRest) {
    struct Case {
        const char* Situation;
        std::uint32_t Type;
        std::string Bytes;
        RegistrationState State;
        std::string Text;
    };
    const Case cases[] = {
        {"text with terminator", RegSz, std::string("C:\\x -f\"C:\\y\\DeIsL1.isu\"\0", 24), RegistrationState::Registered,
         "C:\\x -f\"C:\\y\\DeIsL1.isu\""},
        {"text without terminator", RegSz, "abc", RegistrationState::Registered, "abc"},
        {"expandable text kept as stored", RegExpandSz, std::string("%ProgramFiles%\\x\0", 17),
         RegistrationState::Registered, "%ProgramFiles%\\x"},
        {"embedded NUL cuts the text", RegSz, std::string("C:\\a\0-f\"C:\\b\\DeIsL1\"\0", 21),
         RegistrationState::Registered, "C:\\a"},
        {"zero length of any type", RegDword, "", RegistrationState::Registered, ""},
        {"zero length text", RegSz, "", RegistrationState::Registered, ""},
        {"only a terminator", RegSz, std::string("\0", 1), RegistrationState::Registered, ""},
        {"a number", RegDword, std::string("\x01\0\0\0", 4), RegistrationState::Unreadable, ""},
        {"raw bytes", RegBinary, "-f\"C:\\DeIsL1", RegistrationState::Unreadable, ""},
        {"a list of texts", RegMultiSz, std::string("a\0b\0\0", 5), RegistrationState::Unreadable, ""},
        {"type none with data", RegNone, "x", RegistrationState::Unreadable, ""},
    };
    for (const Case& row : cases) {
        const UninstallReading reading = DecodeUninstallValue(
            row.Type, reinterpret_cast<const unsigned char*>(row.Bytes.data()), row.Bytes.size());
        EXPECT_EQ(reading.State, row.State) << row.Situation;
        EXPECT_EQ(reading.Text, row.Text) << row.Situation;
    }
}

TEST(DecodeUninstallValue, ReadsALargeValueWhole) {
    std::string value(65536, 'a');
    value.replace(65500, 3, "-f\"");
    const UninstallReading reading =
        DecodeUninstallValue(RegSz, reinterpret_cast<const unsigned char*>(value.data()), value.size());
    EXPECT_EQ(reading.Text, value);
}

}  // namespace
