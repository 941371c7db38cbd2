// The seam's user32, kernel32 and advapi32 operations over the real API.
#include "platform/win32/Win32Internal.h"

#include <tlhelp32.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

namespace Platform {

namespace {

static_assert(sizeof(STARTUPINFOA) <= sizeof(StartupRecord::Bytes), "startup record too small");

// The message record is the system's own.
static_assert(sizeof(Message) == sizeof(MSG), "message record differs from MSG");
static_assert(offsetof(Message, Window) == offsetof(MSG, hwnd) && offsetof(Message, Code) == offsetof(MSG, message) &&
                  offsetof(Message, WParam) == offsetof(MSG, wParam) &&
                  offsetof(Message, LParam) == offsetof(MSG, lParam) && offsetof(Message, Time) == offsetof(MSG, time) &&
                  offsetof(Message, X) == offsetof(MSG, pt.x) && offsetof(Message, Y) == offsetof(MSG, pt.y),
              "message record differs from MSG");

HWND Window(WindowHandle window) { return static_cast<HWND>(window); }
std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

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

void GetStartupInfoA(StartupRecord& startup) {
    STARTUPINFOA system{};
    system.cb = sizeof system;
    ::GetStartupInfoA(&system);
    std::memcpy(startup.Bytes, &system, sizeof system);
}

namespace {

// The list of the handles a child inherits: the lock's, and nothing else.
class InheritedHandles {
public:
    InheritedHandles() {
        for (int index = 0; index < HeldLock.Count; ++index) Handles[Count++] = HeldLock.Handles[index];
        SIZE_T size = sizeof Room;
        if (Count == 0 || !::InitializeProcThreadAttributeList(List(), 1, 0, &size)) return;
        IsMade = true;
        IsReady = ::UpdateProcThreadAttribute(List(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, Handles,
                                              Count * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    }
    ~InheritedHandles() {
        if (IsMade) ::DeleteProcThreadAttributeList(List());
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    // Null where there is nothing to inherit, or the system cannot list it.
    LPPROC_THREAD_ATTRIBUTE_LIST Get() { return IsReady ? List() : nullptr; }

private:
    LPPROC_THREAD_ATTRIBUTE_LIST List() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(Room); }

    HANDLE Handles[LockHandles::Capacity] = {};
    DWORD Count = 0;
    alignas(8) unsigned char Room[128] = {};
    bool IsMade = false;
    bool IsReady = false;
};

}  // namespace

bool CreateProcessA(const AnsiText& program, const AnsiText& commandLine, std::uint32_t creationFlags,
                    const StartupRecord& startup, ProcessRecord& process) {
    AnsiText writable = commandLine;
    STARTUPINFOEXA system{};
    std::memcpy(&system.StartupInfo, startup.Bytes, sizeof system.StartupInfo);
    InheritedHandles inherited;
    system.lpAttributeList = inherited.Get();
    if (system.lpAttributeList != nullptr) {
        system.StartupInfo.cb = sizeof system;
        creationFlags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION started{};
    if (!::CreateProcessA(program.c_str(), writable.data(writable.size()), nullptr, nullptr,
                          system.lpAttributeList != nullptr, creationFlags, nullptr, nullptr, &system.StartupInfo,
                          &started)) {
        return false;
    }
    process.Process = started.hProcess;
    process.Thread = started.hThread;
    process.ProcessId = started.dwProcessId;
    process.ThreadId = started.dwThreadId;
    return true;
}

void ResumeThread(KernelHandle thread) { ::ResumeThread(thread); }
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

std::uint32_t GetExitCodeProcess(KernelHandle process) {
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return code;
}

AnsiText QueryFullProcessImageNameA(KernelHandle process) {
    AnsiText image;
    DWORD length = MAX_PATH * 4;
    const BOOL named = ::QueryFullProcessImageNameA(process, 0, image.data(length), &length);
    image.resize(named ? length : 0);
    return image;
}

AnsiText GetCurrentDirectoryA() {
    AnsiText folder;
    DWORD needed = ::GetCurrentDirectoryA(0, nullptr);
    while (needed != 0) {
        const DWORD length = ::GetCurrentDirectoryA(needed, folder.data(needed));
        if (length < needed) {
            folder.resize(length);
            return folder;
        }
        needed = length;  // the size the folder now needs, terminator included
    }
    return AnsiText();
}

bool CopyFileA(const AnsiText& source, const AnsiText& target, bool failIfExists) {
    return ::CopyFileA(source.c_str(), target.c_str(), failIfExists) != FALSE;
}

bool ReplaceWithCopy(const AnsiText& source, const AnsiText& target) {
    ::DeleteFileA(target.c_str());
    return ::CopyFileA(source.c_str(), target.c_str(), TRUE) != FALSE;
}

bool GetFileLastWriteTime(const AnsiText& name, std::uint64_t& lastWrite) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) return false;
    lastWrite = Ticks(data.ftLastWriteTime);
    return true;
}

std::uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

AnsiText TempFolderOf(DWORD(WINAPI* getTempPath)(DWORD, LPSTR)) {
    char folder[MAX_PATH + 1] = "";
    const DWORD length = getTempPath(sizeof folder, folder);
    return length != 0 && length < sizeof folder ? AnsiText(folder) : AnsiText();
}

AnsiText GetTempPathA() { return TempFolderOf(::GetTempPathA); }

namespace {

// Steps over "." and "..", which name no entry of the folder's own.
bool TakeEntry(HANDLE search, WIN32_FIND_DATAA& data, bool isFirst, FolderEntry& entry) {
    for (bool found = isFirst; found || ::FindNextFileA(search, &data); found = false) {
        const char* name = data.cFileName;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        entry.Name = name;
        entry.Attributes = data.dwFileAttributes;
        return true;
    }
    return false;
}

}  // namespace

KernelHandle FindFirstFileA(const AnsiText& pattern, FolderEntry& entry) {
    WIN32_FIND_DATAA data;
    HANDLE search = ::FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return nullptr;
    if (TakeEntry(search, data, true, entry)) return search;
    ::FindClose(search);
    return nullptr;
}

bool FindNextFileA(KernelHandle search, FolderEntry& entry) {
    WIN32_FIND_DATAA data;
    return TakeEntry(search, data, false, entry);
}

void FindClose(KernelHandle search) { ::FindClose(search); }

KernelHandle CreateToolhelp32Snapshot() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    return snapshot != INVALID_HANDLE_VALUE ? snapshot : nullptr;
}

namespace {

using ProcessStep = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);

bool TakeProcessId(ProcessStep step, KernelHandle snapshot, std::uint32_t& processId) {
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    if (!step(snapshot, &entry)) return false;
    processId = entry.th32ProcessID;
    return true;
}

}  // namespace

bool Process32First(KernelHandle snapshot, std::uint32_t& processId) {
    return TakeProcessId(::Process32First, snapshot, processId);
}

bool Process32Next(KernelHandle snapshot, std::uint32_t& processId) {
    return TakeProcessId(::Process32Next, snapshot, processId);
}

// The limited right is given for other users' and services' processes too,
// where an administrator may not read their memory.
AnsiText QueryFullProcessImageNameA(std::uint32_t processId) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) return AnsiText();
    AnsiText image = QueryFullProcessImageNameA(static_cast<KernelHandle>(process));
    ::CloseHandle(process);
    return image;
}

