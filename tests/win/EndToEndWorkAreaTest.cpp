// The launcher's window beside a taskbar at the top or at the left of the
// screen: its place, 10,10 at 96 DPI scaled to the window's DPI, counts from
// the corner of the work area. Each test runs under the work area that its
// CTest test gives the X screen (wine-run's WINE_RUN_WORK_AREA, as a desktop's
// taskbar sets it), and alone: the screen is every prefix's. SystemParametersInfo's
// SPI_SETWORKAREA cannot stand in for it here: Wine keeps that work area in the
// calling process alone, and the monitors' work areas stay as they were.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace harness;
using namespace endtoend;

namespace {

int Scaled(int value, int dpi) { return MulDiv(value, dpi, 96); }

void ExpectTheWindowFromTheWorkAreasCorner(LONG left, LONG top) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const std::string corner = std::to_string(monitor.rcWork.left) + "," + std::to_string(monitor.rcWork.top);
    ASSERT_EQ(corner, std::to_string(left) + "," + std::to_string(top))
        << "the screen's work area is not the one this test is run under (WINE_RUN_WORK_AREA)";
    // The prefix's LogPixels, which every program started after it is set reads.
    for (int dpi : {96, 192}) {
        ASSERT_EQ(SetRegistryDword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", dpi), ERROR_SUCCESS);
        // Without setup.exe its box comes up, and the window stays until closed.
        const std::string folder = PrepareStartFolder(false, false);
        Launcher launcher = StartLauncher(folder);
        ASSERT_NE(launcher.label, nullptr) << dpi;
        const Box box = WaitForBox();
        ASSERT_NE(box.handle, nullptr) << dpi;
        const RECT window = WindowRect(launcher.window);
        EXPECT_EQ(window.left, left + Scaled(10, dpi)) << dpi;
        EXPECT_EQ(window.top, top + Scaled(10, dpi)) << dpi;
        EXPECT_EQ(window.right - window.left, Scaled(200, dpi)) << dpi;
        ASSERT_TRUE(Answer(box, IDOK)) << dpi;
        ASSERT_TRUE(PostMessageA(launcher.window, WM_CLOSE, 0, 0)) << dpi;
        EXPECT_EQ(launcher.process.WaitForExit(Timeout), std::optional<DWORD>(0)) << dpi;
    }
}

}  // namespace

TEST(EndToEndWorkArea, BelowATaskbarAtTheTop) { ExpectTheWindowFromTheWorkAreasCorner(0, 40); }

TEST(EndToEndWorkArea, RightOfATaskbarAtTheLeft) { ExpectTheWindowFromTheWorkAreasCorner(60, 0); }
