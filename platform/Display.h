// The seam's screen: the dots per inch that the window is drawn at, the
// system's message font at them, and the sizes of windows and texts.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace Platform {

using FontHandle = void*;

constexpr std::uint32_t WmSetFont = 0x0030;
constexpr std::uint32_t WmDpiChanged = 0x02E0;
// A STATIC control that breaks its lines as a multi-line edit control does:
// a word too long for a line (the progress dots) goes on in the next.
constexpr std::uint32_t SsEditControl = 0x2000;
// The DPI that the frame's sizes are given at.
constexpr std::uint32_t StandardDpi = 96;

// A size in pixels at the DPI that was given at another (fromDpi): rounded
// to the nearest pixel, a half away from zero, as MulDiv rounds. Font
// heights are negative (a character's height) or positive (a cell's).
int ScaleByDpi(int value, std::uint32_t dpi, std::uint32_t fromDpi = StandardDpi);

// A rectangle as the system gives it (a window's, in screen coordinates):
// its edges, the right and bottom ones just outside.
struct ScreenRectangle {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

// A point on the screen, as the system gives it.
struct ScreenPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// The window's DPI: its monitor's where the system keeps a DPI per monitor
// (GetDpiForWindow), else the system's; for no window, the system's
// (GetDpiForSystem, else the screen's LOGPIXELSY).
std::uint32_t GetWindowDpi(WindowHandle window);
// The system's message font (the non-client metrics' lfMessageFont) at the
// DPI: asked for at that DPI where the system can (SystemParametersInfoForDpi),
// else the system DPI's, its height scaled; null when none can be made.
FontHandle CreateMessageFont(std::uint32_t dpi);
void DeleteFont(FontHandle font);
// The height in pixels that the tallest of the texts takes in the font, each
// broken into lines at the width as a STATIC control of SsEditControl breaks
// it (at its returns and between words, a word too long for a line within
// it, tabs expanded); the screen's device context is taken once for all.
int MeasureTallestText(FontHandle font, const char* const* texts, int count, int width);
// The width and height of the window's client area.
struct ClientSize {
    int Width = 0;
    int Height = 0;
};
ClientSize GetClientSize(WindowHandle window);
// Moves and sizes the window (a child's in its parent's client area), redrawn.
void MoveWindow(WindowHandle window, int x, int y, int width, int height);
// The top-left corner of the work area (the screen without the taskbar and
// the bars docked at its edges) of the monitor the window is on, or of the
// one nearest to it; 0,0 when no monitor can be had.
ScreenPoint GetWorkAreaOrigin(WindowHandle window);

}  // namespace Platform
