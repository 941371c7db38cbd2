// The Windows operations the launcher uses, declared without <windows.h>.
//
// A function named after a Windows call stands for that call with the
// arguments the launcher passes; one that takes several calls is named after
// what it does, and its comment says which. platform/win32 implements them
// over the real API, the host tests link a scripted double instead. Only
// portable types cross this line.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"

#if defined(_WIN32) && !defined(_WIN64)
#define PLATFORM_CALLBACK __stdcall
#else
#define PLATFORM_CALLBACK
#endif

namespace Platform {

using WindowHandle = void*;
using ModuleHandle = void*;
using CursorHandle = void*;
using KernelHandle = void*;

using WindowProcedure = std::intptr_t(PLATFORM_CALLBACK*)(WindowHandle window, std::uint32_t message,
                                                            std::uintptr_t wParam, std::intptr_t lParam);
using ThreadProcedure = std::uint32_t (*)(void* parameter);

// Windows constants the launcher passes, with their system values, named
// after the system's own (which <windows.h> takes as macros).
constexpr std::uint32_t WmCreate = 0x0001;
constexpr std::uint32_t WmDestroy = 0x0002;
constexpr std::uint32_t WmClose = 0x0010;
constexpr std::uint32_t WmTimer = 0x0113;
constexpr std::uint32_t CsVRedraw = 0x0001;
constexpr std::uint32_t CsHRedraw = 0x0002;
constexpr std::uintptr_t IdcArrow = 0x7F00;
constexpr std::uintptr_t ColorMenu = 4;
constexpr std::uint32_t WsVisible = 0x10000000;
constexpr std::uint32_t WsChild = 0x40000000;
constexpr int SwHide = 0;
constexpr int SwShowMaximized = 3;
constexpr int SwShow = 5;
constexpr std::uint32_t MbOk = 0x0;
constexpr std::uint32_t MbYesNo = 0x4;
constexpr std::uint32_t MbRetryCancel = 0x5;
constexpr std::uint32_t MbIconHand = 0x10;
constexpr std::uint32_t MbIconError = MbIconHand;
constexpr std::uint32_t MbIconInformation = 0x40;
constexpr std::uint32_t MbSystemModal = 0x1000;
constexpr std::uint32_t MbTaskModal = 0x2000;
constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdRetry = 4;
constexpr int IdYes = 6;
constexpr std::uint32_t Infinite = 0xFFFFFFFF;
constexpr std::uint32_t MbIconWarning = 0x30;
constexpr std::uint32_t WaitObject0 = 0;
constexpr std::uint32_t WaitTimeout = 0x102;
// File times count 100-nanosecond steps.
constexpr std::uint64_t FileTimeTicksPerSecond = 10000000;

// The fields of a window class record; the size field is the system's own.
struct WindowClass {
    std::uint32_t Style = 0;
    WindowProcedure Procedure = nullptr;
    int ClassExtraBytes = 0;
    int WindowExtraBytes = 0;
    ModuleHandle Instance = nullptr;
    void* Icon = nullptr;
    CursorHandle Cursor = nullptr;
    std::uintptr_t Background = 0;  // a brush handle, or a system colour plus 1
    const char* MenuName = nullptr;
    const char* ClassName = nullptr;
    void* SmallIcon = nullptr;
};

// The fields of a message record, laid out as the system's own, so that the
// system reads and fills it in place.
struct Message {
    WindowHandle Window = nullptr;
    std::uint32_t Code = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::uint32_t Time = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// --- user32 ---------------------------------------------------------------
std::uint16_t RegisterClassExA(const WindowClass& windowClass);
CursorHandle LoadCursorA(ModuleHandle instance, std::uintptr_t cursorId);
WindowHandle CreateWindowExA(std::uint32_t extendedStyle, const char* className, const char* title,
                             std::uint32_t style, int x, int y, int width, int height, WindowHandle parent,
                             std::uintptr_t menuOrControlId, ModuleHandle instance, void* creationData);
void ShowWindow(WindowHandle window, int showCommand);
void UpdateWindow(WindowHandle window);
void SetWindowTextA(WindowHandle window, const char* text);
int GetMessageA(Message& message, WindowHandle window, std::uint32_t first, std::uint32_t last);
void TranslateMessage(const Message& message);
void DispatchMessageA(const Message& message);
std::intptr_t DefWindowProcA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);
void PostQuitMessage(int exitCode);
std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam);
void PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
// A top-level window whose whole title is the given text, of any class.
WindowHandle FindWindowA(const char* title);
void SetTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t periodMilliseconds);
void KillTimer(WindowHandle window, std::uintptr_t timerId);
WindowHandle GetFocus();
// A null caption shows the system's default title.
int MessageBoxA(WindowHandle owner, const char* text, const char* caption, std::uint32_t flags);
bool IsWindowVisible(WindowHandle window);
// The next character of a text in the ANSI code page, a double-byte one whole.
const char* CharNextA(const char* position);
void SetForegroundWindow(WindowHandle window);

