// The command line split into the arguments the launcher reads, over the
// system's own conversion to the ANSI code page, at each code page that a
// machine may have as its ANSI one (Wine takes its own from the locale and
// has no UTF-8 one, so each is named here); the variables of the log's file
// expanded by the system.
#include "platform/win32/Win32Internal.h"

#include <gtest/gtest.h>

#include "platform/Platform.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const wchar_t* line, UINT codePage = CP_ACP) {
    const Platform::ArgumentList list = Platform::SplitCommandLine(line, codePage);
    std::vector<std::string> arguments;
    const char* value = list.Values;
    for (int index = 0; index < list.Count; ++index, value += std::strlen(value) + 1) arguments.push_back(value);
    return arguments;
}

struct SplitCase {
    const wchar_t* line;
    std::vector<std::string> arguments;
};

}  // namespace

TEST(CommandLineSplit, FollowsTheCRunTimesRules) {
    const std::vector<SplitCase> cases = {
        {L"", {""}},
        {L"OrvantaSetup.exe", {"OrvantaSetup.exe"}},
        {L"\"D:\\Orvanta 2002\\OrvantaSetup.exe\" /quiet", {"D:\\Orvanta 2002\\OrvantaSetup.exe", "/quiet"}},
        // The name's backslashes and quotes are not escapes; an unclosed name runs to the end.
        {L"\"D:\\dir\\\"/quiet", {"D:\\dir\\", "/quiet"}},
        {L"\"D:\\unclosed /quiet", {"D:\\unclosed /quiet"}},
        {L"x.exe \t /quiet\t\t/log  C:\\a.log   ", {"x.exe", "/quiet", "/log", "C:\\a.log"}},
        // The unquoted path that an assignment gets wrong: three words.
        {L"x.exe /log C:\\Program Files\\Orvanta\\run.log", {"x.exe", "/log", "C:\\Program", "Files\\Orvanta\\run.log"}},
        {L"x.exe /log \"C:\\Program Files\\Orvanta\\run.log\"", {"x.exe", "/log", "C:\\Program Files\\Orvanta\\run.log"}},
        {L"x.exe /log \"C:\\Program Files\"\\run.log", {"x.exe", "/log", "C:\\Program Files\\run.log"}},
        {L"x.exe /log C:\\\"Program Files\"\\run.log", {"x.exe", "/log", "C:\"Program", "Files\\run.log"}},
        // Backslashes before a quote: 2n give n and a grouping quote, 2n+1 give n and the quote itself.
        {L"x.exe \"C:\\logs\\\\\" /quiet", {"x.exe", "C:\\logs\\", "/quiet"}},
        {L"x.exe \"C:\\logs\\\" /quiet", {"x.exe", "C:\\logs\" /quiet"}},
        {L"x.exe a\\\\\\\"b c\\\\d", {"x.exe", "a\\\"b", "c\\\\d"}},
        // A doubled quote inside quotes is one quote; "" alone is an empty argument.
        {L"x.exe \"a\"\"b\" \"\" c", {"x.exe", "a\"b", "", "c"}},
        {L"x.exe \"trailing", {"x.exe", "trailing"}},
    };
    for (const SplitCase& row : cases) {
        std::string shown;
        for (const wchar_t* character = row.line; *character != L'\0'; ++character) shown += static_cast<char>(*character);
        EXPECT_EQ(Split(row.line), row.arguments) << shown;
    }
}

// A character that the code page lacks is "?", which no file name holds,
// never a look-alike that names another file (L for the L with a stroke, a
// backslash for the division slash); UTF-8 has every one, and takes no flag
// against look-alikes. A double-byte character whose trail byte is a
// backslash's stays whole.
TEST(CommandLineSplit, EachCodePageGivesItsOwnBytes_ACharacterItLacksBecomesAQuestionMark) {
    struct Case {
        UINT codePage;
        const wchar_t* file;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {1252, L"C:\\\x0141og\x2215run.log", "C:\\?og?run.log"},
        {1252, L"C:\\caf\x00E9\\run.log", "C:\\caf\xE9\\run.log"},
        {932, L"C:\\\x8868\\run.log", "C:\\\x95\x5C\\run.log"},
        {932, L"C:\\\x0141og\\run.log", "C:\\?og\\run.log"},
        {65001, L"C:\\\x0141og\x2215run.log", "C:\\\xC5\x81og\xE2\x88\x95run.log"},
        {65001, L"C:\\\x8868\\run.log", "C:\\\xE8\xA1\xA8\\run.log"},
    };
    for (const Case& row : cases) {
        const std::vector<std::string> arguments = Split((std::wstring(L"x.exe /quiet /log ") + row.file).c_str(), row.codePage);
        ASSERT_EQ(arguments.size(), 4u) << row.codePage << ": " << row.bytes;
        EXPECT_EQ(arguments[1], "/quiet") << row.codePage;
        EXPECT_EQ(arguments[3], row.bytes) << row.codePage;
    }
    EXPECT_EQ(Split(L"x.exe /log C:\\\x0141og\x2215run.log")[2], "C:\\?og?run.log") << "the ANSI code page " << GetACP();
}

// A line that cannot be converted gives no argument at all, never a shorter
// line: half a surrogate pair has no UTF-8, and a code page may be missing.
TEST(CommandLineSplit, ALineThatCannotBeConvertedGivesNoArgument) {
    struct Case {
        UINT codePage;
        const wchar_t* line;
    };
    const std::vector<Case> cases = {
        {65001, L"x.exe /uninstall /quiet /log C:\\\xD800.log"},
        {65001, L"x\xDC00.exe /uninstall /quiet"},
        {12345, L"x.exe /uninstall /quiet"},
    };
    for (const Case& row : cases) {
        const Platform::ArgumentList list = Platform::SplitCommandLine(row.line, row.codePage);
        EXPECT_EQ(list.Count, 0) << row.codePage;
    }
    EXPECT_EQ(Split(L"x.exe /uninstall /quiet", 65001), (std::vector<std::string>{"x.exe", "/uninstall", "/quiet"}));
}

// Each %NAME% of a variable, its name in any case, is its value; any other
// stays as it stands. A value longer than the text grows the room, however
// long (the system's own limit is 32,767 characters).
TEST(EnvironmentExpansion, ReplacesTheRunsVariablesAndKeepsAnyOtherName) {
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD length = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &length));
    const std::string longValue(20000, 'x');
    ASSERT_TRUE(SetEnvironmentVariableA("ORVANTA_LOGS", "C:\\Logs"));
    ASSERT_TRUE(SetEnvironmentVariableA("ORVANTA_LONG", longValue.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("ORVANTA_NONE", nullptr));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"C:\\Logs\\run.log", "C:\\Logs\\run.log"},
        {"%ORVANTA_LOGS%\\run.log", "C:\\Logs\\run.log"},
        {"%orvanta_logs%\\%Orvanta_Logs%.log", "C:\\Logs\\C:\\Logs.log"},
        {"C:\\Logs\\Orvanta-%COMPUTERNAME%.log", std::string("C:\\Logs\\Orvanta-") + computer + ".log"},
        {"C:\\Logs\\%ORVANTA_NONE%.log", "C:\\Logs\\%ORVANTA_NONE%.log"},
        {"C:\\Logs\\100%.log", "C:\\Logs\\100%.log"},
        {"%ORVANTA_LONG%", longValue},
        {"a%ORVANTA_LONG%b", "a" + longValue + "b"},
    };
    for (const auto& [given, expanded] : cases) {
        EXPECT_EQ(std::string(Platform::ExpandEnvironmentStringsA(given.c_str()).c_str()), expanded) << given;
    }
}
