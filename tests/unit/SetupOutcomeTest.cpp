// A silent upgrade's outcome: the setup's result codes, the judgement from
// its process, its log and the new registration, the fallback to the usual
// mode when it failed, and the welcome page's two ways.
#include <gtest/gtest.h>

#include <optional>

#include <algorithm>

#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;
using Platform::RegistrationState;

namespace {

using Lines = std::vector<std::string>;

TEST(SetupResult, NamesTheDocumentedCodesAndNoOthers) {
    struct Case {
        int Code;
        const char* Text;
    };
    const Case cases[] = {
        {-3, "setup result -3: required data not found in setup.iss"},
        {-1, "setup result -1: general error"},
        {-12, "setup result -12: dialogs are out of order"},
        {-51, "setup result -51: cannot create the specified folder"},
        {-53, "setup result -53: invalid option selected"},
        {0, "setup result 0: success"},
        {-13, "setup result -13: unknown code"},
        {-50, "setup result -50: unknown code"},
        {3, "setup result 3: unknown code"},
    };
    for (const Case& row : cases) EXPECT_EQ(DescribeSetupResult(row.Code), row.Text) << row.Code;
}

TEST(SetupResult, ParsesWholeSignedNumbersOnly) {
    struct Case {
        const char* Text;
        bool Parsed;
        int Code;
    };
    const Case cases[] = {
        {"0", true, 0},      {"-3", true, -3},      {"+5", true, 5},        {"-53", true, -53},
        {"123456789", true, 123456789},             {"1234567890", false, 0},  // would not fit
        {"", false, 0},      {"-", false, 0},       {"3a", false, 0},       {"- 3", false, 0},
        {"0x10", false, 0},  {"--3", false, 0},
    };
    for (const Case& row : cases) {
        int code = 99;
        EXPECT_EQ(ParseResultCode(row.Text, code), row.Parsed) << row.Text;
        if (row.Parsed) {
            EXPECT_EQ(code, row.Code) << row.Text;
        }
    }
}

TEST(SetupFailureText, GivesTheReasonAndNamesTheLogWhenThereIsOne) {
    EXPECT_EQ(BuildSetupFailureText("setup result -3: required data not found in setup.iss", "C:\\Temp\\run.log"),
              "Orvanta 2002 could not be installed automatically (setup result -3: required data not found in "
              "setup.iss).\rSetup will start in usual mode.\r\rDetails: C:\\Temp\\run.log");
    EXPECT_EQ(BuildSetupFailureText("Orvanta 2002 is not registered after the setup", ""),
              "Orvanta 2002 could not be installed automatically (Orvanta 2002 is not registered after the "
              "setup).\rSetup will start in usual mode.");
}

const char OldValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";
const char NewValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2002\\DeIsL1.isu\"";
// The silent setup's log, which the launcher names in its run folder.
const char SetupLog[] = "C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log";
const char ResultEntry[] = "C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log [ResponseResult] ResultCode";
const char CompletionBox[] = "MessageBoxA null \"Orvanta Installation completed.\" \"Orvanta Setup\" 0x1040";
constexpr std::uint64_t Second = 10000000;  // in file-time ticks

// A silent upgrade up to the judgement: the old edition registered, Yes, a
// recorded setup.iss, and a setup that ends at once, writes its log with
// code 0 and registers the new edition, unless a row says otherwise.
class SilentUpgradeOutcome : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        StatusLabel = HandleOf("[STATIC]");
        LauncherWindow = HandleOf("[launcher]");
        Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, OldValue};
        Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, NewValue};
        Answers.Files = {"C:\\Setup\\setup.iss", "C:\\Orvanta 2002\\welcome.htm"};
        Answers.MessageBoxAnswers = {6};
        LogName = Answers.RunLogName;
        Answers.UninstallerUnregisters = true;
        SetupWritesLog(SetupStart() + 20 * Second, "0");
        Run.emplace();  // the desk's
    }

    std::optional<RunRecord> Run;

    // The time the silent setup was started at, as the double's clock gives it
    // (the uninstaller ends at once, so nothing has passed by then).
    std::uint64_t SetupStart() const { return Answers.FileTimeAtZero; }

    // The silent setup writes its log as it starts: the time it gets and its
    // result code.
    static void SetupWritesLog(std::uint64_t time, const char* code) {
        Answers.Observer = [time, code](const std::string& line) {
            if (line.rfind("CreateProcessA \"setup.exe -s -SMS", 0) != 0) return;
            Answers.FileTimes[SetupLog] = time;
            Answers.IniEntries[ResultEntry] = code;
        };
    }

    // The lines from the silent setup's start on.
    static Lines FromSilentStart() {
        auto start = std::find_if(Transcript.begin(), Transcript.end(), [](const std::string& line) {
            return line.rfind("CreateProcessA \"setup.exe -s -SMS -f1", 0) == 0;
        });
        return Lines(start, Transcript.end());
    }
};

