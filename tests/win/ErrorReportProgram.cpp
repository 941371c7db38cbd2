// error-report.exe: lets one error escape, chosen by its argument, the ways the
// launcher's code can: from a thread started through the platform layer, from
// the entry routine, from a window procedure. The top-level error report is
// installed first, as the launcher's WinMain does; a window titled
// "Error Report Program" of the main thread shows whether the box disables it.
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/IniFile.h"
#include "platform/Platform.h"
#include "platform/win32/Win32Internal.h"

namespace {

constexpr char ProgramWindowTitle[] = "Error Report Program";
constexpr char PlainClass[] = "ErrorReportPlain";
constexpr char ThrowingClass[] = "ErrorReportThrowing";
constexpr UINT ThrowMessage = WM_APP + 1;

// Through a pointer the compiler cannot see to be null, so the access happens.
int* volatile NullTarget = nullptr;

std::uint32_t ThrowIniFileError(void*) { throw Platform::IniFileError("X:\\setup.iss"); }
std::uint32_t ThrowRuntimeError(void*) { throw std::runtime_error("boom"); }
std::uint32_t WriteThroughNull(void*) {
    *NullTarget = 1;
    return 0;
}

void CreatePlainWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = PlainClass;
    RegisterClassA(&windowClass);
    CreateWindowExA(0, PlainClass, ProgramWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 100, nullptr,
                    nullptr, windowClass.hInstance, nullptr);
}

std::intptr_t PLATFORM_CALLBACK ThrowingProcedure(Platform::WindowHandle window, std::uint32_t message,
                                                  std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == ThrowMessage) throw std::runtime_error("");
    return Platform::DefWindowProcA(window, message, wParam, lParam);
}

void RunMessageLoop() {
    Platform::Message message;
    while (Platform::GetMessageA(message, nullptr, 0, 0) > 0) {
        Platform::TranslateMessage(message);
        Platform::DispatchMessageA(message);
    }
}

void StartFailingThread(Platform::ThreadProcedure procedure) {
    CreatePlainWindow();
    Platform::BeginThread(procedure, nullptr);
    RunMessageLoop();
}

// The main thread's part, called the way WinMain calls LauncherMain.
void Run(const char* mode) {
    if (std::strcmp(mode, "thread-ini-error") == 0) return StartFailingThread(ThrowIniFileError);
    if (std::strcmp(mode, "thread-runtime-error") == 0) return StartFailingThread(ThrowRuntimeError);
    if (std::strcmp(mode, "thread-write-fault") == 0) return StartFailingThread(WriteThroughNull);
    if (std::strcmp(mode, "main-runtime-error") == 0) {
        CreatePlainWindow();
        throw std::runtime_error("The entry routine failed.");
    }
    if (std::strcmp(mode, "main-read-fault") == 0) {
        CreatePlainWindow();
        volatile int value = *NullTarget;
        static_cast<void>(value);
        return;
    }
    if (std::strcmp(mode, "window-procedure") == 0) {
        Platform::WindowClass windowClass;
        windowClass.Procedure = ThrowingProcedure;
        windowClass.Instance = Platform::GetModuleInstance();
        windowClass.ClassName = ThrowingClass;
        Platform::RegisterClassExA(windowClass);
        Platform::WindowHandle window =
            Platform::CreateWindowExA(0, ThrowingClass, ProgramWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                      300, 100, nullptr, 0, windowClass.Instance, nullptr);
        Platform::PostMessageA(window, ThrowMessage, 0, 0);
        return RunMessageLoop();
    }
    throw std::invalid_argument(mode);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    Platform::InstallTopLevelErrorReport();
    try {
        Run(commandLine);
    } catch (...) {
        Platform::ReportCurrentException(__builtin_return_address(0));
    }
    return 0;
}
