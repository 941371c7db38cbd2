// The unattended modes: the command line, the start of a second launcher, and
// the unattended worker's road and its exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "launcher/Launcher.h"
#include "launcher/Usage.h"
#include "machinery/Children.h"
#include "machinery/Deadline.h"
#include "machinery/PendingRenames.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "tests/unit/support/LauncherRun.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "tests/unit/support/UnattendedDesk.h"
#include "texts/Texts.h"

using namespace Scripted;
using Platform::RegistrationState;

namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> Words;
const char* WordAt(int index) { return index == 0 ? "OrvantaSetup.exe" : Words[static_cast<std::size_t>(index - 1)].c_str(); }

CommandLine Parse(const std::vector<std::string>& words) {
    Words = words;
    return ParseCommandLine(static_cast<int>(words.size()) + 1, WordAt);
}

TEST(ParseCommandLine, ReadsTheSwitchesInAnyCaseAfterASlashOrADash) {
    struct Case {
        std::vector<std::string> Words;
        RunMode Mode;
        bool Help;
        const char* LogFile;
        const char* Problem;
    };
    const Case cases[] = {
        {{}, RunMode::Default, false, "", ""},
        {{"/quiet"}, RunMode::Quiet, false, "", ""},
        {{"-QUIET"}, RunMode::Quiet, false, "", ""},
        {{"/Passive"}, RunMode::Passive, false, "", ""},
        {{"/passive", "/quiet"}, RunMode::Quiet, false, "", ""},
        {{"/quiet", "-passive"}, RunMode::Quiet, false, "", ""},
        {{"/log", "C:\\Windows\\Temp\\run.log", "/quiet"}, RunMode::Quiet, false, "C:\\Windows\\Temp\\run.log", ""},
        {{"/LOG", "D:\\with space\\a.log"}, RunMode::Default, false, "D:\\with space\\a.log", ""},
        {{"/?"}, RunMode::Default, true, "", ""},
        {{"-help", "/quiet"}, RunMode::Quiet, true, "", ""},
        {{"/log"}, RunMode::Default, false, "", "/log needs a file"},
        {{"/log", ""}, RunMode::Default, false, "", "/log needs a file"},
        // A switch is never taken for the file: it is read as the switch it is.
        {{"/uninstall", "/log", "/quiet"}, RunMode::Quiet, false, "", "/log needs a file"},
        {{"/log", "-passive"}, RunMode::Passive, false, "", "/log needs a file"},
        {{"/log", "logs\\run.log"}, RunMode::Default, false, "logs\\run.log", ""},
        // Attached, as other installers' habits write it; never a switch.
        {{"/log:C:\\Logs\\run.log"}, RunMode::Default, false, "C:\\Logs\\run.log", ""},
        {{"-LOG=C:\\Logs\\run.log", "/quiet"}, RunMode::Quiet, false, "C:\\Logs\\run.log", ""},
        {{"/log:C:\\a=b:c.log"}, RunMode::Default, false, "C:\\a=b:c.log", ""},
        {{"/log:"}, RunMode::Default, false, "", "/log needs a file"},
        {{"/log="}, RunMode::Default, false, "", "/log needs a file"},
        {{"/log:/quiet"}, RunMode::Default, false, "", "/log needs a file"},
        {{"/log", "-x.log"}, RunMode::Default, false, "", "/log needs a file"},
        {{"/log-C:\\run.log"}, RunMode::Default, false, "", "Unknown switch: /log-C:\\run.log"},
        {{"/quiet:yes"}, RunMode::Default, false, "", "Unknown switch: /quiet:yes"},
        {{"/?=1"}, RunMode::Default, false, "", "Unknown switch: /?=1"},
        // %NAME% stays as it is given: the launcher expands it when it opens the log.
        {{"/log", "C:\\Logs\\%COMPUTERNAME%.log"}, RunMode::Default, false, "C:\\Logs\\%COMPUTERNAME%.log", ""},
        // Given twice: the first fault is the one named.
        {{"/log", "A.log", "/log", "B.log"}, RunMode::Default, false, "B.log", "Given twice: /log"},
        {{"/quiet", "-Quiet"}, RunMode::Quiet, false, "", "Given twice: /quiet"},
        {{"/help", "/?"}, RunMode::Default, true, "", "Given twice: /?"},
        {{"/log", "/log", "A.log"}, RunMode::Default, false, "A.log", "/log needs a file"},
        {{"/bogus"}, RunMode::Default, false, "", "Unknown switch: /bogus"},
        {{"/quiet", "setup.iss"}, RunMode::Quiet, false, "", "Unexpected word: setup.iss"},
        {{"/quietly"}, RunMode::Default, false, "", "Unknown switch: /quietly"},
        {{"quiet"}, RunMode::Default, false, "", "Unexpected word: quiet"},
        {{"/"}, RunMode::Default, false, "", "Unknown switch: /"},
        // What the fuzzer found: a lone "/" after /log is no file.
        {{"/quiet\x04", "\x01", "", "", "/timeout", "030", "/log", "/"}, RunMode::Default, false, "",
         "Unknown switch: /quiet\x04"},
    };
    for (const Case& row : cases) {
        const std::string name = row.Words.empty() ? "(none)" : Joined(row.Words);
        const CommandLine line = Parse(row.Words);
        EXPECT_EQ(line.Mode, row.Mode) << name;
        EXPECT_EQ(line.ShowsHelp, row.Help) << name;
        EXPECT_EQ(line.LogFile, row.LogFile) << name;
        EXPECT_EQ(line.Problem, row.Problem) << name;
    }
    // No argument at all, not even the name: a line the system could not turn
    // into its code page, which is never read as a shorter one.
    const CommandLine unread = ParseCommandLine(0, WordAt);
    EXPECT_EQ(unread.Mode, RunMode::Default);
    EXPECT_EQ(unread.Problem, "The command line cannot be read in the system's code page");
}

// The box's words, from the table that the parser reads: every switch that
// it takes has its line, in the table's order, one switch a line; then the
// attached values' line and the exit codes.
TEST(UsageText, ListsEachSwitchOnItsOwnLineThenTheExitCodes) {
    EXPECT_EQ(Quote(BuildUsageText()),
              Quote("Usage: OrvantaSetup.exe [switch ...]\r\r"
                    "/quiet: no window, no question, no message\r"
                    "/passive: the progress window only, no question\r"
                    "/uninstall: remove Orvanta 2002 (alone: as /quiet)\r"
                    "/log FILE: the run's log into FILE (appended to)\r"
                    "/timeout MINUTES: quiet or passive, 1-1440 (45)\r"
                    "/norestart: accepted; no restart is ever made\r"
                    "/? or /help: this message\r"
                    "A value may also follow a : or =, as in /log:FILE\r\r"
                    "Exit codes:\r"
                    "0: installed, upgraded or removed\r"
                    "3010: done, a restart is needed\r"
                    "1603: failed (the log says why)\r"
                    "1618: another setup runs, or Orvanta is in use\r"
                    "1639: invalid command line\r"
                    "1: an unexpected error (the log holds its report)"));
    for (const SwitchRow& row : Switches) {
        const CommandLine line = Parse({std::string("/") + row.Name, "1"});
        EXPECT_EQ(line.Problem.find("Unknown switch"), Platform::AnsiText::npos) << row.Name << ": the parser takes it";
        EXPECT_EQ(std::string(row.Usage).rfind(std::string("/") + row.Name, 0), 0u) << row.Name << ": its line begins with it";
    }
}

class LauncherStart : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

};

