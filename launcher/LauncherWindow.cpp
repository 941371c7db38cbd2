// The launcher window: its class, its creation and its window procedure.
#include "launcher/Launcher.h"
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

namespace {

// The window's handle is stored before the worker starts: an unattended run
// may be over, and send its destroy notice, before the creation returns.
void OnCreate(WindowHandle window) {
    LauncherWindow = window;
    StatusLabel = CreateWindowExA(0, "STATIC", InitialStatusText, WsChild | WsVisible, 10, 10, 200, 100, window,
                                  0, GetModuleInstance(), nullptr);
    ProgressText = InitialProgressText;
    BeginThread(UpgradeWorker, nullptr);
    SetTimer(window, ProgressTimerId, ProgressTimerPeriod);
}

// An unattended run ends when its work is done, and says how: a close from
// outside (Alt+F4, another program) mid-run would leave a removed edition
// and a setup that goes on. The default mode closes as it always has.
bool OnClose() {
    if (LaunchMode == RunMode::Default) return false;
    WriteRunLog("Close request refused: the run goes on");
    return true;
}

// Every tick counts, whatever its timer id.
void OnTimer() {
    if (!SilentUpgrade) return;
    ProgressText += '.';
    SetWindowTextA(StatusLabel, ProgressText.c_str());
}

// The same whether the window is really being destroyed or the worker sent
// the notice to end the launcher.
void OnDestroy(WindowHandle window) {
    KillTimer(window, ProgressTimerId);
    PostQuitMessage(RunExitCode);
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
WindowHandle CreateLauncherWindow() {
    const bool isShown = LaunchMode != RunMode::Quiet;
    WindowHandle window = CreateWindowExA(0, LauncherClassName, LauncherTitle,
                                          (isShown ? WsVisible : 0) | LauncherStyleBit, 10, 10, 200, 100, nullptr, 0,
                                          GetModuleInstance(), nullptr);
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
