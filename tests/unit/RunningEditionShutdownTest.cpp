// Asking running editions to close, on the virtual clock.
#include <gtest/gtest.h>

#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;

namespace {

const std::vector<std::string> LooksForEditions = {"FindWindowA \"Orvanta 2001\"", "FindWindowA \"Orvanta 2002\"",
                                                   "FindWindowA \"Skerrow 1999\""};

std::vector<std::string> Concat(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

class RunningEditionShutdown : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
};

TEST_F(RunningEditionShutdown, NoWindowsNoPause) {
    Answers.Windows = {{"Orvanta 2002 Setup"}, {"Skerrow 1999 Helper"}};  // whole titles only
    RunRecord run;
    CloseRunningEditions(run);
    EXPECT_EQ(Joined(Transcript), Joined(LooksForEditions));
    EXPECT_EQ(Clock, 0u);
}

TEST_F(RunningEditionShutdown, EditionsOnlyTwoPostsAndNoPause) {
    Answers.Windows = {{"Orvanta 2001"}, {"Orvanta 2002"}};
    RunRecord run;
    CloseRunningEditions(run);
    EXPECT_EQ(Joined(Transcript), Joined({"FindWindowA \"Orvanta 2001\"", "PostMessageA [Orvanta 2001] 0x10 0 0",
                                          "FindWindowA \"Orvanta 2002\"", "PostMessageA [Orvanta 2002] 0x10 0 0",
                                          "FindWindowA \"Skerrow 1999\""}));
    EXPECT_EQ(Clock, 0u);
}

TEST_F(RunningEditionShutdown, SiblingGoneWithinTheFirstSecondOnePause) {
    Window sibling{"Skerrow 1999"};
    sibling.ClosesAfter = 400;
    Answers.Windows = {sibling};
    RunRecord run;
    CloseRunningEditions(run);
    EXPECT_EQ(Joined(Transcript),
              Joined(Concat(LooksForEditions,
                            {"PostMessageA [Skerrow 1999] 0x10 0 0", "Sleep 1000", "FindWindowA \"Skerrow 1999\""})));
    EXPECT_EQ(Clock, 1000u);
}

TEST_F(RunningEditionShutdown, SiblingThatNeverGoesCostsSixPausesAndFiveLooks) {
    Answers.Windows = {{"Skerrow 1999"}};
    RunRecord run;
    CloseRunningEditions(run);
    std::vector<std::string> expected = Concat(LooksForEditions, {"PostMessageA [Skerrow 1999] 0x10 0 0"});
    for (int pause = 1; pause <= 6; ++pause) {
        expected.push_back("Sleep 1000");
        if (pause < 6) expected.push_back("FindWindowA \"Skerrow 1999\"");
    }
    EXPECT_EQ(Joined(Transcript), Joined(expected));
    EXPECT_EQ(Clock, 6000u);
}

TEST_F(RunningEditionShutdown, OnlyTheFirstOfTwoWindowsWithOneTitleIsAsked) {
    Answers.Windows = {{"Orvanta 2001"}, {"Orvanta 2001"}};
    RunRecord run;
    CloseRunningEditions(run);
    EXPECT_EQ(Joined(LinesStartingWith("PostMessageA")), Joined({"PostMessageA [Orvanta 2001] 0x10 0 0"}));
}

}  // namespace