// Each command line's outcome, log file and exit code. At the desk the usage
// is a box (system-modal, as the launcher's other boxes), after the fault
// where there is one; with /quiet or /passive anywhere on the line (or
// /uninstall, alone quiet) no box: the usage goes into the log. A fault is
// found before the usage asked for is given. A rejected line opens no file it
// names; %NAME% in /log's file is the run's variable, a name it lacks kept.
TEST_F(LauncherStart, EachCommandLinesOutcomeLogFileAndExitCode) {
    enum class Outcome { Runs, Usage, Fault };
    struct Case {
        std::vector<std::string> Words;
        Outcome Given;
        const char* Fault;  // the fault's line, else ""
        bool IsBoxShown;    // else the usage, where it is given, is in the log
        const char* Opened;  // the log's file asked for; "": the temporary folder's
        int ExitCode;
        bool IsUnreadable = false;  // in the system's code page
    };
    const Case cases[] = {
        {{"/?"}, Outcome::Usage, "", true, "", 0},
        {{"/norestart", "/HELP"}, Outcome::Usage, "", true, "", 0},
        {{"/quiet", "/?"}, Outcome::Usage, "", false, "", 0},
        {{"/?", "/passive"}, Outcome::Usage, "", false, "", 0},
        {{"/uninstall", "/help"}, Outcome::Usage, "", false, "", 0},
        {{"/quiet", "/?", "/log", "C:\\Logs\\run.log"}, Outcome::Usage, "", false, "C:\\Logs\\run.log", 0},
        {{"/?", "/bogus"}, Outcome::Fault, "Unknown switch: /bogus", true, "", 1639},
        {{"/quiet", "/?", "/bogus"}, Outcome::Fault, "Unknown switch: /bogus", false, "", 1639},
        {{"/help", "/?"}, Outcome::Fault, "Given twice: /?", true, "", 1639},
        {{"/bogus"}, Outcome::Fault, "Unknown switch: /bogus", true, "", 1639},
        {{"-Quietly"}, Outcome::Fault, "Unknown switch: -Quietly", true, "", 1639},
        {{"setup.iss"}, Outcome::Fault, "Unexpected word: setup.iss", true, "", 1639},
        {{"/quiet", "/bogus"}, Outcome::Fault, "Unknown switch: /bogus", false, "", 1639},
        {{"/uninstall", "/bogus"}, Outcome::Fault, "Unknown switch: /bogus", false, "", 1639},
        {{"/log"}, Outcome::Fault, "/log needs a file", true, "", 1639},
        {{"/passive", "/log"}, Outcome::Fault, "/log needs a file", false, "", 1639},
        // A value is never a switch, which is read as the switch it is.
        {{"/timeout", "/quiet"}, Outcome::Fault, "/timeout needs minutes from 1 to 1440", false, "", 1639},
        {{"/log", "-passive", "C:\\Logs\\run.log"}, Outcome::Fault, "/log needs a file", false, "", 1639},
        {{"/timeout", "0"}, Outcome::Fault, "/timeout needs minutes from 1 to 1440", true, "", 1639},
        // The desk keeps no deadline.
        {{"/timeout", "5"}, Outcome::Fault, "/timeout needs /quiet or /passive", true, "", 1639},
        {{"/timeout", "5", "/norestart"}, Outcome::Fault, "/timeout needs /quiet or /passive", true, "", 1639},
        {{"/uninstall", "/timeout", "5"}, Outcome::Runs, "", false, "", 0},
        {{"/timeout=5", "/passive"}, Outcome::Runs, "", false, "", 0},
        {{"/quiet", "/timeout:030"}, Outcome::Runs, "", false, "", 0},
        // Given twice: neither file is opened.
        {{"/quiet", "/log", "C:\\Logs\\a.log", "/log", "C:\\Logs\\b.log"}, Outcome::Fault, "Given twice: /log", false,
         "", 1639},
        {{"/quiet", "/timeout", "5", "-TIMEOUT", "5"}, Outcome::Fault, "Given twice: /timeout", false, "", 1639},
        {{"/passive", "/passive"}, Outcome::Fault, "Given twice: /passive", false, "", 1639},
        {{"/uninstall", "/uninstall"}, Outcome::Fault, "Given twice: /uninstall", false, "", 1639},
        {{"/norestart", "/norestart"}, Outcome::Fault, "Given twice: /norestart", true, "", 1639},
        // Attached values.
        {{"/quiet", "/log:C:\\Logs\\run.log"}, Outcome::Runs, "", false, "C:\\Logs\\run.log", 0},
        {{"/log=C:\\Logs\\run.log", "/passive"}, Outcome::Runs, "", false, "C:\\Logs\\run.log", 0},
        {{"/log:run.log"}, Outcome::Runs, "", false, "C:\\Setup\\run.log", 0},
        {{"/quiet", "/log:"}, Outcome::Fault, "/log needs a file", false, "", 1639},
        {{"/quiet", "/log=-x.log"}, Outcome::Fault, "/log needs a file", false, "", 1639},
        // The run's variables, their names in any case; a name it lacks kept.
        {{"/quiet", "/log", "C:\\Logs\\Orvanta-%COMPUTERNAME%.log"}, Outcome::Runs, "", false,
         "C:\\Logs\\Orvanta-DESK-07.log", 0},
        {{"/quiet", "/log:%systemroot%\\Logs\\Software\\run.log"}, Outcome::Runs, "", false,
         "C:\\WINDOWS\\Logs\\Software\\run.log", 0},
        {{"/quiet", "/log", "%ComputerName%.log"}, Outcome::Runs, "", false, "C:\\Setup\\DESK-07.log", 0},
        {{"/quiet", "/log", "C:\\Logs\\%NOSUCH%-%COMPUTERNAME%-100%.log"}, Outcome::Runs, "", false,
         "C:\\Logs\\%NOSUCH%-DESK-07-100%.log", 0},
        // What the fuzzer found: a lone "/" after /log is no file, but a switch.
        {{"/quiet\x04", "\x01", "", "", "/timeout", "030", "/log", "/"}, Outcome::Fault, "Unknown switch: /quiet\x04",
         true, "", 1639},
        {{"/quiet", "/timeout", "030", "/log", "/"}, Outcome::Fault, "/log needs a file", false, "", 1639},
        // Nothing of a line that the system could not turn into its code page is
        // read, /quiet neither: the desk's box.
        {{"/quiet"}, Outcome::Fault, "The command line cannot be read in the system's code page", true, "", 1639, true},
    };
    const std::string usage = BuildUsageText().c_str();
    for (const Case& row : cases) {
        Reset();
        Answers.Arguments = row.Words;
        Answers.Environment = {{"COMPUTERNAME", "DESK-07"}, {"SystemRoot", "C:\\WINDOWS"}};
        Answers.Messages.push_back(QuitMessage(0));
        Answers.CommandLineUnreadable = row.IsUnreadable;
        const std::string name = Joined(row.Words);
        EXPECT_EQ(RunLauncherMain(), row.ExitCode) << name;
        EXPECT_EQ(Joined(LinesStartingWith("OpenRunLog")), Joined({"OpenRunLog " + Quote(row.Opened) + " \"C:\\Temp\\\""}))
            << name;
        const Lines boxes = LinesStartingWith("MessageBoxA");
        const bool isUsageGiven = row.Given != Outcome::Runs;
        ASSERT_EQ(boxes.size(), row.IsBoxShown ? 1u : 0u) << name;
        const std::string fault = row.Given == Outcome::Fault ? row.Fault : "";
        if (row.IsBoxShown) {
            const std::string text = fault.empty() ? usage : fault + "\r\r" + usage;
            EXPECT_EQ(boxes[0], "MessageBoxA null " + Quote(text) + " \"Orvanta Setup\" 0x1040") << name;
        }
        const bool isUsageLogged = std::find(LogLines.begin(), LogLines.end(), usage) != LogLines.end();
        EXPECT_EQ(isUsageLogged, isUsageGiven && !row.IsBoxShown) << name << "\n" << Joined(LogLines);
        const bool isFaultLogged =
            std::find(LogLines.begin(), LogLines.end(), "Invalid command line: " + fault) != LogLines.end();
        EXPECT_EQ(isFaultLogged, !fault.empty()) << name << "\n" << Joined(LogLines);
        EXPECT_EQ(LinesStartingWith("CreateMutexA").empty(), isUsageGiven) << name;
        EXPECT_EQ(LinesStartingWith("RegisterClassExA").empty(), isUsageGiven) << name;
        EXPECT_TRUE(LinesStartingWith("CreateProcessA").empty()) << name;
    }
}