bool TerminateProcess(KernelHandle process, std::uint32_t exitCode) {
    return ::TerminateProcess(process, exitCode) != FALSE;
}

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

namespace {

bool IsBlank(WCHAR character) { return character == L' ' || character == L'\t'; }

}  // namespace

ArgumentList SplitCommandLine(const WCHAR* position) {
    // Each argument takes at least one character of the line, its terminator
    // included; the name alone may take two ("") and give none.
    auto* wide = new WCHAR[::lstrlenW(position) + 2];
    WCHAR* end = wide;
    if (*position == L'"') {
        for (++position; *position != L'\0' && *position != L'"'; ) *end++ = *position++;
        if (*position != L'\0') ++position;
    } else {
        while (*position != L'\0' && !IsBlank(*position)) *end++ = *position++;
    }
    *end++ = L'\0';
    ArgumentList list;
    list.Count = 1;
    for (;;) {
        while (IsBlank(*position)) ++position;
        if (*position == L'\0') break;
        bool inQuotes = false;
        for (;;) {
            unsigned backslashes = 0;
            for (; *position == L'\\'; ++position) ++backslashes;
            if (*position == L'"') {
                for (; backslashes >= 2; backslashes -= 2) *end++ = L'\\';
                if (backslashes == 1) {
                    *end++ = L'"';
                } else if (inQuotes && position[1] == L'"') {
                    *end++ = L'"';
                    ++position;
                } else {
                    inQuotes = !inQuotes;
                }
                ++position;
                continue;
            }
            for (; backslashes > 0; --backslashes) *end++ = L'\\';
            if (*position == L'\0' || (!inQuotes && IsBlank(*position))) break;
            *end++ = *position++;
        }
        *end++ = L'\0';
        ++list.Count;
    }
    const int wideLength = static_cast<int>(end - wide);
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wideLength, nullptr, 0, nullptr, nullptr);
    auto* text = new char[length > 0 ? length : 1];
    if (length <= 0 || ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wideLength, text, length, nullptr,
                                             nullptr) != length) {
        // Nothing the launcher can read: the program's name alone, empty.
        text[0] = '\0';
        list.Count = 1;
    }
    delete[] wide;
    list.Values = text;
    return list;
}

namespace {

const ArgumentList& Arguments() {
    static ArgumentList list = SplitCommandLine(::GetCommandLineW());
    return list;
}

}  // namespace

int GetArgumentCount() { return Arguments().Count; }
const char* GetArgument(int index) {
    const ArgumentList& list = Arguments();
    if (index < 0 || index >= list.Count) return "";
    const char* value = list.Values;
    for (; index > 0; --index) value += std::strlen(value) + 1;
    return value;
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
