// The launcher window: its class, its creation and its window procedure.
#include "launcher/Launcher.h"
#include "launcher/SharedGlobals.h"
#include "machinery/Children.h"
#include "platform/RunLog.h"
#include "roads/Roads.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

// The stem that ProgressText grew from; UI thread only.
const char* ShownStem = nullptr;
// The run the window is the frame of, set before the window is created.
RunRecord* ShownRun = nullptr;
// The label's font, the message font at the window's DPI; UI thread only.
FontHandle ShownFont = nullptr;
// The label's size as the frame was last laid out; UI thread only.
ClientSize ShownLabel;

// The window's handle is stored before the worker starts: an unattended run
// may be over, and send its destroy notice, before the creation returns.
// The label's font is set before anything is drawn, and the frame laid out
// at the window's DPI.
void OnCreate(WindowHandle window) {
    LauncherWindow = window;
    const FrameRectangle& label = StatusLabelRectangle;
    const char* first = ShownRun->Taken == Road::Removal ? InitialRemovalText : InitialStatusText;
    StatusLabel = CreateWindowExA(0, "STATIC", first, WsChild | WsVisible | SsEditControl, label.X, label.Y,
                                  label.Width, label.Height, window, 0, GetModuleInstance(), nullptr);
    const std::uint32_t dpi = GetWindowDpi(window);
    ShownFont = CreateMessageFont(dpi);
    SendMessageA(StatusLabel, WmSetFont, reinterpret_cast<std::uintptr_t>(ShownFont), 0);
    ShownLabel = LayOutFrame(window, StatusLabel, ShownFont, dpi, PlaceInWorkArea(window, dpi));
    ShownStem = ProgressStem;
    ProgressText = ShownStem;
    BeginThread(UpgradeWorker, ShownRun);
    SetTimer(window, ProgressTimerId, ProgressTimerPeriod);
}

// An unattended run ends when its work is done, and says how: a close from
// outside (Alt+F4, another program) mid-run would leave a removed edition
// and a setup that goes on. The default mode closes as it always has, its
// log telling what it leaves running.
bool OnClose() {
    if (!ShownRun->IsUnattended()) {
        TellWindowClosed(*ShownRun);
        return false;
    }
    WriteRunLog("Close request refused: the run goes on");
    return true;
}

// Every tick counts, whatever its timer id. A new stem starts the text over,
// and so does a dot that would fall below the label's last line: a setup
// may run for longer than any label holds dots, and a window that stops
// changing looks hung.
void OnTimer() {
    if (!SilentUpgrade && !ShowsProgressDots) return;
    const char* stem = ProgressStem;
    ProgressText += '.';
    const char* grown = ProgressText.c_str();
    if (stem != ShownStem || MeasureTallestText(ShownFont, &grown, 1, ShownLabel.Width) > ShownLabel.Height) {
        ShownStem = stem;
        ProgressText = stem;
        ProgressText += '.';
    }
    SetWindowTextA(StatusLabel, ProgressText.c_str());
}

// The window moved to a monitor of another DPI: the rectangle the system
// suggests, and the font anew for the new DPI (the old one freed once the
// label no longer uses it).
void OnDpiChanged(WindowHandle window, std::uintptr_t wParam, std::intptr_t lParam) {
    const std::uint32_t dpi = static_cast<std::uint32_t>(wParam & 0xFFFF);
    const ScreenRectangle& suggested = *reinterpret_cast<const ScreenRectangle*>(lParam);
    FontHandle font = CreateMessageFont(dpi);
    if (font != nullptr) {
        SendMessageA(StatusLabel, WmSetFont, reinterpret_cast<std::uintptr_t>(font), 1);
        DeleteFont(ShownFont);
        ShownFont = font;
    }
    const FrameRectangle place = {suggested.Left, suggested.Top, suggested.Right - suggested.Left,
                                  suggested.Bottom - suggested.Top};
    ShownLabel = LayOutFrame(window, StatusLabel, ShownFont, dpi, place);
}

// The same whether the window is really being destroyed or the worker sent
// the notice to end the launcher; the label draws no more.
void OnDestroy(WindowHandle window) {
    KillTimer(window, ProgressTimerId);
    DeleteFont(ShownFont);
    ShownFont = nullptr;
    PostQuitMessage(ShownRun->ExitCode);
}

}  // namespace

bool RegisterLauncherClass() {
    WindowClass windowClass;
    windowClass.Style = CsHRedraw | CsVRedraw;
    windowClass.Procedure = LauncherWndProc;
    windowClass.Instance = GetModuleInstance();
    windowClass.Cursor = LoadCursorA(nullptr, IdcArrow);
    windowClass.Background = ColorMenu + 1;
    windowClass.ClassName = LauncherClassName;
    return RegisterClassExA(windowClass) != 0;
}

// A small overlapped window with no caption bits and no system menu; a quiet
// run's is never shown.
WindowHandle CreateLauncherWindow(RunRecord& run) {
    ShownRun = &run;
    const bool isShown = run.Mode != RunMode::Quiet;
    const FrameRectangle& place = LauncherWindowRectangle;
    WindowHandle window = CreateWindowExA(0, LauncherClassName, LauncherTitle, (isShown ? WsVisible : 0) | LauncherStyleBit,
                                          place.X, place.Y, place.Width, place.Height, nullptr, 0, GetModuleInstance(),
                                          nullptr);
    if (window != nullptr && isShown) {
        ShowWindow(window, SwShow);
        UpdateWindow(window);
    }
    return window;
}

std::intptr_t PLATFORM_CALLBACK LauncherWndProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                                std::intptr_t lParam) {
    switch (message) {
        case WmCreate: OnCreate(window); break;
        case WmTimer: OnTimer(); break;
        case WmClose:
            if (OnClose()) return 0;
            break;
        case WmDpiChanged: OnDpiChanged(window, wParam, lParam); return 0;
        case WmDestroy: OnDestroy(window); return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
