// error-report.exe: lets one error escape, chosen by its argument, the ways the
// launcher's code can: an allocation that fails, or a fault, in a thread started
// through the platform layer, in the entry routine, or in a window procedure.
// Built as the launcher is (no C++ run time, the program's own operator new),
// with the top-level error report installed first, as the launcher's WinMain
// does; a window titled "Error Report Program" of the main thread shows whether
// the box disables it.
#include <cstdint>
#include <cstring>

#include "platform/AnsiText.h"
#include "platform/Platform.h"
#include "platform/RunLog.h"
#include "platform/win32/Win32Internal.h"

namespace {

constexpr char ProgramWindowTitle[] = "Error Report Program";
constexpr char PlainClass[] = "ErrorReportPlain";
constexpr char FailingClass[] = "ErrorReportFailing";
constexpr UINT FailMessage = WM_APP + 1;

// Through a pointer the compiler cannot see to be null, so the access happens.
int* volatile NullTarget = nullptr;

// More than a 32-bit process can ever be given, asked of the program's new.
void AllocateTooMuch() {
    volatile std::size_t size = 0xFFFFFF00u;
    char* volatile memory = new char[size];
    static_cast<void>(memory);
}

// A text that grows until it cannot.
void GrowTextTooMuch() {
    Platform::AnsiText text(0x10000000u, 'x');
    for (;;) text += text;
}

std::uint32_t AllocateTooMuchOnThread(void*) {
    AllocateTooMuch();
    return 0;
}
std::uint32_t GrowTextTooMuchOnThread(void*) {
    GrowTextTooMuch();
    return 0;
}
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

std::intptr_t PLATFORM_CALLBACK FailingProcedure(Platform::WindowHandle window, std::uint32_t message,
                                                 std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == FailMessage) AllocateTooMuch();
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
    if (std::strcmp(mode, "thread-out-of-memory") == 0) return StartFailingThread(AllocateTooMuchOnThread);
    // As an unattended run reports: into its log, with no box.
    if (std::strcmp(mode, "quiet-out-of-memory") == 0) {
        Platform::HideErrorReportBox();
        Platform::OpenRunLog("C:\\error-report.log", Platform::AnsiText());
        return StartFailingThread(AllocateTooMuchOnThread);
    }
    if (std::strcmp(mode, "thread-text-out-of-memory") == 0) return StartFailingThread(GrowTextTooMuchOnThread);
    if (std::strcmp(mode, "thread-write-fault") == 0) return StartFailingThread(WriteThroughNull);
    if (std::strcmp(mode, "main-out-of-memory") == 0) {
        CreatePlainWindow();
        return AllocateTooMuch();
    }
    if (std::strcmp(mode, "main-read-fault") == 0) {
        CreatePlainWindow();
        volatile int value = *NullTarget;
        static_cast<void>(value);
        return;
    }
    if (std::strcmp(mode, "window-procedure") == 0) {
        Platform::WindowClass windowClass;
        windowClass.Procedure = FailingProcedure;
        windowClass.Instance = Platform::GetModuleInstance();
        windowClass.ClassName = FailingClass;
        Platform::RegisterClassExA(windowClass);
        Platform::WindowHandle window =
            Platform::CreateWindowExA(0, FailingClass, ProgramWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                      300, 100, nullptr, 0, windowClass.Instance, nullptr);
        Platform::PostMessageA(window, FailMessage, 0, 0);
        return RunMessageLoop();
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    Platform::InstallTopLevelErrorReport();
    Run(commandLine);
    return 0;
}
