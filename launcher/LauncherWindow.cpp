// The launcher window: its class, its creation and its window procedure.
#include "launcher/Launcher.h"
#include "platform/RunLog.h"
#include "roads/Roads.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

// The stem that ProgressText grew from; UI thread only.
const char* ShownStem = nullptr;
// The run the window is the frame of, set before the window is created.
RunRecord* ShownRun = nullptr;

// The window's handle is stored before the worker starts: an unattended run
// may be over, and send its destroy notice, before the creation returns.
void OnCreate(WindowHandle window) {
    LauncherWindow = window;
    const FrameRectangle& label = StatusLabelRectangle;
    StatusLabel = CreateWindowExA(0, "STATIC", InitialStatusText, WsChild | WsVisible, label.X, label.Y, label.Width,
                                  label.Height, window, 0, GetModuleInstance(), nullptr);
    ShownStem = ProgressStem;
    ProgressText = ShownStem;
    BeginThread(UpgradeWorker, ShownRun);
    SetTimer(window, ProgressTimerId, ProgressTimerPeriod);
}

// An unattended run ends when its work is done, and says how: a close from
// outside (Alt+F4, another program) mid-run would leave a removed edition
// and a setup that goes on. The default mode closes as it always has.
bool OnClose() {
    if (!ShownRun->IsUnattended()) return false;
    WriteRunLog("Close request refused: the run goes on");
    return true;
}

// Every tick counts, whatever its timer id. A new stem starts the text over.
void OnTimer() {
    if (!SilentUpgrade && !ShowsProgressDots) return;
    const char* stem = ProgressStem;
    if (stem != ShownStem) {
        ShownStem = stem;
        ProgressText = stem;
    }
    ProgressText += '.';
    SetWindowTextA(StatusLabel, ProgressText.c_str());
}

// The same whether the window is really being destroyed or the worker sent
// the notice to end the launcher.
void OnDestroy(WindowHandle window) {
    KillTimer(window, ProgressTimerId);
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
        case WmDestroy: OnDestroy(window); return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
