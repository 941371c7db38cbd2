// The helpers of the Windows tests (Harness.h).
#include "tests/win/harness/Harness.h"

#include "tests/win/common/ProgramSupport.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// Not declared by every SDK's headers: the shell's own call, exported by user32.
extern "C" __declspec(dllimport) BOOL WINAPI SetShellWindow(HWND window);

namespace harness {

namespace {

// make-template copies the test programs here, and registers catcher.exe from here.
constexpr const char TestProgramFolder[] = "C:\\harness";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

}  // namespace

// ---- Texts ----------------------------------------------------------------

bool SameText(const std::string& left, const std::string& right) {
    return lstrcmpiA(left.c_str(), right.c_str()) == 0;
}

int DotsAfter(const std::string& stem, const std::string& text) {
    if (text.compare(0, stem.size(), stem) != 0) return -1;
    const std::string rest = text.substr(stem.size());
    if (rest.empty() || rest.find_first_not_of('.') != std::string::npos) return -1;
    return static_cast<int>(rest.size());
}

// ---- Paths ----------------------------------------------------------------

std::string HarnessFolder() { return TestProgramFolder; }

std::string HarnessProgram(const std::string& name) { return HarnessFolder() + "\\" + name; }

std::string WindowsFolder() {
    char folder[MAX_PATH] = "";
    GetWindowsDirectoryA(folder, sizeof folder);
    return folder;
}

std::string SystemFolder() {
    char folder[MAX_PATH] = "";
    GetSystemDirectoryA(folder, sizeof folder);
    return folder;
}

bool IsInSystemFolder(const std::string& path) {
    const std::string::size_type cut = path.find_last_of('\\');
    if (cut == std::string::npos) return false;
    const std::string folder = path.substr(0, cut);
    char wow64[MAX_PATH] = "";
    const UINT length = GetSystemWow64DirectoryA(wow64, sizeof wow64);
    return SameText(folder, SystemFolder()) || (length > 0 && length < sizeof wow64 && SameText(folder, wow64));
}

std::string LauncherPath() { return WindowsPathOf(Environment("ORVANTA_SETUP_EXE")); }

std::string WindowsPathOf(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string windowsPath = "Z:" + path;
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    return windowsPath;
}

// ---- Files and folders ----------------------------------------------------

std::string MakeStartFolder(const std::string& stem) {
    for (int number = 1;; ++number) {
        std::string folder = "C:\\" + stem + "-" + std::to_string(number);
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
}

bool MakeFolders(const std::string& folder) { return program::MakeFolders(folder); }

bool CopyInto(const std::string& file, const std::string& folder, const std::string& name) {
    std::string target = name;
    if (target.empty()) target = file.substr(file.find_last_of("\\/") + 1);
    return CopyFileA(file.c_str(), (folder + "\\" + target).c_str(), FALSE) != FALSE;
}

bool WriteTextFile(const std::string& path, const std::string& content) { return program::WriteTextFile(path, content); }

std::optional<std::string> ReadTextFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0) content.append(buffer, count);
    CloseHandle(file);
    return content;
}

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SetFileTimes(const std::string& path, WORD year) {
    SYSTEMTIME time = {};
    time.wYear = year;
    time.wMonth = 6;
    time.wDay = 1;
    time.wHour = 12;
    FILETIME fileTime;
    if (!SystemTimeToFileTime(&time, &fileTime)) return false;
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL isSet = SetFileTime(file, &fileTime, &fileTime, &fileTime);
    CloseHandle(file);
    return isSet != FALSE;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteStandInOptions(const std::string& folder, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& options) {
    std::string path = folder + "\\standin.ini";
    bool isWritten = true;
    for (const auto& [key, value] : options) {
        isWritten = WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()) && isWritten;
    }
    return isWritten;
}

// ---- Processes ------------------------------------------------------------

Process::Process(PROCESS_INFORMATION information) : information_(information) {}

Process::Process(Process&& other) noexcept : information_(other.information_) { other.information_ = {}; }

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Terminate();
        information_ = other.information_;
        other.information_ = {};
    }
    return *this;
}