// --- kernel32 -------------------------------------------------------------
ModuleHandle GetModuleInstance();
// The calling thread's last error.
std::uint32_t GetLastError();
// "error <n>: <the system's own text for it>" on one line, in the user's
// language; "error <n>" alone where the system has no text.
AnsiText DescribeError(std::uint32_t error);
// Milliseconds since the system started, never wrapping.
std::uint64_t GetTickCount64();
// The full name of the process's own program file; empty when it cannot be had.
AnsiText GetModuleFileNameA();
// The Windows folder and the system folder, without a trailing backslash
// (but for a drive's root); empty when they cannot be had.
AnsiText GetWindowsDirectoryA();
AnsiText GetSystemDirectoryA();
// The machine's shared Windows folder, the same in every session of a
// terminal server; as the two above.
AnsiText GetSystemWindowsDirectoryA();
// The session the process runs in; 1 when it cannot be told.
std::uint32_t GetProcessSessionId();

std::uint32_t WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds);
void CloseHandle(KernelHandle handle);
void Sleep(std::uint32_t milliseconds);
// What the run's log names first: the command line as the process was
// given it; the computer's name (empty where it cannot be had); "Windows
// <major>.<minor> build <build>" and its service pack, if any, as the system
// reports itself to a program that declares every version it supports.
AnsiText GetCommandLineA();
AnsiText GetComputerNameA();
AnsiText DescribeWindowsVersion();
// The arguments of the command line, the program's name first, split by the
// C run time's rules; none at all where the line cannot be turned into the
// ANSI code page.
int GetArgumentCount();
const char* GetArgument(int index);
// The text with each %NAME% of a variable of the process's environment
// replaced by its value (the name's case ignored); any other %NAME% stays as
// it stands, and so does the whole text where the system cannot expand it.
AnsiText ExpandEnvironmentStringsA(const AnsiText& text);

// Whether the first characters of both texts (ANSI code page), so many bytes
// long, are the same as the file system compares names: ordinal, case folded,
// whatever the locale.
bool CompareStringOrdinal(const char* left, const char* right, std::size_t length);

// --- the shell: opening a document ----------------------------------------
// Asks the desktop's shell, which runs as the signed-in user, to open the file
// with its default verb (the shell windows automation); false when there is no
// such shell or any step of asking it fails.
bool OpenWithDesktopShell(const char* file, const char* parameters, const AnsiText& directory, int showCommand);
// Opens the file with its default verb in this process, as a caller that ends
// soon after must: synchronously, on a COM-initialised thread, with no error
// dialog. True when the shell reports success.
bool ShellExecuteExA(const char* file, const char* parameters, const AnsiText& directory, int showCommand);

// --- run-time library layer ----------------------------------------------
// True for an existing file, never for a folder.
bool FileExists(const AnsiText& name);
// Sets the process's current directory; a failure is ignored by the callers.
bool SetCurrentDir(const AnsiText& folder);
// Starts the procedure on a new thread under the top-level error report:
// an error escaping it shows the "Application Error" box and ends the
// process with exit code 1.
void BeginThread(ThreadProcedure procedure, void* parameter);
// From now on an escaping error is reported in the run's log only, with no
// box: nobody may be there to close it.
void HideErrorReportBox();
// Ends the process with the code; does not return.
[[noreturn]] void ExitProgram(int exitCode);

}  // namespace Platform
