// The run log, the standin.ini options and the timed window of the test programs.
#include "tests/win/common/ProgramSupport.h"

#include <cstdlib>
#include <utility>

namespace program {

namespace {

std::string ModulePath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

std::string CurrentDirectory() {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

// The variable's value, "" when it is not set.
std::string Variable(const char* name) {
    char value[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length < sizeof value ? value : "(too long)";
}

std::string ConfigPath() { return OwnFolder() + "\\standin.ini"; }

// The 100 ns units since 1601 of GetSystemTimeAsFileTime, as one decimal number.
std::string SystemTimeNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    return std::to_string(value.QuadPart);
}

constexpr const char TimedWindowClass[] = "OrvantaTimedWindow";
constexpr UINT_PTR LifetimeTimer = 1;

LRESULT CALLBACK TimedWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == LifetimeTimer) DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

std::string LogFolder() {
    char folder[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableA(LogFolderVariable, folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return DefaultLogFolder;
    return folder;
}

RunLog::RunLog(const std::string& program) {
    std::string folder = LogFolder();
    MakeFolders(folder);
    path_ = folder + "\\" + program + "-" + std::to_string(GetCurrentProcessId()) + ".log";
    std::string facts;
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"program", program},
                                     {"pid", std::to_string(GetCurrentProcessId())},
                                     {"start_tick", std::to_string(GetTickCount())},
                                     {"start_time", SystemTimeNow()},
                                     {"command_line", GetCommandLineA()},
                                     {"current_directory", CurrentDirectory()},
                                     {"temp", Variable("TEMP")},
                                     {"tmp", Variable("TMP")},
                                     {"module", ModulePath()}}) {
        facts += std::string(key) + "=" + value + "\r\n";
    }
    Append(facts);
}

void RunLog::Write(const std::string& key, const std::string& value) const { Append(key + "=" + value + "\r\n"); }

void RunLog::Append(const std::string& lines) const {
    // One append each time, the file opened and closed around it, so that a reader
    // never sees half a line and the threads of one program can share the log.
    HANDLE file = CreateFileA(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    CloseHandle(file);
}

void RunLog::Event(const std::string& key) const { Write(key, std::to_string(GetTickCount())); }

std::string OwnFolder() {
    std::string path = ModulePath();
    return path.substr(0, path.find_last_of('\\'));
}

std::string ConfigText(const char* section, const char* key, const char* fallback) {
    char value[2048] = {};
    GetPrivateProfileStringA(section, key, fallback, value, sizeof value, ConfigPath().c_str());
    return value;
}

long ConfigNumber(const char* section, const char* key, long fallback) {
    std::string text = ConfigText(section, key, "");
    if (text.empty()) return fallback;
    return std::strtol(text.c_str(), nullptr, 0);
}

void ShowWindowFor(const RunLog& log, const std::string& name, const std::string& title, long seconds, int left,
                   int top) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = TimedWindowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = TimedWindowClass;
    RegisterClassA(&windowClass);  // fails harmlessly when a first window registered it

    HWND window = CreateWindowExA(0, TimedWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, left, top,
                                  320, 120, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        log.Write(name + "_error", std::to_string(GetLastError()));
        return;
    }
    log.Event(name + "_shown");
    if (seconds >= 0) SetTimer(window, LifetimeTimer, static_cast<UINT>(seconds * 1000), nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    log.Event(name + "_destroyed");
}

bool HasRole(const char* role) {
    char value[64] = {};
    const DWORD length = GetEnvironmentVariableA(RoleVariable, value, sizeof value);
    return length > 0 && length < sizeof value && lstrcmpA(value, role) == 0;
}

bool StartCopyOfItself(const RunLog& log, const char* role, DWORD creationFlags) {
    // The copy is meant to outlive this process: set the mark in the environment
    // it inherits, which this process leaves at once anyway.
    SetEnvironmentVariableA(RoleVariable, role);
    std::string commandLine = GetCommandLineA();
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information = {};
    const std::string module = ModulePath();
    const BOOL isStarted = CreateProcessA(module.c_str(), commandLine.data(), nullptr, nullptr, FALSE, creationFlags,
                                          nullptr, nullptr, &startup, &information);
    SetEnvironmentVariableA(RoleVariable, nullptr);
    if (!isStarted) {
        log.Write(std::string(role) + "_error", std::to_string(GetLastError()));
        return false;
    }
    log.Write(std::string(role) + "_started", std::to_string(information.dwProcessId));
    CloseHandle(information.hThread);
    CloseHandle(information.hProcess);
    return true;
}

void WaitSeconds(long seconds) { Sleep(seconds < 0 ? INFINITE : static_cast<DWORD>(seconds) * 1000); }

void WaitForFile(const RunLog& log, const std::string& file) {
    log.Event("file_wait_start");
    while (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(50);
    log.Event("file_wait_end");
}

void ScheduleDeletionAtRestart(const RunLog& log, const std::string& file) {
    const bool isScheduled =
        WriteTextFile(file, "in use\r\n") && MoveFileExA(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    log.Write(isScheduled ? "deletion_scheduled" : "deletion_error",
              isScheduled ? file : std::to_string(GetLastError()));
}

bool MakeFolders(const std::string& folder) {
    if (CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    std::string::size_type cut = folder.find_last_of('\\');
    if (cut == std::string::npos || cut < 3) return false;
    return MakeFolders(folder.substr(0, cut)) && CreateDirectoryA(folder.c_str(), nullptr);
}

bool WriteTextFile(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL isWritten = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return isWritten && written == content.size();
}

}  // namespace program
