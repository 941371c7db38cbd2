// The outcome of a silent upgrade on the real launcher: a setup that ends with
// a failing result code in its log, or without registering the new edition,
// is told as a failure, and the setup then runs in its usual mode; a log left
// on the medium (whatever its date) changes nothing; a setup still running
// after its clean-up window, or one whose window comes late, is waited for and
// judged at its end; the run's own log in %TEMP% tells what happened.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace harness;
using namespace endtoend;

namespace {

constexpr char NotRegisteredReason[] = "Orvanta 2002 is not registered after the setup";

// The launcher's own logs in the temporary folder, with their full names.
// The launcher's logs, without a failed run's evidence beside them (whose
// names the pattern matches too).
std::vector<std::string> LauncherLogs() {
    std::vector<std::string> logs;
    for (const std::string& entry : TempEntries("OrvantaSetup-*.log", false)) {
        if (entry.find(".log.setup.") == std::string::npos) logs.push_back(entry);
    }
    return logs;
}

std::string FailureText(const std::string& reason, const std::string& log) {
    return "Orvanta 2002 could not be installed automatically (" + reason +
           ").\rSetup will start in usual mode.\r\rDetails: " + log;
}

struct OutcomeRun {
    std::string folder;
    std::vector<Box> boxes;  // after the question, each answered with OK
    std::vector<std::string> setupCommands;
    std::optional<DWORD> exitCode;
    std::string log;  // the launcher's log, whole
    std::string logName;
};

// A silent upgrade whose setup does what the options say; the boxes after the
// question are answered with OK until the launcher ends.
OutcomeRun RunUpgrade(const std::vector<std::pair<std::string, std::string>>& setupOptions,
                      const std::function<void(const std::string& folder)>& prepare = {}) {
    OutcomeRun run;
    run.folder = PrepareStartFolder(true, true);
    std::vector<std::pair<std::string, std::string>> options = {{"CleanupSeconds", "2"}};
    options.insert(options.end(), setupOptions.begin(), setupOptions.end());
    EXPECT_TRUE(WriteStandInOptions(run.folder, "setup", options));
    EXPECT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}, {"RunSeconds", "1"}}));
    InstallPreviousEdition({"drevik.exe"});
    EXPECT_TRUE(WriteTextFile(run.folder + "\\setup.iss", RecordedResponseFile));
    if (prepare) prepare(run.folder);
    EXPECT_TRUE(LauncherLogs().empty());

    Launcher launcher = StartLauncher(run.folder);
    if (launcher.label == nullptr) return run;
    Box question = WaitForBox();
    EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
    EXPECT_TRUE(Answer(question, IDYES));
    const DWORD until = GetTickCount() + Timeout;
    while (launcher.process.IsRunning() && GetTickCount() < until) {
        Box box = WaitForBox(500);
        if (box.handle == nullptr) continue;
        run.boxes.push_back(box);
        EXPECT_TRUE(IsOkBox(box)) << box.text;
        EXPECT_TRUE(Answer(box, IDOK)) << box.text;
    }
    run.exitCode = launcher.process.WaitForExit(Timeout);
    for (const RunLog& setup : ReadRunLogs("setup")) {
        run.setupCommands.push_back(NameRunFolders(setup.Value("command_line")));
    }
    const std::vector<std::string> logs = LauncherLogs();
    EXPECT_LE(logs.size(), 1u);
    if (!logs.empty()) {
        run.logName = logs.front();
        run.log = ReadTextFile(run.logName).value_or("");
    }
    return run;
}

bool Logged(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }
bool Logged(const OutcomeRun& run, const std::string& text) { return Logged(run.log, text); }

// The usual setup, doing what the silent one did, installs nothing either:
// Orvanta 2002 is not registered at the end, and the run ends with 1603.
void ExpectFallback(const OutcomeRun& run, const std::string& reason) {
    ASSERT_EQ(run.boxes.size(), 1u) << "expected only the failure box";
    EXPECT_EQ(run.boxes[0].text, FailureText(reason, run.logName));
    EXPECT_TRUE(run.boxes[0].isTopmost);
    EXPECT_EQ(run.setupCommands, (std::vector<std::string>{SilentSetupCommand, "setup.exe -sms"}));
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(1603));
    ExpectLogLinesInOrder(run.log,
                          {"Outcome: the upgrade failed (" + reason + ")", "Setup: setup.exe -sms",
                           "Outcome: the installation failed (" + std::string(NotRegisteredReason) + ")",
                           "End: exit code 1603"},
                          "the fallback");
}

void ExpectCompletion(const OutcomeRun& run) {
    EXPECT_FALSE(Logged(run, "Kept for reading: ")) << "a success keeps nothing\n" << run.log;
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, CompletedText);
    EXPECT_EQ(run.setupCommands, std::vector<std::string>{SilentSetupCommand});
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
}

}  // namespace