Process::~Process() { Terminate(); }

bool Process::IsRunning() const { return IsStarted() && WaitForSingleObject(information_.hProcess, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::WaitForExit(DWORD timeoutMilliseconds) const {
    if (!IsStarted() || WaitForSingleObject(information_.hProcess, timeoutMilliseconds) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(information_.hProcess, &exitCode);
    return exitCode;
}

bool Process::WaitForPrimaryThread(DWORD timeoutMilliseconds) const {
    return IsStarted() && WaitForSingleObject(information_.hThread, timeoutMilliseconds) == WAIT_OBJECT_0;
}

void Process::Terminate() {
    if (!IsStarted()) return;
    if (IsRunning()) {
        TerminateProcess(information_.hProcess, 1);
        WaitForSingleObject(information_.hProcess, 5000);
    }
    CloseHandle(information_.hThread);
    CloseHandle(information_.hProcess);
    information_ = {};
}

namespace {

Process Start(const char* application, std::string commandLine, const std::string& currentDirectory) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information = {};
    if (!CreateProcessA(application, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &startup, &information)) {
        return Process();
    }
    return Process(information);
}

}  // namespace

Process StartProgram(const std::string& program, const std::string& arguments, const std::string& currentDirectory) {
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    return Start(program.c_str(), commandLine, currentDirectory);
}

Process StartCommand(const std::string& commandLine, const std::string& currentDirectory) {
    return Start(nullptr, commandLine, currentDirectory);
}

// ---- Waiting --------------------------------------------------------------

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMilliseconds, DWORD pollMilliseconds) {
    DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start >= timeoutMilliseconds) return condition();
        Sleep(pollMilliseconds);
    }
}

// ---- Windows --------------------------------------------------------------

HWND FindTopLevelWindow(const std::string& title) { return FindWindowA(nullptr, title.c_str()); }

HWND FindTopLevelWindow(const std::string& className, const std::string& title) {
    return FindWindowA(className.c_str(), title.c_str());
}

HWND WaitForWindow(const std::string& title, DWORD timeoutMilliseconds) {
    HWND window = nullptr;
    WaitUntil([&] { return (window = FindTopLevelWindow(title)) != nullptr; }, timeoutMilliseconds);
    return window;
}

HWND WaitForWindow(const std::string& className, const std::string& title, DWORD timeoutMilliseconds) {
    HWND window = nullptr;
    WaitUntil([&] { return (window = FindTopLevelWindow(className, title)) != nullptr; }, timeoutMilliseconds);
    return window;
}

bool WaitForWindowGone(const std::string& title, DWORD timeoutMilliseconds) {
    return WaitUntil([&] { return FindTopLevelWindow(title) == nullptr; }, timeoutMilliseconds);
}

std::string WindowTitle(HWND window) {
    char title[1024] = {};
    GetWindowTextA(window, title, sizeof title);
    return title;
}

std::optional<std::string> ReadControlText(HWND control) {
    char text[4096] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                             &length)) {
        return std::nullopt;
    }
    return std::string(text, std::min<size_t>(length, sizeof text - 1));
}

std::string ControlText(HWND control) { return ReadControlText(control).value_or(""); }

