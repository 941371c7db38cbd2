// The lock handed only to the run's own processes: a process that a child's
// job tells of gets the lock's handles once a handle of its own says that it
// is in the job, and the job is listened to from the child's start on, in
// every pause of the desk and every wait of an unattended run.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "roads/Roads.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "tests/unit/support/UnattendedDesk.h"

using namespace Scripted;

namespace {

using Lines = std::vector<std::string>;

bool Logged(const std::string& line) { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); }

class JobLock : public ::testing::Test {
protected:
    void Arrange(RunMode mode) {
        Acts = EngineActs();
        Moments.clear();
        Run.emplace();
        ArrangeDesk(*Run, mode, Acts);
        Answers.MessageBoxAnswers = {6};
        Answers.ProcessRunsFor["setup.exe"] = 20000;
        // When each call of the lock's is made, on the clock.
        Answers.Observer = [this, observe = Answers.Observer](const std::string& line) {
            if (StartsWith(line, "CreateProcessA \"setup.exe")) SetupStart = Clock;
            if (StartsWith(line, "ShareLockWith") || StartsWith(line, "ShowWindow")) Moments.push_back({line, Clock});
            observe(line);
        };
    }

    void RunWorker() { UpgradeWorker(&*Run); }

    std::uint64_t SetupStart = 0;
    std::vector<std::pair<std::string, std::uint64_t>> Moments;
    EngineActs Acts;
    std::optional<RunRecord> Run;
};

// The port's word is not enough: the id may be a stranger's by now (its
// process ended, the id given again), or its process gone.
TEST_F(JobLock, AProcessTheJobTellsOfGetsTheLockOnlyWhereItsHandleSaysItIsInTheJob) {
    for (RunMode mode : {RunMode::Quiet, RunMode::Default}) {
        Arrange(mode);
        Answers.JoiningProcesses["setup.exe"] = {{2001, 1000, true, false}, {2002, 2000, false, false},
                                                 {2003, 2500, true, true}};
        RunWorker();
        const char* modeName = mode == RunMode::Quiet ? "quiet" : "default";
        EXPECT_EQ(Joined(LinesStartingWith("ShareLockWith")), Joined({"ShareLockWith joined#2001 2001"})) << modeName;
        EXPECT_EQ(Joined(LinesStartingWith("IsProcessInJob")),
                  Joined({"IsProcessInJob joined#2001 job#2", "IsProcessInJob joined#2002 job#2"}))
            << modeName;
        EXPECT_EQ(LinesStartingWith("OpenProcessToShare").size(), 3u) << modeName;
        EXPECT_EQ(LinesStartingWith("CloseHandle joined#").size(), 2u) << modeName << ": each handle let go";
        for (const char* id : {"2002", "2003"}) {
            EXPECT_TRUE(Logged(std::string("Lock: not shared with process id ") + id + ": not seen in the job of the setup"))
                << modeName << "\n" << Joined(LogLines);
        }
    }
}

// The desk's pauses read the port as they go: a process that joins 2 s after
// the setup's start has the lock then, not after the pauses; the pauses keep
// their length, and so does the hiding's moment.
TEST_F(JobLock, TheDesksPausesReadThePortFromTheSetupsStartOn) {
    Arrange(RunMode::Default);
    Answers.Registrations.erase(Engine::PreviousEditionKey);
    Answers.JoiningProcesses["setup.exe"] = {{2001, 2000, true, false}, {2002, 9000, true, false}};
    RunWorker();
    ASSERT_EQ(Moments.size(), 3u) << Joined(Transcript);
    EXPECT_EQ(Moments[0], std::make_pair(std::string("ShareLockWith joined#2001 2001"), SetupStart + 2000));
    EXPECT_EQ(Moments[1], std::make_pair(std::string("ShowWindow [launcher] 0"), SetupStart + 3000));
    EXPECT_EQ(Moments[2], std::make_pair(std::string("ShareLockWith joined#2002 2002"), SetupStart + 9000));
    EXPECT_EQ(Joined(LinesStartingWith("Sleep")), Joined({})) << "the setup runs through both pauses";
    // The lock handed on the way, the pause goes on for what is left of it.
    const Lines firstPause = {"WaitForJobObject job#1 0xbb8", "OpenProcessToShare 2001",
                              "IsProcessInJob joined#2001 job#1", "ShareLockWith joined#2001 2001",
                              "CloseHandle joined#2001", "WaitForJobObject job#1 0x3e8", "ShowWindow [launcher] 0"};
    const auto from = std::find(Transcript.begin(), Transcript.end(), firstPause.front());
    ASSERT_LE(firstPause.size(), static_cast<std::size_t>(Transcript.end() - from)) << Joined(Transcript);
    EXPECT_EQ(Joined(Lines(from, from + static_cast<std::ptrdiff_t>(firstPause.size()))), Joined(firstPause));
}

// The silent upgrade's pause and the looks for the clean-up window read it
// too; an unattended run's wait does from its first instant.
TEST_F(JobLock, EveryWaitOnAChildReadsThePort) {
    for (RunMode mode : {RunMode::Quiet, RunMode::Default}) {
        Arrange(mode);
        Window cleanUp{"InstallSHIELD Delete"};
        cleanUp.StartedWith = "setup.exe";
        cleanUp.From = 0;
        cleanUp.Until = 18500;
        Answers.Windows = {cleanUp};
        Answers.JoiningProcesses["uninst.exe"] = {{3001, 0, true, false}};
        Answers.TreeRunsFor["uninst.exe"] = 1000;
        Answers.JoiningProcesses["setup.exe"] = {{2001, 100, true, false}, {2002, 16200, true, false}};
        RunWorker();
        const char* modeName = mode == RunMode::Quiet ? "quiet" : "default";
        Lines shared;
        for (const auto& [line, when] : Moments) {
            if (StartsWith(line, "ShareLockWith")) shared.push_back(line + " at " + std::to_string(when));
        }
        const std::uint64_t start = SetupStart;
        EXPECT_EQ(Joined(shared), Joined({"ShareLockWith joined#3001 3001 at 0",
                                          "ShareLockWith joined#2001 2001 at " + std::to_string(start + 100),
                                          "ShareLockWith joined#2002 2002 at " + std::to_string(start + 16200)}))
            << modeName << "\n" << Joined(Transcript);
    }
}

}  // namespace
