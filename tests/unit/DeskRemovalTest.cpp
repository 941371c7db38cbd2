// The removal of Orvanta 2001 at the desk, which is the unattended modes'
// removal with a person to tell; an upgrade that an earlier run left to its
// setup; the window closed while a child runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "machinery/Children.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "tests/unit/support/UnattendedDesk.h"
#include "texts/Texts.h"

using namespace Scripted;

namespace {

using Lines = std::vector<std::string>;

const char PlanKey[] = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";
const char Pupil[] = "C:\\Orvanta 2001\\orvanta.exe";
const std::string StillRunningBox = "MessageBoxA null " +
                                    Quote(std::string(StillRunningHead) + Pupil + StillRunningAsk) +
                                    " \"Orvanta Setup\" 0x1035";

bool Logged(const std::string& line) { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); }

RegistryValue Text(const std::string& text) { return {Platform::RegSz, text + '\0'}; }
RegistryValue Number(std::uint32_t number) {
    return {Platform::RegDword, std::string(reinterpret_cast<const char*>(&number), sizeof number)};
}

// The clock when a transcript line that begins so was recorded; Forever: never.
struct Moments {
    std::map<std::string, std::uint64_t> At;
    void Note(const std::string& line) {
        for (auto& [prefix, at] : At) {
            if (at == Forever && StartsWith(line, prefix)) at = Clock;
        }
    }
};

class DeskRemoval : public ::testing::Test {
protected:
    void SetUp() override { Arrange(RunMode::Default); }

    // Orvanta 2001 at the desk, the person answering Yes to the upgrade.
    void Arrange(RunMode mode) {
        Acts = EngineActs();
        Run.emplace();
        ArrangeDesk(*Run, mode, Acts);
        Answers.Files.insert("C:\\Orvanta 2002\\welcome.htm");
        Answers.MessageBoxAnswers = {6};
        Watched = Moments();
    }
    // What the engine does, and the moments at which the lines began.
    void Watch(const std::vector<std::string>& prefixes) {
        for (const std::string& prefix : prefixes) Watched.At[prefix] = Forever;
        Answers.Observer = [this](const std::string& line) {
            ActAsTheEngine(Acts, line);
            Watched.Note(line);
        };
    }
    int RunWorker() {
        UpgradeWorker(&*Run);
        return Run->ExitCode;
    }
    static Lines Started(const char* program) {
        return LinesStartingWith(std::string("CreateProcessA \"") + program);
    }

    EngineActs Acts;
    std::optional<RunRecord> Run;
    Moments Watched;
};

// The engine's uninstaller hands its work to a second process, which empties
// the old folder after the first has ended: the setup starts only once that
// one has ended too.
TEST_F(DeskRemoval, TheSetupStartsOnlyAfterTheUninstallersLastProcess) {
    Answers.ThreadRunsFor["uninst.exe"] = 1000;
    Answers.ProcessRunsFor["uninst.exe"] = 2000;
    Answers.TreeRunsFor["uninst.exe"] = 30000;
    Watch({"CreateProcessA \"uninst.exe", "CreateProcessA \"setup.exe"});
    EXPECT_EQ(RunWorker(), 0);
    const std::uint64_t removal = Watched.At["CreateProcessA \"uninst.exe"];
    const std::uint64_t setup = Watched.At["CreateProcessA \"setup.exe"];
    ASSERT_NE(setup, Forever) << Joined(Transcript);
    EXPECT_GE(setup, removal + 30000) << Joined(Transcript);
    EXPECT_EQ(Started("setup.exe -s -SMS").size(), 1u) << "the silent setup";
    EXPECT_TRUE(Logged("Uninstaller: every process of its job has ended"));
    EXPECT_EQ(LinesStartingWith("MessageBoxA null \"Orvanta Installation completed.\"").size(), 1u);
}

