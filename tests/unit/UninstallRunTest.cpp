// The removal of Orvanta 2002 for deployment systems, and what its command
// line and window show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "launcher/Launcher.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "tests/unit/support/LauncherRun.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "tests/unit/support/UnattendedDesk.h"
#include "texts/Texts.h"

using namespace Scripted;
using Platform::RegistrationState;

namespace {

using Lines = std::vector<std::string>;

// After an upgrade Orvanta 2002 lives in the old edition's folder.
const char InstalledValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";
const char PlanKey[] = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";

bool Logged(const std::string& line) { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); }

class UninstallRun : public ::testing::Test {
public:
    bool Removes = true;      // the uninstaller removes the registration
    std::string RenameAdded;  // and leaves this pending rename
    std::optional<RunRecord> Run;  // each row's its own

protected:
    void SetUp() override { Arrange(RunMode::Quiet); }
    void TearDown() override { ProgressStem = InitialProgressText; }

    // Orvanta 2002 in the old folder, Orvanta 2001 long gone; its uninstaller
    // removes the registration unless told otherwise.
    void Arrange(RunMode mode) {
        Run.emplace();
        ArrangeDesk(*Run, mode, Acts);
        Run->Taken = Road::Removal;
        Answers.Registrations.clear();
        Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, InstalledValue};
        Answers.Observer = [this](const std::string& line) {
            if (StartsWith(line, "CreateProcessA \"uninst.exe") && Removes) {
                Answers.Registrations.erase(Engine::CurrentEditionKey);
            }
            if (StartsWith(line, "CreateProcessA \"uninst.exe")) Answers.RegistryBytes[DeskPendingRenames] += RenameAdded;
        };
    }
    int RunWorker() {
        EXPECT_EQ(UpgradeWorker(&*Run), 1u);
        EXPECT_EQ(Transcript.back(), "SendMessageA [launcher] 0x2 0 0");
        return Run->ExitCode;
    }

    EngineActs Acts;
};

TEST_F(UninstallRun, RemovesOrvanta2002WithItsOwnUninstallerWhereverItIs) {
    Answers.Keys[PlanKey];  // a plan an earlier run left
    EXPECT_EQ(RunWorker(), 0) << Joined(LogLines);
    const Lines removals = LinesStartingWith("CreateProcessA");
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0],
              "CreateProcessA \"uninst.exe -y -a -f\"C:\\Orvanta 2001\\DeIsL1.isu\"\" 0x204 startup#1 from "
              "\"C:\\WINDOWS\\uninst.exe\"");
    EXPECT_EQ(LinesStartingWith("CreateJobObjectA").size(), 1u);
    EXPECT_EQ(Answers.Environment["TEMP"], "C:\\Temp\\OrvantaSetup-4242-1234567") << "its TEMP in the run's folder";
    EXPECT_TRUE(Logged("Removed C:\\Temp\\OrvantaSetup-4242-1234567"));
    EXPECT_EQ(Answers.Keys.count(PlanKey), 0u);
    EXPECT_TRUE(LinesStartingWith("ReadUninstallString " + Quote(Engine::PreviousEditionKey)).empty())
        << "Orvanta 2001 is never looked at";
    EXPECT_TRUE(LinesStartingWith("MessageBoxA").empty());
    EXPECT_TRUE(Logged("Outcome: the removal succeeded")) << Joined(LogLines);
}

// Each decision reads its registration once: what to remove (the uninstaller
// is handed that reading), then whether it is gone.
TEST_F(UninstallRun, ReadsTheRegistrationOnceForEachDecision) {
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_EQ(LinesStartingWith("ReadUninstallString " + Quote(Engine::CurrentEditionKey)).size(), 2u)
        << Joined(Transcript);
}

