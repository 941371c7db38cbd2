// ReadUninstallString over the real registry: every value type, the value's
// length and terminator, an absent key, and the 32-bit view that a 32-bit
// program reads.
#include "platform/Registry.h"
#include "tests/common/TextSupport.h"
#include "tests/win/harness/Harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace harness;
using Platform::ReadUninstallString;
using Platform::RegistrationState;
using Platform::UninstallReading;

namespace {

constexpr DWORD Timeout = 30000;  // only against hangs
// Ends in a backslash, so the tests append a subkey name directly. The hive is left out; the
// harness functions take it separately.
const std::string UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string ValueName = "UninstallString";

// Turns a state into text so that a failed EXPECT_STREQ prints readable names. A value that no
// case covers comes out as "?".
const char* StateName(RegistrationState state) {
    switch (state) {
    case RegistrationState::NotRegistered: return "NotRegistered";
    case RegistrationState::Unreadable: return "Unreadable";
    case RegistrationState::Registered: return "Registered";
    }
    return "?";
}

// A text of the given length whose every position differs from its neighbours,
// so that a part read twice or a part left out shows.
std::string PatternText(size_t length) {
    std::string text;
    text.reserve(length);
    // The letters repeat every 26 positions: index 25 gives 'Z', index 26 'A' again. A chunk of
    // 1024 or 4096 bytes dropped or doubled therefore shifts the letters after it, because no
    // power of two is a multiple of 26.
    for (size_t index = 0; index < length; ++index) text += static_cast<char>('A' + index % 26);
    return text;
}

// One row of the value table: write builds the fixture under the key that the loop names, and
// state and text are what ReadUninstallString must then give.
struct ValueCase {
    const char* name;
    // Writes the fixture under the given key; returns the registry's result.
    std::function<LONG(const std::string& key)> write;
    RegistrationState state;
    std::string text;
};

}  // namespace

