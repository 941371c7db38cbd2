// What the log tells of the machine a run leaves, on the real launcher: a
// failed upgrade ends its log with where the machine stands and what the next
// run will do; that run, to the same /log, finishes the upgrade, says which of
// the setup's exit code and its ResultCode decides, and leaves no evidence of
// the failure beside the log.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

using namespace harness;
using namespace endtoend;

namespace {

constexpr char GivenLog[] = "C:\\Logs\\Orvanta.log";

std::string ReadLog() { return ReadTextFile(GivenLog).value_or("(no log)"); }
bool Exists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The lines of the log from the last one that begins so.
std::vector<std::string> LinesFromLast(const std::string& log, const std::string& prefix) {
    const std::vector<std::string> lines = LogLines(log);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->rfind(prefix, 0) == 0) return std::vector<std::string>(line.base() - 1, lines.end());
    }
    return {};
}

}  // namespace

TEST(EndToEndMachineStanding, AFailedUpgradeSaysWhereTheMachineStands_TheNextRunFinishesItAndLeavesNoEvidence) {
    // The old edition goes, the new one does not come: the setup fails.
    const Desk desk = PrepareDesk(true, {{"ResultCode", "-3"}});
    const std::string arguments = std::string("/quiet /log ") + GivenLog;
    EXPECT_EQ(RunLauncher(desk, arguments).exitCode, std::optional<DWORD>(1603));
    const std::string failed = ReadLog();
    const std::vector<std::string> expected = {
        "Now: Orvanta 2001 is not installed",
        "Now: Orvanta 2002 is not installed",
        "Now: an upgrade plan is kept for " + PreviousFolder,
        "Next run: installs Orvanta 2002 into " + PreviousFolder + " with Quorvel and the network tools",
        "Ending the launcher",
        "End: exit code 1603",
    };
    EXPECT_EQ(LinesFromLast(failed, "Now: Orvanta 2001"), expected) << failed;
    const std::string evidence[] = {std::string(GivenLog) + ".setup.iss", std::string(GivenLog) + ".setup.log"};
    for (const std::string& name : evidence) EXPECT_TRUE(Exists(name)) << name << " kept for reading\n" << failed;

    // The next run does as the log said; its setup ends with 1603 all the
    // same, and its log and the registration decide.
    ASSERT_TRUE(WriteStandInOptions(desk.folder, "setup",
                                    {{"CleanupSeconds", "2"}, {"WriteRegistration", "1"}, {"ResultCode", "0"},
                                     {"ExitCode", "1603"}}));
    EXPECT_EQ(RunLauncher(desk, arguments).exitCode, std::optional<DWORD>(0));
    const std::string log = ReadLog();
    const std::vector<std::string> second = LinesFromLast(log, "OrvantaSetup ");
    std::string secondLog;
    for (const std::string& line : second) secondLog += line + "\r\n";
    ExpectLogLinesInOrder(secondLog,
                          {"Log: " + std::string(GivenLog) + ", appended to", "Upgrade plan: used without asking",
                           "Setup: exit code 1603 against ResultCode=0: the log and the registration decide",
                           "Outcome: the upgrade succeeded", "Removed " + evidence[0] + " (an earlier failure's)",
                           "Removed " + evidence[1] + " (an earlier failure's)", "Ending the launcher",
                           "End: exit code 0"},
                          "the run after the failure");
    for (const std::string& name : evidence) EXPECT_FALSE(Exists(name)) << name << " left\n" << secondLog;
    EXPECT_EQ(secondLog.find("Now: "), std::string::npos) << secondLog;
    EXPECT_EQ(secondLog.find("Next run: "), std::string::npos) << secondLog;
}
