// The unattended modes on the real launcher, as a deployment system starts it:
// /quiet and /passive upgrades and fresh installs from a start folder whose
// setup.iss is never written, the failures that end with 1603 and start
// nothing further, one launcher at a time, an invalid command line, and a
// passive run whose window is closed while the old edition is removed.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace harness;
using namespace endtoend;

namespace {

constexpr char AlreadyRunningText[] = "Orvanta 2002 Setup is already running.";

std::string SilentCommand() {
    const std::string folder = TempFolder() + "OrvantaSetup-";
    return "setup.exe -s -SMS -f1\"" + folder;
}

// The medium as it was, and nothing of the run left in %TEMP%.
void ExpectNothingWrittenOrLeft(const Desk& desk) {
    if (!desk.recorded.empty()) {
        EXPECT_EQ(ReadTextFile(desk.folder + "\\setup.iss"), std::optional<std::string>(desk.recorded));
    }
    const std::vector<std::string> left = RunFoldersLeft();
    EXPECT_TRUE(left.empty()) << left.front();
}

// The response file the setup was given, as the stand-in kept it.
std::string ResponseFileSeenBy(const RunLog& setup) {
    return ReadTextFile(LogFolder() + "\\setup-" + setup.Value("pid") + ".iss").value_or("(none kept)");
}

}  // namespace

TEST(EndToEndUnattended, QuietUpgrade_NoWindowNoBoxTheCopyWrittenExitZero) {
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"}, {"ResultCode", "0"}});
    const UnattendedRun run = RunLauncher(desk, "/quiet");
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(run.seen, std::vector<std::string>{"nothing"});
    ASSERT_EQ(run.setups.size(), 1u);
    const std::string command = run.setups[0].Value("command_line");
    EXPECT_EQ(command.rfind(SilentCommand(), 0), 0u) << command;
    EXPECT_NE(command.find("\\setup.iss\" -f2\""), std::string::npos) << command;
    EXPECT_EQ(run.setups[0].Value("response_file_present"), "1");
    EXPECT_EQ(DescribeProfile(ParseProfile(ResponseFileSeenBy(run.setups[0]))),
              DescribeProfile(UpgradedResponseFile(PreviousFolder, {{"Component-1", "Quorvel Technology"},
                                                                    {"Component-2", "Orvanta Manager and Network Tools"},
                                                                    {"Component-count", "3"}})));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    ExpectNothingWrittenOrLeft(desk);
    EXPECT_TRUE(ReadRunLogs("catcher").empty()) << "no welcome page for nobody";
}

// The installation's settings file is a second name of another file (a hard
// link planted in a folder that users may write): it is not written through,
// the other file keeps what it holds, and the log says why.
TEST(EndToEndUnattended, QuietFreshInstall_WritesNoSettingsFileThatHasOtherNames) {
    const Desk desk = PrepareDesk(false, {{"WriteRegistration", "1"}, {"ResultCode", "0"}});
    ASSERT_TRUE(WriteTextFile(desk.folder + "\\orvanta7.next", ""));
    ASSERT_TRUE(WriteTextFile(desk.folder + "\\orvanta7.net", "[Network]\r\nServer=ORVSRV01\r\n"));
    const std::string precious = "C:\\precious.ini";
    const std::string held = "[Precious]\r\nKept=1\r\n";
    ASSERT_TRUE(WriteTextFile(precious, held));
    ASSERT_TRUE(MakeFolders(NewFolder));
    const std::string settings = NewFolder + "\\orvanta7.net";
    ASSERT_TRUE(CreateHardLinkA(settings.c_str(), precious.c_str(), nullptr)) << GetLastError();
    const std::string logName = desk.folder + "\\run.log";
    const UnattendedRun run = RunLauncher(desk, "/quiet /log \"" + logName + "\"");
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(ReadTextFile(precious), std::optional<std::string>(held));
    EXPECT_EQ(ReadTextFile(settings), std::optional<std::string>(held));
    const std::string log = ReadTextFile(logName).value_or("(no log)");
    EXPECT_NE(log.find("Network settings: " + settings + " left: a file with other names\r\n"), std::string::npos)
        << log;
}

