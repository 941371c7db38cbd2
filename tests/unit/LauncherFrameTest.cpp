// The launcher frame through the double: class, window, label, timer, loop, exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "launcher/Launcher.h"
#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "tests/unit/support/LauncherRun.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "texts/Texts.h"

using namespace Scripted;

namespace {

class LauncherFrame : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

    Platform::WindowHandle Window() { return HandleOf("[Orvanta 2002 SetupLauncher]"); }
    // The window of a run of the test's own, its creation out of the transcript.
    Platform::WindowHandle CreateWindowOfRun() {
        Run.emplace();
        RegisterLauncherClass();
        Platform::WindowHandle window = CreateLauncherWindow(*Run);
        Transcript.clear();
        return window;
    }

    // The same, its creation kept in the transcript, the class's first.
    Platform::WindowHandle CreateWindowOfRunAtItsDpi() {
        Run.emplace();
        RegisterLauncherClass();
        Transcript.clear();
        return CreateLauncherWindow(*Run);
    }

    std::optional<RunRecord> Run;
};

TEST_F(LauncherFrame, StartsWithClassWindowLabelWorkerAndTimerInOrder) {
    Answers.Messages.push_back(QuitMessage(0));
    EXPECT_EQ(RunLauncherMain(), 0);
    const std::vector<std::string> expected = {
        "GetProcessWindowStationFlags",
        // The folder of the logs of the start time, the temporary folder's for all but SYSTEM.
        "GetTempPath2A",
        "GetTempPathA",
        "OpenRunLog \"\" \"C:\\Temp\\\"",
        "CreateMutexA \"Global\\Orvanta 2002 SetupLauncher\" D:P(A;;GA;;;SY)(A;;GA;;;BA)",
        "CreatePrivateNamespaceW \"Orvanta2002\" D:P(A;;GA;;;SY)(A;;GA;;;BA)",
        "CreateMutexA \"Orvanta2002\\SetupLauncher\" D:P(A;;GA;;;SY)(A;;GA;;;BA)",
        // Nothing that can wait comes before the window: the worker prunes
        // the earlier runs' logs and folders.
        "LoadCursorA null 0x7f00",
        "RegisterClassExA \"Orvanta 2002 SetupLauncher\" style=0x3 extra=0,0 instance=[instance] icon=null "
        "cursor=[arrow] background=5 menu=null small=null",
        "CreateWindowExA 0x0 \"Orvanta 2002 SetupLauncher\" \"Orvanta 2002 Setup\" 0x10000002 10,10,200,100 "
        "parent=null id=0 instance=[instance] data=null",
        "CreateWindowExA 0x0 \"STATIC\" \"Preparing Installation\\rPlease wait..\" 0x50002000 10,10,200,100 "
        "parent=[Orvanta 2002 SetupLauncher] id=0 instance=[instance] data=null",
        // The label's font before anything is drawn; the frame at the window's DPI.
        "GetWindowDpi [Orvanta 2002 SetupLauncher]",
        "CreateMessageFont 96",
        "SendMessageA [STATIC] 0x30 [font 96] 0",
        "GetWorkAreaOrigin [Orvanta 2002 SetupLauncher]",
        "MoveWindow [Orvanta 2002 SetupLauncher] 10,10,200,100",
        "MoveWindow [Orvanta 2002 SetupLauncher] 10,10,200,156",
        "MoveWindow [STATIC] 10,10,172,105",
        "BeginThread set",
        "SetTimer [Orvanta 2002 SetupLauncher] 12553 2000",
        "DefWindowProcA [Orvanta 2002 SetupLauncher] 0x1 0 0",
        "ShowWindow [Orvanta 2002 SetupLauncher] 5",
        "UpdateWindow [Orvanta 2002 SetupLauncher]",
        "GetMessageA null 0 0",
        "ExitProgram 0",
    };
    EXPECT_EQ(Joined(Transcript), Joined(expected));
    ASSERT_EQ(StartedThreads.size(), 1u);
    EXPECT_EQ(StartedThreads[0], &UpgradeWorker);
    EXPECT_EQ(StatusLabel, HandleOf("[STATIC]"));
    EXPECT_EQ(LauncherWindow, Window());
    EXPECT_TRUE(ProgressText.empty()) << "released before the exit";
}