TEST_F(UninstallRun, EachOutcomeAsTheRegistrationAndTheMachineTellIt) {
    struct Case {
        const char* Situation;
        std::function<void(UninstallRun&)> Arrange;
        int ExitCode;
        bool UninstallerStarted;
        const char* Logged;
    };
    const Case cases[] = {
        {"not installed: nothing to remove",
         [](UninstallRun&) {
             Answers.Registrations.clear();
             Answers.Keys[PlanKey];
         },
         0, false, "Orvanta 2002 is not installed: nothing to remove"},
        {"a key without its value is no installation",
         [](UninstallRun&) {
             Platform::UninstallReading keyAlone{RegistrationState::Registered, ""};
             keyAlone.IsValueMissing = true;
             Answers.Registrations[Engine::CurrentEditionKey] = keyAlone;
         },
         0, false, "Orvanta 2002 is not installed: nothing to remove"},
        {"the uninstaller leaves the registration", [](UninstallRun& run) { run.Removes = false; }, 1603, true,
         "Failed: Orvanta 2002 is still registered"},
        {"a program running from its folder",
         [](UninstallRun&) { Answers.Processes = {{88, "C:\\Orvanta 2001\\orvanta.exe"}}; }, 1618, false,
         "Still in use"},
        {"a value without the marker",
         [](UninstallRun&) {
             Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, "MsiExec.exe /X{0}"};
         },
         1603, false, "Failed: Orvanta 2002's uninstaller cannot be given its folder (no -f\" marker)"},
        {"no uninst.exe in the known folders", [](UninstallRun&) { Answers.Programs.clear(); }, 1603, false,
         "Failed: the uninstaller could not be run"},
        {"files left for the next start", [](UninstallRun& run) { run.RenameAdded = std::string("\\??\\C:\\x.dll\0\0", 14); },
         3010, true, "Restart needed"},
        {"an uninstaller that never ends",
         [](UninstallRun& test) {
             Answers.ProcessRunsFor["uninst.exe"] = 10 * 60000;
             test.Run->Deadline = 60000;
         },
         1603, true, "Failed: time-out in the uninstaller"},
    };
    for (const Case& row : cases) {
        Removes = true;
        RenameAdded.clear();
        Arrange(RunMode::Quiet);
        row.Arrange(*this);
        EXPECT_EQ(RunWorker(), row.ExitCode) << row.Situation;
        EXPECT_TRUE(Logged(row.Logged)) << row.Situation << "\n" << Joined(LogLines);
        EXPECT_EQ(LinesStartingWith("CreateProcessA").size(), row.UninstallerStarted ? 1u : 0u) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("CopyToNewFile").empty()) << row.Situation << ": a removal has no setup's evidence";
        // A removal tells its own failures: no box, no word of the previous edition's.
        for (const std::string& line : LogLines) {
            EXPECT_EQ(line.find("Message box"), std::string::npos) << row.Situation << ": " << line;
            EXPECT_EQ(line.find("previous Orvanta 2001"), std::string::npos) << row.Situation << ": " << line;
        }
        if (row.ExitCode == 1603 && std::string(row.Logged) == "Failed: Orvanta 2002 is still registered") {
            EXPECT_TRUE(Logged("Outcome: the removal failed (Orvanta 2002 is still registered)")) << Joined(LogLines);
        }
        if (row.ExitCode == 0 && !row.UninstallerStarted) {
            EXPECT_TRUE(LinesStartingWith("FindWindowA").empty()) << row.Situation << ": nothing asked to close";
            EXPECT_EQ(Answers.Keys.count(PlanKey), 0u) << row.Situation << ": a leftover plan is deleted";
        }
    }
}

// Its window says what it does; a fresh install says what it does, and an
// upgrade keeps its words.
TEST_F(UninstallRun, APassiveWindowsDotsGrowFromTheRunsOwnWords) {
    struct Case {
        const char* Situation;
        bool IsUninstall;
        bool HasPrevious;
        const char* Stem;
    };
    const Case cases[] = {
        {"a removal", true, false, "Removing Orvanta 2002\rWait.."},
        {"a fresh install", false, false, "Installing Orvanta 2002\rWait.."},
        {"an upgrade", false, true, "Upgrading Orvanta\rWait.."},
    };
    for (const Case& row : cases) {
        Arrange(RunMode::Passive);
        ProgressStem = InitialProgressText;
        Run->Taken = row.IsUninstall ? Road::Removal : Road::UnattendedInstall;
        if (!row.IsUninstall) {
            Answers.Registrations.clear();
            Answers.Observer = [this](const std::string& line) { ActAsTheEngine(Acts, line); };
            if (row.HasPrevious) {
                Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, DeskOldValue};
            }
        }
        // The window as it is made, then a tick while the child runs.
        const Platform::WindowHandle window = HandleOf("[launcher]");
        std::string shown;
        const auto engine = Answers.Observer;
        Answers.Observer = [&](const std::string& line) {
            engine(line);
            if (!StartsWith(line, "ResumeThread") || !ShowsProgressDots || !shown.empty()) return;
            LauncherWndProc(window, Platform::WmTimer, ProgressTimerId, 0);
            shown = Transcript[Transcript.size() - 2];  // before the default processing
        };
        ProgressText = InitialProgressText;
        RunWorker();
        EXPECT_EQ(shown, "SetWindowTextA [STATIC] " + Quote(std::string(row.Stem) + ".")) << row.Situation;
    }
}