// The setup may start a process outside its job, as Windows Installer's custom
// actions may ask: it is let go, the run does not wait for it, and the log
// names it.
TEST(EndToEndUnattended, AProcessTheSetupStartsOutsideItsJob_IsLetGoAndNamedInTheLog) {
    const Desk desk =
        PrepareDesk(false, {{"WriteRegistration", "1"}, {"ResultCode", "0"}, {"BreakawaySeconds", "25"}});
    const std::string log = desk.folder + "\\run.log";
    const UnattendedRun run = RunLauncher(desk, "/quiet /log \"" + log + "\"");
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    ASSERT_EQ(run.setups.size(), 1u);
    const std::string started = run.setups[0].Value("breakaway_started");
    ASSERT_FALSE(started.empty()) << "no copy outside the job: " << run.setups[0].Value("breakaway_error");
    const std::string written = ReadTextFile(log).value_or("");
    EXPECT_NE(written.find("Setup: left its job and goes on by itself: "), std::string::npos) << written;
    EXPECT_NE(written.find(", process id " + started + "\r\n"), std::string::npos) << written;
    const std::vector<RunLog> copies = ReadRunLogs("setup-breakaway");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_FALSE(copies[0].Has("exit_code")) << "the run waited for the process outside the job";
}

TEST(EndToEndUnattended, QuietFreshInstall_TheRecordedAnswersUnchangedExitZero) {
    const Desk desk = PrepareDesk(false, {{"WriteRegistration", "1"}, {"ResultCode", "0"}});
    const UnattendedRun run = RunLauncher(desk, "/QUIET");
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(run.seen, std::vector<std::string>{"nothing"});
    ASSERT_EQ(run.setups.size(), 1u);
    EXPECT_EQ(ResponseFileSeenBy(run.setups[0]), desk.recorded);
    EXPECT_TRUE(ReadRunLogs("uninst").empty());
    ExpectNothingWrittenOrLeft(desk);
}

TEST(EndToEndUnattended, PassiveUpgrade_TheWindowWithItsDotsAndNoBox) {
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"}, {"ResultCode", "0"}, {"ProgressSeconds", "8"}});
    Process launcher = StartProgram(desk.folder + "\\OrvantaSetup.exe", "-passive", desk.folder);
    ASSERT_TRUE(launcher.IsStarted());
    HWND window = WaitForWindow(LauncherClass, LauncherTitle, Timeout);
    ASSERT_NE(window, nullptr);
    HWND label = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (label = FindWindowExA(window, nullptr, "STATIC", nullptr)) != nullptr; },
                          Timeout));
    TextSampler texts(label, 20);
    Sampler visible(WhatIsVisible, 20);
    EXPECT_EQ(launcher.WaitForExit(Timeout), std::optional<DWORD>(0));
    int mostDots = -1;
    for (const TextSample& sample : texts.Stop()) mostDots = std::max(mostDots, DotsOf(sample.text));
    EXPECT_GE(mostDots, 5) << "the progress dots grew";
    for (const TextSample& sample : visible.Stop()) EXPECT_EQ(sample.text.find("box"), std::string::npos);
    ExpectNothingWrittenOrLeft(desk);
}

TEST(EndToEndUnattended, QuietFailures_EndWith1603AndStartNothingFurther) {
    struct Case {
        const char* name;
        bool withUninstaller;
        bool withResponseFile;
        std::vector<std::pair<std::string, std::string>> setupOptions;
        size_t setupRuns;
        bool previousRemoved;
    };
    const std::vector<Case> cases = {
        {"the removal fails", false, true, {{"WriteRegistration", "1"}}, 0, false},
        {"no setup.iss on the medium", true, false, {{"WriteRegistration", "1"}}, 0, false},
        {"the setup ends with -3", true, true, {{"ResultCode", "-3"}}, 1, true},
    };
    for (const Case& row : cases) {
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, PreviousEditionKey);
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002");
        for (const char* program : {"setup", "uninst"}) {
            for (const RunLog& log : ReadRunLogs(program)) DeleteFileA((LogFolder() + "\\" + program + "-" + log.Value("pid") + ".log").c_str());
        }
        const Desk desk = PrepareDesk(true, row.setupOptions, row.withUninstaller, row.withResponseFile);
        const UnattendedRun run = RunLauncher(desk, "/quiet");
        EXPECT_EQ(run.exitCode, std::optional<DWORD>(1603)) << row.name;
        EXPECT_EQ(run.seen, std::vector<std::string>{"nothing"}) << row.name;
        EXPECT_EQ(run.setups.size(), row.setupRuns) << row.name;
        EXPECT_EQ(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey), !row.previousRemoved) << row.name;
        ExpectNothingWrittenOrLeft(desk);
    }
}