TEST_F(LauncherFrame, ExitsWithTheQuitMessagesCodeAfterDispatchingTheRest) {
    Platform::Message timer;
    timer.Window = nullptr;
    timer.Code = Platform::WmTimer;
    Answers.Messages = {timer, QuitMessage(7)};
    EXPECT_EQ(RunLauncherMain(), 7);
    EXPECT_EQ(LinesStartingWith("TranslateMessage").size(), 1u);
    EXPECT_EQ(LinesStartingWith("DispatchMessageA").size(), 1u);
    EXPECT_EQ(Transcript.back(), "ExitProgram 7");
}

TEST_F(LauncherFrame, StartUpFailuresShowTheirBoxAndExitWithZero) {
    struct Case {
        bool ClassFails;
        bool WindowFails;
        const char* Box;
    };
    for (const Case& row : {Case{true, false, "MessageBoxA null \"Register failed\" null 0x0"},
                            Case{false, true, "MessageBoxA null \"WinCreate failed\" null 0x0"}}) {
        Reset();
        Answers.ClassRegistrationFails = row.ClassFails;
        Answers.WindowCreationFails = row.WindowFails;
        EXPECT_EQ(RunLauncherMain(), 0) << row.Box;
        ASSERT_GE(Transcript.size(), 2u);
        EXPECT_EQ(Transcript[Transcript.size() - 2], row.Box);
        EXPECT_TRUE(StartedThreads.empty()) << row.Box;
        EXPECT_TRUE(LinesStartingWith("GetMessageA").empty()) << row.Box;
    }
}

TEST_F(LauncherFrame, TicksChangeNothingWhileTheFlagIsFalse) {
    ProgressText = InitialProgressText;
    StatusLabel = HandleOf("[STATIC]");
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(LauncherWndProc(Window(), Platform::WmTimer, ProgressTimerId, 0), 0);
    }
    EXPECT_TRUE(LinesStartingWith("SetWindowTextA").empty());
    EXPECT_EQ(ProgressText, InitialProgressText);
    EXPECT_EQ(LinesStartingWith("DefWindowProcA").size(), 3u);
}

// Within what the label holds (the dots' start-over has its own test).
TEST_F(LauncherFrame, EachTickWhileSilentAddsOneDotWhateverTheTimerId) {
    const Platform::WindowHandle window = CreateWindowOfRun();
    SilentUpgrade = true;
    LauncherWndProc(window, Platform::WmTimer, ProgressTimerId, 0);
    EXPECT_EQ(Transcript[0], "SetWindowTextA [STATIC] \"Upgrading Orvanta\\rWait...\"");
    LauncherWndProc(window, Platform::WmTimer, 1, 0);  // another timer id counts the same
    EXPECT_EQ(Transcript[2], "SetWindowTextA [STATIC] \"Upgrading Orvanta\\rWait....\"");
    for (int tick = 2; tick < 100; ++tick) LauncherWndProc(window, Platform::WmTimer, ProgressTimerId, 0);
    EXPECT_EQ(ProgressText, std::string("Upgrading Orvanta\rWait") + std::string(102, '.'));

    // Cleared, the text stays; set again, the dots go on from where they were.
    SilentUpgrade = false;
    LauncherWndProc(window, Platform::WmTimer, ProgressTimerId, 0);
    SilentUpgrade = true;
    LauncherWndProc(window, Platform::WmTimer, ProgressTimerId, 0);
    EXPECT_EQ(ProgressText, std::string("Upgrading Orvanta\rWait") + std::string(103, '.'));
    EXPECT_EQ(LinesStartingWith("SetWindowTextA").size(), 101u);
    // An unattended road's setup or uninstaller shows the dots by its own flag.
    SilentUpgrade = false;
    ShowsProgressDots = true;
    LauncherWndProc(window, Platform::WmTimer, ProgressTimerId, 0);
    EXPECT_EQ(ProgressText, std::string("Upgrading Orvanta\rWait") + std::string(104, '.'));
}

