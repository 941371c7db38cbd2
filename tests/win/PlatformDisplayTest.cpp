// The seam's screen over the real API: the DPI a window is drawn at, the
// message font at a DPI, and a text's height as a STATIC control lays it out.
#include "platform/Display.h"
#include "platform/Platform.h"
#include "tests/win/harness/Harness.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

HFONT Font(Platform::FontHandle font) { return static_cast<HFONT>(font); }

NONCLIENTMETRICSW MetricsAt(UINT dpi) {
    NONCLIENTMETRICSW metrics;
    EXPECT_TRUE(harness::ReadMetricsAtDpi(dpi, metrics)) << dpi;
    return metrics;
}

}  // namespace

// The system's own message font, at each DPI asked for; a STATIC control keeps
// it as its font.
TEST(PlatformDisplay, TheMessageFontIsTheSystemsAtTheDpiAskedFor) {
    for (const UINT dpi : {96u, 120u, 144u, 192u}) {
        Platform::FontHandle font = Platform::CreateMessageFont(dpi);
        ASSERT_NE(font, nullptr) << dpi;
        LOGFONTW made = {};
        ASSERT_EQ(GetObjectW(Font(font), sizeof made, &made), static_cast<int>(sizeof made));
        const NONCLIENTMETRICSW metrics = MetricsAt(dpi);
        EXPECT_EQ(made.lfHeight, metrics.lfMessageFont.lfHeight) << dpi;
        EXPECT_EQ(std::wstring(made.lfFaceName), std::wstring(metrics.lfMessageFont.lfFaceName)) << dpi;

        HWND label = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(label, nullptr);
        SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)), Font(font)) << dpi;
        DestroyWindow(label);
        Platform::DeleteFont(font);
    }
    const NONCLIENTMETRICSW at96 = MetricsAt(96), at192 = MetricsAt(192);
    EXPECT_LT(at192.lfMessageFont.lfHeight, at96.lfMessageFont.lfHeight) << "taller at 192 DPI";
}

// Every window of a process that declares no other is drawn at the system's DPI.
TEST(PlatformDisplay, AWindowsDpiIsTheScreensWithoutPerMonitorDpi) {
    HDC screen = GetDC(nullptr);
    const int screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 10, 10, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Platform::GetWindowDpi(window), static_cast<std::uint32_t>(screenDpi));
    EXPECT_EQ(Platform::GetWindowDpi(nullptr), static_cast<std::uint32_t>(screenDpi));
    const Platform::ClientSize client = Platform::GetClientSize(window);
    EXPECT_EQ(client.Width, 200);
    EXPECT_EQ(client.Height, 100);
    Platform::MoveWindow(window, 20, 30, 150, 60);
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 20);
    EXPECT_EQ(rect.top, 30);
    EXPECT_EQ(rect.right, 170);
    EXPECT_EQ(rect.bottom, 90);
    DestroyWindow(window);
}

// As a STATIC control breaks its text: at its returns, between words, and
// within a word too long for a line.
// The tallest of several is the one measured.
TEST(PlatformDisplay, ATextsHeightIsItsLinesAsAStaticControlBreaksThem) {
    Platform::FontHandle font = Platform::CreateMessageFont(96);
    ASSERT_NE(font, nullptr);
    const auto height = [font](const std::string& text, int width) {
        const char* texts[] = {text.c_str()};
        return Platform::MeasureTallestText(font, texts, 1, width);
    };
    const int line = height("Starting Setup..", 1000);
    ASSERT_GT(line, 0);
    EXPECT_EQ(height("Preparing Installation\rPlease wait..", 1000), 2 * line);
    EXPECT_EQ(height("Upgrading Network installation..", 60), 3 * line);
    EXPECT_GE(height(std::string(200, '.'), 100), 3 * line);
    const std::string dots(200, '.');
    const char* several[] = {"Starting Setup..", dots.c_str(), "Preparing Installation\rPlease wait.."};
    EXPECT_EQ(Platform::MeasureTallestText(font, several, 3, 100), height(dots, 100));
    Platform::DeleteFont(font);
}