// A command line that is rejected opens no file it names: the unquoted path
// of a deployment (/log C:\Program Files\...) would make "C:\Program". Its
// line goes to the temporary folder's log. A relative /log is the launcher's
// own folder's, not the current folder's.
TEST_F(LauncherStart, ARejectedCommandLineOpensNoLogItNames_ARelativeLogIsTheStartFolders) {
    struct Case {
        std::vector<std::string> Words;
        const char* Opened;
    };
    const Case cases[] = {
        {{"/quiet", "/log", "C:\\Program", "Files\\Orvanta\\OrvantaSetup.log"}, ""},
        {{"/log", "C:\\Logs\\run.log", "/bogus"}, ""},
        {{"/log", "C:\\Logs\\run.log", "/quiet"}, "C:\\Logs\\run.log"},
        {{"/log", "\\\\server\\logs\\run.log", "/quiet"}, "\\\\server\\logs\\run.log"},
        {{"/log", "logs\\run.log", "/quiet"}, "C:\\Setup\\logs\\run.log"},
        {{"/log", "run.log", "/quiet"}, "C:\\Setup\\run.log"},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.Arguments = row.Words;
        Answers.CurrentDirectory = "C:\\IMECache\\content";
        Answers.Messages.push_back(QuitMessage(0));
        RunLauncherMain();
        EXPECT_EQ(Joined(LinesStartingWith("OpenRunLog")), Joined({"OpenRunLog " + Quote(row.Opened) + " \"C:\\Temp\\\""}))
            << Joined(row.Words);
    }
}

TEST_F(LauncherStart, ASecondLauncherDoesNoStepOfTheFlow) {
    struct Case {
        const char* Situation;
        std::vector<std::string> Words;
        bool RunningWindowVisible;
        int ExitCode;
        Lines After;  // the calls after the lock's
    };
    const Case cases[] = {
        {"default mode, the first one's window visible", {}, true, 0,
         {"FindWindowA \"Orvanta 2002 Setup\"", "IsWindowVisible [Orvanta 2002 Setup]",
          "SetForegroundWindow [Orvanta 2002 Setup]", "ExitProgram 0"}},
        {"default mode, the first one's window hidden", {}, false, 0,
         {"FindWindowA \"Orvanta 2002 Setup\"", "IsWindowVisible [Orvanta 2002 Setup]",
          "MessageBoxA null \"Orvanta 2002 Setup is already running.\" \"Orvanta Setup\" 0x1040", "ExitProgram 0"}},
        {"quiet", {"/quiet"}, true, 1618, {"ExitProgram 1618"}},
        {"passive", {"/passive"}, true, 1618, {"ExitProgram 1618"}},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.Arguments = row.Words;
        Answers.AnotherLauncherRuns = true;
        Window running{"Orvanta 2002 Setup"};
        running.IsHidden = !row.RunningWindowVisible;
        Answers.Windows = {running};
        LogName = Answers.RunLogName;
        EXPECT_EQ(RunLauncherMain(), row.ExitCode) << row.Situation;
        // The global mutex exists, an administrator's: another launcher's.
        const auto mutex = std::find(Transcript.begin(), Transcript.end(),
                                     "CreateMutexA \"Global\\Orvanta 2002 SetupLauncher\" "
                                     "D:P(A;;GA;;;SY)(A;;GA;;;BA)");
        ASSERT_NE(mutex, Transcript.end()) << row.Situation;
        Lines after = {"GetTokenOwner"};
        after.insert(after.end(), row.After.begin(), row.After.end());
        EXPECT_EQ(Joined(Lines(mutex + 1, Transcript.end())), Joined(after)) << row.Situation;
        EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "Another launcher runs: nothing done"), LogLines.end())
            << row.Situation;
    }
}

TEST_F(LauncherStart, AQuietLaunchersWindowIsNeverShownAndItsErrorsGoToTheLogOnly) {
    Answers.Arguments = {"/quiet"};
    Answers.Messages.push_back(QuitMessage(0));
    RunLauncherMain();
    const Lines windows = LinesStartingWith("CreateWindowExA 0x0 \"Orvanta 2002 SetupLauncher\"");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_NE(windows[0].find("\"Orvanta 2002 Setup\" 0x2 "), std::string::npos) << windows[0];
    EXPECT_TRUE(LinesStartingWith("ShowWindow").empty());
    EXPECT_TRUE(LinesStartingWith("UpdateWindow").empty());
    EXPECT_EQ(Joined(Lines(Transcript.begin(), Transcript.begin() + 2)),
              Joined({"GetProcessWindowStationFlags", "HideErrorReportBox"}));
}

TEST_F(LauncherStart, APassiveLaunchersWindowIsShownAsUsual) {
    Answers.Arguments = {"/passive"};
    Answers.Messages.push_back(QuitMessage(0));
    RunLauncherMain();
    EXPECT_EQ(LinesStartingWith("CreateWindowExA 0x0 \"Orvanta 2002 SetupLauncher\" \"Orvanta 2002 Setup\" 0x10000002")
                  .size(),
              1u)
        << Joined(Transcript);
    EXPECT_EQ(LinesStartingWith("ShowWindow [Orvanta 2002 SetupLauncher] 5").size(), 1u);
}

// A loop that ends without the worker's word did not end truly.
TEST_F(LauncherStart, ADestroyedWindowEndsAnUnattendedRunAsAFailure) {
    struct Case {
        std::vector<std::string> Words;
        int ExitCode;
    };
    for (const Case& row : {Case{{}, 0}, Case{{"/passive"}, 1603}, Case{{"/quiet"}, 1603}}) {
        Reset();
        Answers.Arguments = row.Words;
        Platform::Message destroy;
        destroy.Window = HandleOf("[Orvanta 2002 SetupLauncher]");
        destroy.Code = Platform::WmDestroy;  // the window closed while the worker runs
        Answers.Messages = {destroy};
        EXPECT_EQ(RunLauncherMain(), row.ExitCode);
    }
}

TEST_F(LauncherStart, StartUpFailuresOfAnUnattendedRunShowNothingAndEndWith1603) {
    for (bool classFails : {true, false}) {
        Reset();
        Answers.Arguments = {"/quiet"};
        Answers.ClassRegistrationFails = classFails;
        Answers.WindowCreationFails = !classFails;
        EXPECT_EQ(RunLauncherMain(), 1603);
        EXPECT_TRUE(LinesStartingWith("MessageBoxA").empty());
    }
}

// ---- The unattended worker -----------------------------------------------------

const char OldValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";
const char NewValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2002\\DeIsL1.isu\"";
const char Medium[] = "C:\\Setup\\setup.iss";
const char Copy[] = "C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss";
const char RunFolder[] = "C:\\Temp\\OrvantaSetup-4242-1234567";
const char SilentCommand[] =
    "CreateProcessA \"setup.exe -s -SMS -f1\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" "
    "-f2\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"\" 0x204";