std::string ClassName(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

LONG Style(HWND window) { return GetWindowLongA(window, GWL_STYLE); }

LONG ExtendedStyle(HWND window) { return GetWindowLongA(window, GWL_EXSTYLE); }

RECT WindowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

RECT ClientRect(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return rect;
}

std::vector<HWND> ChildWindows(HWND parent, const std::string& className) {
    std::vector<HWND> children;
    for (HWND child = FindWindowExA(parent, nullptr, nullptr, nullptr); child != nullptr;
         child = FindWindowExA(parent, child, nullptr, nullptr)) {
        // Class names match ignoring case, as the system matches them.
        if (className.empty() || SameText(ClassName(child), className)) {
            children.push_back(child);
        }
    }
    return children;
}

// ---- Message boxes --------------------------------------------------------

HWND WaitForMessageBox(const std::string& caption, DWORD timeoutMilliseconds) {
    // The box can be found before it is shown: act only once it is visible.
    HWND box = nullptr;
    WaitUntil(
        [&] {
            box = FindTopLevelWindow("#32770", caption);
            return box != nullptr && IsWindowVisible(box);
        },
        timeoutMilliseconds);
    return box != nullptr && IsWindowVisible(box) ? box : nullptr;
}

std::string MessageBoxText(HWND box) {
    char text[4096] = {};
    GetDlgItemTextA(box, MessageBoxTextId, text, sizeof text);
    return text;
}

bool HasButton(HWND box, int buttonId) { return GetDlgItem(box, buttonId) != nullptr; }

bool HasIcon(HWND box) {
    for (HWND child : ChildWindows(box, "Static")) {
        if ((Style(child) & SS_TYPEMASK) == SS_ICON) return true;
    }
    return false;
}

bool PressButton(HWND box, int buttonId) {
    HWND button = GetDlgItem(box, buttonId);
    if (button == nullptr) return false;
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

// ---- The desktop's shell --------------------------------------------------

namespace {

HWND ShellWindow = nullptr;
HANDLE ShellThread = nullptr;

LRESULT CALLBACK ShellWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Made on the thread that answers it, which then pumps its messages: a
// broadcast never waits for it.
DWORD WINAPI ServeShellWindow(LPVOID ready) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ShellWindowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "HarnessDesktopShell";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window != nullptr && SetShellWindow(window)) ShellWindow = window;
    SetEvent(static_cast<HANDLE>(ready));
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

}  // namespace

bool ServeDesktopShell() {
    if (ShellThread != nullptr) return ShellWindow != nullptr;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ShellThread = CreateThread(nullptr, 0, ServeShellWindow, ready, 0, nullptr);
    if (ShellThread != nullptr) WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    return ShellWindow != nullptr && GetShellWindow() == ShellWindow;
}

void EndDesktopShell() {
    if (ShellWindow != nullptr) SendMessageA(ShellWindow, WM_CLOSE, 0, 0);
    if (ShellThread != nullptr) WaitForSingleObject(ShellThread, 5000);
    ShellWindow = nullptr;
}

// ---- Sampling over time ---------------------------------------------------

namespace {

void AddIfChanged(std::vector<TextSample>& samples, const std::optional<std::string>& value) {
    if (value && (samples.empty() || samples.back().text != *value)) samples.push_back({GetTickCount(), *value});
}

}  // namespace

Sampler::Sampler(Probe probe, DWORD intervalMilliseconds)
    : probe_(std::move(probe)), interval_(intervalMilliseconds), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // The thread uses the members from its first instruction, so it starts only
    // once all of them are constructed, not from a member initialiser.
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

Sampler::~Sampler() { Stop(); }

DWORD WINAPI Sampler::Run(LPVOID self) {
    auto* sampler = static_cast<Sampler*>(self);
    do {
        AddIfChanged(sampler->samples_, sampler->probe_());
    } while (WaitForSingleObject(sampler->stop_, sampler->interval_) == WAIT_TIMEOUT);
    return 0;
}

std::vector<TextSample> Sampler::Stop() {
    if (thread_ != nullptr) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(stop_);
        thread_ = nullptr;
        stop_ = nullptr;
    }
    return samples_;
}

TextSampler::TextSampler(HWND control, DWORD intervalMilliseconds)
    : Sampler([control] { return ReadControlText(control); }, intervalMilliseconds) {}

std::vector<TextSample> SampleText(HWND control, DWORD durationMilliseconds, DWORD intervalMilliseconds) {
    std::vector<TextSample> samples;
    DWORD start = GetTickCount();
    do {
        AddIfChanged(samples, ReadControlText(control));
        Sleep(intervalMilliseconds);
    } while (GetTickCount() - start < durationMilliseconds);
    return samples;
}

// ---- Registry fixtures ----------------------------------------------------