// Nothing in use is removed: a pupil's lesson of the old folder keeps the
// removal waiting while the person is asked to close it.
TEST_F(DeskRemoval, AProgramOfTheOldFolderIsNamedUntilItClosesOrThePersonCancels) {
    struct Case {
        const char* Situation;
        std::uint64_t RunsUntil;  // the pupil's program
        std::deque<int> Answers;  // after Yes to the upgrade
        std::size_t Boxes;
        int ExitCode;
    };
    const Case cases[] = {
        {"closes within the look's ten seconds", 3000, {}, 0, 0},
        {"closes after the box, Retry", 12000, {4}, 1, 0},
        {"still there at the first Retry, closes before the second", 25000, {4, 4}, 2, 0},
        {"never closes, Cancel", Forever, {2}, 1, ExitUserCancelled},
        {"never closes, Retry then Cancel", Forever, {4, 2}, 2, ExitUserCancelled},
    };
    for (const Case& row : cases) {
        Arrange(RunMode::Default);
        Answers.Processes = {{77, Pupil, row.RunsUntil}};
        for (int answer : row.Answers) Answers.MessageBoxAnswers.push_back(answer);
        Watch({"CreateProcessA \"uninst.exe"});
        EXPECT_EQ(RunWorker(), row.ExitCode) << row.Situation;
        EXPECT_EQ(LinesStartingWith(StillRunningBox).size(), row.Boxes) << row.Situation << "\n" << Joined(Transcript);
        if (row.ExitCode == 0) {
            EXPECT_GE(Watched.At["CreateProcessA \"uninst.exe"], row.RunsUntil) << row.Situation;
            EXPECT_EQ(Started("setup.exe").size(), 1u) << row.Situation;
            continue;
        }
        // Nothing removed, nothing started, no plan: Orvanta 2001 stays as it was.
        EXPECT_TRUE(Started("uninst.exe").empty()) << row.Situation;
        EXPECT_TRUE(Started("setup.exe").empty()) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("RegCreateKeyExA").empty()) << row.Situation;
        EXPECT_EQ(Answers.Registrations.count(Engine::PreviousEditionKey), 1u) << row.Situation;
        EXPECT_EQ(Answers.Folders.count("C:\\Temp\\OrvantaSetup-4242-1234567"), 0u) << row.Situation;
        EXPECT_TRUE(Logged("Cancelled while in use: nothing removed, no setup started")) << row.Situation;
        EXPECT_EQ(Transcript.back(), "SendMessageA [launcher] 0x2 0 0") << row.Situation;
    }
}

// The uninstaller's end says nothing of its success: a registration left
// means the removal failed, and the new edition is installed by hand, never
// silently over the old one.
TEST_F(DeskRemoval, AnOldEditionStillRegisteredAfterItsUninstallerFallsBackToTheUsualSetup) {
    Acts.UninstallerRemoves = false;
    Watch({});
    EXPECT_EQ(RunWorker(), 0);
    const Lines boxes = LinesStartingWith("MessageBoxA");
    ASSERT_EQ(boxes.size(), 3u) << Joined(boxes);
    EXPECT_EQ(boxes[1], "MessageBoxA null " + Quote(CannotUninstall) + " \"Orvanta Setup\" 0x10");
    EXPECT_EQ(boxes[2], "MessageBoxA null " + Quote(UpgradeFailed) + " \"Orvanta Setup\" 0x1040");
    EXPECT_EQ(Joined(Started("setup.exe")),
              Joined({"CreateProcessA \"setup.exe -sms\" 0x204 startup#2 from \"C:\\Setup\\setup.exe\""}));
    EXPECT_TRUE(Logged("Orvanta 2001 is still registered after its uninstaller"));
}

// An upgrade taken up again looks at the plan's folder as a new one does.
TEST_F(DeskRemoval, AResumedUpgradeLooksForProgramsInThePlansFolder) {
    for (RunMode mode : {RunMode::Default, RunMode::Quiet}) {
        Arrange(mode);
        Answers.Registrations.clear();
        Answers.Keys[PlanKey] = {{"Folder", Text("C:\\Orvanta 2001")}, {"Quorvel", Number(1)}, {"NetworkTools", Number(0)}};
        Answers.Processes = {{77, Pupil}};
        Answers.MessageBoxAnswers = {6, 2};  // finish it; then Cancel
        Watch({});
        const bool isDesk = mode == RunMode::Default;
        EXPECT_EQ(RunWorker(), isDesk ? ExitUserCancelled : ExitEditionInUse);
        EXPECT_EQ(LinesStartingWith(StillRunningBox).size(), isDesk ? 1u : 0u) << Joined(Transcript);
        EXPECT_TRUE(Started("setup.exe").empty());
        EXPECT_EQ(Answers.Keys.count(PlanKey), 1u) << "the plan is kept for the next run";
    }
}

