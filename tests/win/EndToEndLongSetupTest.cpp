// A silent setup that runs longer than the label holds dots: the launcher's
// window goes on changing to the setup's end, its dots starting over once the
// next one would fall below the label's last line.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace harness;
using namespace endtoend;

namespace {

// Longer than a label at this prefix's 96 DPI takes to fill, a dot every 2 s.
constexpr DWORD SetupMilliseconds = 6 * 60 * 1000;

std::string WithDots(int dots) { return ProgressStem + std::string(dots, '.'); }

// The text for a failure message, its return spelled out.
std::string Spelled(const std::string& text) {
    std::string spelled;
    for (char character : text) spelled += character == '\r' ? std::string("\\r") : std::string(1, character);
    return "\"" + spelled + "\"";
}

}  // namespace

TEST(EndToEndLongSetup, APassiveSetupOfSixMinutesChangesTheLabelToItsEnd) {
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"},
                                         {"ResultCode", "0"},
                                         {"ProgressSeconds", std::to_string(SetupMilliseconds / 1000)}});
    Process launcher = StartProgram(desk.folder + "\\OrvantaSetup.exe", "/passive", desk.folder);
    ASSERT_TRUE(launcher.IsStarted()) << GetLastError();
    const HWND window = WaitForWindow(LauncherClass, LauncherTitle, Timeout);
    ASSERT_NE(window, nullptr);
    HWND label = nullptr;
    ASSERT_TRUE(
        WaitUntil([&] { return (label = FindWindowExA(window, nullptr, "STATIC", nullptr)) != nullptr; }, Timeout));
    TextSampler texts(label);
    const std::optional<std::vector<RunLog>> setups = WaitForRunLog("setup", "progress_window_shown", Timeout);
    ASSERT_TRUE(setups.has_value());

    // How many dots the label holds, as the system breaks its lines. The frame
    // is laid out before its worker starts: by the setup's start at the latest.
    const RECT area = WindowRect(label);
    const int width = area.right - area.left, height = area.bottom - area.top;
    HFONT font = MessageFontAt(96);
    ASSERT_NE(font, nullptr);
    int dotsThatFit = 2;
    while (dotsThatFit < 1000 && TextHeight(font, WithDots(dotsThatFit + 1), width) <= height) ++dotsThatFit;
    const int ticks = static_cast<int>(SetupMilliseconds / 2000);
    ASSERT_LT(dotsThatFit - 2, ticks) << "the setup ends before the label is full of dots";

    // Near the setup's end the label still changes.
    const DWORD nearEnd = TickOf(setups->at(0), "progress_window_shown") + SetupMilliseconds - 15000;
    const LONG untilNearEnd = static_cast<LONG>(nearEnd - GetTickCount());
    if (untilNearEnd > 0) Sleep(static_cast<DWORD>(untilNearEnd));
    ASSERT_TRUE(launcher.IsRunning());
    const std::string before = ControlText(label);
    Sleep(5000);
    const std::string after = ControlText(label);
    EXPECT_GE(DotsOf(before), 3) << Spelled(before);
    EXPECT_GE(DotsOf(after), 3) << Spelled(after);
    EXPECT_NE(before, after) << "the label stood still for 5 s";

    const Ending ending = WaitForEndWithoutBoxes(launcher, 2 * Timeout);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(ending.boxes.empty());

    // Each progress text fits the label and has one dot more than the one
    // before, or it starts over at three, which it does exactly when the next
    // dot would not have fitted.
    int startsOver = 0;
    int previous = -1;
    for (const std::string& text : TextsOf(texts.Stop())) {
        const int dots = DotsOf(text);
        if (dots < 0) continue;
        EXPECT_LE(TextHeight(font, text, width), height) << Spelled(text);
        if (previous >= 0 && dots != previous + 1) {
            EXPECT_EQ(dots, 3) << "after " << previous << " dots";
            EXPECT_GT(TextHeight(font, WithDots(previous + 1), width), height) << "started over after " << previous;
            ++startsOver;
        }
        previous = dots;
    }
    DeleteObject(font);
    EXPECT_GE(startsOver, 1) << "the label holds " << dotsThatFit << " dots; the last text had " << previous;
}