TEST(ParseCommandLine, TakesUninstallAndNorestartInAnyMode) {
    struct Case {
        std::vector<std::string> Words;
        bool Uninstalls;
        RunMode Mode;
    };
    const Case cases[] = {
        {{"/uninstall"}, true, RunMode::Default},
        {{"-UNINSTALL", "/passive"}, true, RunMode::Passive},
        {{"/norestart"}, false, RunMode::Default},
        {{"/quiet", "/norestart"}, false, RunMode::Quiet},
        {{"/uninstall", "/quiet", "/norestart"}, true, RunMode::Quiet},
    };
    for (const Case& row : cases) {
        Scripted::Reset();
        Answers.Arguments = row.Words;
        const CommandLine line = ParseCommandLine(Platform::GetArgumentCount(), Platform::GetArgument);
        EXPECT_EQ(line.Uninstalls, row.Uninstalls) << row.Words[0];
        EXPECT_EQ(line.Mode, row.Mode) << row.Words[0];
        EXPECT_TRUE(line.Problem.empty()) << row.Words[0] << ": " << line.Problem.c_str();
    }
}

// The road is chosen once, from the command line and whether anybody sees
// the desktop.
TEST(ChooseRoad, FromTheSwitchesAndTheDesktop) {
    struct Case {
        bool Uninstalls;
        RunMode Given;
        bool HasDesktop;
        RunMode Mode;
        Road Taken;
        bool IsMadeQuiet;  // by the desktop alone
    };
    const Case cases[] = {
        {false, RunMode::Default, true, RunMode::Default, Road::Desk, false},
        {false, RunMode::Default, false, RunMode::Quiet, Road::UnattendedInstall, true},
        {false, RunMode::Passive, true, RunMode::Passive, Road::UnattendedInstall, false},
        {false, RunMode::Passive, false, RunMode::Passive, Road::UnattendedInstall, false},
        {false, RunMode::Quiet, true, RunMode::Quiet, Road::UnattendedInstall, false},
        {true, RunMode::Default, true, RunMode::Quiet, Road::Removal, false},
        {true, RunMode::Passive, true, RunMode::Passive, Road::Removal, false},
        // A removal is quiet by its switch, whatever the desktop.
        {true, RunMode::Default, false, RunMode::Quiet, Road::Removal, false},
    };
    for (const Case& row : cases) {
        CommandLine line;
        line.Uninstalls = row.Uninstalls;
        line.Mode = row.Given;
        const RunChoice choice = ChooseRoad(line, row.HasDesktop);
        const std::string situation = std::to_string(static_cast<int>(row.Given)) + (row.Uninstalls ? " uninstall" : "") +
                                      (row.HasDesktop ? "" : ", no desktop");
        EXPECT_EQ(choice.Mode, row.Mode) << situation;
        EXPECT_EQ(choice.Taken, row.Taken) << situation;
        EXPECT_EQ(choice.IsMadeQuiet, row.IsMadeQuiet) << situation;
    }
}

// A passive removal's window says from the first what it does.
TEST(LauncherStartOfARemoval, ItsFirstWordsAreTheRemovalsAndAnInstallationsTheInstallations) {
    for (const bool isRemoval : {true, false}) {
        Scripted::Reset();
        Answers.Arguments = isRemoval ? std::vector<std::string>{"/uninstall", "/passive"}
                                      : std::vector<std::string>{"/passive"};
        Answers.Messages.push_back(QuitMessage(0));
        RunLauncherMain();
        const Lines labels = LinesStartingWith("CreateWindowExA 0x0 \"STATIC\"");
        ASSERT_EQ(labels.size(), 1u);
        const std::string first = isRemoval ? "Preparing Removal\\rPlease wait.." : "Preparing Installation\\rPlease wait..";
        EXPECT_EQ(labels[0].find("\"STATIC\" \"" + first + "\""), 20u) << labels[0];
    }
}

TEST(LauncherStartOfARemoval, AloneItIsQuietAndSaysSo) {
    Scripted::Reset();
    Answers.Arguments = {"/uninstall"};
    Answers.Messages.push_back(QuitMessage(0));
    RunMode mode = RunMode::Default;
    Road road = Road::Desk;
    std::uint64_t deadline = 0;
    Answers.ThreadStarted = [&](void* parameter) {
        const RunRecord& run = *static_cast<const RunRecord*>(parameter);
        mode = run.Mode;
        road = run.Taken;
        deadline = run.Deadline;
    };
    RunLauncherMain();
    EXPECT_EQ(mode, RunMode::Quiet);
    EXPECT_EQ(road, Road::Removal);
    EXPECT_NE(deadline, 0u);
    ASSERT_FALSE(LogLines.empty());
    EXPECT_EQ(LogLines[0], "OrvantaSetup 7.0.0.0, elevated, quiet, uninstall");
    EXPECT_TRUE(LinesStartingWith("ShowWindow").empty());
}

}  // namespace
