// The run's log on the real launcher, run after run: the temporary folder
// keeps the 20 latest logs and nothing else is touched there; a log file given
// on the command line is made anew, never written through, and nobody else
// writes a log while its run goes on.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace harness;
using namespace endtoend;

namespace {

constexpr char GivenLogFolder[] = "C:\\Logs";
constexpr char GivenLog[] = "C:\\Logs\\Orvanta.log";
constexpr char EarlierContent[] = "an earlier file\r\n";

// The names (without the folder) in the temporary folder that match the
// pattern: its files, or its folders.
std::set<std::string> TempNames(const std::string& pattern, bool areFolders = false) {
    std::set<std::string> names;
    const size_t folder = TempFolder().size();
    for (const std::string& entry : TempEntries(pattern, areFolders)) names.insert(entry.substr(folder));
    return names;
}

std::set<std::string> LogNames() { return TempNames("OrvantaSetup-*.log"); }

// A run that opens its log and ends at once: the removal of an Orvanta 2002
// that is not installed, or (rejected) an invalid command line.
std::optional<DWORD> RunBriefly(const std::string& folder, const std::string& arguments = "/uninstall") {
    Process launcher = StartProgram(folder + "\\OrvantaSetup.exe", arguments, folder);
    EXPECT_TRUE(launcher.IsStarted()) << GetLastError();
    return launcher.WaitForExit(Timeout);
}

// A brief run that opens the log it is given (a rejected command line opens
// none): the removal of an Orvanta 2002 that is not installed.
std::optional<DWORD> RunBrieflyInto(const std::string& folder, const std::string& logArguments) {
    Process launcher = StartProgram(folder + "\\OrvantaSetup.exe", "/uninstall " + logArguments, folder);
    EXPECT_TRUE(launcher.IsStarted()) << GetLastError();
    return launcher.WaitForExit(Timeout);
}

bool Logged(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

std::string ReadLog(const std::string& name) { return ReadTextFile(name).value_or("(no such file)"); }

}  // namespace

// Logs of earlier runs and one dated in the future (the time in the name
// counts, not the file's), among names that merely look alike and a folder
// with a log's name. A name dated after the run's own is nobody's log: it is
// never counted and never deleted.
TEST(EndToEndRunLog, TwentyFiveRunsLeaveTwentyLogsAndTouchNothingElse) {
    const std::string folder = PrepareStartFolder(false, false);
    const std::string temp = TempFolder();
    const std::vector<std::string> earlier = {"OrvantaSetup-20200101-000000-10.log", "OrvantaSetup-20200101-000000.log",
                                              "OrvantaSetup-20200101-000000-2.log"};
    const std::string future = "OrvantaSetup-20991231-235959.log";
    const std::vector<std::string> alike = {
        "OrvantaSetup-20200101-000000.log.bak",
        "OrvantaSetup-20200101-000000-01.log",
        "OrvantaSetup-20200101-000000-1.log",
        "OrvantaSetup-20200101-000000.txt",
        "OrvantaSetup-2020-01-01.log",
        "OrvantaSetup-20201301-000000.log",
        "OrvantaSetup-20200101-000000 (2).log",
        "xOrvantaSetup-20200101-000000.log",
        "OrvantaSetup.log",
        "setup.log",
    };
    const std::string folderLikeALog = "OrvantaSetup-20190101-000000.log";
    for (const std::string& name : earlier) ASSERT_TRUE(WriteTextFile(temp + name, EarlierContent));
    // A failed run's evidence beside its log: never counted, deleted with it.
    const std::vector<std::string> evidence = {earlier[1] + ".setup.iss", earlier[1] + ".setup.log"};
    for (const std::string& name : evidence) ASSERT_TRUE(WriteTextFile(temp + name, EarlierContent));
    for (const std::string& name : alike) ASSERT_TRUE(WriteTextFile(temp + name, EarlierContent));
    ASSERT_TRUE(WriteTextFile(temp + future, EarlierContent));
    ASSERT_TRUE(CreateDirectoryA((temp + folderLikeALog).c_str(), nullptr));

    std::vector<std::string> own;  // each run's log, in the order of the runs
    for (int run = 1; run <= 25; ++run) {
        const std::set<std::string> before = LogNames();
        EXPECT_EQ(RunBriefly(folder), std::optional<DWORD>(0)) << "run " << run;
        const std::set<std::string> after = LogNames();
        std::vector<std::string> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
        ASSERT_EQ(added.size(), 1u) << "run " << run;
        own.push_back(added[0]);
        const auto logs = std::count_if(after.begin(), after.end(), [&](const std::string& name) {
            return std::find(alike.begin(), alike.end(), name) == alike.end() && name != future &&
                   name.find(".log.setup.") == std::string::npos;
        });
        EXPECT_LE(logs, 20) << "run " << run;
    }

    std::set<std::string> expected(own.end() - 20, own.end());
    expected.insert(future);
    for (const std::string& name : alike) {
        // Those the pattern of the look below matches.
        if (name.rfind("OrvantaSetup-", 0) == 0 && name.compare(name.size() - 4, 4, ".log") == 0) expected.insert(name);
    }
    EXPECT_EQ(LogNames(), expected);
    for (const std::string& name : alike)
        EXPECT_EQ(ReadTextFile(temp + name), std::optional<std::string>(EarlierContent)) << name;
    EXPECT_EQ(TempNames("OrvantaSetup-*", true), std::set<std::string>{folderLikeALog});

    // Each deletion is named in the log of the run that made it: the earlier
    // logs by the time and number in their names, then the runs' own.
    const auto deleted = [&](const std::string& name) { return "Older log " + temp + name + " deleted\r\n"; };
    EXPECT_TRUE(Logged(ReadLog(temp + own[17]), deleted(earlier[1]))) << ReadLog(temp + own[17]);
    EXPECT_TRUE(Logged(ReadLog(temp + own[18]), deleted(earlier[2]))) << ReadLog(temp + own[18]);
    EXPECT_TRUE(Logged(ReadLog(temp + own[19]), deleted(earlier[0]))) << ReadLog(temp + own[19]);
    const std::string last = ReadLog(temp + own[24]);
    EXPECT_TRUE(Logged(last, deleted(own[4]))) << last;
    for (const std::string& name : own) EXPECT_FALSE(Logged(ReadLog(temp + name), deleted(future))) << name;
    EXPECT_TRUE(Logged(last, "Log: " + temp + own[24] + "\r\n")) << last;
    const std::string eighteenth = ReadLog(temp + own[17]);
    EXPECT_TRUE(Logged(eighteenth, "Older log's setup.iss deleted\r\n")) << eighteenth;
    EXPECT_TRUE(Logged(eighteenth, "Older log's setup.log deleted\r\n")) << eighteenth;
    for (const std::string& name : evidence) EXPECT_EQ(GetFileAttributesA((temp + name).c_str()), INVALID_FILE_ATTRIBUTES) << name;

    // A rejected command line touches nothing: its log comes, none goes.
    const std::set<std::string> before = LogNames();
    EXPECT_EQ(RunBriefly(folder, "/quiet /bogus"), std::optional<DWORD>(1639));
    const std::set<std::string> after = LogNames();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
}

// An older log that is a second name of another file (a hard link planted
// towards a file of the administrator's) is no launcher's log: it is never
// counted or deleted, the other file keeps what it holds, and the log says
// why it was left; a launcher's own older log beside it goes.
TEST(EndToEndRunLog, AnOlderLogHardLinkedToAnotherFile_IsLeftAsItIs) {
    const std::string folder = PrepareStartFolder(false, false);
    const std::string temp = TempFolder();
    for (int second = 10; second < 29; ++second) {
        ASSERT_TRUE(WriteTextFile(temp + "OrvantaSetup-20200101-0000" + std::to_string(second) + ".log", EarlierContent));
    }
    const std::string precious = "C:\\precious.ini";
    const std::string held = "[Precious]\r\nKept=1\r\n";
    ASSERT_TRUE(WriteTextFile(precious, held));
    const std::string linked = temp + "OrvantaSetup-20190101-000000.log";
    ASSERT_TRUE(CreateHardLinkA(linked.c_str(), precious.c_str(), nullptr)) << GetLastError();
    const std::string older = temp + "OrvantaSetup-20190101-000001.log";
    ASSERT_TRUE(WriteTextFile(older, EarlierContent));
    const std::set<std::string> before = LogNames();

    EXPECT_EQ(RunBriefly(folder), std::optional<DWORD>(0));
    EXPECT_EQ(ReadTextFile(precious), std::optional<std::string>(held));
    EXPECT_EQ(ReadTextFile(linked), std::optional<std::string>(held));
    EXPECT_FALSE(IsFile(older));
    std::set<std::string> added;
    for (const std::string& name : LogNames()) {
        if (before.count(name) == 0) added.insert(name);
    }
    ASSERT_EQ(added.size(), 1u);
    const std::string log = ReadLog(temp + *added.begin());
    EXPECT_TRUE(Logged(log, "Older log " + linked + " left: a file with other names\r\n")) << log;
    EXPECT_TRUE(Logged(log, "Older log " + older + " deleted\r\n")) << log;
}

// The file of the given name is a launcher's (Wine gives every file the run's
// own user): it is appended to, its earlier runs kept; the temporary folder's
// logs are no business of a run that logs elsewhere.
TEST(EndToEndRunLog, AGivenLogIsAppendedToAndTheTemporaryFolderKeepsItsLogs) {
    const std::string folder = PrepareStartFolder(false, false);
    const std::string temp = TempFolder();
    for (int second = 10; second < 35; ++second) {
        ASSERT_TRUE(
            WriteTextFile(temp + "OrvantaSetup-20200101-0000" + std::to_string(second) + ".log", EarlierContent));
    }
    const std::set<std::string> logs = LogNames();
    ASSERT_TRUE(CreateDirectoryA(GivenLogFolder, nullptr));
    ASSERT_TRUE(WriteTextFile(GivenLog, EarlierContent));

    EXPECT_EQ(RunBrieflyInto(folder, std::string("/log ") + GivenLog), std::optional<DWORD>(0));
    const std::string log = ReadLog(GivenLog);
    EXPECT_EQ(log.rfind(EarlierContent, 0), 0u) << log;
    EXPECT_EQ(log.find("OrvantaSetup "), std::string(EarlierContent).size() + 24) << log;
    EXPECT_TRUE(Logged(log, std::string("Log: ") + GivenLog + ", appended to\r\n")) << log;
    EXPECT_EQ(LogNames(), logs);

    // Given again as a name relative to the start folder, it is named in full.
    EXPECT_EQ(RunBrieflyInto(folder, "/log run.log"), std::optional<DWORD>(0));
    EXPECT_TRUE(Logged(ReadLog(folder + "\\run.log"), "Log: " + folder + "\\run.log\r\n"))
        << ReadLog(folder + "\\run.log");

    // Started elsewhere (a deployment system's content folder), a relative log is
    // still the start folder's.
    Process launcher = StartProgram(folder + "\\OrvantaSetup.exe", "/uninstall /log elsewhere.log", "C:\\windows");
    ASSERT_TRUE(launcher.IsStarted()) << GetLastError();
    EXPECT_EQ(launcher.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_TRUE(Logged(ReadLog(folder + "\\elsewhere.log"), "Log: " + folder + "\\elsewhere.log\r\n"))
        << ReadLog(folder + "\\elsewhere.log");
    EXPECT_EQ(GetFileAttributesA("C:\\windows\\elsewhere.log"), INVALID_FILE_ATTRIBUTES);
}

// Held open for writing by another program, the file cannot be the run's:
// the log goes to the temporary folder, whose first lines say why, and the
// file is never written through.
TEST(EndToEndRunLog, AGivenLogThatAnotherProgramWritesIsNeverWrittenThrough) {
    const std::string folder = PrepareStartFolder(false, false);
    ASSERT_TRUE(CreateDirectoryA(GivenLogFolder, nullptr));
    ASSERT_TRUE(WriteTextFile(GivenLog, EarlierContent));
    HANDLE held = CreateFileA(GivenLog, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunBrieflyInto(folder, std::string("/log ") + GivenLog), std::optional<DWORD>(0));
    CloseHandle(held);
    EXPECT_EQ(ReadTextFile(GivenLog), std::optional<std::string>(EarlierContent));
    const std::set<std::string> logs = LogNames();
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = ReadLog(TempFolder() + *logs.begin());
    // The error's number, then the system's own words for it.
    EXPECT_TRUE(Logged(log, std::string("Log: could not use ") + GivenLog + ": error 32: ")) << log;
    EXPECT_TRUE(Logged(log, "; this one instead\r\n")) << log;
    EXPECT_TRUE(Logged(log, "Log: " + TempFolder() + *logs.begin() + "\r\n")) << log;
}

// While the usage box waits, the log can be read but not written by anyone
// else, wherever it lies.
TEST(EndToEndRunLog, NobodyElseWritesTheLogWhileTheRunGoesOn) {
    const std::string folder = PrepareStartFolder(false, false);
    ASSERT_TRUE(CreateDirectoryA(GivenLogFolder, nullptr));
    for (const std::string& arguments : {std::string("/?"), std::string("/? /log ") + GivenLog}) {
        Process launcher = StartProgram(folder + "\\OrvantaSetup.exe", arguments, folder);
        ASSERT_TRUE(launcher.IsStarted()) << GetLastError();
        const Box box = WaitForBox();
        ASSERT_NE(box.handle, nullptr) << arguments;
        const std::set<std::string> inTemp = LogNames();
        const std::string log = arguments == "/?" ? TempFolder() + (inTemp.empty() ? "" : *inTemp.begin()) : GivenLog;
        HANDLE reader = CreateFileA(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE) << log;
        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
        HANDLE writer =
            CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << log;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << log;
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_TRUE(Answer(box, IDOK)) << arguments;
        EXPECT_EQ(launcher.WaitForExit(Timeout), std::optional<DWORD>(0)) << arguments;
        EXPECT_TRUE(Logged(ReadLog(log), "End: exit code 0\r\n")) << ReadLog(log);
    }
}