TEST(EndToEndUnattended, ASecondLauncher_QuietEndsWith1618AndTheDefaultModeStartsNoSetup) {
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"}, {"ResultCode", "0"}, {"ProgressSeconds", "10"}});
    Process first = StartProgram(desk.folder + "\\OrvantaSetup.exe", "/quiet", desk.folder);
    ASSERT_TRUE(first.IsStarted());
    ASSERT_TRUE(WaitForRunLog("setup", "response_file_present", Timeout).has_value());

    Process quiet = StartProgram(desk.folder + "\\OrvantaSetup.exe", "/quiet", desk.folder);
    EXPECT_EQ(quiet.WaitForExit(Timeout), std::optional<DWORD>(1618));
    EXPECT_TRUE(first.IsRunning());

    // The first one's window is not visible: the second says so.
    Process plain = StartProgram(desk.folder + "\\OrvantaSetup.exe", "", desk.folder);
    Box box = WaitForBox();
    EXPECT_EQ(box.text, AlreadyRunningText);
    EXPECT_TRUE(IsOkBox(box));
    EXPECT_TRUE(box.isTopmost) << "system-modal";
    EXPECT_TRUE(Answer(box, IDOK));
    EXPECT_EQ(plain.WaitForExit(Timeout), std::optional<DWORD>(0));

    EXPECT_EQ(first.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_EQ(ReadRunLogs("setup").size(), 1u) << "only the first launcher started a setup";
    ExpectNothingWrittenOrLeft(desk);
}

TEST(EndToEndUnattended, AnInvalidCommandLine_EndsWith1639AfterTheUsage) {
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"}});
    Process quiet = StartProgram(desk.folder + "\\OrvantaSetup.exe", "/quiet /bogus", desk.folder);
    EXPECT_EQ(quiet.WaitForExit(Timeout), std::optional<DWORD>(1639));
    Process plain = StartProgram(desk.folder + "\\OrvantaSetup.exe", "/bogus", desk.folder);
    Box box = WaitForBox();
    // The fault first, in the words given, then the list.
    EXPECT_EQ(box.text.rfind("Unknown switch: /bogus\r\rUsage: OrvantaSetup.exe [switch ...]", 0), 0u) << box.text;
    EXPECT_TRUE(box.isTopmost) << "system-modal, as the launcher's other boxes";
    EXPECT_TRUE(Answer(box, IDOK));
    EXPECT_EQ(plain.WaitForExit(Timeout), std::optional<DWORD>(1639));
    EXPECT_TRUE(ReadRunLogs("setup").empty());
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
}

// Closing the passive window while the old edition is being removed would leave
// the desk with neither edition: the request is refused (Alt+F4 as well), and the
// run goes on to its end.
TEST(EndToEndUnattended, APassiveRunWhoseWindowIsClosedDuringTheRemoval_GoesOnToItsEnd) {
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"}, {"ResultCode", "0"}});
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}, {"RunSeconds", "4"}}));
    const std::string log = desk.folder + "\\run.log";
    Process launcher = StartProgram(desk.folder + "\\OrvantaSetup.exe", "/passive /log \"" + log + "\"", desk.folder);
    ASSERT_TRUE(launcher.IsStarted());
    HWND window = WaitForWindow(LauncherClass, LauncherTitle, Timeout);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForRunLog("uninst", "module", Timeout).has_value());
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0));
    EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(log).value_or("").find("Close request refused") != std::string::npos; },
                          Timeout));
    EXPECT_FALSE(ReadRunLogs("uninst").at(0).Has("exit_code")) << "closed after the removal, not during it";
    EXPECT_TRUE(IsWindow(window));

    EXPECT_EQ(launcher.WaitForExit(Timeout), std::optional<DWORD>(0));
    const std::string written = ReadTextFile(log).value_or("");
    std::size_t refusals = 0;
    const std::string refusal = "Close request refused: the run goes on\r\n";
    for (std::size_t at = written.find(refusal); at != std::string::npos; at = written.find(refusal, at + 1)) ++refusals;
    EXPECT_EQ(refusals, 2u) << written;
    EXPECT_NE(written.find("End: exit code 0\r\n"), std::string::npos) << written;
    EXPECT_EQ(ReadRunLogs("setup").size(), 1u);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002"));
    ExpectNothingWrittenOrLeft(desk);
}