// However long the setup runs, the window changes at every tick: once the
// next dot would fall below the label's last line, the dots start over from
// the text that first showed them. The label as laid out holds "Wait" and
// these dots on its lines after the stem's first (the double's font of 15
// pixels a line and 6 a character at 96 DPI, scaled and rounded). In both
// modes that show dots: a default-mode silent upgrade, an unattended road.
TEST_F(LauncherFrame, TheDotsStartOverExactlyWhenTheNextWouldNotFitTheLabel) {
    struct Case {
        std::uint32_t Dpi;
        const char* Label;  // as laid out
        int DotsThatFit;
    };
    const Case cases[] = {
        {96, "10,10,172,105", 168},   // 7 lines of 15, a character 6 wide
        {120, "13,13,214,133", 156},  // 7 of 19, a character 8 wide
        {144, "15,15,258,161", 168},  // 7 of 23, a character 9 wide
        {192, "20,20,344,210", 168},  // 7 of 30, a character 12 wide
    };
    const std::string stem = "Upgrading Orvanta\rWait";
    for (const Case& row : cases) {
        for (std::atomic<bool>* flag : {&SilentUpgrade, &ShowsProgressDots}) {
            Reset();
            Answers.Dpi = row.Dpi;
            CreateWindowOfRunAtItsDpi();
            const std::string context = std::to_string(row.Dpi) + (flag == &SilentUpgrade ? " silent" : " unattended");
            ASSERT_EQ(LinesStartingWith("MoveWindow [STATIC]"),
                      std::vector<std::string>{std::string("MoveWindow [STATIC] ") + row.Label})
                << context;
            *flag = true;
            // Through two start-overs, each tick's text as it is shown.
            std::vector<int> startsOver;
            std::string shown = InitialProgressText;
            for (int tick = 1; tick <= 2 * (row.DotsThatFit - 2) + 1; ++tick) {
                Transcript.clear();
                LauncherWndProc(Window(), Platform::WmTimer, ProgressTimerId, 0);
                const std::string text = ProgressText.c_str();
                ASSERT_EQ(LinesStartingWith("SetWindowTextA"),
                          std::vector<std::string>{"SetWindowTextA [STATIC] " + Quote(text)})
                    << context << ", tick " << tick;
                ASSERT_EQ(text.rfind(stem, 0), 0u) << context << ": " << Quote(text);
                const std::size_t dots = text.size() - stem.size();
                ASSERT_EQ(text.find_first_not_of('.', stem.size()), std::string::npos)
                    << context << ": " << Quote(text);
                EXPECT_NE(text, shown) << context << ": tick " << tick << " changed nothing";
                if (dots == 3) {
                    startsOver.push_back(tick);
                } else {
                    EXPECT_EQ(dots, shown.size() - stem.size() + 1) << context << ", tick " << tick;
                }
                EXPECT_LE(dots, static_cast<std::size_t>(row.DotsThatFit)) << context << ", tick " << tick;
                shown = text;
            }
            // The first tick shows three dots; the label's last dot is shown
            // at tick DotsThatFit - 2, and the tick after starts over.
            const std::vector<int> expected = {1, row.DotsThatFit - 1, 2 * (row.DotsThatFit - 2) + 1};
            EXPECT_EQ(startsOver, expected) << context;
        }
    }
}

TEST_F(LauncherFrame, DestroyStopsTheTimerAndPostsQuitWithoutDefaultProcessing) {
    Platform::WindowHandle window = CreateWindowOfRun();
    Run->ExitCode = 3010;  // the worker's word
    for (int time = 0; time < 2; ++time) {  // a second notice is handled the same
        EXPECT_EQ(LauncherWndProc(window, Platform::WmDestroy, 0, 0), 0);
    }
    const std::vector<std::string> expected = {
        "KillTimer [Orvanta 2002 SetupLauncher] 12553", "DeleteFont [font 96]", "PostQuitMessage 3010",
        "KillTimer [Orvanta 2002 SetupLauncher] 12553", "PostQuitMessage 3010"};
    EXPECT_EQ(Joined(Transcript), Joined(expected));
}

TEST_F(LauncherFrame, OtherMessagesGoToDefaultProcessingWithTheirArguments) {
    LauncherWndProc(CreateWindowOfRun(), Platform::WmClose, 3, 4);
    EXPECT_EQ(Joined(Transcript), Joined({"DefWindowProcA [Orvanta 2002 SetupLauncher] 0x10 3 4"}));
}

