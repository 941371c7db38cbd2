// The top-level error report: error-report.exe runs out of memory or faults in
// a thread started through the platform layer, its entry routine or a window
// procedure;
// the "Application Error" box names the error and where it happened, and the
// process ends with exit code 1 once the box is closed.
#include "tests/win/harness/Harness.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <cctype>
#include <string>
#include <vector>

using namespace harness;

namespace {

constexpr DWORD Timeout = 30000;  // only against hangs
const std::string Caption = "Application Error";
const std::string ProgramName = "error-report.exe";
const std::string ProgramWindowTitle = "Error Report Program";

// error-report.exe is built beside this test program.
std::string ProgramPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\')) + "\\" + ProgramName;
}

// Matches the text against the pattern, in which each '#' stands for one
// hexadecimal digit; gives the digits of each run of '#' in order.
bool MatchesPattern(const std::string& text, const std::string& pattern, std::vector<std::uint32_t>& numbers) {
    numbers.clear();
    if (text.size() != pattern.size()) return false;
    for (std::string::size_type index = 0; index < pattern.size(); ++index) {
        if (pattern[index] != '#') {
            if (text[index] != pattern[index]) return false;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(text[index]))) return false;
        if (index == 0 || pattern[index - 1] != '#') numbers.push_back(0);
        numbers.back() = numbers.back() * 16 + static_cast<std::uint32_t>(std::stoul(text.substr(index, 1), nullptr, 16));
    }
    return true;
}

struct ReportCase {
    const char* mode;
    std::string className;
    // The message part; "########" stands for an address in eight hexadecimal digits.
    std::string message;
    bool isRaisedOnMainThread;  // the box then disables the main thread's window
    bool isFault;               // the message holds the faulting address
};

}  // namespace

TEST(TopLevelErrorReport, ShowsTheEscapedErrorAndEndsTheProcessWithCodeOne) {
    const std::vector<ReportCase> cases = {
        {"thread-out-of-memory", "OutOfMemoryError", "Out of memory.", false, false},
        {"thread-text-out-of-memory", "OutOfMemoryError", "Out of memory.", false, false},
        {"thread-write-fault", "AccessViolation",
         "Access violation at address ########. Write of address 00000000.", false, true},
        {"main-out-of-memory", "OutOfMemoryError", "Out of memory.", true, false},
        {"main-read-fault", "AccessViolation", "Access violation at address ########. Read of address 00000000.",
         true, true},
        {"window-procedure", "OutOfMemoryError", "Out of memory.", true, false},
    };

    const std::string program = ProgramPath();
    ASSERT_TRUE(IsFile(program)) << program;
    for (const ReportCase& row : cases) {
        Process process = StartProgram(program, row.mode, "C:\\");
        ASSERT_TRUE(process.IsStarted()) << row.mode << ": " << GetLastError();
        const HWND box = WaitForMessageBox(Caption, Timeout);
        ASSERT_NE(box, nullptr) << row.mode;

        const std::string text = MessageBoxText(box);
        const std::string pattern =
            "Exception " + row.className + " in module " + ProgramName + " at ########.\n" + row.message;
        std::vector<std::uint32_t> numbers;
        EXPECT_TRUE(MatchesPattern(text, pattern, numbers)) << row.mode << ":\n" << text << "\ninstead of\n" << pattern;

        // The address lies in the program's own image; a fault's message names
        // the same place by its absolute address.
        HMODULE module = nullptr;
        DWORD needed = 0;
        MODULEINFO image = {};
        ASSERT_TRUE(EnumProcessModules(process.Handle(), &module, sizeof module, &needed)) << GetLastError();
        ASSERT_TRUE(GetModuleInformation(process.Handle(), module, &image, sizeof image)) << GetLastError();
        if (!numbers.empty()) {
            EXPECT_LT(numbers[0], image.SizeOfImage) << row.mode << ": " << text;
            EXPECT_GT(numbers[0], 0u) << row.mode << ": " << text;
        }
        if (row.isFault && numbers.size() == 2) {
            EXPECT_EQ(numbers[1], reinterpret_cast<std::uintptr_t>(image.lpBaseOfDll) + numbers[0])
                << row.mode << ": " << text;
        }

        EXPECT_EQ(ClassName(box), "#32770") << row.mode;
        EXPECT_TRUE(HasButton(box, IDOK)) << row.mode;
        EXPECT_FALSE(HasButton(box, IDCANCEL) || HasButton(box, IDYES) || HasButton(box, IDNO)) << row.mode;
        EXPECT_TRUE(HasIcon(box)) << row.mode;
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << row.mode;
        EXPECT_EQ(ExtendedStyle(box) & WS_EX_TOPMOST, 0) << row.mode;

        // Task-modal without an owner: the box disables the windows of its own
        // thread; a window of another thread stays and goes on answering.
        const HWND window = FindTopLevelWindow(ProgramWindowTitle);
        ASSERT_NE(window, nullptr) << row.mode;
        EXPECT_EQ(IsWindowEnabled(window) != FALSE, !row.isRaisedOnMainThread) << row.mode;
        if (!row.isRaisedOnMainThread) {
            EXPECT_EQ(ControlText(window), ProgramWindowTitle) << row.mode;
        }
        EXPECT_TRUE(process.IsRunning()) << row.mode;

        ASSERT_TRUE(PressButton(box, IDOK)) << row.mode;
        EXPECT_EQ(process.WaitForExit(Timeout), std::optional<DWORD>(1)) << row.mode;
        EXPECT_TRUE(WaitForWindowGone(ProgramWindowTitle, Timeout)) << row.mode;
    }
}

// Unattended, nobody may be there to close the box: the report goes into the
// run's log alone, and the process still ends with code 1.
TEST(TopLevelErrorReport, AnUnattendedRunReportsIntoItsLogWithoutABox) {
    const std::string program = ProgramPath();
    Process process = StartProgram(program, "quiet-out-of-memory", "C:\\");
    ASSERT_TRUE(process.IsStarted()) << GetLastError();
    bool boxSeen = false;
    const bool ended = WaitUntil(
        [&] {
            boxSeen = boxSeen || FindTopLevelWindow("#32770", Caption) != nullptr;
            return !process.IsRunning();
        },
        Timeout);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(boxSeen);
    EXPECT_EQ(process.WaitForExit(0), std::optional<DWORD>(1));
    const std::string log = ReadTextFile("C:\\error-report.log").value_or("");
    EXPECT_NE(log.find(" Application Error: Exception OutOfMemoryError in module " + ProgramName + " at "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" End: exit code 1\r\n"), std::string::npos) << log;
}