TEST(ReadUninstallString, ReadsEachValueTypeAsTheReadingRulesSay) {
    const std::string uninstall = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Program Files\\Orvanta 2001\\DeIsL1.isu\"";
    const std::string expandable = "%SystemRoot%\\IsUninst.exe -f\"%ProgramFiles%\\Orvanta 2001\\DeIsL1.isu\"";
    const std::string large = PatternText(64 * 1024);
    const std::vector<ValueCase> cases = {
        {"REG_SZ",
         [&](const std::string& key) { return SetRegistryString(HKEY_LOCAL_MACHINE, key, ValueName, uninstall); },
         RegistrationState::Registered, uninstall},
        {"REG_EXPAND_SZ, references kept unexpanded",
         [&](const std::string& key) {
             return SetRegistryString(HKEY_LOCAL_MACHINE, key, ValueName, expandable, REG_EXPAND_SZ);
         },
         RegistrationState::Registered, expandable},
        {"REG_DWORD",
         [](const std::string& key) { return SetRegistryDword(HKEY_LOCAL_MACHINE, key, ValueName, 0x66222D); },
         RegistrationState::Unreadable, ""},
        {"REG_BINARY",
         [](const std::string& key) {
             // The data looks like a usable -f argument, so a reader that ignored the type and
             // returned the bytes as text would fail here.
             return SetRegistryValue(HKEY_LOCAL_MACHINE, key, ValueName, REG_BINARY, "-f\"C:\\x\\DeIsL1\"");
         },
         RegistrationState::Unreadable, ""},
        {"REG_MULTI_SZ",
         [](const std::string& key) {
             return SetRegistryValue(HKEY_LOCAL_MACHINE, key, ValueName, REG_MULTI_SZ,
                                     Bytes("-f\"C:\\x\\DeIsL1\"\0second\0\0"));
         },
         RegistrationState::Unreadable, ""},
        {"REG_NONE holding data",
         [](const std::string& key) { return SetRegistryValue(HKEY_LOCAL_MACHINE, key, ValueName, REG_NONE, "ab"); },
         RegistrationState::Unreadable, ""},
        {"REG_SZ with an embedded NUL, cut there",
         [](const std::string& key) {
             // A plain literal converted to std::string ends at its first NUL, and the part behind
             // it would not reach the registry. Bytes is used so that the tail exists and the
             // reader has something to cut off.
             return SetRegistryValue(HKEY_LOCAL_MACHINE, key, ValueName, REG_SZ,
                                     Bytes("before NUL\0-f\"C:\\after\\DeIsL1\"\0"));
         },
         RegistrationState::Registered, "before NUL"},
        {"REG_SZ stored without its terminator, read whole",
         [&](const std::string& key) {
             // The registry stores the bytes it is given, with or without a terminator. A reader
             // that dropped the last byte unconditionally would lose the closing quote here.
             return SetRegistryStringWithoutTerminator(HKEY_LOCAL_MACHINE, key, ValueName, uninstall);
         },
         RegistrationState::Registered, uninstall},
        {"REG_SZ holding only its terminator",
         [](const std::string& key) { return SetRegistryString(HKEY_LOCAL_MACHINE, key, ValueName, ""); },
         RegistrationState::Registered, ""},
        {"REG_SZ of zero length",
         [](const std::string& key) { return SetRegistryValue(HKEY_LOCAL_MACHINE, key, ValueName, REG_SZ, ""); },
         RegistrationState::Registered, ""},
        {"REG_BINARY of zero length holds no data",
         [](const std::string& key) { return SetRegistryValue(HKEY_LOCAL_MACHINE, key, ValueName, REG_BINARY, ""); },
         RegistrationState::Registered, ""},
        {"value missing, the key holding others",
         [&](const std::string& key) {
             // The key exists through DisplayName but has no UninstallString. The outcome,
             // Registered with an empty text, equals that of an empty REG_SZ, so the reading does
             // not tell a missing value from an empty one.
             return SetRegistryString(HKEY_LOCAL_MACHINE, key, "DisplayName", uninstall);
         },
         RegistrationState::Registered, ""},
        {"value name in other case",
         [&](const std::string& key) {
             return SetRegistryString(HKEY_LOCAL_MACHINE, key, "UNINSTALLSTRING", uninstall);
         },
         RegistrationState::Registered, uninstall},
        {"a 64 KiB REG_SZ, read whole",
         [&](const std::string& key) { return SetRegistryString(HKEY_LOCAL_MACHINE, key, ValueName, large); },
         RegistrationState::Registered, large},
        {"key absent", [](const std::string&) { return static_cast<LONG>(ERROR_SUCCESS); },
         RegistrationState::NotRegistered, ""},
    };

    int number = 0;
    for (const ValueCase& row : cases) {
        // A key of its own for each row keeps one row's value from answering for the next, and the
        // last row, which writes nothing, asks for a name that no other row creates.
        const std::string key = UninstallKey + "Orvanta Platform Test " + std::to_string(++number);
        ASSERT_EQ(row.write(key), ERROR_SUCCESS) << row.name;
        const UninstallReading reading = ReadUninstallString(key.c_str());
        EXPECT_STREQ(StateName(reading.State), StateName(row.state)) << row.name;
        EXPECT_EQ(reading.Text.size(), row.text.size()) << row.name;
        // Compared as a bool, because EXPECT_EQ would print both texts on failure, 64 KiB each in
        // the large row. The message shows at most 200 characters.
        EXPECT_TRUE(reading.Text == row.text) << row.name << ": read \"" << reading.Text.substr(0, 200) << "\"";
    }
}

