// The launcher's window at 96 and at 192 DPI, the prefix's LogPixels, which
// every program started after it is set reads: the frame of 200 x 100 at
// 10,10 scaled, the label inside the window in the message font, and every
// status text within the label. A screenshot of each goes to the build folder.
#include "tests/win/EndToEndSupport.h"
#include "texts/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace harness;
using namespace endtoend;

namespace {

int Scaled(int value, int dpi) { return MulDiv(value, dpi, 96); }

// The box around the dark pixels (the text's ink) of a region of the device
// context; empty when there are none.
RECT InkBox(HDC source, int x, int y, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    GdiFlush();
    RECT box = {width, height, 0, 0};
    const auto* pixels = static_cast<const unsigned char*>(bits);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned char* pixel = pixels + 4 * (row * width + column);
            if (pixel[0] + pixel[1] + pixel[2] >= 3 * 96) continue;
            box.left = std::min<LONG>(box.left, column);
            box.top = std::min<LONG>(box.top, row);
            box.right = std::max<LONG>(box.right, column + 1);
            box.bottom = std::max<LONG>(box.bottom, row + 1);
        }
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return box;
}

// The ink of the text as the font draws it at the top left of a white area.
RECT InkOfText(HFONT font, const std::string& text, int width, int height) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
    HGDIOBJ previousFont = SelectObject(memory, font);
    RECT area = {0, 0, width, height};
    FillRect(memory, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, TRANSPARENT);
    DrawTextA(memory, text.c_str(), -1, &area, DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL);
    const RECT box = InkBox(memory, 0, 0, width, height);
    SelectObject(memory, previousFont);
    SelectObject(memory, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return box;
}

std::string Describe(const RECT& box) {
    return std::to_string(box.right - box.left) + " x " + std::to_string(box.bottom - box.top);
}

std::vector<std::string> EveryStatusText() {
    std::vector<std::string> texts(std::begin(StatusTexts), std::end(StatusTexts));
    for (const char* stem : ProgressStems) texts.push_back(stem + std::string(ProgressDotsShownWhole, '.'));
    return texts;
}

std::string ShotPath(const char* name) {
    const char* build = std::getenv("ORVANTA_BUILD_DIR");
    return build == nullptr ? std::string() : WindowsPathOf(std::string(build) + "/screenshots/" + name + ".bmp");
}

void ExpectTheFrameAt(int dpi, const char* shot) {
    ASSERT_EQ(SetRegistryDword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", dpi), ERROR_SUCCESS);
    HDC ownScreen = GetDC(nullptr);
    const int seen = GetDeviceCaps(ownScreen, LOGPIXELSY);
    ReleaseDC(nullptr, ownScreen);
    ASSERT_EQ(seen, 96) << "the test's own process keeps the DPI it started with";
    // Without setup.exe its box comes up, and the window stays until closed.
    const std::string folder = PrepareStartFolder(false, false);
    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    const Box box = WaitForBox();
    ASSERT_NE(box.handle, nullptr);

    const RECT window = WindowRect(launcher.window);
    EXPECT_EQ(window.left, Scaled(10, dpi));
    EXPECT_EQ(window.top, Scaled(10, dpi));
    EXPECT_EQ(window.right - window.left, Scaled(200, dpi));
    EXPECT_GE(window.bottom - window.top, Scaled(100, dpi));
    // Inside the client area, as far from its right edge as from its left.
    const RECT client = ClientRect(launcher.window);
    RECT label = WindowRect(launcher.label);
    MapWindowPoints(nullptr, launcher.window, reinterpret_cast<POINT*>(&label), 2);
    EXPECT_EQ(label.left, Scaled(10, dpi));
    EXPECT_EQ(label.top, Scaled(10, dpi));
    EXPECT_EQ(client.right - label.right, Scaled(10, dpi));
    EXPECT_GE(client.bottom - label.bottom, Scaled(10, dpi));

    HFONT font = MessageFontAt(dpi);
    ASSERT_NE(font, nullptr);
    LOGFONTW described = {};
    GetObjectW(font, sizeof described, &described);
    EXPECT_LT(described.lfHeight, 0);
    for (const std::string& text : EveryStatusText()) {
        EXPECT_LE(TextHeight(font, text, label.right - label.left), label.bottom - label.top) << text;
    }
    // The label's text is drawn in that font, not in the System font: its ink
    // is the ink of the same text drawn here in the message font.
    const int width = label.right - label.left, height = label.bottom - label.top;
    POINT origin = {label.left, label.top};
    ClientToScreen(launcher.window, &origin);
    HDC screen = GetDC(nullptr);
    const RECT shown = InkBox(screen, origin.x, origin.y, width, height);
    ReleaseDC(nullptr, screen);
    const RECT drawn = InkOfText(font, ControlText(launcher.label), width, height);
    EXPECT_GT(drawn.right, drawn.left);
    EXPECT_EQ(Describe(shown), Describe(drawn)) << ControlText(launcher.label);
    DeleteObject(font);

    const std::string path = ShotPath(shot);
    if (!path.empty()) {
        MakeFolders(path.substr(0, path.rfind('\\')));
        EXPECT_TRUE(SaveScreenRegion(path, window.right + Scaled(10, dpi), window.bottom + Scaled(10, dpi))) << path;
    }
    ASSERT_TRUE(Answer(box, IDOK));
    ASSERT_TRUE(PostMessageA(launcher.window, WM_CLOSE, 0, 0));
    EXPECT_EQ(launcher.process.WaitForExit(Timeout), std::optional<DWORD>(0));
}

}  // namespace

TEST(EndToEndDpi, At96TheFrameHasItsOwnSizeAndEveryTextFitsItsLabel) { ExpectTheFrameAt(96, "launcher-96dpi"); }

TEST(EndToEndDpi, At192TheFrameIsTwiceAsLargeAndEveryTextFitsItsLabel) { ExpectTheFrameAt(192, "launcher-192dpi"); }