TEST_F(SilentUpgradeOutcome, FollowsTheProcessTheLogAndTheRegistration) {
    struct Case {
        const char* Situation;
        std::function<void(std::uint64_t start)> Arrange;
        const char* Reason;  // null: not judged failed
    };
    const Case cases[] = {
        // Without a code, the new registration tells.
        {"ended, registered, no log", [](std::uint64_t) { Answers.Observer = nullptr; }, nullptr},
        {"ended, registered, log of this run with code 0",
         [](std::uint64_t start) { SetupWritesLog(start + 20 * Second, "0"); }, nullptr},
        {"ended, log of this run with code -3",
         [](std::uint64_t start) { SetupWritesLog(start + 20 * Second, "-3"); },
         "setup result -3: required data not found in setup.iss"},
        {"ended, a code the engine does not document",
         [](std::uint64_t start) { SetupWritesLog(start + 20 * Second, "-99"); }, "setup result -99: unknown code"},
        {"a log absent before is this run's, whatever its time (a file server's clock)",
         [](std::uint64_t start) { SetupWritesLog(start - 3600 * Second, "-5"); },
         "setup result -5: file does not exist"},
        {"a log there before and written again is this run's, whatever its time",
         [](std::uint64_t start) {
             Answers.FileTimes[SetupLog] = start - 7200 * Second;
             SetupWritesLog(start - 3600 * Second, "-5");
         },
         "setup result -5: file does not exist"},
        {"a log there before and left as it was is an earlier run's, however new its time",
         [](std::uint64_t start) {
             Answers.Observer = nullptr;
             Answers.FileTimes[SetupLog] = start + 3600 * Second;
             Answers.IniEntries[ResultEntry] = "-5";
         },
         nullptr},
        {"a log without a readable code is no verdict",
         [](std::uint64_t start) { SetupWritesLog(start + Second, "failed"); }, nullptr},
        {"ended without registering the new edition",
         [](std::uint64_t) { Answers.Registrations.erase(Engine::CurrentEditionKey); },
         "Orvanta 2002 is not registered after the setup"},
        {"code 0 but not registered",
         [](std::uint64_t start) {
             Answers.Registrations.erase(Engine::CurrentEditionKey);
             SetupWritesLog(start + Second, "0");
         },
         "Orvanta 2002 is not registered after the setup"},
        {"the log's code wins over the registration",
         [](std::uint64_t start) {
             Answers.Registrations.erase(Engine::CurrentEditionKey);
             SetupWritesLog(start + Second, "-51");
         },
         "setup result -51: cannot create the specified folder"},
        {"running long after its clean-up window: waited for, then judged",
         [](std::uint64_t start) {
             Answers.ProcessRunsFor["setup.exe"] = 60000;
             SetupWritesLog(start + Second, "-3");
         },
         "setup result -3: required data not found in setup.iss"},
    };
    for (const Case& row : cases) {
        SetUp();
        row.Arrange(SetupStart());
        EXPECT_EQ(UpgradeWorker(&*Run), 1u) << row.Situation;
        const Lines boxes = LinesStartingWith("MessageBoxA");
        ASSERT_EQ(boxes.size(), 2u) << row.Situation << "\n" << Joined(Transcript);
        const Lines creations = LinesStartingWith("CreateProcessA \"setup.exe");
        if (row.Reason == nullptr) {
            EXPECT_EQ(boxes[1], CompletionBox) << row.Situation;
            EXPECT_EQ(creations.size(), 1u) << row.Situation;
            continue;
        }
        EXPECT_EQ(boxes[1], "MessageBoxA null " +
                                Quote(BuildSetupFailureText(row.Reason, Answers.RunLogName.c_str())) +
                                " \"Orvanta Setup\" 0x1030")
            << row.Situation;
        ASSERT_EQ(creations.size(), 2u) << row.Situation;
        EXPECT_EQ(creations[1], "CreateProcessA \"setup.exe -sms\" 0x204 startup#3 from \"C:\\Setup\\setup.exe\"") << row.Situation;
    }
}