TEST(EndToEndOutcome, AFailingResultCodeIsToldAndTheSetupRunsInTheUsualMode) {
    const OutcomeRun run = RunUpgrade({{"ResultCode", "-3"}});
    ExpectFallback(run, "setup result -3: required data not found in setup.iss");
    EXPECT_TRUE(Logged(NameRunFolders(run.log), "Setup log <run folder>\\setup.log: ResultCode=-3")) << run.log;
    // The evidence stays beside the log once the run's folder is gone: what
    // the setup was given (the old folder among its answers) and what it wrote.
    for (const char* kept : {".setup.iss", ".setup.log"}) {
        EXPECT_TRUE(Logged(run, "Kept for reading: " + run.logName + kept + "\r\n")) << run.log;
    }
    const std::string answers = ReadTextFile(run.logName + ".setup.iss").value_or("(none)");
    EXPECT_NE(answers.find("szDir=" + PreviousFolder), std::string::npos) << answers;
    const std::string setupLog = ReadTextFile(run.logName + ".setup.log").value_or("(none)");
    EXPECT_NE(setupLog.find("ResultCode=-3"), std::string::npos) << setupLog;
}

TEST(EndToEndOutcome, ASetupThatRegistersNothingIsToldAndTheSetupRunsInTheUsualMode) {
    const OutcomeRun run = RunUpgrade({{"ResultCode", "0"}});
    ExpectFallback(run, NotRegisteredReason);
}

// A setup.log on the medium, whatever its date (one in the future stands for a
// file server whose clock is ahead of the desk's), is an earlier run's: the
// silent setup writes its log into the run's own folder, and only that is read.
TEST(EndToEndOutcome, ALogLeftOnTheMediumChangesNothing) {
    for (const WORD year : {2000, 2040}) {
        RestoreTemplateMachine();
        std::string stale;
        const OutcomeRun run = RunUpgrade({{"WriteRegistration", "1"}}, [&stale, year](const std::string& folder) {
            stale = folder + "\\setup.log";
            ASSERT_TRUE(WriteTextFile(stale, "[InstallShield Silent]\r\nVersion=v5.00.000\r\nFile=Log File\r\n"
                                             "[ResponseResult]\r\nResultCode=-3\r\n"));
            ASSERT_TRUE(SetFileTimes(stale, year));
        });
        ExpectCompletion(run);
        EXPECT_TRUE(Logged(NameRunFolders(run.log), "Setup log <run folder>\\setup.log: none")) << year << "\n" << run.log;
        EXPECT_FALSE(Logged(run, stale)) << year << "\n" << run.log;
    }
}

// The desk's end waits for every process of the setup: one that runs on after
// its clean-up window is judged by its log once it has ended.
TEST(EndToEndOutcome, ASetupRunningOnAfterItsCleanUpWindowIsJudgedAtItsEnd) {
    const OutcomeRun run = RunUpgrade({{"ResultCode", "-3"}, {"LingerSeconds", "20"}});
    ExpectFallback(run, "setup result -3: required data not found in setup.iss");
    EXPECT_FALSE(Logged(run, "not judged")) << run.log;
    EXPECT_TRUE(Logged(run, "Setup: every process of its job has ended")) << run.log;
}