// The frame's rectangles are its sizes at 96 DPI: scaled at every other, the label
// kept inside the client area with the margin it has on the left, the window
// taller (never wider) where the tallest status text would not fit. The
// double's font is 15 pixels a line at 96 DPI, 6 a character. The message
// font is asked for at the window's DPI; where the system can only give its
// own DPI's, its height is scaled by the same rule (Segoe UI 9 pt is -12 at
// 96 DPI, Wine's MS Shell Dlg -11).
TEST_F(LauncherFrame, TheFrameIsScaledToTheWindowsDpiAndTallEnoughForEveryText) {
    struct Case {
        std::uint32_t Dpi;
        const char* Place;   // scaled from 10,10,200,100
        const char* Grown;   // as tall as the tallest text needs
        const char* Label;
        int SegoeHeight;     // -12 at 96 DPI
        int ShellDlgHeight;  // -11 at 96 DPI
    };
    const Case cases[] = {
        {96, "10,10,200,100", "10,10,200,156", "10,10,172,105", -12, -11},
        {120, "13,13,250,125", "13,13,250,198", "13,13,214,133", -15, -14},
        {144, "15,15,300,150", "15,15,300,238", "15,15,258,161", -18, -17},
        {192, "20,20,400,200", "20,20,400,312", "20,20,344,210", -24, -22},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.Dpi = row.Dpi;
        CreateWindowOfRunAtItsDpi();
        const std::string dpi = std::to_string(row.Dpi);
        const std::vector<std::string> expected = {
            "GetWindowDpi [Orvanta 2002 SetupLauncher]",
            "CreateMessageFont " + dpi,
            "SendMessageA [STATIC] 0x30 [font " + dpi + "] 0",
            "GetWorkAreaOrigin [Orvanta 2002 SetupLauncher]",
            std::string("MoveWindow [Orvanta 2002 SetupLauncher] ") + row.Place,
            std::string("MoveWindow [Orvanta 2002 SetupLauncher] ") + row.Grown,
            std::string("MoveWindow [STATIC] ") + row.Label,
        };
        // After the window's and the label's creation.
        ASSERT_GE(Transcript.size(), 2 + expected.size());
        const std::vector<std::string> seen(Transcript.begin() + 2, Transcript.begin() + 2 + expected.size());
        EXPECT_EQ(Joined(seen), Joined(expected)) << row.Dpi;
        EXPECT_EQ(Platform::ScaleByDpi(-12, row.Dpi), row.SegoeHeight) << row.Dpi;
        EXPECT_EQ(Platform::ScaleByDpi(-11, row.Dpi), row.ShellDlgHeight) << row.Dpi;
        EXPECT_EQ(Platform::ScaleByDpi(row.SegoeHeight, 96, row.Dpi), -12) << row.Dpi << ": and back";
    }
}

// A frame so wide that no text fits its client area makes the window no
// taller: every character would take a line of its own.
TEST_F(LauncherFrame, AClientAreaTooNarrowForAnyTextGrowsNothing) {
    Answers.FrameWidth = 190;  // 10 pixels of client area
    CreateWindowOfRunAtItsDpi();
    const std::vector<std::string> moves = LinesStartingWith("MoveWindow");
    EXPECT_EQ(Joined(moves), Joined({"MoveWindow [Orvanta 2002 SetupLauncher] 10,10,200,100",
                                     "MoveWindow [STATIC] 10,10,0,49"}));
}