// The judgement waits for the setup and all it started: a setup still busy
// is never judged by a log it has not finished.
TEST_F(SilentUpgradeOutcome, ASetupThatRunsOnAfterItsCleanUpWindowIsJudgedOnlyAtItsEnd) {
    Answers.ProcessRunsFor["setup.exe"] = 60000;
    std::uint64_t readAt = 0;
    Answers.Observer = [&](const std::string& line) {
        if (line.rfind("CreateProcessA \"setup.exe -s -SMS", 0) == 0) {
            Answers.FileTimes[SetupLog] = SetupStart() + Second;
            Answers.IniEntries[ResultEntry] = "0";
        }
        if (line.rfind("ReadIniString", 0) == 0) readAt = Clock;
    };
    EXPECT_EQ(UpgradeWorker(&*Run), 1u);
    EXPECT_EQ(readAt, 60000u) << Joined(Transcript);
    EXPECT_EQ(LinesStartingWith("MessageBoxA").back(), CompletionBox);
    EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "Setup: every process of its job has ended"), LogLines.end())
        << Joined(LogLines);
}

TEST_F(SilentUpgradeOutcome, AFailedUpgradeStopsTheDotsThenRunsTheUsualSetupToTheEnd) {
    Answers.Registrations.erase(Engine::CurrentEditionKey);
    bool silentDuringBox = true;
    Answers.Observer = [&](const std::string& line) {
        if (line.find("could not be installed automatically") != std::string::npos) silentDuringBox = SilentUpgrade;
    };
    EXPECT_EQ(UpgradeWorker(&*Run), 1u);
    EXPECT_FALSE(silentDuringBox);
    EXPECT_FALSE(SilentUpgrade);
    const Lines from = FromSilentStart();
    const auto box = std::find_if(from.begin(), from.end(), [](const std::string& line) {
        return line.find("could not be installed automatically") != std::string::npos;
    });
    ASSERT_NE(box, from.end()) << Joined(from);
    const Lines expected = {
        "SetWindowTextA [STATIC] \"Starting Setup..\"",
        "GetStartupInfoA",
        "CreateJobObjectA",
        "CreateProcessA \"setup.exe -sms\" 0x204 startup#3 from \"C:\\Setup\\setup.exe\"",
        "AssignProcessToJobObject job#3 process#3",
        "ResumeThread thread#3",
        "WaitForJobObject job#3 0xbb8",
        "Sleep 3000",
        "ShowWindow [launcher] 0",
        "WaitForJobObject job#3 0x2ee0",
        "Sleep 12000",
        "FindWindowA \"InstallSHIELD Delete\"",
        "WaitForJobObject job#3 0xffffffff",
        "WaitForJobObject job#3 0x0",
        "WaitForSingleObject process#3 0x0",
        "WaitForJobObject job#3 0x0",
        "CloseHandle thread#3",
        "CloseHandle process#3",
        "CloseJobObject job#3",
        "ReadUninstallString " + Quote(Engine::CurrentEditionKey),
        // The run folder goes with the run, the response file it gave the setup with it.
        "OpenEntry \"C:\\Temp\\OrvantaSetup-4242-1234567\"",
        "ReadFolderNames entry#1",
        "OpenEntry \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"",
        "DeleteOpenedEntry entry#2",
        "CloseHandle entry#2",
        "DeleteOpenedEntry entry#1",
        "CloseHandle entry#1",
        // Nothing installed at the end: where the machine stands, from both
        // registrations and the plan (which the plan's reader judges by them).
        "ReadUninstallString " + Quote(Engine::PreviousEditionKey),
        "ReadUninstallString " + Quote(Engine::CurrentEditionKey),
        "RegOpenKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"",
        "RegQueryValueExA [key#2] Folder",
        "RegQueryValueExA [key#2] Quorvel",
        "RegQueryValueExA [key#2] NetworkTools",
        "RegCloseKey [key#2]",
        "ReadUninstallString " + Quote(Engine::PreviousEditionKey),
        "ReadUninstallString " + Quote(Engine::CurrentEditionKey),
        "SendMessageA [launcher] 0x2 0 0",
    };
    EXPECT_EQ(Joined(Lines(box + 1, from.end())), Joined(expected));
    EXPECT_EQ(SetupCommand, "setup.exe -sms");
}

TEST_F(SilentUpgradeOutcome, AUsualSetupThatCannotStartAfterTheFailureEndsTheWorker) {
    Answers.Registrations.erase(Engine::CurrentEditionKey);
    // The silent setup starts; by the time of the usual one, setup.exe is gone.
    Answers.Observer = [](const std::string& line) {
        if (line == "CloseHandle process#2") Answers.MissingPrograms.insert("setup.exe");
    };
    EXPECT_EQ(UpgradeWorker(&*Run), 0u);
    const Lines boxes = LinesStartingWith("MessageBoxA");
    ASSERT_EQ(boxes.size(), 3u) << Joined(Transcript);
    EXPECT_EQ(boxes[2],
              "MessageBoxA null \"Setup was not able to start SETUP.EXE. Please run it manually.\" \"Orvanta Setup\" "
              "0x1010");
    EXPECT_TRUE(LinesStartingWith("SendMessageA").empty());
}