// A clean-up window that comes only after the launcher's first look: the
// completion box still waits for the setup's end, and the settings are copied.
TEST(EndToEndOutcome, ACleanUpWindowThatComesLateGetsTheCompletionBoxOnlyAfterTheSetupsEnd) {
    const OutcomeRun run = RunUpgrade(
        {{"ProgressSeconds", "25"}, {"WriteRegistration", "1"}, {"NewFolder", PreviousFolder}, {"ResultCode", "0"}},
        [](const std::string& folder) {
            ASSERT_TRUE(WriteTextFile(folder + "\\orvanta7.net", "[Network]\r\nServer=ORVSRV01\r\n"));
            ASSERT_TRUE(WriteTextFile(folder + "\\orvanta7.next", ""));
        });
    ExpectCompletion(run);
    ASSERT_EQ(run.boxes.size(), 1u);
    const RunLog setup = WaitForOnlyRun("setup", "exit_code");
    EXPECT_GE(run.boxes[0].tick + 100, TickOf(setup, "cleanup_window_destroyed")) << "before the setup's end";
    EXPECT_TRUE(Logged(run, "Clean-up window: not there")) << run.log;
    EXPECT_EQ(ReadTextFile(PreviousFolder + "\\orvanta7.net"), std::optional<std::string>("[Network]\r\nServer=ORVSRV01\r\n"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Orvanta 2002 Setup", KEY_WOW64_32KEY))
        << "the plan has served";
}

// Also the run's log, event by event, and the way the welcome page was opened.
TEST(EndToEndOutcome, ASuccessIsAsBeforeAndTheLogTellsTheRun) {
    const OutcomeRun run = RunUpgrade({{"WriteRegistration", "1"}, {"ResultCode", "0"}});
    ExpectCompletion(run);
    ASSERT_FALSE(run.logName.empty()) << "no log in the temporary folder";
    // The desktop's shell window is the launcher's own user's.
    EXPECT_TRUE(Logged(run, "Welcome page " + NewFolder + "\\welcome.htm: opened by the launcher, no desktop shell\r\n") ||
                Logged(run, "Welcome page " + NewFolder + "\\welcome.htm: opened by the desktop's shell\r\n"))
        << run.log;
    for (const std::string& event :
         {std::string("OrvantaSetup 7.0.0.0, elevated"), "Start folder: " + run.folder,
          std::string("Registration SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2001: folder"),
          std::string("Message box answered: 6"),
          "Component " + PreviousFolder + "\\drevik.exe: found\r\n",
          "Component " + PreviousFolder + "\\lumarc.exe: not found\r\n",
          "Uninstaller: started " + WindowsFolder() + "\\uninst.exe, process id ",
          std::string("Uninstaller: every process of its job has ended\r\n"),
          std::string("Uninstaller: exit code 0\r\n"),
          std::string("Response file: [moi] moi="),
          std::string("Setup: setup.exe -s -SMS -f1\"") + TempFolder() + "OrvantaSetup-",
          "Setup: started " + run.folder + "\\setup.exe, process id ",
          std::string("Waiting 15 s"),
          std::string("Clean-up window: "),
          "Setup log " + TempFolder() + "OrvantaSetup-",
          std::string("\\setup.log: ResultCode=0"),
          std::string("Outcome: the upgrade succeeded"),
          std::string("Setup: exit code 0\r\n"),
          std::string("Message box 0x1040: Orvanta Installation completed."),
          "Welcome page " + NewFolder + "\\welcome.htm: opened by",
          std::string("End: exit code 0")}) {
        EXPECT_TRUE(Logged(run, event)) << event << "\nin\n" << run.log;
    }
    // The uninstaller's end tells nothing of its success: the registration is read again.
    ExpectLogLinesInOrder(run.log,
                          {"Uninstaller: every process of its job has ended",
                           "Registration " + PreviousEditionKey + ": none", "Response file: *"},
                          "the removal");
    // Every line: the local time to the millisecond, then the event; CRLF line ends.
    size_t lines = 0;
    for (size_t start = 0; start < run.log.size(); ++lines) {
        const size_t end = run.log.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a line without CRLF";
        const std::string line = run.log.substr(start, end - start);
        ASSERT_GE(line.size(), 24u) << line;
        EXPECT_EQ(line[4], '-') << line;
        EXPECT_EQ(line[10], ' ') << line;
        EXPECT_EQ(line[19], '.') << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        start = end + 2;
    }
    EXPECT_GT(lines, 20u);
    const size_t page = run.log.find("Welcome page ");
    std::cout << "the welcome page, as Wine took it: " << run.log.substr(page, run.log.find("\r\n", page) - page)
              << "\n";
    RunLog catcher = WaitForOnlyRun("catcher", "exit_code");
    EXPECT_EQ(catcher.Value("show_command"), std::to_string(SW_SHOWMAXIMIZED));
}

// Without the desktop's shell window its user is unknown: the launcher, whose
// rights may be another account's, opens no page itself, and says why.
TEST(EndToEndOutcome, WithoutTheDesktopsUser_NoPageIsOpened_AndTheLogSaysWhy) {
    EndDesktopShell();
    const OutcomeRun run = RunUpgrade({{"WriteRegistration", "1"}, {"ResultCode", "0"}});
    ExpectCompletion(run);
    EXPECT_TRUE(Logged(run, "Welcome page " + NewFolder +
                                "\\welcome.htm: not opened, no desktop shell: the desktop's user unknown\r\n"))
        << run.log;
    Sleep(2000);
    EXPECT_TRUE(ReadRunLogs("catcher").empty()) << "the page was opened";
}

// A temporary folder that cannot be written (here: one that does not exist,
// which is where the system's answer points) leaves no folder of the run's own:
// nothing is removed, and the setup runs in its usual mode.
TEST(EndToEndOutcome, ARunWhoseTemporaryFolderCannotBeWrittenRemovesNothing) {
    ASSERT_TRUE(SetEnvironmentVariableA("TMP", "C:\\no such folder\\"));
    ASSERT_TRUE(SetEnvironmentVariableA("TEMP", "C:\\no such folder\\"));
    OutcomeRun run = RunUpgrade({{"WriteRegistration", "1"}});
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, UpgradeFailedText);
    EXPECT_EQ(run.setupCommands, std::vector<std::string>{"setup.exe -sms"});
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(run.logName.empty());
    EXPECT_TRUE(ReadRunLogs("uninst").empty());
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(IsFile(PreviousFolder + "\\drevik.exe"));
    RunLog catcher = WaitForOnlyRun("catcher", "exit_code");
    EXPECT_EQ(catcher.Value("show_command"), std::to_string(SW_SHOWMAXIMIZED));
}