const char PendingRenames[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\PendingFileRenameOperations";
const char DestroyNotice[] = "SendMessageA [launcher] 0x2 0 0";

class UnattendedWorkerRun : public ::testing::Test {
protected:
    void SetUp() override {
        Acts = EngineActs();
        Run.emplace();
        ArrangeDesk(*Run, RunMode::Quiet, Acts);
        Answers.ProcessRunsFor["setup.exe"] = 40000;
    }

    static bool Logged(const std::string& line) {
        return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end();
    }
    // Runs the worker; gives the exit code it leaves for the process.
    int RunWorker() {
        EXPECT_EQ(UpgradeWorker(&*Run), 1u);
        EXPECT_EQ(Transcript.back(), DestroyNotice);
        return Run->ExitCode;
    }

    EngineActs Acts;
    std::optional<RunRecord> Run;  // each row's its own
};

TEST_F(UnattendedWorkerRun, UpgradesWithoutAskingFromACopyAndEndsWithZero) {
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_TRUE(LinesStartingWith("MessageBoxA").empty());
    EXPECT_TRUE(LinesStartingWith("OpenWithDesktopShell").empty());
    EXPECT_TRUE(LinesStartingWith("ShellExecuteExA").empty());
    // The copy is made before the old edition is removed, and only the copy is written.
    const auto copied = std::find(Transcript.begin(), Transcript.end(),
                                  "CopyToNewFile \"C:\\Setup\\setup.iss\" \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"");
    const auto removal = std::find_if(Transcript.begin(), Transcript.end(),
                                      [](const std::string& line) { return line.rfind("CreateProcessA \"uninst.exe", 0) == 0; });
    ASSERT_NE(copied, Transcript.end()) << Joined(Transcript);
    ASSERT_NE(removal, Transcript.end());
    EXPECT_LT(copied, removal);
    const Lines writes = LinesStartingWith("WriteIniString");
    ASSERT_EQ(writes.size(), 7u);
    for (const std::string& write : writes) EXPECT_EQ(write.rfind("WriteIniString \"" + std::string(Copy) + "\"", 0), 0u) << write;
    // The setup: the engine's options for the copy and its log; started
    // suspended, in a job of its own, then resumed; waited for to the job's end.
    const Lines setups = LinesStartingWith("CreateProcessA \"setup.exe");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].rfind(SilentCommand, 0), 0u) << setups[0];
    const auto setupStart = std::find(Transcript.begin(), Transcript.end(), setups[0]);
    EXPECT_EQ(Joined(Lines(setupStart - 1, setupStart + 4)),
              Joined({"CreateJobObjectA", setups[0], "AssignProcessToJobObject job#2 process#2", "ResumeThread thread#2",
                      "WaitForJobObject job#2 0x2932e0"}))
        << "the whole deadline left: 45 minutes, the removal took no time";
    EXPECT_EQ(Clock, 40000u) << "until the setup's end, and no pause beyond it";
    // The run's folder is gone at the end with all in it, the destroy notice
    // last: each entry opened as itself, held while it is deleted.
    const Lines tail(Transcript.end() - 11, Transcript.end());
    EXPECT_EQ(Joined(tail), Joined({"OpenEntry \"C:\\Temp\\OrvantaSetup-4242-1234567\"",
                                    "ReadFolderNames entry#1",
                                    "OpenEntry \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"",
                                    "DeleteOpenedEntry entry#2", "CloseHandle entry#2",
                                    "OpenEntry \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"",
                                    "DeleteOpenedEntry entry#3", "CloseHandle entry#3",
                                    "DeleteOpenedEntry entry#1", "CloseHandle entry#1", DestroyNotice}))
        << Joined(Transcript);
    EXPECT_EQ(Answers.Folders.count(RunFolder), 0u);
}

// Every file the run acts on by its whole name, each child's program and how
// it ended, in the order of the run.
TEST_F(UnattendedWorkerRun, TheLogNamesEveryFileAndHowEachChildEnded) {
    Answers.ExitCodes["setup.exe"] = 3010;
    EXPECT_EQ(UpgradeWorker(&*Run), 1u);
    const Lines expected = {
        "Response file: C:\\Setup\\setup.iss copied to C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss",
        "Component C:\\Orvanta 2001\\drevik.exe: found",
        "Component C:\\Orvanta 2001\\lumarc.exe: not found",
        "Uninstaller: started C:\\WINDOWS\\uninst.exe, process id 1001",
        "Uninstaller: exit code 0",
        "Setup: started C:\\Setup\\setup.exe, process id 1002",
        "Setup: exit code 3010",
        "Removed C:\\Temp\\OrvantaSetup-4242-1234567",
    };
    auto from = LogLines.begin();
    for (const std::string& line : expected) {
        const auto found = std::find(from, LogLines.end(), line);
        EXPECT_NE(found, LogLines.end()) << line << "\nin order in\n" << Joined(LogLines);
        if (found != LogLines.end()) from = found + 1;
    }
}

TEST_F(UnattendedWorkerRun, AFreshMachineGetsTheRecordedAnswersUnchanged) {
    Answers.Registrations.erase(Engine::PreviousEditionKey);
    Answers.ProcessRunsFor["setup.exe"] = 5000;
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_TRUE(LinesStartingWith("WriteIniString").empty());
    EXPECT_TRUE(LinesStartingWith("CreateProcessA \"uninst.exe").empty());
    EXPECT_EQ(LinesStartingWith(SilentCommand).size(), 1u);
    EXPECT_EQ(Clock, 5000u) << "until the setup's end, no pause beyond it";
}

TEST_F(UnattendedWorkerRun, EveryFailureEndsWith1603AndStartsNothingFurther) {
    struct Case {
        const char* Situation;
        std::function<void(EngineActs& acts)> Arrange;
        bool UninstallerTried;  // its start asked for
        int SetupStartsTried;
        const char* Logged;
    };
    const Case cases[] = {
        {"no setup.iss on the medium", [](EngineActs&) { Answers.Files.erase(Medium); }, false, 0,
         "Failed: no response file C:\\Setup\\setup.iss"},
        {"no temporary folder", [](EngineActs&) { Answers.TempFolder.clear(); }, false, 0,
         "Failed: no folder of the run's own could be made under %TEMP%"},
        {"the temporary folder cannot be written", [](EngineActs&) { Answers.UnwritableFolders = {"C:\\Temp\\"}; }, false,
         0, "Failed: no folder of the run's own could be made under %TEMP%"},
        {"the copy cannot be made", [](EngineActs&) { Answers.CopiesFail = true; }, false, 0,
         "Failed: could not copy the response file to C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss"},
        {"the removal fails", [](EngineActs&) { Answers.MissingPrograms = {"uninst.exe"}; }, true, 0,
         "Failed: the previous edition could not be removed"},
        {"the uninstaller leaves the registration", [](EngineActs& acts) { acts.UninstallerRemoves = false; }, true, 0,
         "Failed: Orvanta 2001 is still registered"},
        {"the copy cannot be written", [](EngineActs&) { Answers.RefusedIniFiles = {Copy}; }, true, 0,
         "Failed: could not write C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss"},
        {"the setup cannot start", [](EngineActs&) { Answers.MissingPrograms = {"setup.exe"}; }, true, 1,
         "Failed: setup.exe could not be started"},
        {"the setup's log says -3", [](EngineActs& acts) { acts.SetupResult = "-3"; }, true, 1,
         "Failed: setup result -3: required data not found in setup.iss"},
        {"the new edition is not registered", [](EngineActs& acts) { acts.SetupRegisters = false; }, true, 1,
         "Failed: Orvanta 2002 is not registered after the setup"},
        {"registered, but the setup wrote no log", [](EngineActs& acts) { acts.SetupResult = nullptr; }, true, 1,
         "Failed: no result code in C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log"},
        {"registered, but the log holds no code", [](EngineActs& acts) { acts.SetupResult = "done"; }, true, 1,
         "Failed: no result code in C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log"},
    };
    for (const Case& row : cases) {
        SetUp();
        row.Arrange(Acts);
        EXPECT_EQ(RunWorker(), 1603) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("MessageBoxA").empty()) << row.Situation;
        EXPECT_EQ(LinesStartingWith("CreateProcessA \"uninst.exe").size(), row.UninstallerTried ? 1u : 0u)
            << row.Situation;
        EXPECT_EQ(LinesStartingWith("CreateProcessA \"setup.exe").size(), static_cast<std::size_t>(row.SetupStartsTried))
            << row.Situation;
        EXPECT_TRUE(LinesStartingWith("WriteIniString \"C:\\Setup").empty()) << row.Situation;
        EXPECT_TRUE(Logged(row.Logged)) << row.Situation << "\n" << Joined(LogLines);
        EXPECT_EQ(Answers.Folders.count(RunFolder), 0u) << row.Situation << ": the run's folder is left";
    }
}

TEST_F(UnattendedWorkerRun, CopiesTheNetworkSettingsButOpensNoPage) {
    Answers.Files.insert("C:\\Setup\\orvanta7.next");
    Answers.Files.insert("C:\\Setup\\orvanta7.net");
    Answers.Files.insert("C:\\Orvanta 2002\\welcome.htm");
    UpgradeWorker(&*Run);
    // Made whole beside the target, then renamed into place.
    EXPECT_EQ(LinesStartingWith("CopyToNewFile \"C:\\Setup\\orvanta7.net\" \"C:\\Orvanta 2002\\orvanta7.net.part\"").size(), 1u);
    EXPECT_EQ(LinesStartingWith("RenameOpenedEntry \"C:\\Orvanta 2002\\orvanta7.net.part\" \"C:\\Orvanta 2002\\orvanta7.net\"").size(),
              1u);
    EXPECT_TRUE(LinesStartingWith("OpenWithDesktopShell").empty());
}

