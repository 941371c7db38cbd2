// The limit of the benchmark: the launcher's window with nothing behind it. It
// registers the same class record, creates the same window and status label, runs
// the same 2 s timer and message loop, and ends the same way: a thread looks once a
// second for the setup's clean-up window and, once there is none, sends the
// destroy notification. Built with LIMIT_WITH_LAUNCHER_IMPORTS it also imports the
// libraries the launcher uses beyond kernel32 and user32 (advapi32 and gdi32, and
// shell32, which the launcher loads only at its end), without calling them: the cost of
// loading those libraries at start, on its own.
#include <windows.h>
#if defined(LIMIT_WITH_LAUNCHER_IMPORTS)
#include <shellapi.h>
#endif

namespace {

constexpr char ClassName[] = "Orvanta 2002 SetupLauncher";
constexpr char Title[] = "Orvanta 2002 Setup";
constexpr char InitialStatusText[] = "Preparing Installation\rPlease wait..";
constexpr char CleanUpTitle[] = "InstallSHIELD Delete";
constexpr UINT_PTR ProgressTimer = 12553;
constexpr UINT ProgressTimerPeriod = 2000;
constexpr DWORD LookPause = 1000;

HWND Window;

// The window handle is stored before the thread starts: with no clean-up window
// the thread ends the program at once.
DWORD WINAPI WatchCleanUpWindow(void*) {
    while (FindWindowA(nullptr, CleanUpTitle) != nullptr) Sleep(LookPause);
    SendMessageA(Window, WM_DESTROY, 0, 0);
    return 1;
}

void OnCreate(HWND window) {
    Window = window;
    CreateWindowExA(0, "STATIC", InitialStatusText, WS_CHILD | WS_VISIBLE, 10, 10, 200, 100, window, nullptr,
                    GetModuleHandleA(nullptr), nullptr);
    CloseHandle(CreateThread(nullptr, 0, WatchCleanUpWindow, nullptr, 0, nullptr));
    SetTimer(window, ProgressTimer, ProgressTimerPeriod, nullptr);
}

void OnDestroy(HWND window) {
    KillTimer(window, ProgressTimer);
    PostQuitMessage(0);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: OnCreate(window); break;
        case WM_DESTROY: OnDestroy(window); return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

#if defined(LIMIT_WITH_LAUNCHER_IMPORTS)
// Addresses read at start make the loader bind the libraries, as the launcher's
// imports do; no function is called.
using RegistryOpen = decltype(&RegOpenKeyExA);
using FontMake = decltype(&CreateFontIndirectW);
using ShellOpen = decltype(&ShellExecuteA);
volatile RegistryOpen KeptRegistryImport = RegOpenKeyExA;
volatile FontMake KeptFontImport = CreateFontIndirectW;
volatile ShellOpen KeptShellImport = ShellExecuteA;
#endif

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
#if defined(LIMIT_WITH_LAUNCHER_IMPORTS)
    if (KeptRegistryImport == nullptr || KeptShellImport == nullptr) return 1;
#endif
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(0x7F00));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    windowClass.lpszClassName = ClassName;
    if (RegisterClassExA(&windowClass) == 0) return 0;

    HWND window = CreateWindowExA(0, ClassName, Title, WS_VISIBLE | 0x2, 10, 10, 200, 100, nullptr, nullptr,
                                  instance, nullptr);
    if (window == nullptr) return 0;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) != 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    ExitProcess(static_cast<UINT>(message.wParam));
}