namespace {

LONG WithCreatedKey(HKEY root, const std::string& subkey, const std::function<LONG(HKEY)>& action, REGSAM view = 0) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    result = action(key);
    RegCloseKey(key);
    return result;
}

}  // namespace

LONG SetRegistryValue(HKEY root, const std::string& subkey, const std::string& name, DWORD type,
                      const std::string& bytes) {
    return WithCreatedKey(root, subkey, [&](HKEY key) {
        return RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    });
}

LONG SetRegistryString(HKEY root, const std::string& subkey, const std::string& name, const std::string& text,
                       DWORD type) {
    return SetRegistryValue(root, subkey, name, type, std::string(text.c_str(), text.size() + 1));
}

LONG SetRegistryStringInView(HKEY root, const std::string& subkey, const std::string& name, const std::string& text,
                             REGSAM view) {
    return WithCreatedKey(
        root, subkey,
        [&](HKEY key) {
            return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>(text.size() + 1));
        },
        view);
}

LONG SetRegistryDword(HKEY root, const std::string& subkey, const std::string& name, DWORD value) {
    return SetRegistryValue(root, subkey, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
}

LONG SetRegistryStringWithoutTerminator(HKEY root, const std::string& subkey, const std::string& name,
                                        const std::string& text) {
    // The system adds the terminator when the character after the given length is
    // NUL, so the buffer goes on with one that is not, and the length leaves it out.
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    std::wstring wideName(name.begin(), name.end());
    wide += L'X';
    return WithCreatedKey(root, subkey, [&](HKEY key) {
        return RegSetValueExW(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.data()),
                              static_cast<DWORD>(length * sizeof(wchar_t)));
    });
}

LONG DeleteRegistryKey(HKEY root, const std::string& subkey) { return RegDeleteTreeA(root, subkey.c_str()); }

bool RegistryKeyExists(HKEY root, const std::string& subkey, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::optional<RegistryValue> ReadRegistryValue(HKEY root, const std::string& subkey, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    RegistryValue value = {};
    DWORD size = 0;
    LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        value.bytes.resize(size);
        result = RegQueryValueExA(key, name.c_str(), nullptr, &value.type,
                                  reinterpret_cast<BYTE*>(value.bytes.data()), &size);
        value.bytes.resize(size);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return std::nullopt;
    return value;
}

// ---- Run logs of the test programs ----------------------------------------

bool RunLog::Has(const std::string& key) const {
    return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == key; });
}

std::string RunLog::Value(const std::string& key) const {
    for (const auto& entry : entries) {
        if (entry.first == key) return entry.second;
    }
    return "";
}

std::vector<std::string> RunLog::Values(const std::string& key) const {
    std::vector<std::string> values;
    for (const auto& entry : entries) {
        if (entry.first == key) values.push_back(entry.second);
    }
    return values;
}

std::string LogFolder() { return program::LogFolder(); }

namespace {

RunLog ParseRunLog(const std::string& content) {
    RunLog log;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string::size_type equals = line.find('=');
        if (equals == std::string::npos) continue;
        log.entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return log;
}

}  // namespace

std::vector<RunLog> ReadRunLogs(const std::string& program) { return ReadRunLogs(program, LogFolder()); }

