// The unattended modes: the command line, the start of a second launcher, and
// the unattended worker's road and its exit codes.
#include <gtest/gtest.h>

#include <algorithm>

#include "launcher/Launcher.h"
#include "platform/Engine.h"
#include "tests/unit/support/LauncherRun.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "upgrade/Upgrade.h"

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
        {{"/log"}, RunMode::Default, false, "", "/log without a file"},
        {{"/log", ""}, RunMode::Default, false, "", "/log without a file"},
        {{"/bogus"}, RunMode::Default, false, "", "unknown switch /bogus"},
        {{"/quiet", "setup.iss"}, RunMode::Quiet, false, "", "unexpected word setup.iss"},
        {{"/quietly"}, RunMode::Default, false, "", "unknown switch /quietly"},
        {{"quiet"}, RunMode::Default, false, "", "unexpected word quiet"},
        {{"/"}, RunMode::Default, false, "", "unknown switch /"},
    };
    for (const Case& row : cases) {
        const std::string name = row.Words.empty() ? "(none)" : row.Words[0];
        const CommandLine line = Parse(row.Words);
        EXPECT_EQ(line.Mode, row.Mode) << name;
        EXPECT_EQ(line.ShowsHelp, row.Help) << name;
        EXPECT_EQ(line.LogFile, row.LogFile) << name;
        EXPECT_EQ(line.Problem, row.Problem) << name;
    }
}

class LauncherStart : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

};

const char UsageBoxPrefix[] = "MessageBoxA null \"Usage: OrvantaSetup.exe";

TEST_F(LauncherStart, HelpAndInvalidCommandLinesEndBeforeAnythingElse) {
    struct Case {
        std::vector<std::string> Words;
        int ExitCode;
        bool UsageShown;
    };
    const Case cases[] = {
        {{"/?"}, 0, true},          {{"/help", "/quiet"}, 0, true}, {{"/bogus"}, 1639, true},
        {{"/quiet", "/bogus"}, 1639, false}, {{"/passive", "/log"}, 1639, false},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.Arguments = row.Words;
        EXPECT_EQ(RunLauncherMain(), row.ExitCode) << row.Words[0];
        const Lines boxes = LinesStartingWith("MessageBoxA");
        ASSERT_EQ(boxes.size(), row.UsageShown ? 1u : 0u) << row.Words[0];
        if (row.UsageShown) {
            EXPECT_EQ(boxes[0].rfind(UsageBoxPrefix, 0), 0u) << boxes[0];
            EXPECT_NE(boxes[0].find("\"Orvanta Setup\" 0x40"), std::string::npos) << boxes[0];
        }
        EXPECT_TRUE(LinesStartingWith("CreateMutexA").empty()) << row.Words[0];
        EXPECT_TRUE(LinesStartingWith("RegisterClassExA").empty()) << row.Words[0];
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
        const auto mutex = std::find(Transcript.begin(), Transcript.end(),
                                     "CreateMutexA \"Orvanta2002\\SetupLauncher\" "
                                     "D:P(A;;GA;;;SY)(A;;GA;;;BA)");
        ASSERT_NE(mutex, Transcript.end()) << row.Situation;
        EXPECT_EQ(Joined(Lines(mutex + 1, Transcript.end())), Joined(row.After)) << row.Situation;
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

TEST_F(LauncherStart, ClosingAnUnattendedRunsWindowEndsWithItsCode) {
    struct Case {
        std::vector<std::string> Words;
        int ExitCode;
    };
    for (const Case& row : {Case{{}, 0}, Case{{"/passive"}, 1602}, Case{{"/quiet"}, 1602}}) {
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
    "-f2\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"\" 0x200";

class UnattendedWorkerRun : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        LaunchMode = RunMode::Quiet;
        RunExitCode = 1602;
        StatusLabel = HandleOf("[STATIC]");
        LauncherWindow = HandleOf("[launcher]");
        Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, OldValue};
        Answers.Files = {Medium, "C:\\Orvanta 2001\\drevik.exe"};
        // The setup registers the new edition as it ends.
        Answers.Observer = [](const std::string& line) {
            if (line.rfind("CreateProcessA \"setup.exe", 0) == 0) {
                Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, NewValue};
            }
        };
        Answers.ProcessRunsFor["setup.exe"] = 40000;
        LogName = Answers.RunLogName;
    }
    void TearDown() override { LaunchMode = RunMode::Default; }

    static bool Logged(const std::string& line) {
        return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end();
    }
};

