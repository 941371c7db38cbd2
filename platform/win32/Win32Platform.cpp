// The seam's user32 operations and the process's own kernel32 and advapi32
// facts over the real API.
#include "platform/win32/Win32Internal.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"
#include "platform/Isolation.h"

namespace Platform {

namespace {

// The message record is the system's own.
static_assert(sizeof(Message) == sizeof(MSG), "message record differs from MSG");
static_assert(offsetof(Message, Window) == offsetof(MSG, hwnd) && offsetof(Message, Code) == offsetof(MSG, message) &&
                  offsetof(Message, WParam) == offsetof(MSG, wParam) &&
                  offsetof(Message, LParam) == offsetof(MSG, lParam) && offsetof(Message, Time) == offsetof(MSG, time) &&
                  offsetof(Message, X) == offsetof(MSG, pt.x) && offsetof(Message, Y) == offsetof(MSG, pt.y),
              "message record differs from MSG");

HWND Window(WindowHandle window) { return static_cast<HWND>(window); }

MSG* System(Message& message) { return reinterpret_cast<MSG*>(&message); }
const MSG* System(const Message& message) { return reinterpret_cast<const MSG*>(&message); }

}  // namespace

std::uint16_t RegisterClassExA(const WindowClass& windowClass) {
    WNDCLASSEXA record{};
    record.cbSize = sizeof record;
    record.style = windowClass.Style;
    // The same calling convention and argument sizes as the system's own.
    record.lpfnWndProc = reinterpret_cast<WNDPROC>(windowClass.Procedure);
    record.cbClsExtra = windowClass.ClassExtraBytes;
    record.cbWndExtra = windowClass.WindowExtraBytes;
    record.hInstance = static_cast<HINSTANCE>(windowClass.Instance);
    record.hIcon = static_cast<HICON>(windowClass.Icon);
    record.hCursor = static_cast<HCURSOR>(windowClass.Cursor);
    record.hbrBackground = reinterpret_cast<HBRUSH>(windowClass.Background);
    record.lpszMenuName = windowClass.MenuName;
    record.lpszClassName = windowClass.ClassName;
    record.hIconSm = static_cast<HICON>(windowClass.SmallIcon);
    return ::RegisterClassExA(&record);
}

CursorHandle LoadCursorA(ModuleHandle instance, std::uintptr_t cursorId) {
    return ::LoadCursorA(static_cast<HINSTANCE>(instance), MAKEINTRESOURCEA(cursorId));
}

WindowHandle CreateWindowExA(std::uint32_t extendedStyle, const char* className, const char* title,
                             std::uint32_t style, int x, int y, int width, int height, WindowHandle parent,
                             std::uintptr_t menuOrControlId, ModuleHandle instance, void* creationData) {
    return ::CreateWindowExA(extendedStyle, className, title, style, x, y, width, height, Window(parent),
                             reinterpret_cast<HMENU>(menuOrControlId), static_cast<HINSTANCE>(instance),
                             creationData);
}

void ShowWindow(WindowHandle window, int showCommand) { ::ShowWindow(Window(window), showCommand); }
void UpdateWindow(WindowHandle window) { ::UpdateWindow(Window(window)); }
void SetWindowTextA(WindowHandle window, const char* text) { ::SetWindowTextA(Window(window), text); }

int GetMessageA(Message& message, WindowHandle window, std::uint32_t first, std::uint32_t last) {
    return ::GetMessageA(System(message), Window(window), first, last);
}

void TranslateMessage(const Message& message) { ::TranslateMessage(System(message)); }
void DispatchMessageA(const Message& message) { ::DispatchMessageA(System(message)); }

std::intptr_t DefWindowProcA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
    return ::DefWindowProcA(Window(window), message, wParam, lParam);
}

void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    return ::SendMessageA(Window(window), message, wParam, lParam);
}

void PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    ::PostMessageA(Window(window), message, wParam, lParam);
}

WindowHandle FindWindowA(const char* title) { return ::FindWindowA(nullptr, title); }

void SetTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t periodMilliseconds) {
    ::SetTimer(Window(window), timerId, periodMilliseconds, nullptr);
}

void KillTimer(WindowHandle window, std::uintptr_t timerId) { ::KillTimer(Window(window), timerId); }

WindowHandle GetFocus() { return ::GetFocus(); }

int MessageBoxA(WindowHandle owner, const char* text, const char* caption, std::uint32_t flags) {
    return ::MessageBoxA(Window(owner), text, caption, flags);
}

const char* CharNextA(const char* position) { return ::CharNextA(position); }
bool IsWindowVisible(WindowHandle window) { return ::IsWindowVisible(Window(window)) != FALSE; }
void SetForegroundWindow(WindowHandle window) { ::SetForegroundWindow(Window(window)); }

ModuleHandle GetModuleInstance() { return ::GetModuleHandleA(nullptr); }

std::uint32_t GetLastError() { return ::GetLastError(); }

AnsiText DescribeError(std::uint32_t error) {
    AnsiText text = "error " + DecimalText(static_cast<std::int32_t>(error));
    char* message = nullptr;
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                    nullptr, error, 0, reinterpret_cast<LPSTR>(&message), 0, nullptr);
    // Without its closing full stop and blanks, as it stands inside a line.
    while (length > 0 && (message[length - 1] == '.' || static_cast<unsigned char>(message[length - 1]) <= ' ')) --length;
    if (length > 0) {
        text += ": ";
        text.append(message, length);
    }
    ::LocalFree(message);
    return text;
}