TEST_F(UnattendedWorkerRun, APassiveRunShowsTheDotsWhileTheSetupRuns) {
    Run->Mode = RunMode::Passive;
    bool silentAtStart = false;
    Answers.Observer = [&](const std::string& line) {
        if (StartsWith(line, "CreateProcessA \"setup.exe")) silentAtStart = ShowsProgressDots;
        ActAsTheEngine(Acts, line);
    };
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_TRUE(silentAtStart);
    EXPECT_FALSE(ShowsProgressDots);
    EXPECT_FALSE(SilentUpgrade) << "no silent upgrade of the desk's";
    EXPECT_TRUE(LinesStartingWith("MessageBoxA").empty());
}

// ---- The run's folder: where, by what name, with which rights ----------------------

TEST_F(UnattendedWorkerRun, TheRunsFolderLiesUnderGetTempPath2AWhereKernel32HasIt_ElseUnderGetTempPathA) {
    struct Case {
        const char* Situation;
        const char* SystemTemp;  // GetTempPath2A's answer; empty: none
        const char* Temp;
        const char* Folder;  // empty: none made
    };
    const Case cases[] = {
        {"SYSTEM on current Windows", "C:\\Windows\\SystemTemp\\", "C:\\Windows\\Temp\\",
         "C:\\Windows\\SystemTemp\\OrvantaSetup-4242-1234567"},
        {"a user on current Windows", "C:\\Users\\ann\\Temp\\", "C:\\Users\\ann\\Temp\\",
         "C:\\Users\\ann\\Temp\\OrvantaSetup-4242-1234567"},
        {"kernel32 without GetTempPath2A", "", "C:\\Windows\\Temp\\", "C:\\Windows\\Temp\\OrvantaSetup-4242-1234567"},
        {"no temporary folder at all", "", "", ""},
    };
    for (const Case& row : cases) {
        SetUp();
        Answers.SystemTempFolder = row.SystemTemp;
        Answers.TempFolder = row.Temp;
        UpgradeWorker(&*Run);
        const Lines made = LinesStartingWith("CreateDirectoryA");
        if (*row.Folder == '\0') {
            EXPECT_TRUE(made.empty()) << row.Situation;
            EXPECT_EQ(Run->ExitCode, 1603) << row.Situation;
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << row.Situation;
        EXPECT_EQ(made[0], "CreateDirectoryA " + Quote(row.Folder) + " D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)") << row.Situation;
        EXPECT_TRUE(Logged(std::string("Response file: C:\\Setup\\setup.iss copied to ") + row.Folder + "\\setup.iss"))
            << row.Situation;
        EXPECT_EQ(Run->ExitCode, 0) << row.Situation;
        // GetTempPathA is asked only where GetTempPath2A gave nothing: for the
        // earlier runs' folders, then for the run's own.
        EXPECT_EQ(LinesStartingWith("GetTempPathA").size(), *row.SystemTemp == '\0' ? 2u : 0u) << row.Situation;
    }
}

// Somebody else's: no earlier run's, which the worker would remove first.
void OwnedByAUser(const std::set<std::string>& folders) {
    Answers.Folders = folders;
    for (const std::string& folder : folders) Answers.Owners[folder] = Answers.TokenUser;
}

TEST_F(UnattendedWorkerRun, AFolderThatExistsIsNeverUsed_TheNextRandomNameIsTried) {
    Answers.RandomNumbers = {11, 0x80000016, 33, 44};
    OwnedByAUser({"C:\\Temp\\OrvantaSetup-4242-11", "C:\\Temp\\OrvantaSetup-4242-22"});
    UpgradeWorker(&*Run);
    EXPECT_EQ(Joined(LinesStartingWith("CreateDirectoryA")),
              Joined({"CreateDirectoryA \"C:\\Temp\\OrvantaSetup-4242-11\" D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                      "CreateDirectoryA \"C:\\Temp\\OrvantaSetup-4242-22\" D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                      "CreateDirectoryA \"C:\\Temp\\OrvantaSetup-4242-33\" D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"}));
    EXPECT_EQ(LinesStartingWith("CopyToNewFile \"C:\\Setup\\setup.iss\" \"C:\\Temp\\OrvantaSetup-4242-33\\setup.iss\"").size(), 1u);
    EXPECT_EQ(Run->ExitCode, 0);
    EXPECT_EQ(Answers.Folders.count("C:\\Temp\\OrvantaSetup-4242-11"), 1u) << "somebody else's folder stays";

    SetUp();
    Answers.RandomNumbers = {11, 22, 33};
    OwnedByAUser({"C:\\Temp\\OrvantaSetup-4242-11", "C:\\Temp\\OrvantaSetup-4242-22", "C:\\Temp\\OrvantaSetup-4242-33"});
    UpgradeWorker(&*Run);
    EXPECT_EQ(LinesStartingWith("CreateDirectoryA").size(), 3u);
    EXPECT_TRUE(LinesStartingWith("CopyToNewFile").empty());
    EXPECT_EQ(Run->ExitCode, 1603);
}

TEST_F(UnattendedWorkerRun, TheUninstallerAndTheSetupStartWithTempAndTmpInTheRunsFolder) {
    UpgradeWorker(&*Run);
    EXPECT_EQ(Answers.Environment, (std::map<std::string, std::string>{{"TEMP", RunFolder}, {"TMP", RunFolder}}));
    const auto made = std::find_if(Transcript.begin(), Transcript.end(),
                                   [](const std::string& line) { return line.rfind("CreateDirectoryA", 0) == 0; });
    const auto temp = std::find(Transcript.begin(), Transcript.end(),
                                "SetEnvironmentVariableA TEMP " + Quote(RunFolder));
    const auto tmp = std::find(Transcript.begin(), Transcript.end(), "SetEnvironmentVariableA TMP " + Quote(RunFolder));
    const auto uninstaller = std::find_if(Transcript.begin(), Transcript.end(), [](const std::string& line) {
        return line.rfind("CreateProcessA \"uninst.exe", 0) == 0;
    });
    ASSERT_NE(uninstaller, Transcript.end()) << Joined(Transcript);
    EXPECT_LT(made, temp);
    EXPECT_LT(temp, uninstaller);
    EXPECT_LT(tmp, uninstaller);
}

// The copy is a new file of its own, whatever the medium's attributes, made
// before it is written; the medium is only read.
TEST_F(UnattendedWorkerRun, TheCopyOfTheResponseFileIsANewFileMadeBeforeItIsWritten) {
    UpgradeWorker(&*Run);
    const auto copied = std::find(Transcript.begin(), Transcript.end(),
                                  "CopyToNewFile \"C:\\Setup\\setup.iss\" " + Quote(Copy));
    const auto written = std::find_if(Transcript.begin(), Transcript.end(),
                                      [](const std::string& line) { return line.rfind("WriteIniString", 0) == 0; });
    ASSERT_NE(written, Transcript.end()) << Joined(Transcript);
    EXPECT_LT(copied, written);
    for (const std::string& line : Transcript) {
        EXPECT_EQ(line.find("\"C:\\Setup\\setup.iss\" ["), std::string::npos) << "written: " << line;
        EXPECT_EQ(line.rfind("OpenEntry \"C:\\Setup", 0), std::string::npos) << "the medium is never touched: " << line;
    }
}

// ---- A re-run on a machine that has the new edition ------------------------------

TEST_F(UnattendedWorkerRun, OrvantaTwoThousandTwoRegisteredEndsWithZeroAtOnceAndTouchesNothingButAPlanDoneWith) {
    struct Case {
        const char* Situation;
        Platform::UninstallReading Reading;
        const char* Logged;
    };
    const Case cases[] = {
        {"its usual value", {RegistrationState::Registered, NewValue},
         "Orvanta 2002 is already installed in C:\\Orvanta 2002"},
        {"a value without the folder's marker", {RegistrationState::Registered, "IsUninst.exe"},
         "Orvanta 2002 is already installed in "},
        {"an empty value", {RegistrationState::Registered, ""},
         "Orvanta 2002 is already installed in "},
        {"a value of another type", {RegistrationState::Unreadable, ""},
         "Orvanta 2002 is already installed in "},
    };
    for (const Case& row : cases) {
        for (const RunMode mode : {RunMode::Quiet, RunMode::Passive}) {
            SetUp();
            Run->Mode = mode;
            Answers.Registrations[Engine::CurrentEditionKey] = row.Reading;
            Answers.Windows = {{"Orvanta 2002"}, {"Orvanta 2001"}};
            Answers.Files.insert("C:\\Setup\\orvanta7.next");
            Answers.Files.insert("C:\\Setup\\orvanta7.net");
            EXPECT_EQ(RunWorker(), 0) << row.Situation;
            // Nothing of the installation; a plan of an upgrade is done with.
            Lines expected = EarlierRunsCleared;
            expected.insert(expected.end(), {"ReadUninstallString " + Quote(Engine::CurrentEditionKey),
                                             "RegOpenKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"",
                                             "RegDeleteKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"", DestroyNotice});
            EXPECT_EQ(Joined(Transcript), Joined(expected)) << row.Situation;
            EXPECT_EQ(Clock, 0u) << row.Situation;
            EXPECT_TRUE(Logged(row.Logged)) << row.Situation << "\n" << Joined(LogLines);
        }
    }
}

TEST_F(UnattendedWorkerRun, AKeyWithoutItsValueIsNoInstallation) {
    Platform::UninstallReading keyOnly{RegistrationState::Registered, ""};
    keyOnly.IsValueMissing = true;
    Answers.Registrations[Engine::CurrentEditionKey] = keyOnly;
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_EQ(LinesStartingWith("CreateProcessA \"setup.exe").size(), 1u);
    EXPECT_EQ(LinesStartingWith("CreateProcessA \"uninst.exe").size(), 1u);
}

// ---- Programs of the previous edition still running -----------------------------

TEST(IsInsideFolder, NeedsTheFolderInAnyCaseThenABackslashThenMore) {
    struct Case {
        const char* Path;
        const char* Folder;
        bool Inside;
    };
    const Case cases[] = {
        {"C:\\ORVANTA 2001\\ORVANTA.EXE", "C:\\ORVANTA 2001", true},
        {"C:\\ORVANTA 2001\\TOOLS\\X.EXE", "C:\\ORVANTA 2001", true},
        {"C:\\ORVANTA 2001 TOOLS\\X.EXE", "C:\\ORVANTA 2001", false},
        {"C:\\ORVANTA 20011\\X.EXE", "C:\\ORVANTA 2001", false},
        {"C:\\ORVANTA 2001\\", "C:\\ORVANTA 2001", false},
        {"C:\\ORVANTA 2001", "C:\\ORVANTA 2001", false},
        {"C:\\ORVANTA", "C:\\ORVANTA 2001", false},
        {"D:\\ORVANTA 2001\\X.EXE", "C:\\ORVANTA 2001", false},
        {"c:\\orvanta 2001\\x.exe", "C:\\ORVANTA 2001", true},
        {"\\X.EXE", "", false},
        {"", "", false},
    };
    for (const Case& row : cases) EXPECT_EQ(IsInsideFolder(row.Path, row.Folder), row.Inside) << row.Path;
}

TEST_F(UnattendedWorkerRun, ProgramsRunningFromTheOldFolderAreWaitedForUpToTenSeconds) {
    struct Case {
        const char* Situation;
        std::vector<RunningProcess> Processes;
        int ExitCode;
        int Snapshots;
    };
    const std::uint64_t StartOfLooks = 0;  // nothing before them takes time on this machine
    const Case cases[] = {
        {"nothing runs from it", {{77, "C:\\Windows\\explorer.exe"}, {78, ""}}, 0, 1},
        {"one ignores every request", {{77, "C:\\Orvanta 2001\\orvanta.exe"}}, 1618, 11},
        {"the name in another case", {{77, "c:\\ORVANTA 2001\\Orvanta.EXE"}}, 1618, 11},
        {"from a folder below it", {{77, "C:\\Orvanta 2001\\Tools\\helper.exe"}}, 1618, 11},
        {"a folder that only begins with its name", {{77, "C:\\Orvanta 2001 Tools\\helper.exe"}}, 0, 1},
        {"the launcher's own process", {{4242, "C:\\Orvanta 2001\\OrvantaSetup.exe"}}, 0, 1},
        {"one that ends after 3.5 s", {{77, "C:\\Orvanta 2001\\orvanta.exe", StartOfLooks + 3500}}, 0, 5},
        {"one that ends just after the last look",
         {{77, "C:\\Orvanta 2001\\orvanta.exe", StartOfLooks + 10001}}, 1618, 11},
        {"one that ends at the last look", {{77, "C:\\Orvanta 2001\\orvanta.exe", StartOfLooks + 10000}}, 0, 11},
    };
    for (const Case& row : cases) {
        SetUp();
        Answers.Processes = row.Processes;
        EXPECT_EQ(RunWorker(), row.ExitCode) << row.Situation;
        EXPECT_EQ(LinesStartingWith("CreateToolhelp32Snapshot").size(), static_cast<std::size_t>(row.Snapshots))
            << row.Situation;
        if (row.ExitCode == 0) continue;
        EXPECT_TRUE(LinesStartingWith("CreateProcessA").empty()) << row.Situation << ": nothing removed or started";
        EXPECT_EQ(Answers.Registrations.count(Engine::PreviousEditionKey), 1u) << row.Situation;
        EXPECT_EQ(Answers.Folders.count(RunFolder), 0u) << row.Situation;
        EXPECT_EQ(Clock, 10000u) << row.Situation;
        const std::string inUse = "In use: " + row.Processes[0].Image + ", process 77, session 1";
        EXPECT_EQ(std::count(LogLines.begin(), LogLines.end(), inUse), 1) << row.Situation << ": at the last look\n"
                                                                        << Joined(LogLines);
        EXPECT_TRUE(Logged("Still in use")) << row.Situation;
    }
}

TEST_F(UnattendedWorkerRun, TheLooksComeAfterTheCloseRequestsAndOnlyForAnUpgrade) {
    Answers.Windows = {{"Orvanta 2001"}};
    Answers.Processes = {{77, "C:\\Orvanta 2001\\orvanta.exe", 2000}};
    EXPECT_EQ(RunWorker(), 0);
    const auto request = std::find(Transcript.begin(), Transcript.end(), "PostMessageA [Orvanta 2001] 0x10 0 0");
    const auto look = std::find(Transcript.begin(), Transcript.end(), "CreateToolhelp32Snapshot");
    const auto removal = std::find_if(Transcript.begin(), Transcript.end(),
                                      [](const std::string& line) { return StartsWith(line, "CreateProcessA \"uninst.exe"); });
    ASSERT_NE(request, Transcript.end());
    ASSERT_NE(look, Transcript.end());
    ASSERT_NE(removal, Transcript.end());
    EXPECT_LT(request, look);
    EXPECT_LT(look, removal);
    EXPECT_EQ(LinesStartingWith("CreateToolhelp32Snapshot").size(), 3u) << "at 0, 1 and 2 s";

    SetUp();
    Answers.Registrations.erase(Engine::PreviousEditionKey);
    Answers.Processes = {{77, "C:\\Orvanta 2001\\orvanta.exe"}};
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_TRUE(LinesStartingWith("CreateToolhelp32Snapshot").empty()) << "a fresh install has no old folder";
}

// Each decision reads its registration once: Orvanta 2001's to choose the
// upgrade, the removal's right before its uninstaller, then whether it is
// gone; the plan once for what an earlier run's setup wrote, before the
// earlier runs' folders go, and once for both of the road's decisions.
TEST_F(UnattendedWorkerRun, ReadsEachRegistrationAndThePlanOnceForEachDecision) {
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_EQ(LinesStartingWith("ReadUninstallString " + Quote(Engine::PreviousEditionKey)).size(), 3u)
        << Joined(Transcript);
    EXPECT_EQ(LinesStartingWith("RegOpenKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"").size(), 2u)
        << Joined(Transcript);
}

// "Outcome:" names the road the run took.
TEST_F(UnattendedWorkerRun, TheOutcomeNamesTheRoad) {
    struct Case {
        const char* Situation;
        bool HasPreviousEdition;
        const char* SetupResult;
        const char* Outcome;
    };
    const Case cases[] = {
        {"an upgrade", true, "0", "Outcome: the upgrade succeeded"},
        {"a fresh install", false, "0", "Outcome: the installation succeeded"},
        {"a fresh install that fails", false, "-3",
         "Outcome: the installation failed (setup result -3: required data not found in setup.iss)"},
    };
    for (const Case& row : cases) {
        SetUp();
        if (!row.HasPreviousEdition) Answers.Registrations.erase(Engine::PreviousEditionKey);
        Acts.SetupResult = row.SetupResult;
        RunWorker();
        const Lines outcomes = [] {
            Lines found;
            for (const std::string& line : LogLines) {
                if (StartsWith(line, "Outcome: ")) found.push_back(line);
            }
            return found;
        }();
        EXPECT_EQ(Joined(outcomes), Joined({row.Outcome})) << row.Situation;
    }
}

// A failure keeps what the setup was given and wrote beside the run's log,
// in place of an earlier failure's; a success keeps nothing.
TEST_F(UnattendedWorkerRun, AFailedRunKeepsTheSetupsLogAndResponseFileBesideItsLog) {
    const std::string log = Answers.RunLogName;
    const std::string folder = "C:\\Temp\\OrvantaSetup-4242-1234567";
    struct Case {
        const char* Situation;
        const char* SetupResult;
        int ExitCode;
        Lines Kept;
    };
    const Case cases[] = {
        {"a success", "0", 0, {}},
        {"a setup that fails", "-3", 1603, {log + ".setup.iss", log + ".setup.log"}},
        // The engine wrote no log: the earlier failure's is not left beside this one.
        {"a setup that leaves no log", nullptr, 1603, {log + ".setup.iss"}},
    };
    for (const Case& row : cases) {
        SetUp();
        Answers.Files.insert(log + ".setup.log");  // an earlier failure's
        Acts.SetupResult = row.SetupResult;
        EXPECT_EQ(RunWorker(), row.ExitCode) << row.Situation;
        Lines kept;
        for (const std::string& line : LogLines) {
            if (StartsWith(line, "Kept for reading: ")) kept.push_back(line.substr(18));
        }
        EXPECT_EQ(Joined(kept), Joined(row.Kept)) << row.Situation << "\n" << Joined(LogLines);
        EXPECT_EQ(Answers.Files.count(log + ".setup.log"), row.ExitCode == 0 || row.Kept.size() == 2 ? 1u : 0u)
            << row.Situation;
        if (row.ExitCode == 0) {
            EXPECT_TRUE(LinesStartingWith("CopyToNewFile \"" + log).empty()) << row.Situation;
            continue;
        }
        // Each from the run's folder into a new file beside the log.
        EXPECT_EQ(Joined(LinesStartingWith("CopyToNewFile \"" + folder + "\\")),
                  Joined({"CopyToNewFile " + Quote(folder + "\\setup.iss") + " " + Quote(log + ".setup.iss"),
                          "CopyToNewFile " + Quote(folder + "\\setup.log") + " " + Quote(log + ".setup.log")}))
            << row.Situation;
        // Kept before the run's folder goes.
        const auto keep = std::find_if(Transcript.begin(), Transcript.end(),
                                       [](const std::string& line) { return StartsWith(line, "CopyToNewFile"); });
        const auto removal = std::find_if(Transcript.begin(), Transcript.end(), [&folder](const std::string& line) {
            return StartsWith(line, "OpenEntry " + Quote(folder));
        });
        EXPECT_LT(keep, removal) << row.Situation << "\n" << Joined(Transcript);
    }
}

// ---- The setup's time-out ----------------------------------------------------------

TEST(ParseCommandLine, TakesATimeOutOfOneTo1440Minutes) {
    struct Case {
        std::vector<std::string> Words;
        std::uint32_t Minutes;
        const char* Problem;
    };
    const Case cases[] = {
        {{"/quiet"}, 45, ""},
        {{"/quiet", "/timeout", "1"}, 1, ""},
        {{"/quiet", "-TIMEOUT", "1440"}, 1440, ""},
        {{"/timeout", "030", "/passive"}, 30, ""},
        {{"/uninstall", "/timeout", "30"}, 30, ""},
        {{"/quiet", "/timeout:30"}, 30, ""},
        {{"/passive", "-Timeout=1440"}, 1440, ""},
        {{"/quiet", "/timeout:"}, 45, "/timeout needs minutes from 1 to 1440"},
        {{"/quiet", "/timeout=-5"}, 45, "/timeout needs minutes from 1 to 1440"},
        {{"/quiet", "/timeout", "5", "/timeout", "7"}, 7, "Given twice: /timeout"},
        // Without an unattended mode it would be ignored: a fault.
        {{"/timeout", "1"}, 1, "/timeout needs /quiet or /passive"},
        {{"/timeout:1", "/bogus"}, 1, "Unknown switch: /bogus"},
        {{"/timeout", "0"}, 45, "/timeout needs minutes from 1 to 1440"},
        {{"/timeout", "1441"}, 45, "/timeout needs minutes from 1 to 1440"},
        {{"/timeout", "-5"}, 45, "/timeout needs minutes from 1 to 1440"},
        {{"/timeout", "10m"}, 45, "/timeout needs minutes from 1 to 1440"},
        {{"/timeout", "99999999999"}, 45, "/timeout needs minutes from 1 to 1440"},
        {{"/timeout", ""}, 45, "/timeout needs minutes from 1 to 1440"},
        // The next switch is no minutes: it is read as the switch it is.
        {{"/timeout", "/quiet"}, 45, "/timeout needs minutes from 1 to 1440"},
        {{"/quiet", "/timeout"}, 45, "/timeout needs minutes from 1 to 1440"},
        {{"/timeout", "-1", "/quiet"}, 45, "/timeout needs minutes from 1 to 1440"},
    };
    for (const Case& row : cases) {
        const CommandLine line = Parse(row.Words);
        EXPECT_EQ(line.TimeoutMinutes, row.Minutes) << Joined(row.Words);
        EXPECT_EQ(line.Problem, row.Problem) << Joined(row.Words);
    }
}

TEST_F(LauncherStart, TheTimeOutReachesTheWorkerAndABadOneEndsWith1639) {
    Answers.Arguments = {"/quiet", "/timeout", "5"};
    Answers.Messages.push_back(QuitMessage(0));
    std::uint64_t deadline = 0;
    Answers.ThreadStarted = [&](void* run) { deadline = static_cast<const RunRecord*>(run)->Deadline; };
    RunLauncherMain();
    EXPECT_EQ(deadline, 5 * 60000u) << "counted from the launcher's start";
    EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "Deadline: 5 minutes from the launcher's start"),
              LogLines.end());
    Reset();
    Answers.Arguments = {"/quiet", "/timeout", "0"};
    EXPECT_EQ(RunLauncherMain(), 1639);
    EXPECT_TRUE(LinesStartingWith("CreateOwnMutex").empty());
}

// The setup's tree gets what is left of the run's minutes; at the deadline a
// setup that has not succeeded is ended with all it started.
TEST_F(UnattendedWorkerRun, ASetupRunningPastTheDeadlineIsEndedWithItsTreeAndTheRunFails) {
    struct Case {
        std::uint32_t Minutes;
        std::uint64_t TreeRunsFor;  // setup.exe ends at once; what it started lives on
        bool HasSucceeded;          // its log and the registration, by the deadline
        bool TerminationFails;
        int ExitCode;
        const char* Logged;
    };
    const Case cases[] = {
        {1, 59999, false, false, 0, "Setup: every process of its job has ended"},
        {1, 60000, false, false, 0, "Setup: every process of its job has ended"},
        {1, 60001, false, false, 1603, "Setup: ended at the deadline with everything it started"},
        {45, 45 * 60000 - 1, false, false, 0, "Setup: every process of its job has ended"},
        {1440, 1440ull * 60000 + 1, false, false, 1603, "Setup: ended at the deadline with everything it started"},
        {1, 10 * 60000, false, true, 1603, "Setup: could not be ended"},
        {1, 10 * 60000, true, false, 0, "Setup: still running at the deadline, left to finish: , process id 1502"},
    };
    for (const Case& row : cases) {
        SetUp();
        Run->Deadline = ComputeRunDeadline(0, row.Minutes);
        Answers.ProcessRunsFor["setup.exe"] = 0;
        Answers.TreeRunsFor["setup.exe"] = row.TreeRunsFor;
        Answers.TerminationFails = row.TerminationFails;
        // Until the engine is done there is no log and no registration.
        if (!row.HasSucceeded) {
            Acts.SetupRegisters = row.TreeRunsFor <= row.Minutes * 60000ull;
            Acts.SetupResult = Acts.SetupRegisters ? "0" : nullptr;
        }
        const std::string situation = std::to_string(row.Minutes) + " min, " + std::to_string(row.TreeRunsFor) + " ms";
        EXPECT_EQ(RunWorker(), row.ExitCode) << situation;
        EXPECT_TRUE(Logged(row.Logged)) << situation << "\n" << Joined(LogLines);
        const Lines ends = LinesStartingWith("TerminateJobObject");
        EXPECT_TRUE(LinesStartingWith("FindWindowA \"InstallSHIELD Delete\"").empty()) << situation;
        EXPECT_TRUE(LinesStartingWith("TerminateProcess").empty()) << situation << ": the job ends its tree";
        EXPECT_EQ(LinesStartingWith("CloseHandle process#2").size(), 1u) << situation;
        if (row.ExitCode == 0) {
            EXPECT_TRUE(ends.empty()) << situation;
            EXPECT_EQ(Clock, std::min<std::uint64_t>(row.TreeRunsFor, row.Minutes * 60000ull)) << situation;
            EXPECT_EQ(Logged("Removed C:\\Temp\\OrvantaSetup-4242-1234567"), !row.HasSucceeded)
                << situation << ": a folder still in use is kept";
            continue;
        }
        ASSERT_EQ(ends.size(), 1u) << situation;
        EXPECT_EQ(ends[0], "TerminateJobObject job#2 1603") << situation;
        // The deadline first, then what the launcher did about it; a setup it
        // ended is neither judged nor given the launcher's code as its own.
        const Lines order = {"Deadline reached in the setup", row.Logged, "Failed: time-out in the setup"};
        auto from = LogLines.begin();
        for (const std::string& line : order) {
            from = std::find(from, LogLines.end(), line);
            EXPECT_NE(from, LogLines.end()) << situation << ": " << line << " in its place\n" << Joined(LogLines);
        }
        for (const std::string& line : LogLines) {
            EXPECT_FALSE(StartsWith(line, "Outcome: ")) << situation << ": " << line;
            if (!row.TerminationFails) {
                EXPECT_FALSE(StartsWith(line, "Setup: exit code")) << situation << ": " << line;
            }
        }
        EXPECT_GE(Clock, row.Minutes * 60000ull) << situation;
        EXPECT_EQ(Logged("Removed C:\\Temp\\OrvantaSetup-4242-1234567"), !row.TerminationFails) << situation;
    }
}

// ---- A restart that is due ---------------------------------------------------------

std::string Entries(const std::vector<std::string>& names) {
    std::string value;
    for (const std::string& name : names) value += name + '\0';
    return value + '\0';
}

TEST(ReportNewRenames, ReportsTheEntriesAddedSinceTheFirstValue) {
    struct Case {
        const char* Situation;
        std::string Before;
        std::string After;
        std::vector<std::string> Added;  // "source > target"
    };
    const std::string a = Entries({"\\??\\C:\\a.tmp", "!\\??\\C:\\a.dll"});
    const Case cases[] = {
        {"none before or after", "", "", {}},
        {"the same entries", a, a, {}},
        {"one added to none", "", Entries({"\\??\\C:\\x.dll", ""}), {"\\??\\C:\\x.dll > "}},
        {"one added after others",
         a,
         Entries({"\\??\\C:\\a.tmp", "!\\??\\C:\\a.dll", "\\??\\C:\\b.tmp", "!\\??\\C:\\b.dll"}),
         {"\\??\\C:\\b.tmp > !\\??\\C:\\b.dll"}},
        {"one carried out and one added",
         a,
         Entries({"\\??\\C:\\c.tmp", ""}),
         {"\\??\\C:\\c.tmp > "}},
        {"some gone, none added", a, "", {}},
        {"the same entry once more", a,
         Entries({"\\??\\C:\\a.tmp", "!\\??\\C:\\a.dll", "\\??\\C:\\a.tmp", "!\\??\\C:\\a.dll"}),
         {"\\??\\C:\\a.tmp > !\\??\\C:\\a.dll"}},
        {"the same source to another target", a, Entries({"\\??\\C:\\a.tmp", "!\\??\\C:\\z.dll"}),
         {"\\??\\C:\\a.tmp > !\\??\\C:\\z.dll"}},
        {"no terminators at the end", "", std::string("\\??\\C:\\d.dll\0\\??\\C:\\e.dll", 25),
         {"\\??\\C:\\d.dll > \\??\\C:\\e.dll"}},
        {"a source without a target at the end", "", "\\??\\C:\\f.dll", {"\\??\\C:\\f.dll > "}},
        {"an empty source ends the list", "", Entries({"\\??\\C:\\g.dll", "", "", "\\??\\C:\\h.dll", ""}),
         {"\\??\\C:\\g.dll > "}},
    };
    static std::vector<std::string> reported;
    for (const Case& row : cases) {
        reported.clear();
        const int count = ReportNewRenames(Platform::Ansi(row.Before), Platform::Ansi(row.After),
                                           [](const char* source, const char* target) {
                                               reported.push_back(std::string(source) + " > " + target);
                                           });
        EXPECT_EQ(count, static_cast<int>(row.Added.size())) << row.Situation;
        EXPECT_EQ(reported, row.Added) << row.Situation;
    }
}

TEST_F(UnattendedWorkerRun, RenamesAddedDuringTheRunTurnSuccessInto3010) {
    struct Case {
        const char* Situation;
        std::string Before;
        std::string AddedBySetup;
        const char* SetupResult;
        int ExitCode;
    };
    const std::string old = Entries({"\\??\\C:\\Windows\\old.tmp", ""});
    const std::string added = Entries({"\\??\\C:\\Orvanta 2002\\lesson.dll", ""});
    const Case cases[] = {
        {"none before, none added", "", "", "0", 0},
        {"some before, none added", old, "", "0", 0},
        {"one added", "", added, "0", 3010},
        {"one added beside earlier ones", old, added, "0", 3010},
        {"one added, but the setup failed", old, added, "-3", 1603},
    };
    for (const Case& row : cases) {
        SetUp();
        Answers.RegistryBytes[PendingRenames] = row.Before;
        // The value holds no final terminator once more entries are appended.
        if (!row.Before.empty() && !row.AddedBySetup.empty()) Answers.RegistryBytes[PendingRenames].pop_back();
        Acts.RenameAdded = row.AddedBySetup;
        Acts.SetupResult = row.SetupResult;
        EXPECT_EQ(RunWorker(), row.ExitCode) << row.Situation;
        const bool restartTold = Logged("Restart needed");
        EXPECT_EQ(restartTold, row.ExitCode == 3010) << row.Situation;
        if (row.ExitCode == 3010) {
            EXPECT_TRUE(Logged("Pending deletion: \\??\\C:\\Orvanta 2002\\lesson.dll"))
                << row.Situation << "\n" << Joined(LogLines);
            EXPECT_FALSE(Logged("Pending deletion: \\??\\C:\\Windows\\old.tmp"));
        }
    }
}

TEST_F(UnattendedWorkerRun, ThePendingRenamesAreReadBeforeTheRemovalAndAtTheEnd) {
    EXPECT_EQ(RunWorker(), 0);
    const std::string read = "ReadRegistryValueBytes \"SYSTEM\\CurrentControlSet\\Control\\Session Manager\" "
                             "\"PendingFileRenameOperations\"";
    const auto first = std::find(Transcript.begin(), Transcript.end(), read);
    const auto removal = std::find_if(Transcript.begin(), Transcript.end(),
                                      [](const std::string& line) { return StartsWith(line, "CreateProcessA \"uninst.exe"); });
    ASSERT_NE(first, Transcript.end()) << Joined(Transcript);
    EXPECT_LT(first, removal);
    const auto second = std::find(first + 1, Transcript.end(), read);
    ASSERT_NE(second, Transcript.end());
    EXPECT_GT(second, std::find(Transcript.begin(), Transcript.end(), "WaitForSingleObject process#2 0x0"));
}

}  // namespace