TEST_F(UnattendedWorkerRun, UpgradesWithoutAskingFromACopyAndEndsWithZero) {
    EXPECT_EQ(UpgradeWorker(nullptr), 1u);
    EXPECT_EQ(RunExitCode, 0);
    EXPECT_TRUE(LinesStartingWith("MessageBoxA").empty());
    EXPECT_TRUE(LinesStartingWith("OpenWithDesktopShell").empty());
    EXPECT_TRUE(LinesStartingWith("ShellExecuteExA").empty());
    // The copy is made before the old edition is removed, and only the copy is written.
    const auto copied = std::find(Transcript.begin(), Transcript.end(),
                                  "CopyFileA \"C:\\Setup\\setup.iss\" \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" 1");
    const auto removal = std::find_if(Transcript.begin(), Transcript.end(),
                                      [](const std::string& line) { return line.rfind("CreateProcessA \"uninst.exe", 0) == 0; });
    ASSERT_NE(copied, Transcript.end()) << Joined(Transcript);
    ASSERT_NE(removal, Transcript.end());
    EXPECT_LT(copied, removal);
    const Lines writes = LinesStartingWith("WriteIniString");
    ASSERT_EQ(writes.size(), 7u);
    for (const std::string& write : writes) EXPECT_EQ(write.rfind("WriteIniString \"" + std::string(Copy) + "\"", 0), 0u) << write;
    // The setup: the engine's options for the copy and its log; waited for to its end.
    const Lines setups = LinesStartingWith("CreateProcessA \"setup.exe");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].rfind(SilentCommand, 0), 0u) << setups[0];
    EXPECT_EQ(LinesStartingWith("WaitForSingleObject process#2 0xffffffff").size(), 1u);
    EXPECT_EQ(Clock, 40000u) << "until the setup's end, and at least 15 s";
    // The run's folder is gone at the end, the destroy notice last.
    const Lines tail(Transcript.end() - 4, Transcript.end());
    EXPECT_EQ(Joined(tail), Joined({"DeleteFileA \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"",
                                    "DeleteFileA \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"",
                                    "RemoveDirectoryA \"C:\\Temp\\OrvantaSetup-4242-1234567\"", "SendMessageA [launcher] 0x2 0 0"}));
    EXPECT_EQ(Answers.Folders.count(RunFolder), 0u);
}

// Every file the run acts on by its whole name, each child's program and how
// it ended, in the order of the run.
TEST_F(UnattendedWorkerRun, TheLogNamesEveryFileAndHowEachChildEnded) {
    Answers.ExitCodes["setup.exe"] = 3010;
    EXPECT_EQ(UpgradeWorker(nullptr), 1u);
    const Lines expected = {
        "Response file: C:\\Setup\\setup.iss copied to C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss",
        "Component C:\\Orvanta 2001\\drevik.exe: found",
        "Component C:\\Orvanta 2001\\lumarc.exe: not found",
        "Uninstaller: started C:\\Setup\\uninst.exe, process id 1001",
        "Uninstaller: exit code 0",
        "Setup: started C:\\Setup\\setup.exe, process id 1002",
        "Setup: exit code 3010",
        "Deleted C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss",
        "Removed C:\\Temp\\OrvantaSetup-4242-1234567",
    };
    auto from = LogLines.begin();
    for (const std::string& line : expected) {
        const auto found = std::find(from, LogLines.end(), line);
        EXPECT_NE(found, LogLines.end()) << line << "\nin order in\n" << Joined(LogLines);
        if (found != LogLines.end()) from = found + 1;
    }
    EXPECT_FALSE(Logged("Deleted C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log")) << "the setup wrote none";
}

TEST_F(UnattendedWorkerRun, AFreshMachineGetsTheRecordedAnswersUnchanged) {
    Answers.Registrations.erase(Engine::PreviousEditionKey);
    Answers.ProcessRunsFor["setup.exe"] = 5000;
    EXPECT_EQ(UpgradeWorker(nullptr), 1u);
    EXPECT_EQ(RunExitCode, 0);
    EXPECT_TRUE(LinesStartingWith("WriteIniString").empty());
    EXPECT_TRUE(LinesStartingWith("CreateProcessA \"uninst.exe").empty());
    EXPECT_EQ(LinesStartingWith(SilentCommand).size(), 1u);
    EXPECT_EQ(Clock, 15000u) << "at least 15 s after the start";
}

