// Running editions and the sibling product are asked to close before anything
// else; the sibling's window that stays holds the setup back by about six seconds.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace harness;
using namespace endtoend;

namespace {

Process StartFixture(const std::string& options, const std::string& title) {
    Process fixture = StartProgram(HarnessProgram("fixture-window.exe"), options + " \"" + title + "\"", "C:\\");
    EXPECT_TRUE(fixture.IsStarted()) << title;
    EXPECT_NE(WaitForWindow(title, Timeout), nullptr) << title;
    return fixture;
}

// The run logs of the fixtures, by title; a title started twice keeps its last run.
std::map<std::string, RunLog> FixtureLogsByTitle() {
    std::map<std::string, RunLog> logs;
    for (const RunLog& log : ReadRunLogs("fixture-window")) logs[log.Value("title")] = log;
    return logs;
}

struct LauncherRun {
    DWORD setupStartTick = 0;
    RunLog setup;
};

// Starts the launcher in a new start folder, waits until it starts the setup stand-in,
// then closes it.
LauncherRun RunUntilTheSetupStarts() {
    LauncherRun run;
    size_t setupRuns = ReadRunLogs("setup").size();
    std::string folder = PrepareStartFolder(true, false);
    Launcher launcher = StartLauncher(folder);
    // The stand-in's first line after the facts that every run log starts with.
    std::vector<RunLog> setups;
    EXPECT_TRUE(WaitUntil(
        [&] {
            setups = ReadRunLogs("setup");
            return setups.size() > setupRuns && setups.back().Has("response_file_present");
        },
        Timeout));
    if (setups.size() <= setupRuns) return run;
    run.setup = setups.back();
    run.setupStartTick = TickOf(run.setup, "start_tick");
    EXPECT_EQ(run.setup.Value("command_line"), "setup.exe -SMS");
    if (launcher.window != nullptr) PostMessageA(launcher.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(launcher.process.WaitForExit(Timeout), std::optional<DWORD>(0));
    return run;
}

}  // namespace

TEST(EndToEndShutdown, AsksTheEditionsAndTheSiblingToCloseAndWaitsForTheSiblingAtMostSixSeconds) {
    // First run: every window goes as soon as it is asked to.
    Process previous = StartFixture("", "Orvanta 2001");
    Process current = StartFixture("", "Orvanta 2002");
    Process sibling = StartFixture("", "Skerrow 1999");
    Process helper = StartFixture("", "Orvanta 2002 Setup Helper");
    LauncherRun quick = RunUntilTheSetupStarts();
    ASSERT_NE(quick.setupStartTick, 0u);

    std::map<std::string, RunLog> logs = FixtureLogsByTitle();
    for (const char* title : {"Orvanta 2001", "Orvanta 2002", "Skerrow 1999"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(logs[title].Values("wm_close").size(), 1u);
        EXPECT_TRUE(logs[title].Has("destroyed"));
    }
    EXPECT_EQ(previous.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_EQ(current.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_EQ(sibling.WaitForExit(Timeout), std::optional<DWORD>(0));
    // Only whole titles match.
    EXPECT_FALSE(logs["Orvanta 2002 Setup Helper"].Has("wm_close"));
    EXPECT_TRUE(helper.IsRunning());
    // The worker paused at least once for the sibling, and went on once it had gone.
    DWORD siblingAsked = TickOf(logs["Skerrow 1999"], "wm_close");
    EXPECT_GE(quick.setupStartTick, TickOf(logs["Skerrow 1999"], "destroyed"));
    EXPECT_GE(quick.setupStartTick - siblingAsked, 900u);

    // Second run: the sibling's window ignores the request and stays.
    Process stubborn = StartFixture("--ignore-close", "Skerrow 1999");
    LauncherRun held = RunUntilTheSetupStarts();
    ASSERT_NE(held.setupStartTick, 0u);

    logs = FixtureLogsByTitle();
    EXPECT_EQ(logs["Skerrow 1999"].Values("wm_close").size(), 1u);
    EXPECT_FALSE(logs["Skerrow 1999"].Has("destroyed"));
    EXPECT_TRUE(stubborn.IsRunning());
    EXPECT_FALSE(logs["Orvanta 2002 Setup Helper"].Has("wm_close"));

    // About six seconds instead of one, counted from the close request: the setup
    // starts about five seconds later than in the first run, and the worker goes
    // on although the window is still there.
    DWORD quickWait = quick.setupStartTick - siblingAsked;
    DWORD heldWait = held.setupStartTick - TickOf(logs["Skerrow 1999"], "wm_close");
    EXPECT_GE(heldWait, quickWait + 3500) << "first run " << quickWait << " ms, second run " << heldWait << " ms";
    EXPECT_LE(heldWait, quickWait + 8000) << "first run " << quickWait << " ms, second run " << heldWait << " ms";
    EXPECT_GE(heldWait, 5500u);
    EXPECT_NE(FindTopLevelWindow("Skerrow 1999"), nullptr);
}