AnsiText GetCommandLineA() { return ::GetCommandLineA(); }

AnsiText GetComputerNameA() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = sizeof name;
    return ::GetComputerNameA(name, &length) ? AnsiText(name, length) : AnsiText();
}

// In the ANSI code page the count the system gives may be a character short
// (its documentation asks for one more): the room is grown until a character
// is spare, and the length is read up to the terminator.
AnsiText ExpandEnvironmentStringsA(const AnsiText& text) {
    AnsiText expanded;
    DWORD room = static_cast<DWORD>(text.size()) + 2;
    for (int attempt = 0; attempt < 3; ++attempt) {
        char* buffer = expanded.data(room);
        const DWORD needed = ::ExpandEnvironmentStringsA(text.c_str(), buffer, room);
        if (needed == 0) return text;
        if (needed < room) {
            expanded.resize(static_cast<std::size_t>(::lstrlenA(buffer)));
            return expanded;
        }
        room = needed + 2;
    }
    return text;
}

AnsiText DescribeWindowsVersion() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!::GetVersionExA(&version)) return AnsiText();
    AnsiText text = "Windows " + DecimalText(static_cast<std::int32_t>(version.dwMajorVersion)) + "." +
                    DecimalText(static_cast<std::int32_t>(version.dwMinorVersion)) + " build " +
                    DecimalText(static_cast<std::int32_t>(version.dwBuildNumber));
    if (version.szCSDVersion[0] != '\0') text += AnsiText(" ") + version.szCSDVersion;
    return text;
}
std::uint64_t GetTickCount64() { return ::GetTickCount64(); }

// A name that filled the buffer may have been cut short: the room is grown,
// up to the longest path there is.
AnsiText GetModuleFileNameA() {
    AnsiText name;
    for (DWORD room = MAX_PATH + 1; room <= 32768; room *= 2) {
        const DWORD length = ::GetModuleFileNameA(nullptr, name.data(room), room);
        if (length == 0) return AnsiText();
        if (length < room) {
            name.resize(length);
            return name;
        }
    }
    return AnsiText();
}

// The system's folders are never longer than MAX_PATH.
AnsiText SystemFolderOf(UINT(WINAPI* getFolder)(LPSTR, UINT)) {
    char folder[MAX_PATH + 1];
    const UINT length = getFolder(folder, sizeof folder);
    return length != 0 && length < sizeof folder ? AnsiText(folder, length) : AnsiText();
}

AnsiText GetWindowsDirectoryA() { return SystemFolderOf(::GetWindowsDirectoryA); }
AnsiText GetSystemDirectoryA() { return SystemFolderOf(::GetSystemDirectoryA); }
AnsiText GetSystemWindowsDirectoryA() { return SystemFolderOf(::GetSystemWindowsDirectoryA); }

std::uint32_t GetProcessSessionId() {
    DWORD session = 1;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return 1;
    return session;
}

std::uint32_t WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds) {
    return ::WaitForSingleObject(handle, milliseconds);
}

void CloseHandle(KernelHandle handle) { ::CloseHandle(handle); }
void Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

// Through UTF-16, as the file system holds the names: a locale's rules (the
// invariant one reads its bytes as code page 1252) would split a double-byte
// character, or fold what the file system keeps apart.
bool CompareStringOrdinal(const char* left, const char* right, std::size_t length) {
    const int count = static_cast<int>(length);
    const int leftLength = ::MultiByteToWideChar(CP_ACP, 0, left, count, nullptr, 0);
    const int rightLength = ::MultiByteToWideChar(CP_ACP, 0, right, count, nullptr, 0);
    if (leftLength <= 0 || leftLength != rightLength) return leftLength == 0 && rightLength == 0 && count == 0;
    auto* wide = static_cast<WCHAR*>(::HeapAlloc(::GetProcessHeap(), 0, sizeof(WCHAR) * 2 * leftLength));
    if (wide == nullptr) return false;
    ::MultiByteToWideChar(CP_ACP, 0, left, count, wide, leftLength);
    ::MultiByteToWideChar(CP_ACP, 0, right, count, wide + leftLength, rightLength);
    const bool isSame = ::CompareStringOrdinal(wide, leftLength, wide + leftLength, rightLength, TRUE) == CSTR_EQUAL;
    ::HeapFree(::GetProcessHeap(), 0, wide);
    return isSame;
}

bool QueryTokenOf(HANDLE process, TOKEN_INFORMATION_CLASS kind, void* buffer, DWORD size) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
    const BOOL answered = ::GetTokenInformation(token, kind, buffer, size, &size);
    ::CloseHandle(token);
    return answered != FALSE;
}

bool QueryProcessToken(TOKEN_INFORMATION_CLASS kind, void* buffer, DWORD size) {
    return QueryTokenOf(::GetCurrentProcess(), kind, buffer, size);
}

bool IsProcessElevated() {
    TOKEN_ELEVATION elevation{};
    return QueryProcessToken(TokenElevation, &elevation, sizeof elevation) && elevation.TokenIsElevated != 0;
}

}  // namespace Platform