TEST_F(UnattendedWorkerRun, EveryFailureEndsWith1603AndStartsNothingFurther) {
    struct Case {
        const char* Situation;
        std::function<void()> Arrange;
        bool UninstallerTried;  // its start asked for
        int SetupStartsTried;
        const char* Logged;
    };
    const Case cases[] = {
        {"no setup.iss on the medium", [] { Answers.Files.erase(Medium); }, false, 0,
         "Failed: no response file C:\\Setup\\setup.iss"},
        {"no temporary folder", [] { Answers.TempFolder.clear(); }, false, 0,
         "Failed: no folder of the run's own could be made under %TEMP%"},
        {"the temporary folder cannot be written", [] { Answers.UnwritableFolders = {"C:\\Temp\\"}; }, false, 0,
         "Failed: no folder of the run's own could be made under %TEMP%"},
        {"the copy cannot be made", [] { Answers.CopiesFail = true; }, false, 0,
         "Failed: could not copy the response file to C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss"},
        {"the removal fails", [] { Answers.MissingPrograms = {"uninst.exe"}; }, true, 0,
         "Failed: the previous edition could not be removed"},
        {"the copy cannot be written", [] { Answers.RefusedIniFiles = {Copy}; }, true, 0,
         "Failed: could not write C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss"},
        {"the setup cannot start", [] { Answers.MissingPrograms = {"setup.exe"}; }, true, 1,
         "Failed: setup.exe could not be started"},
        {"the setup's log says -3",
         [] {
             Answers.FileTimes["C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log"] = Answers.FileTimeAtZero + 30 * 10000000ull;
             Answers.IniEntries["C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log [ResponseResult] ResultCode"] = "-3";
         },
         true, 1, "Failed: setup result -3: required data not found in setup.iss"},
        {"the new edition is not registered", [] { Answers.Observer = nullptr; }, true, 1,
         "Failed: Orvanta 2002 is not registered after the setup"},
    };
    for (const Case& row : cases) {
        SetUp();
        row.Arrange();
        EXPECT_EQ(UpgradeWorker(nullptr), 1u) << row.Situation;
        EXPECT_EQ(RunExitCode, 1603) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("MessageBoxA").empty()) << row.Situation;
        EXPECT_EQ(LinesStartingWith("CreateProcessA \"uninst.exe").size(), row.UninstallerTried ? 1u : 0u)
            << row.Situation;
        EXPECT_EQ(LinesStartingWith("CreateProcessA \"setup.exe").size(), static_cast<std::size_t>(row.SetupStartsTried))
            << row.Situation;
        EXPECT_TRUE(LinesStartingWith("WriteIniString \"C:\\Setup").empty()) << row.Situation;
        EXPECT_TRUE(Logged(row.Logged)) << row.Situation << "\n" << Joined(LogLines);
        EXPECT_EQ(Transcript.back(), "SendMessageA [launcher] 0x2 0 0") << row.Situation;
        EXPECT_EQ(Answers.Folders.count(RunFolder), 0u) << row.Situation << ": the run's folder is left";
    }
}

TEST_F(UnattendedWorkerRun, CopiesTheNetworkSettingsButOpensNoPage) {
    Answers.Files.insert("C:\\Setup\\orvanta7.next");
    Answers.Files.insert("C:\\Setup\\orvanta7.net");
    Answers.Files.insert("C:\\Orvanta 2002\\welcome.htm");
    UpgradeWorker(nullptr);
    EXPECT_EQ(LinesStartingWith("CopyFileA \"C:\\Setup\\orvanta7.net\" \"C:\\Orvanta 2002\\orvanta7.net\" 0").size(), 1u);
    EXPECT_TRUE(LinesStartingWith("OpenWithDesktopShell").empty());
}