TEST(ReadUninstallString, AKeyWithoutValuesAndItsParentsAreRegistered) {
    // A key counts as registered as soon as it can be opened, values or not; a
    // key name that stops at a parent opens the parent.
    const std::string key = UninstallKey + "Orvanta Platform Parent\\Child";
    // Writing to Child also creates the parent key on the way, with no values in it; the second
    // row depends on that.
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, key, ValueName, "child"), ERROR_SUCCESS);
    // The last name is one letter short of the existing parent and shows that a key name must
    // match whole, not as a prefix.
    struct {
        std::string key;
        RegistrationState state;
        std::string text;
    } const cases[] = {
        {key, RegistrationState::Registered, "child"},
        {UninstallKey + "Orvanta Platform Parent", RegistrationState::Registered, ""},
        {UninstallKey + "Orvanta Platform Parent\\Child\\Missing", RegistrationState::NotRegistered, ""},
        {UninstallKey + "Orvanta Platform Paren", RegistrationState::NotRegistered, ""},
    };
    for (const auto& row : cases) {
        const UninstallReading reading = ReadUninstallString(row.key.c_str());
        EXPECT_STREQ(StateName(reading.State), StateName(row.state)) << row.key;
        EXPECT_EQ(reading.Text, row.text) << row.key;
    }
}

namespace {

// Runs the system's reg.exe with the arguments and gives its exit code.
LONG RunReg(const std::string& arguments) {
    Process reg = StartCommand("reg.exe " + arguments, "C:\\");
    if (!reg.IsStarted()) return static_cast<LONG>(GetLastError());
    std::optional<DWORD> exitCode = reg.WaitForExit(Timeout);
    // reg.exe exits with 0 on success, the same number as ERROR_SUCCESS, so the test compares both
    // kinds of writer alike. A wait that ends without an exit code gives -1, which cannot pass for
    // success.
    return exitCode ? static_cast<LONG>(*exitCode) : -1;
}

// One way of writing a fixture into one registry view; writtenView names the view that write aims
// at, so the test can check where the key landed.
struct ViewCase {
    const char* name;
    std::function<LONG(const std::string& key, const std::string& text)> write;
    REGSAM writtenView;
    RegistrationState state;
};

}  // namespace

TEST(ReadUninstallString, ReadsThe32BitViewOnly) {
    const std::vector<ViewCase> cases = {
        {"RegCreateKeyExA with KEY_WOW64_64KEY",
         [](const std::string& key, const std::string& text) {
             return SetRegistryStringInView(HKEY_LOCAL_MACHINE, key, ValueName, text, KEY_WOW64_64KEY);
         },
         KEY_WOW64_64KEY, RegistrationState::NotRegistered},
        {"reg add /reg:64",
         [](const std::string& key, const std::string& text) {
             // /f overwrites an existing value without asking; a prompt would hold reg.exe until
             // the wait runs out. The quotes keep the key and the text, which contain spaces, as
             // single arguments.
             return RunReg("add \"HKLM\\" + key + "\" /v " + ValueName + " /t REG_SZ /d \"" + text + "\" /f /reg:64");
         },
         KEY_WOW64_64KEY, RegistrationState::NotRegistered},
        {"RegCreateKeyExA with KEY_WOW64_32KEY",
         [](const std::string& key, const std::string& text) {
             return SetRegistryStringInView(HKEY_LOCAL_MACHINE, key, ValueName, text, KEY_WOW64_32KEY);
         },
         KEY_WOW64_32KEY, RegistrationState::Registered},
        {"reg add /reg:32",
         [](const std::string& key, const std::string& text) {
             return RunReg("add \"HKLM\\" + key + "\" /v " + ValueName + " /t REG_SZ /d \"" + text + "\" /f /reg:32");
         },
         KEY_WOW64_32KEY, RegistrationState::Registered},
    };

    int number = 0;
    for (const ViewCase& row : cases) {
        // Two rows write to each view, so a shared key name would leave one row's key behind for
        // the next and break the check that the other view is empty.
        const std::string key = UninstallKey + "Orvanta Platform View " + std::to_string(++number);
        // No double quote: reg.exe would take it as the end of its argument.
        const std::string text = "C:\\View" + std::to_string(number) + "\\IsUninst.exe -f C:\\View\\DeIsL1.isu";
        ASSERT_EQ(row.write(key, text), ERROR_SUCCESS) << row.name;
        // The fixture is where it was meant to go, and only there.
        const REGSAM otherView = row.writtenView == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
        // Without this check, a write that landed nowhere would also read as NotRegistered, and
        // the 64-bit rows would pass for the wrong reason.
        ASSERT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key, row.writtenView)) << row.name;
        ASSERT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key, otherView)) << row.name;

        const UninstallReading reading = ReadUninstallString(key.c_str());
        EXPECT_STREQ(StateName(reading.State), StateName(row.state)) << row.name;
        EXPECT_EQ(reading.Text, row.state == RegistrationState::Registered ? text : "") << row.name;
    }
}