// Moved to a monitor of 144 DPI: the rectangle the system suggests, a new
// font, the old one freed only once the label has the new one; the window
// grows again where the suggestion is too short for a text.
TEST_F(LauncherFrame, AMonitorChangeTakesTheSuggestedRectangleAndAFontForTheNewDpi) {
    Platform::WindowHandle window = CreateWindowOfRunAtItsDpi();
    Transcript.clear();
    Answers.Dpi = 144;
    Platform::ScreenRectangle suggested;
    suggested.Left = 15;
    suggested.Top = 15;
    suggested.Right = 315;
    suggested.Bottom = 249;
    EXPECT_EQ(LauncherWndProc(window, Platform::WmDpiChanged, (144u << 16) | 144u,
                              reinterpret_cast<std::intptr_t>(&suggested)),
              0);
    const std::vector<std::string> expected = {
        "CreateMessageFont 144",
        "SendMessageA [STATIC] 0x30 [font 144] 1",
        "DeleteFont [font 96]",
        "MoveWindow [Orvanta 2002 SetupLauncher] 15,15,300,234",
        "MoveWindow [Orvanta 2002 SetupLauncher] 15,15,300,245",
        "MoveWindow [STATIC] 15,15,258,161",
    };
    EXPECT_EQ(Joined(Transcript), Joined(expected));
    Transcript.clear();
    LauncherWndProc(window, Platform::WmDestroy, 0, 0);
    EXPECT_EQ(LinesStartingWith("DeleteFont"), std::vector<std::string>{"DeleteFont [font 144]"}) << "freed at the end";
}

// The window's place counts from the corner of its monitor's work area, so
// that a taskbar at the top or the left covers none of it; the label's place
// in the client area stays. A monitor change takes the system's suggestion
// as it is.
TEST_F(LauncherFrame, TheWindowIsPlacedFromTheWorkAreasCornerAtTheWindowsDpi) {
    struct Case {
        std::uint32_t Dpi;
        std::int32_t Left;  // the work area's corner
        std::int32_t Top;
        const char* Place;
        const char* Grown;
        const char* Label;
    };
    const Case cases[] = {
        {96, 0, 40, "10,50,200,100", "10,50,200,156", "10,10,172,105"},  // a taskbar at the top
        {96, 60, 0, "70,10,200,100", "70,10,200,156", "10,10,172,105"},  // one at the left
        {144, 0, 60, "15,75,300,150", "15,75,300,238", "15,15,258,161"},
        {192, 120, 0, "140,20,400,200", "140,20,400,312", "20,20,344,210"},
        {192, 0, 0, "20,20,400,200", "20,20,400,312", "20,20,344,210"},  // none: the screen's corner
    };
    for (const Case& row : cases) {
        Reset();
        Answers.Dpi = row.Dpi;
        Answers.WorkAreaLeft = row.Left;
        Answers.WorkAreaTop = row.Top;
        const Platform::WindowHandle window = CreateWindowOfRunAtItsDpi();
        const std::string context =
            std::to_string(row.Dpi) + " DPI, work area at " + std::to_string(row.Left) + "," + std::to_string(row.Top);
        EXPECT_EQ(LinesStartingWith("GetWorkAreaOrigin"),
                  std::vector<std::string>{"GetWorkAreaOrigin [Orvanta 2002 SetupLauncher]"})
            << context;
        const std::vector<std::string> expected = {std::string("MoveWindow [Orvanta 2002 SetupLauncher] ") + row.Place,
                                                   std::string("MoveWindow [Orvanta 2002 SetupLauncher] ") + row.Grown,
                                                   std::string("MoveWindow [STATIC] ") + row.Label};
        EXPECT_EQ(Joined(LinesStartingWith("MoveWindow")), Joined(expected)) << context;

        Transcript.clear();
        Platform::ScreenRectangle suggested;
        suggested.Left = 500;
        suggested.Top = 300;
        suggested.Right = 800;
        suggested.Bottom = 538;
        LauncherWndProc(window, Platform::WmDpiChanged, (144u << 16) | 144u,
                        reinterpret_cast<std::intptr_t>(&suggested));
        EXPECT_TRUE(LinesStartingWith("GetWorkAreaOrigin").empty()) << context;
        EXPECT_EQ(LinesStartingWith("MoveWindow [Orvanta 2002 SetupLauncher]").at(0),
                  "MoveWindow [Orvanta 2002 SetupLauncher] 500,300,300,238")
            << context;
    }
}

// The worker asks windows to close by their whole title: the launcher's own
// window must be none of them, or the launcher would close itself.
TEST(LauncherTitle, IsNoneOfTheTitlesTheWorkerAsksToClose) {
    for (const char* title : {Engine::PreviousEditionTitle, Engine::CurrentEditionTitle, Engine::SiblingProductTitle}) {
        EXPECT_STRNE(title, LauncherTitle);
    }
}

}  // namespace
