// The frame's geometry at the window's DPI: its sizes of 96 DPI scaled, its
// place counted from the work area's corner, the label kept inside the
// window, the window as tall as the label's tallest text needs in the
// message font.
#include "launcher/Launcher.h"
#include "platform/Display.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

int Larger(int left, int right) { return left > right ? left : right; }
int Smaller(int left, int right) { return left < right ? left : right; }

constexpr int StatusTextCount = sizeof StatusTexts / sizeof StatusTexts[0];
constexpr int ProgressStemCount = sizeof ProgressStems / sizeof ProgressStems[0];

// Every status text, and each progress stem with its dots shown whole.
int MeasureEveryText(FontHandle font, int width) {
    AnsiText progress[ProgressStemCount];
    const char* texts[StatusTextCount + ProgressStemCount];
    for (int index = 0; index < StatusTextCount; ++index) texts[index] = StatusTexts[index];
    for (int index = 0; index < ProgressStemCount; ++index) {
        progress[index] = ProgressStems[index];
        for (int dot = 0; dot < ProgressDotsShownWhole; ++dot) progress[index] += '.';
        texts[StatusTextCount + index] = progress[index].c_str();
    }
    return MeasureTallestText(font, texts, StatusTextCount + ProgressStemCount, width);
}

}  // namespace

FrameRectangle ScaleToDpi(const FrameRectangle& rectangle, std::uint32_t dpi) {
    return {ScaleByDpi(rectangle.X, dpi), ScaleByDpi(rectangle.Y, dpi), ScaleByDpi(rectangle.Width, dpi),
            ScaleByDpi(rectangle.Height, dpi)};
}

FrameRectangle PlaceInWorkArea(WindowHandle window, std::uint32_t dpi) {
    FrameRectangle place = ScaleToDpi(LauncherWindowRectangle, dpi);
    const ScreenPoint origin = GetWorkAreaOrigin(window);
    place.X += origin.X;
    place.Y += origin.Y;
    return place;
}

ClientSize LayOutFrame(WindowHandle window, WindowHandle label, FontHandle font, std::uint32_t dpi,
                       const FrameRectangle& place) {
    MoveWindow(window, place.X, place.Y, place.Width, place.Height);
    const ClientSize client = GetClientSize(window);
    FrameRectangle area = ScaleToDpi(StatusLabelRectangle, dpi);
    area.Width = Larger(0, Smaller(area.Width, client.Width - 2 * area.X));
    area.Height = Larger(0, Smaller(area.Height, client.Height - 2 * area.Y));
    // A client area too narrow for any text grows nothing.
    const int needed = area.Width > 0 ? MeasureEveryText(font, area.Width) : 0;
    if (needed > area.Height) {
        MoveWindow(window, place.X, place.Y, place.Width, place.Height + needed - area.Height);
        area.Height = needed;
    }
    MoveWindow(label, area.X, area.Y, area.Width, area.Height);
    return {area.Width, area.Height};
}