TEST_F(SilentUpgradeOutcome, WithoutALogTheFailureBoxNamesNone) {
    LogName.clear();
    Answers.Registrations.erase(Engine::CurrentEditionKey);
    UpgradeWorker(&*Run);
    const Lines boxes = LinesStartingWith("MessageBoxA");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].find("Details"), std::string::npos) << boxes[1];
}

TEST_F(SilentUpgradeOutcome, TheLogTellsTheJudgementAndTheWayThePageWasOpened) {
    SetupWritesLog(SetupStart() + Second, "0");
    UpgradeWorker(&*Run);
    const std::string log = Joined(LogLines);
    for (const char* expected : {"Setup: setup.exe -s -SMS -f1\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" -f2\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"\n",
                                 "Setup log C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log: ResultCode=0\n",
                                 "Outcome: the upgrade succeeded\n",
                                 "Welcome page C:\\Orvanta 2002\\welcome.htm: opened by the desktop's shell\n"}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected << " in\n" << log;
    }
}

TEST_F(SilentUpgradeOutcome, ALogThatCannotBeWrittenChangesNothingElse) {
    UpgradeWorker(&*Run);
    const Lines withLog = Transcript;
    SetUp();
    LogName.clear();
    UpgradeWorker(&*Run);
    EXPECT_EQ(Joined(Transcript), Joined(withLog));
    EXPECT_TRUE(LogLines.empty());
}

// Every event of a run, in the order it happened.
TEST_F(SilentUpgradeOutcome, TheLogHoldsEveryEventOfTheRun) {
    Answers.Windows = {{"Orvanta 2001"}};
    Answers.Files.insert("C:\\Orvanta 2001\\lumarc.exe");
    Answers.Files.insert("C:\\Setup\\orvanta7.next");
    Answers.Files.insert("C:\\Setup\\orvanta7.net");
    SetupWritesLog(SetupStart() + Second, "0");
    Answers.ExitCodes["uninst.exe"] = 1;
    UpgradeWorker(&*Run);
    const Lines expected = {
        "Start folder: C:\\Setup",
        "Running: \"Orvanta 2001\", asked to close",
        "Registration SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2001: \"" +
            std::string(OldValue) + "\"",
        "Registration SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2001: folder \"C:\\Orvanta 2001\"",
        "Message box 0x1044: " + std::string(BuildUpgradeQuestion("C:\\Orvanta 2001").c_str()),
        "Message box answered: 6",
        "Response file: C:\\Setup\\setup.iss copied to C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss",
        "Component C:\\Orvanta 2001\\drevik.exe: not found",
        "Component C:\\Orvanta 2001\\lumarc.exe: found",
        "Uninstaller: uninst.exe -y -a -f\"C:\\Orvanta 2001\\DeIsL1.isu\"",
        "Uninstaller: started C:\\WINDOWS\\uninst.exe, process id 1001",
        "Uninstaller: every process of its job has ended",
        "Uninstaller: exit code 1",
        "Registration SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2001: none",
        "Response file: [moi] moi=C:\\Orvanta 2001",
        "Response file: [SdComponentDialog-0] Component-0=Orvanta Typing Tutor",
        "Response file: C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss written",
        "Setup: setup.exe -s -SMS -f1\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" -f2\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"",
        "Setup: started C:\\Setup\\setup.exe, process id 1002",
        "Waiting 15 s",
        "Clean-up window: not there",
        "Setup: every process of its job has ended",
        "Setup log C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log: ResultCode=0",
        "Outcome: the upgrade succeeded",
        "Setup: exit code 0",
        "Message box 0x1040: Orvanta Installation completed.",
        "Registration SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002: folder \"C:\\Orvanta 2002\"",
        "Welcome page C:\\Orvanta 2002\\welcome.htm: opened by the desktop's shell",
        "Network settings: C:\\Setup\\orvanta7.net copied to C:\\Orvanta 2002\\orvanta7.net",
        "Removed C:\\Temp\\OrvantaSetup-4242-1234567",
        "Ending the launcher",
    };
    auto from = LogLines.begin();
    for (const std::string& line : expected) {
        const auto found = std::find(from, LogLines.end(), line);
        EXPECT_NE(found, LogLines.end()) << line << "\nin order in\n" << Joined(LogLines);
        if (found != LogLines.end()) from = found + 1;
    }
}

}  // namespace