std::vector<RunLog> ReadRunLogs(const std::string& program, const std::string& folder) {
    std::vector<RunLog> logs;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\" + program + "-*.log").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return logs;
    do {
        std::optional<std::string> content = ReadTextFile(folder + "\\" + entry.cFileName);
        if (!content) continue;
        RunLog log = ParseRunLog(*content);
        if (log.Value("program") == program) logs.push_back(log);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    // start_time counts 100 ns units: the same number of digits for centuries to come.
    std::sort(logs.begin(), logs.end(), [](const RunLog& left, const RunLog& right) {
        std::string leftTime = left.Value("start_time"), rightTime = right.Value("start_time");
        if (leftTime.size() != rightTime.size()) return leftTime.size() < rightTime.size();
        return leftTime < rightTime;
    });
    return logs;
}

std::optional<std::vector<RunLog>> WaitForRunLog(const std::string& program, const std::string& key,
                                                 DWORD timeoutMilliseconds) {
    std::vector<RunLog> logs;
    bool isLogged = WaitUntil(
        [&] {
            logs = ReadRunLogs(program);
            return std::any_of(logs.begin(), logs.end(), [&](const RunLog& log) { return log.Has(key); });
        },
        timeoutMilliseconds, 50);
    if (!isLogged) return std::nullopt;
    return logs;
}

DWORD TickOf(const RunLog& log, const std::string& key) {
    const std::string value = log.Value(key);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("the run log of " + log.Value("program") + " has no tick under " + key +
                                 (value.empty() ? "" : ", only \"" + value + "\""));
    }
    return static_cast<DWORD>(std::stoul(value));
}

// ---- Profile files --------------------------------------------------------

namespace {

std::string Trimmed(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

Profile ParseProfile(const std::string& content) {
    Profile sections;
    std::string::size_type start = 0;
    while (start < content.size()) {
        std::string::size_type end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = Trimmed(line);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        if (sections.empty()) sections.push_back({"", {}});
        const std::string::size_type equals = line.find('=');
        if (line.front() == ';') {
            sections.back().lines.push_back({true, line, false, ""});
        } else if (equals == std::string::npos) {
            sections.back().lines.push_back({false, line, false, ""});
        } else {
            sections.back().lines.push_back(
                {false, Trimmed(line.substr(0, equals)), true, Trimmed(line.substr(equals + 1))});
        }
    }
    return sections;
}

void SetProfileValue(Profile& profile, const std::string& section, const std::string& key, const std::string& value) {
    auto place = std::find_if(profile.begin(), profile.end(),
                              [&](const ProfileSection& candidate) { return SameText(candidate.name, section); });
    if (place == profile.end()) {
        profile.push_back({section, {}});
        place = profile.end() - 1;
    }
    for (ProfileLine& line : place->lines) {
        if (!line.isComment && SameText(line.key, key)) {
            line.hasEquals = true;
            line.value = value;
            return;
        }
    }
    place->lines.push_back({false, key, true, value});
}

std::string DescribeProfile(const Profile& profile) {
    std::string text;
    for (const ProfileSection& section : profile) {
        text += "[" + section.name + "]\n";
        for (const ProfileLine& line : section.lines) {
            text += line.isComment   ? "  comment " + line.key + "\n"
                    : line.hasEquals ? "  " + line.key + " = " + line.value + "\n"
                                     : "  bare " + line.key + "\n";
        }
    }
    return text;
}

// ---- Security -------------------------------------------------------------

std::string FolderRightsText(const std::string& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return "";
    }
    char* text = nullptr;
    std::string rights;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        rights = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return rights;
}

std::string ObjectOwnerText(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return "";
    }
    char* text = nullptr;
    std::string result;
    if (ConvertSidToStringSidA(owner, &text)) {
        result = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

// ---- The screen ---------------------------------------------------------------

bool ReadMetricsAtDpi(UINT dpi, NONCLIENTMETRICSW& metrics) {
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    const auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SystemParametersInfoForDpi")));
    metrics = {};
    metrics.cbSize = sizeof metrics;
    return forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != FALSE;
}


bool SaveScreenRegion(const std::string& path, int width, int height) {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as BMP files keep their rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        ReleaseDC(nullptr, screen);
        return false;
    }
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BOOL isCopied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    DWORD rowSize = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + rowSize * static_cast<DWORD>(height);
    bool isWritten = false;
    if (isCopied) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file != nullptr) {
            isWritten = std::fwrite(&header, sizeof header, 1, file) == 1 &&
                        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file) == 1 &&
                        std::fwrite(bits, rowSize * static_cast<DWORD>(height), 1, file) == 1;
            isWritten = std::fclose(file) == 0 && isWritten;
        }
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return isWritten;
}

}  // namespace harness