// A run ended before its silent setup (its window closed, the run ended, the
// power cut) leaves the plan; the setup went on and wrote what it came to.
// Where it succeeded and registered Orvanta 2002 in the plan's folder, the
// next run only ends the upgrade: nothing asked to close, no setup again, the
// installation's own settings kept. Where its result cannot be known, the
// setup runs again.
TEST_F(DeskRemoval, AnUpgradeWhoseSetupSucceededAfterItsRunEndedIsOnlyEnded) {
    struct Case {
        const char* Situation;
        RunMode Mode;
        const char* ResultCode;  // in the earlier run's setup log; null: no log
        bool HasOwnSettings;     // the installation has its orvanta7.net
        bool IsOnlyEnded;
    };
    const Case cases[] = {
        {"desk, success", RunMode::Default, "0", false, true},
        {"desk, success, settings there", RunMode::Default, "0", true, true},
        {"quiet, success", RunMode::Quiet, "0", false, true},
        {"quiet, success, settings there", RunMode::Quiet, "0", true, true},
        {"desk, no log", RunMode::Default, nullptr, false, false},
        {"quiet, no log", RunMode::Quiet, nullptr, false, false},
        {"quiet, a failure's code", RunMode::Quiet, "-3", false, false},
    };
    const std::string earlierLog = "C:\\Temp\\OrvantaSetup-9-99\\setup.log";
    for (const Case& row : cases) {
        Arrange(row.Mode);
        Answers.Registrations.clear();
        Answers.Registrations[Engine::CurrentEditionKey] = {Platform::RegistrationState::Registered, DeskOldValue};
        Answers.Keys[PlanKey] = {{"Folder", Text("C:\\Orvanta 2001")},
                                 {"Quorvel", Number(1)},
                                 {"NetworkTools", Number(0)},
                                 {"SetupLog", Text(earlierLog)}};
        if (row.ResultCode != nullptr) Answers.IniEntries[earlierLog + " [ResponseResult] ResultCode"] = row.ResultCode;
        Answers.Files.insert("C:\\Setup\\orvanta7.next");
        Answers.Files.insert("C:\\Setup\\orvanta7.net");
        Answers.Files.insert("C:\\Orvanta 2001\\welcome.htm");
        if (row.HasOwnSettings) Answers.Files.insert("C:\\Orvanta 2001\\orvanta7.net");
        Answers.Windows = {{"Orvanta 2002"}};
        Answers.MessageBoxAnswers = {6};
        Watch({});
        EXPECT_EQ(RunWorker(), 0) << row.Situation;
        EXPECT_EQ(Started("setup.exe").empty(), row.IsOnlyEnded) << row.Situation << "\n" << Joined(Transcript);
        EXPECT_EQ(LinesStartingWith("FindWindowA \"Orvanta 2002\"").empty(), row.IsOnlyEnded) << row.Situation;
        EXPECT_TRUE(Started("uninst.exe").empty()) << row.Situation;
        EXPECT_EQ(Answers.Keys.count(PlanKey), 0u) << row.Situation << ": the plan has served";
        if (!row.IsOnlyEnded) continue;
        EXPECT_EQ(LinesStartingWith("CopyToNewFile \"C:\\Setup\\orvanta7.net\"").size(), row.HasOwnSettings ? 0u : 1u)
            << row.Situation;
        const bool isDesk = row.Mode == RunMode::Default;
        EXPECT_EQ(LinesStartingWith("MessageBoxA null \"Orvanta Installation completed.\"").size(), isDesk ? 1u : 0u)
            << row.Situation;
        EXPECT_EQ(LinesStartingWith("OpenWithDesktopShell \"welcome.htm\"").size(), isDesk ? 1u : 0u) << row.Situation;
        EXPECT_TRUE(Logged("Outcome: the upgrade succeeded")) << row.Situation;
    }
}

// The default mode's window closes at once; its log says what goes on.
TEST(WindowClosed, TheLogNamesTheChildThatGoesOnAndTheWorkerLetsItsHandlesBe) {
    Reset();
    LogName = Answers.RunLogName;
    Answers.ProcessRunsFor["setup.exe"] = 60000;
    Answers.TreeRunsFor["setup.exe"] = 60000;  // and what it started, as process 1501
    Answers.Processes = {{1001, "C:\\Setup\\setup.exe"}, {1501, "C:\\Temp\\OrvantaSetup-1-2\\_ISDEL.EXE"}};
    RunRecord run;
    Child setup{"Setup", "the setup"};
    ASSERT_TRUE(StartChild(run, setup, "C:\\Setup\\setup.exe", "setup.exe -s -SMS"));
    Clock = 1000;
    TellWindowClosed(run);
    EXPECT_TRUE(Logged("Close request: the window was closed: the setup goes on")) << Joined(LogLines);
    EXPECT_TRUE(Logged("Setup: still running after the window was closed, left to finish: C:\\Setup\\setup.exe, process id 1001"))
        << Joined(LogLines);
    EXPECT_TRUE(Logged("Setup: still running after the window was closed, left to finish: "
                       "C:\\Temp\\OrvantaSetup-1-2\\_ISDEL.EXE, process id 1501"))
        << Joined(LogLines);
    // The window took the child: the worker, letting it go, touches none of
    // its handles, as the process is ending.
    const std::size_t before = Transcript.size();
    CloseChild(run, setup);
    EXPECT_EQ(Joined(Lines(Transcript.begin() + static_cast<std::ptrdiff_t>(before), Transcript.end())),
              Joined({"Sleep 4294967295"}));

    // Without a child, the close alone.
    Reset();
    LogName = Answers.RunLogName;
    RunRecord idle;
    TellWindowClosed(idle);
    EXPECT_EQ(LogLines.back(), "Close request: the window was closed");
}

}  // namespace
