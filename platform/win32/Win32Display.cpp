// The seam's screen over the real API. The per-monitor functions of Windows 10
// are looked up at run time; before them, the system's DPI is every window's.
#include "platform/win32/Win32Internal.h"

#include "platform/Display.h"

namespace Platform {

namespace {

static_assert(sizeof(ScreenRectangle) == sizeof(RECT), "rectangle differs from RECT");

using DpiOfWindow = UINT(WINAPI*)(HWND);
using DpiOfSystem = UINT(WINAPI*)();
using MetricsForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

UINT ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : StandardDpi;
}

UINT SystemDpi() {
    const auto ofSystem = FindUser32Function<DpiOfSystem>("GetDpiForSystem");
    return ofSystem != nullptr ? ofSystem() : ScreenDpi();
}

}  // namespace

std::uint32_t GetWindowDpi(WindowHandle window) {
    const auto ofWindow = FindUser32Function<DpiOfWindow>("GetDpiForWindow");
    const UINT dpi = window != nullptr && ofWindow != nullptr ? ofWindow(static_cast<HWND>(window)) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

// The wide record, which SystemParametersInfoForDpi alone knows, without the
// padded border's field, which older systems refuse; the message font comes
// before it.
FontHandle CreateMessageFont(std::uint32_t dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
    const auto forDpi = FindUser32Function<MetricsForDpi>("SystemParametersInfoForDpi");
    if (forDpi == nullptr || !forDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, dpi)) {
        if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return nullptr;
        LONG& height = metrics.lfMessageFont.lfHeight;
        height = ScaleByDpi(height, dpi, SystemDpi());
    }
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

void DeleteFont(FontHandle font) {
    if (font != nullptr) ::DeleteObject(static_cast<HFONT>(font));
}

int MeasureTallestText(FontHandle font, const char* const* texts, int count, int width) {
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) return 0;
    HGDIOBJ previous = ::SelectObject(screen, font != nullptr ? font : ::GetStockObject(SYSTEM_FONT));
    int tallest = 0;
    for (int index = 0; index < count; ++index) {
        RECT rect = {0, 0, width, 0};
        const int height =
            ::DrawTextA(screen, texts[index], -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL);
        if (height > tallest) tallest = height;
    }
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    return tallest;
}

ClientSize GetClientSize(WindowHandle window) {
    RECT rect{};
    ::GetClientRect(static_cast<HWND>(window), &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void MoveWindow(WindowHandle window, int x, int y, int width, int height) {
    ::MoveWindow(static_cast<HWND>(window), x, y, width, height, TRUE);
}

ScreenPoint GetWorkAreaOrigin(WindowHandle window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = ::MonitorFromWindow(static_cast<HWND>(window), MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr || !::GetMonitorInfoA(monitor, &info)) return {};
    return {info.rcWork.left, info.rcWork.top};
}

}  // namespace Platform