TEST_F(UnattendedWorkerRun, APassiveRunShowsTheDotsWhileTheSetupRuns) {
    LaunchMode = RunMode::Passive;
    bool silentAtStart = false;
    Answers.Observer = [&](const std::string& line) {
        if (line.rfind("CreateProcessA \"setup.exe", 0) == 0) {
            silentAtStart = SilentUpgrade;
            Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, NewValue};
        }
    };
    UpgradeWorker(nullptr);
    EXPECT_TRUE(silentAtStart);
    EXPECT_FALSE(SilentUpgrade);
    EXPECT_EQ(RunExitCode, 0);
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
        UpgradeWorker(nullptr);
        const Lines made = LinesStartingWith("CreateDirectoryA");
        if (*row.Folder == '\0') {
            EXPECT_TRUE(made.empty()) << row.Situation;
            EXPECT_EQ(RunExitCode, 1603) << row.Situation;
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << row.Situation;
        EXPECT_EQ(made[0], "CreateDirectoryA " + Quote(row.Folder) + " D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)") << row.Situation;
        EXPECT_TRUE(Logged(std::string("Response file: C:\\Setup\\setup.iss copied to ") + row.Folder + "\\setup.iss"))
            << row.Situation;
        EXPECT_EQ(RunExitCode, 0) << row.Situation;
        // GetTempPathA is asked only where GetTempPath2A gave nothing.
        EXPECT_EQ(LinesStartingWith("GetTempPathA").size(), *row.SystemTemp == '\0' ? 1u : 0u) << row.Situation;
    }
}

TEST_F(UnattendedWorkerRun, AFolderThatExistsIsNeverUsed_TheNextRandomNameIsTried) {
    Answers.RandomNumbers = {11, 0x80000016, 33, 44};
    Answers.Folders = {"C:\\Temp\\OrvantaSetup-4242-11", "C:\\Temp\\OrvantaSetup-4242-22"};
    UpgradeWorker(nullptr);
    EXPECT_EQ(Joined(LinesStartingWith("CreateDirectoryA")),
              Joined({"CreateDirectoryA \"C:\\Temp\\OrvantaSetup-4242-11\" D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                      "CreateDirectoryA \"C:\\Temp\\OrvantaSetup-4242-22\" D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                      "CreateDirectoryA \"C:\\Temp\\OrvantaSetup-4242-33\" D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"}));
    EXPECT_EQ(LinesStartingWith("CopyFileA \"C:\\Setup\\setup.iss\" \"C:\\Temp\\OrvantaSetup-4242-33\\setup.iss\"").size(), 1u);
    EXPECT_EQ(RunExitCode, 0);
    EXPECT_EQ(Answers.Folders.count("C:\\Temp\\OrvantaSetup-4242-11"), 1u) << "somebody else's folder stays";

    SetUp();
    Answers.RandomNumbers = {11, 22, 33};
    Answers.Folders = {"C:\\Temp\\OrvantaSetup-4242-11", "C:\\Temp\\OrvantaSetup-4242-22", "C:\\Temp\\OrvantaSetup-4242-33"};
    UpgradeWorker(nullptr);
    EXPECT_EQ(LinesStartingWith("CreateDirectoryA").size(), 3u);
    EXPECT_TRUE(LinesStartingWith("CopyFileA").empty());
    EXPECT_EQ(RunExitCode, 1603);
}

TEST_F(UnattendedWorkerRun, TheUninstallerAndTheSetupStartWithTempAndTmpInTheRunsFolder) {
    UpgradeWorker(nullptr);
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

TEST_F(UnattendedWorkerRun, TheCopyOfAReadOnlyResponseFileIsMadeAnOrdinaryFileBeforeItIsWritten) {
    UpgradeWorker(nullptr);
    const auto copied = std::find(Transcript.begin(), Transcript.end(),
                                  "CopyFileA \"C:\\Setup\\setup.iss\" " + Quote(Copy) + " 1");
    const auto ordinary = std::find(Transcript.begin(), Transcript.end(), "SetFileAttributesA " + Quote(Copy) + " 0x80");
    const auto written = std::find_if(Transcript.begin(), Transcript.end(),
                                      [](const std::string& line) { return line.rfind("WriteIniString", 0) == 0; });
    ASSERT_NE(written, Transcript.end()) << Joined(Transcript);
    EXPECT_LT(copied, ordinary);
    EXPECT_LT(ordinary, written);
    EXPECT_TRUE(LinesStartingWith("SetFileAttributesA \"C:\\Setup").empty()) << "the medium is never touched";
}

}  // namespace