// The launcher's own key: created in the 32-bit view, its values as written,
// a value of any length read whole, the key deleted.
TEST(OwnRegistryKey, WritesReadsAndDeletesAKeyInThe32BitView) {
    const std::string key = "SOFTWARE\\Orvanta Test\\Own Key";
    const std::string text = "C:\\Program Files\\Orvanta 2001";
    // 70 * 1024 is 71680 bytes, above 64 KiB, so a read through one fixed 64 KiB buffer would come
    // back short.
    const std::string longText = PatternText(70 * 1024);
    Platform::RegistryKey created = Platform::RegCreateKeyExA(key.c_str());
    ASSERT_NE(created, nullptr);
    // RegSetValueExA stores as many bytes as it is told, so the terminator has to be counted: 29
    // characters and one NUL make 30 bytes, and the read below expects all 30.
    EXPECT_TRUE(Platform::RegSetValueExA(created, "Text", REG_SZ, text.c_str(), static_cast<std::uint32_t>(text.size() + 1)));
    const std::uint32_t number = 1;
    EXPECT_TRUE(Platform::RegSetValueExA(created, "Number", REG_DWORD, &number, sizeof number));
    EXPECT_TRUE(Platform::RegSetValueExA(created, "Long", REG_BINARY, longText.data(),
                                         static_cast<std::uint32_t>(longText.size())));
    EXPECT_TRUE(Platform::RegFlushKey(created));
    Platform::RegCloseKey(created);
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY));

    Platform::RegistryKey opened = Platform::RegOpenKeyExA(key.c_str());
    ASSERT_NE(opened, nullptr);
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string bytes;
    };
    // The bytes are the raw data, terminator included. The DWORD 1 lies in memory low byte first,
    // 01 00 00 00, and its length of 4 is given because the constructor would otherwise stop at
    // the first NUL.
    const Case cases[] = {
        {"Text", REG_SZ, text + '\0'},
        {"Number", REG_DWORD, std::string("\x01\0\0\0", 4)},
        {"Long", REG_BINARY, longText},
    };
    for (const Case& row : cases) {
        std::uint32_t type = 0;
        Platform::AnsiText data;
        EXPECT_TRUE(Platform::RegQueryValueExA(opened, row.name, type, data)) << row.name;
        EXPECT_EQ(type, row.type) << row.name;
        EXPECT_TRUE(Platform::Std(data) == row.bytes) << row.name << ": " << data.size() << " bytes";
    }
    std::uint32_t type = 0;
    Platform::AnsiText data;
    EXPECT_FALSE(Platform::RegQueryValueExA(opened, "Absent", type, data));
    Platform::RegCloseKey(opened);

    EXPECT_TRUE(Platform::RegDeleteKeyExA(key.c_str()));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY));
    // The second delete and the open after it must both fail on the missing key: neither may
    // create it or report success for a key that is gone.
    EXPECT_FALSE(Platform::RegDeleteKeyExA(key.c_str()));
    EXPECT_EQ(Platform::RegOpenKeyExA(key.c_str()), nullptr);
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta Test");
}
