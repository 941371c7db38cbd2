// The scripted double: records each call, answers from the script.
#include "machinery/Children.h"
#include "machinery/Deadline.h"
#include "machinery/StartFolder.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "texts/Texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "launcher/Launcher.h"
#include "launcher/SharedGlobals.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Isolation.h"
#include "platform/Processes.h"
#include "platform/RunLog.h"

namespace Scripted {

Script Answers;
std::vector<std::string> Transcript;
std::uint64_t Clock = 0;
std::vector<Platform::ThreadProcedure> StartedThreads;
std::vector<std::string> LogLines;
std::string LogName;

namespace {

constexpr std::uint32_t WmQuit = 0x0012;

struct CreatedWindow {
    std::string ClassName;
    std::string Title;
    bool TopLevel;
    int Width = 0;
    int Height = 0;
};

std::map<std::string, Platform::WindowHandle> HandlesByName;
std::map<Platform::WindowHandle, std::string> NamesByHandle;
std::map<Platform::WindowHandle, CreatedWindow> Created;
std::map<std::string, Platform::WindowProcedure> Classes;
std::set<std::size_t> Anchored;  // scripted windows whose process has started
std::map<std::string, std::uint64_t> KernelHandleEnds;  // handle name: the clock time its object ends
std::map<Platform::RegistryKey, std::string> OpenKeys;  // handle: key name
std::map<std::string, std::string> ProgramOf;           // process handle name: the first word of its command line
std::map<std::string, std::uint32_t> ProcessIdOf;       // process handle name: its id
std::map<std::string, std::string> ProgramFileOf;       // process handle name: the program file it was started from
std::map<std::string, std::vector<std::string>> JobProcesses;  // job handle name: its processes' handle names
std::map<std::string, std::uint64_t> TreeEnds;  // process handle name: when what it started has ended
// Job handle name: the processes its port tells of, when (clock time), those told so far.
struct JobPort {
    std::vector<JoiningProcess> Joining;
    std::uint64_t Start = 0;
    std::size_t Told = 0;
};
std::map<std::string, JobPort> JobPorts;
std::map<std::string, JoiningProcess> OpenedToShare;  // handle name: the process opened
int JobCount = 0;
int ProcessCount = 0;
int StartupCount = 0;
// Each snapshot's process ids, and how far each walk has come.
std::map<Platform::KernelHandle, std::pair<std::vector<std::uint32_t>, std::size_t>> Snapshots;
// Each folder search's entries, and how far it has come.
std::map<Platform::KernelHandle, std::pair<std::vector<Platform::FolderEntry>, std::size_t>> Searches;
// Entries opened as themselves: what each handle holds.
std::map<Platform::KernelHandle, std::string> OpenedEntries;
int EntryCount = 0;

std::string Hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Name(const void* handle) {
    if (handle == nullptr) return "null";
    auto found = NamesByHandle.find(const_cast<void*>(handle));
    return found != NamesByHandle.end() ? found->second : "[unknown]";
}

void Record(const std::string& line) {
    Transcript.push_back(line);
    if (Answers.Observer) Answers.Observer(line);
}

std::string FirstWord(const std::string& commandLine) { return commandLine.substr(0, commandLine.find(' ')); }

bool Alive(const Window& window) {
    if (!window.StartedWith.empty() && Anchored.count(static_cast<std::size_t>(&window - Answers.Windows.data())) == 0) {
        return false;
    }
    return window.From <= Clock && Clock < window.Until;
}

// "[title]", or "[title#n]" for the n-th further window of the same title.
std::string ScriptedName(std::size_t index) {
    int sameTitleBefore = 0;
    for (std::size_t other = 0; other < index; ++other) {
        if (Answers.Windows[other].Title == Answers.Windows[index].Title) ++sameTitleBefore;
    }
    const std::string& title = Answers.Windows[index].Title;
    return sameTitleBefore == 0 ? "[" + title + "]" : "[" + title + "#" + std::to_string(sameTitleBefore + 1) + "]";
}

Platform::WindowProcedure ProcedureOf(Platform::WindowHandle window) {
    auto created = Created.find(window);
    if (created == Created.end()) return nullptr;
    auto procedure = Classes.find(created->second.ClassName);
    return procedure != Classes.end() ? procedure->second : nullptr;
}

}  // namespace

Platform::WindowHandle HandleOf(const std::string& name) {
    auto found = HandlesByName.find(name);
    if (found != HandlesByName.end()) return found->second;
    auto* handle = reinterpret_cast<Platform::WindowHandle>(static_cast<std::uintptr_t>(0x1000 + 0x10 * HandlesByName.size()));
    HandlesByName[name] = handle;
    NamesByHandle[handle] = name;
    return handle;
}

std::string Quote(const char* text) {
    if (text == nullptr) return "null";
    std::string quoted = "\"";
    for (const char* position = text; *position != '\0'; ++position) {
        if (*position == '\r') quoted += "\\r";
        else if (*position == '\n') quoted += "\\n";
        else quoted += *position;
    }
    return quoted + "\"";
}

std::string Quote(const std::string& text) { return Quote(text.c_str()); }
std::string Quote(const Platform::AnsiText& text) { return Quote(text.c_str()); }

Platform::Message QuitMessage(int exitCode) {
    Platform::Message message;
    message.Code = WmQuit;
    message.WParam = static_cast<std::uintptr_t>(exitCode);
    return message;
}

std::vector<std::string> LinesStartingWith(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : Transcript) {
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
}

void WriteNamedSetupLog(const std::string& commandLine, const std::string& resultCode) {
    const std::size_t option = commandLine.find("-f2\"");
    if (option == std::string::npos) return;
    const std::size_t start = option + 4;
    const std::string name = commandLine.substr(start, commandLine.find('"', start) - start);
    Answers.FileTimes[name] = Answers.FileTimeAtZero + Clock * (Platform::FileTimeTicksPerSecond / 1000);
    Answers.IniEntries[name + " [ResponseResult] ResultCode"] = resultCode;
    Answers.Files.insert(name);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

void Reset() {
    Answers = Script();
    Transcript.clear();
    Clock = 0;
    StartedThreads.clear();
    HandlesByName.clear();
    NamesByHandle.clear();
    Created.clear();
    Classes.clear();
    Anchored.clear();
    KernelHandleEnds.clear();
    OpenKeys.clear();
    ProgramOf.clear();
    ProcessIdOf.clear();
    ProgramFileOf.clear();
    JobProcesses.clear();
    JobPorts.clear();
    OpenedToShare.clear();
    TreeEnds.clear();
    JobCount = 0;
    LogLines.clear();
    LogName.clear();
    ProcessCount = 0;
    StartupCount = 0;
    Snapshots.clear();
    Searches.clear();
    OpenedEntries.clear();
    EntryCount = 0;
    LauncherWindow = nullptr;
    StatusLabel = nullptr;
    SilentUpgrade = false;
    ShowsProgressDots = false;
    ProgressText.clear();
    StartFolder.clear();
    SetupCommand.clear();
    EditionFolder.clear();
    QuorvelInstalled = false;
    NetworkToolsInstalled = false;
    ProgressStem = InitialProgressText;
}

}  // namespace Scripted

using namespace Scripted;

namespace Platform {

std::uint16_t RegisterClassExA(const WindowClass& windowClass) {
    Record("RegisterClassExA " + Quote(windowClass.ClassName) + " style=" + Hex(windowClass.Style) +
           " extra=" + std::to_string(windowClass.ClassExtraBytes) + "," + std::to_string(windowClass.WindowExtraBytes) +
           " instance=" + Name(windowClass.Instance) + " icon=" + Name(windowClass.Icon) +
           " cursor=" + Name(windowClass.Cursor) + " background=" + std::to_string(windowClass.Background) +
           " menu=" + Quote(windowClass.MenuName) + " small=" + Name(windowClass.SmallIcon));
    if (Answers.ClassRegistrationFails) return 0;
    Classes[windowClass.ClassName] = windowClass.Procedure;
    return 0xC001;
}

CursorHandle LoadCursorA(ModuleHandle instance, std::uintptr_t cursorId) {
    Record("LoadCursorA " + Name(instance) + " " + Hex(cursorId));
    return HandleOf("[arrow]");
}

WindowHandle CreateWindowExA(std::uint32_t extendedStyle, const char* className, const char* title,
                             std::uint32_t style, int x, int y, int width, int height, WindowHandle parent,
                             std::uintptr_t menuOrControlId, ModuleHandle instance, void* creationData) {
    Record("CreateWindowExA " + Hex(extendedStyle) + " " + Quote(className) + " " + Quote(title) + " " + Hex(style) +
           " " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
           std::to_string(height) + " parent=" + Name(parent) + " id=" + std::to_string(menuOrControlId) +
           " instance=" + Name(instance) + " data=" + (creationData ? "set" : "null"));
    if (Answers.WindowCreationFails && parent == nullptr) return nullptr;
    WindowHandle window = HandleOf(std::string("[") + className + "]");
    Created[window] = {className, title ? title : "", parent == nullptr, width, height};
    if (WindowProcedure procedure = ProcedureOf(window)) {
        // The system hands the new window WM_CREATE before the creation returns.
        procedure(window, WmCreate, 0, 0);
    }
    return window;
}

void ShowWindow(WindowHandle window, int showCommand) {
    Record("ShowWindow " + Name(window) + " " + std::to_string(showCommand));
}

void UpdateWindow(WindowHandle window) { Record("UpdateWindow " + Name(window)); }

std::uint32_t GetWindowDpi(WindowHandle window) {
    Record("GetWindowDpi " + Name(window));
    return Answers.Dpi;
}

// The font names its DPI, which its measures follow.
FontHandle CreateMessageFont(std::uint32_t dpi) {
    Record("CreateMessageFont " + std::to_string(dpi));
    return HandleOf("[font " + std::to_string(dpi) + "]");
}

void DeleteFont(FontHandle font) {
    if (font != nullptr) Record("DeleteFont " + Name(font));
}

// A line of the font is 15 pixels at 96 DPI, a character 6 wide; each piece
// between returns takes as many lines as its characters need.
int MeasureTallestText(FontHandle font, const char* const* texts, int count, int width) {
    const std::string name = Name(font);
    const int dpi = std::stoi(name.substr(name.find(' ') + 1));
    const int lineHeight = (15 * dpi + 48) / 96;
    const int characterWidth = (6 * dpi + 48) / 96;
    int tallest = 0;
    for (int index = 0; index < count; ++index) {
        int lines = 0;
        std::string piece;
        for (const char* position = texts[index];; ++position) {
            if (*position != '\r' && *position != '\0') {
                piece += *position;
                continue;
            }
            const int pieceWidth = static_cast<int>(piece.size()) * characterWidth;
            lines += width <= 0 ? 1000 : pieceWidth <= width ? 1 : (pieceWidth + width - 1) / width;
            piece.clear();
            if (*position == '\0') break;
        }
        tallest = std::max(tallest, lines * lineHeight);
    }
    return tallest;
}

ClientSize GetClientSize(WindowHandle window) {
    const CreatedWindow& created = Created.at(window);
    if (!created.TopLevel) return {created.Width, created.Height};
    const int dpi = static_cast<int>(Answers.Dpi);
    return {created.Width - (Answers.FrameWidth * dpi + 48) / 96, created.Height - (Answers.FrameHeight * dpi + 48) / 96};
}

void MoveWindow(WindowHandle window, int x, int y, int width, int height) {
    Record("MoveWindow " + Name(window) + " " + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(width) + "," + std::to_string(height));
    auto created = Created.find(window);
    if (created == Created.end()) return;
    created->second.Width = width;
    created->second.Height = height;
}

ScreenPoint GetWorkAreaOrigin(WindowHandle window) {
    Record("GetWorkAreaOrigin " + Name(window));
    return {Answers.WorkAreaLeft, Answers.WorkAreaTop};
}

void SetWindowTextA(WindowHandle window, const char* text) {
    Record("SetWindowTextA " + Name(window) + " " + Quote(text));
}

int GetMessageA(Message& message, WindowHandle window, std::uint32_t first, std::uint32_t last) {
    Record("GetMessageA " + Name(window) + " " + std::to_string(first) + " " + std::to_string(last));
    if (Answers.Messages.empty()) throw std::logic_error("the message loop would wait for ever");
    message = Answers.Messages.front();
    Answers.Messages.pop_front();
    return message.Code == WmQuit ? 0 : 1;
}

void TranslateMessage(const Message& message) {
    Record("TranslateMessage " + Name(message.Window) + " " + Hex(message.Code));
}

void DispatchMessageA(const Message& message) {
    Record("DispatchMessageA " + Name(message.Window) + " " + Hex(message.Code));
    if (WindowProcedure procedure = ProcedureOf(message.Window)) {
        procedure(message.Window, message.Code, message.WParam, message.LParam);
    }
}

std::intptr_t DefWindowProcA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
    Record("DefWindowProcA " + Name(window) + " " + Hex(message) + " " + std::to_string(wParam) + " " +
           std::to_string(lParam));
    return 0;
}

void PostQuitMessage(int exitCode) {
    Record("PostQuitMessage " + std::to_string(exitCode));
    Answers.Messages.push_back(QuitMessage(exitCode));
}

std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    // A font is named, not numbered.
    const std::string argument =
        message == WmSetFont ? Name(reinterpret_cast<const void*>(wParam)) : std::to_string(wParam);
    Record("SendMessageA " + Name(window) + " " + Hex(message) + " " + argument + " " + std::to_string(lParam));
    WindowProcedure procedure = ProcedureOf(window);
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

void PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    Record("PostMessageA " + Name(window) + " " + Hex(message) + " " + std::to_string(wParam) + " " +
           std::to_string(lParam));
    if (message != WmClose) return;
    for (std::size_t index = 0; index < Answers.Windows.size(); ++index) {
        Window& scripted = Answers.Windows[index];
        if (HandleOf(ScriptedName(index)) != window) continue;
        if (scripted.ClosesAfter != Forever && Clock + scripted.ClosesAfter < scripted.Until) {
            scripted.Until = Clock + scripted.ClosesAfter;
        }
    }
}

WindowHandle FindWindowA(const char* title) {
    Record("FindWindowA " + Quote(title));
    for (std::size_t index = 0; index < Answers.Windows.size(); ++index) {
        const Window& scripted = Answers.Windows[index];
        if (scripted.Title == title && Alive(scripted)) {
            return HandleOf(ScriptedName(index));
        }
    }
    for (const auto& [handle, created] : Created) {
        if (created.TopLevel && created.Title == title) return handle;
    }
    return nullptr;
}

void SetTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t periodMilliseconds) {
    Record("SetTimer " + Name(window) + " " + std::to_string(timerId) + " " + std::to_string(periodMilliseconds));
}

void KillTimer(WindowHandle window, std::uintptr_t timerId) {
    Record("KillTimer " + Name(window) + " " + std::to_string(timerId));
}

WindowHandle GetFocus() { return Answers.Focus; }

int MessageBoxA(WindowHandle owner, const char* text, const char* caption, std::uint32_t flags) {
    Record("MessageBoxA " + Name(owner) + " " + Quote(text) + " " + Quote(caption) + " " + Hex(flags));
    if (Answers.MessageBoxAnswers.empty()) return 1;
    const int answer = Answers.MessageBoxAnswers.front();
    Answers.MessageBoxAnswers.pop_front();
    return answer;
}

ModuleHandle GetModuleInstance() { return HandleOf("[instance]"); }

void GetStartupInfoA(StartupRecord& startup) {
    Record("GetStartupInfoA");
    std::snprintf(reinterpret_cast<char*>(startup.Bytes), sizeof startup.Bytes, "startup#%d", ++StartupCount);
}

bool CreateProcessA(const AnsiText& programFile, const AnsiText& commandLine, std::uint32_t creationFlags,
                    const StartupRecord& startup, ProcessRecord& process) {
    Record("CreateProcessA " + Quote(commandLine) + " " + Hex(creationFlags) + " " +
           reinterpret_cast<const char*>(startup.Bytes) + " from " + Quote(programFile));
    const std::string program = FirstWord(commandLine.c_str());
    if (Answers.MissingPrograms.count(program) != 0 || Answers.Programs.count(programFile.c_str()) == 0) return false;
    ++ProcessCount;
    const std::string processName = "process#" + std::to_string(ProcessCount);
    const std::string threadName = "thread#" + std::to_string(ProcessCount);
    process.Process = HandleOf(processName);
    process.Thread = HandleOf(threadName);
    process.ProcessId = static_cast<std::uint32_t>(1000 + ProcessCount);
    ProgramOf[processName] = program;
    ProcessIdOf[processName] = process.ProcessId;
    ProgramFileOf[processName] = programFile.c_str();
    if (program == "uninst.exe" && Answers.UninstallerUnregisters) {
        for (auto entry = Answers.Registrations.begin(); entry != Answers.Registrations.end(); ++entry) {
            const std::string value = entry->second.Text.c_str();
            const std::size_t marker = value.find("-f\"");
            if (marker == std::string::npos || std::string(commandLine.c_str()).find(value.substr(marker)) == std::string::npos) continue;
            Answers.Registrations.erase(entry);
            break;
        }
    }
    auto threadRuns = Answers.ThreadRunsFor.find(program);
    KernelHandleEnds[threadName] = Clock + (threadRuns != Answers.ThreadRunsFor.end() ? threadRuns->second : 0);
    auto processRuns = Answers.ProcessRunsFor.find(program);
    KernelHandleEnds[processName] = Clock + (processRuns != Answers.ProcessRunsFor.end() ? processRuns->second : 0);
    auto treeRuns = Answers.TreeRunsFor.find(program);
    TreeEnds[processName] = treeRuns != Answers.TreeRunsFor.end() ? Clock + treeRuns->second : KernelHandleEnds[processName];
    for (std::size_t index = 0; index < Answers.Windows.size(); ++index) {
        Window& scripted = Answers.Windows[index];
        if (scripted.StartedWith.empty() || Anchored.count(index) != 0) continue;
        if (std::string(commandLine.c_str()).compare(0, scripted.StartedWith.size(), scripted.StartedWith) != 0) continue;
        Anchored.insert(index);
        scripted.From += Clock;
        if (scripted.Until != Forever) scripted.Until += Clock;
    }
    return true;
}

std::uint32_t WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds) {
    Record("WaitForSingleObject " + Name(handle) + " " + Hex(milliseconds));
    auto end = KernelHandleEnds.find(Name(handle));
    if (end == KernelHandleEnds.end() || Clock >= end->second) return WaitObject0;
    // The wait ends with the object, or when its time is up.
    if (milliseconds == Infinite || Clock + milliseconds >= end->second) {
        Clock = end->second;
        return WaitObject0;
    }
    Clock += milliseconds;
    return WaitTimeout;
}

void ResumeThread(KernelHandle thread) { Record("ResumeThread " + Name(thread)); }

std::uint32_t LastError = 0;
std::uint32_t GetLastError() { return LastError; }

AnsiText DescribeError(std::uint32_t error) {
    static const std::map<std::uint32_t, std::string> texts = {
        {2, "The system cannot find the file specified"}, {3, "The system cannot find the path specified"},
        {5, "Access is denied"},
        {32, "The process cannot access the file because it is being used by another process"},
        {80, "The file exists"}, {112, "There is not enough space on the disk"},
    };
    const auto found = texts.find(error);
    std::string text = "error " + std::to_string(error);
    if (found != texts.end()) text += ": " + found->second;
    return text.c_str();
}
std::uint64_t GetTickCount64() { return Clock; }

AnsiText GetModuleFileNameA() {
    Record("GetModuleFileNameA");
    return Answers.ModuleFileName.c_str();
}

AnsiText GetWindowsDirectoryA() { return Answers.WindowsFolder.c_str(); }
AnsiText GetSystemDirectoryA() { return Answers.SystemFolder.c_str(); }
AnsiText GetSystemWindowsDirectoryA() { return Answers.WindowsFolder.c_str(); }
std::uint32_t GetProcessSessionId() { return Answers.SessionId; }
const char* CharNextA(const char* position) { return *position != '\0' ? position + 1 : position; }

namespace {

// A job's end: that of the last of its processes and of what they started.
std::uint64_t JobEnd(const std::string& job) {
    std::uint64_t end = 0;
    for (const std::string& process : JobProcesses[job]) {
        const std::uint64_t ends = std::max(KernelHandleEnds[process], TreeEnds[process]);
        end = std::max(end, ends);
    }
    return end;
}

}  // namespace

bool CreateJobObjectA(JobRecord& job) {
    Record("CreateJobObjectA");
    if (Answers.JobsFail != 0) {
        LastError = Answers.JobsFail;
        return false;
    }
    ++JobCount;
    job.Job = HandleOf("job#" + std::to_string(JobCount));
    job.Port = HandleOf("port#" + std::to_string(JobCount));
    JobProcesses[Name(job.Job)];
    return true;
}

bool AssignProcessToJobObject(JobRecord& job, KernelHandle process) {
    Record("AssignProcessToJobObject " + Name(job.Job) + " " + Name(process));
    if (Answers.AssignmentsFail != 0) {
        LastError = Answers.AssignmentsFail;
        return false;
    }
    std::vector<std::string>& processes = JobProcesses[Name(job.Job)];
    if (processes.empty()) JobPorts[Name(job.Job)] = {Answers.JoiningProcesses[ProgramOf[Name(process)]], Clock, 0};
    processes.push_back(Name(process));
    return true;
}

// The port's next message comes first when it is due within the wait, while
// the job still has processes.
std::uint32_t WaitForJobObject(JobRecord& job, std::uint32_t& milliseconds, std::uint32_t& joinedProcessId) {
    Record("WaitForJobObject " + Name(job.Job) + " " + Hex(milliseconds));
    if (Answers.JobCountsFail != 0) {
        LastError = Answers.JobCountsFail;
        return WaitFailed;
    }
    const std::uint64_t end = JobEnd(Name(job.Job));
    if (Clock >= end) return WaitObject0;
    const std::uint64_t until = milliseconds == Infinite ? end : std::min(end, Clock + milliseconds);
    const std::uint64_t from = Clock;
    JobPort& port = JobPorts[Name(job.Job)];
    std::uint32_t result = until == end ? WaitObject0 : WaitTimeout;
    Clock = until;
    if (port.Told < port.Joining.size() && port.Start + port.Joining[port.Told].After < until) {
        Clock = std::max(from, port.Start + port.Joining[port.Told].After);
        joinedProcessId = port.Joining[port.Told++].Id;
        result = WaitJoined;
    }
    if (milliseconds != Infinite) milliseconds -= static_cast<std::uint32_t>(Clock - from);
    return result;
}

KernelHandle OpenProcessToShare(std::uint32_t processId) {
    Record("OpenProcessToShare " + std::to_string(processId));
    for (const auto& [job, port] : JobPorts) {
        for (const JoiningProcess& joining : port.Joining) {
            if (joining.Id != processId || joining.IsGone) continue;
            const std::string name = "joined#" + std::to_string(processId);
            OpenedToShare[name] = joining;
            return HandleOf(name);
        }
    }
    LastError = 87;
    return nullptr;
}

bool IsProcessInJob(KernelHandle process, const JobRecord& job) {
    Record("IsProcessInJob " + Name(process) + " " + Name(job.Job));
    return OpenedToShare[Name(process)].IsInJob;
}

void ShareLockWith(KernelHandle process, std::uint32_t processId) {
    Record("ShareLockWith " + Name(process) + " " + std::to_string(processId));
}

bool TerminateJobObject(const JobRecord& job, std::uint32_t exitCode) {
    Record("TerminateJobObject " + Name(job.Job) + " " + std::to_string(exitCode));
    if (Answers.TerminationFails) return false;
    for (const std::string& process : JobProcesses[Name(job.Job)]) {
        if (KernelHandleEnds[process] > Clock) KernelHandleEnds[process] = Clock;
        if (TreeEnds[process] > Clock) TreeEnds[process] = Clock;
        Answers.ExitCodes[ProgramOf[process]] = exitCode;
    }
    return true;
}

// Each process of the job that still runs, and one id more for the first
// process's children, while they run.
int QueryJobProcessIds(const JobRecord& job, std::uint32_t* processIds, int capacity) {
    Record("QueryJobProcessIds " + Name(job.Job));
    int count = 0;
    for (const std::string& process : JobProcesses[Name(job.Job)]) {
        if (count < capacity && Clock < KernelHandleEnds[process]) processIds[count++] = ProcessIdOf[process];
        if (count < capacity && Clock < TreeEnds[process]) processIds[count++] = ProcessIdOf[process] + 500;
    }
    return count;
}

int QueryLeftJobProcessIds(JobRecord& job, std::uint32_t* processIds, int capacity) {
    int count = 0;
    for (std::uint32_t id : Answers.LeftJobProcesses[Name(job.Job)]) {
        if (count < capacity) processIds[count++] = id;
    }
    return count;
}

void CloseJobObject(JobRecord& job) {
    if (job.Job != nullptr) Record("CloseJobObject " + Name(job.Job));
    job = JobRecord();
}

std::uint32_t GetExitCodeProcess(KernelHandle process) {
    auto code = Answers.ExitCodes.find(ProgramOf[Name(process)]);
    return code != Answers.ExitCodes.end() ? code->second : 0;
}

AnsiText QueryFullProcessImageNameA(KernelHandle process) { return ProgramFileOf[Name(process)].c_str(); }

AnsiText QueryNativeImageNameA() {
    Record("QueryNativeImageNameA");
    return Answers.NativeImageName.c_str();
}

void CloseHandle(KernelHandle handle) { Record("CloseHandle " + Name(handle)); }

void Sleep(std::uint32_t milliseconds) {
    Record("Sleep " + std::to_string(milliseconds));
    Clock += milliseconds;
}

AnsiText GetCurrentDirectoryA() {
    Record("GetCurrentDirectoryA");
    return Answers.CurrentDirectory.c_str();
}

bool GetFileLastWriteTime(const AnsiText& name, std::uint64_t& lastWrite) {
    Record("GetFileLastWriteTime " + Quote(name));
    auto found = Answers.FileTimes.find(name.c_str());
    if (found == Answers.FileTimes.end()) return false;
    lastWrite = found->second;
    return true;
}

bool IsProcessElevated() { return Answers.Elevated; }

std::uint32_t GetCurrentProcessId() { return 4242; }

AnsiText GetTempPathA() {
    Record("GetTempPathA");
    return Answers.TempFolder.c_str();
}

bool CreateDirectoryA(const AnsiText& folder, const char* securityDescriptor) {
    Record("CreateDirectoryA " + Quote(folder) + " " + (securityDescriptor != nullptr ? securityDescriptor : "inherited"));
    for (const std::string& unwritable : Answers.UnwritableFolders) {
        if (std::string(folder.c_str()).compare(0, unwritable.size(), unwritable) == 0) return false;
    }
    return Answers.Folders.insert(folder.c_str()).second;
}

namespace {

bool IsInside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '\\';
}

}  // namespace

// A link goes whatever is behind it; a folder only when it is empty.
namespace {

// "<folder>\<start>*<end>": the entries right inside the folder whose names
// begin and end so.
std::vector<FolderEntry> EntriesMatching(const std::string& pattern) {
    const std::size_t cut = pattern.rfind('\\');
    const std::size_t star = pattern.find('*', cut);
    const std::string folder = pattern.substr(0, cut);
    const std::string start = pattern.substr(cut + 1, star - cut - 1);
    const std::string end = pattern.substr(star + 1);
    std::vector<FolderEntry> entries;
    const auto add = [&](const std::string& path, std::uint32_t attributes) {
        if (!IsInside(path, folder) || path.find('\\', folder.size() + 1) != std::string::npos) return;
        const std::string name = path.substr(folder.size() + 1);
        if (name.size() < start.size() + end.size() || name.compare(0, start.size(), start) != 0 ||
            name.compare(name.size() - end.size(), end.size(), end) != 0) {
            return;
        }
        if (Answers.Links.count(path) != 0) attributes |= FileAttributeReparsePoint;
        entries.push_back({name.c_str(), attributes});
    };
    for (const std::string& file : Answers.Files) add(file, 0x20);
    for (const std::string& inner : Answers.Folders) add(inner, FileAttributeDirectory);
    return entries;
}

}  // namespace

KernelHandle FindFirstFileA(const AnsiText& pattern, FolderEntry& entry) {
    Record("FindFirstFileA " + Quote(pattern));
    std::vector<FolderEntry> entries = EntriesMatching(pattern.c_str());
    if (entries.empty()) return nullptr;
    KernelHandle search = HandleOf("search#" + std::to_string(Searches.size() + 1));
    entry = entries[0];
    Searches[search] = {entries, 1};
    return search;
}

bool FindNextFileA(KernelHandle search, FolderEntry& entry) {
    auto& [entries, next] = Searches.at(search);
    if (next == entries.size()) return false;
    entry = entries[next++];
    return true;
}

void FindClose(KernelHandle search) { Record("FindClose " + Name(search)); }

bool OpenEntry(const AnsiText& name, OpenedEntry& entry, EntryUse use) {
    static const char* const Uses[] = {"", " to read", " to write", " to append"};
    Record("OpenEntry " + Quote(name) + Uses[static_cast<int>(use)]);
    const std::string path = name.c_str();
    const bool isFolder = Answers.Folders.count(path) != 0;
    if (!isFolder && Answers.Files.count(path) == 0 && Answers.Links.count(path) == 0) {
        LastError = 2;  // ERROR_FILE_NOT_FOUND
        return false;
    }
    // Only a removal or a reading opens a folder.
    if ((use == EntryUse::Reading && Answers.UnreadableFiles.count(path) != 0) ||
        (isFolder && use != EntryUse::Removal && use != EntryUse::Reading)) {
        LastError = 5;  // ERROR_ACCESS_DENIED
        return false;
    }
    entry.Handle = HandleOf("entry#" + std::to_string(++EntryCount));
    OpenedEntries[entry.Handle] = path;
    entry.Attributes = (isFolder ? FileAttributeDirectory : 0x20) |
                       (Answers.Links.count(path) != 0 ? FileAttributeReparsePoint : 0);
    entry.Owner = GetFileOwner(name);
    return true;
}

// Reads through a handle, not transcribed: what they lead to is.
std::uint32_t CountFileNames(KernelHandle handle) {
    return Answers.HardLinked.count(OpenedEntries.at(handle)) != 0 ? 2 : 1;
}

std::uint64_t GetOpenedFileSize(KernelHandle handle) {
    const auto size = Answers.FileSizes.find(OpenedEntries.at(handle));
    return size != Answers.FileSizes.end() ? size->second : 0;
}

bool ReadFolderNames(KernelHandle folder, AnsiText& names) {
    Record("ReadFolderNames " + Name(folder));
    for (const FolderEntry& entry : EntriesMatching(OpenedEntries.at(folder) + "\\*")) {
        names += entry.Name;
        names += '\0';
    }
    return true;
}

bool DeleteOpenedEntry(KernelHandle handle) {
    Record("DeleteOpenedEntry " + Name(handle));
    const std::string path = OpenedEntries.at(handle);
    if (Answers.UndeletableFiles.count(path) != 0) return false;
    if (Answers.Links.erase(path) != 0) {
        // What was seen through a link is no longer under its name.
        for (auto* set : {&Answers.Files, &Answers.Folders}) {
            for (auto entry = set->begin(); entry != set->end();) {
                entry = *entry == path || IsInside(*entry, path) ? set->erase(entry) : ++entry;
            }
        }
        return true;
    }
    for (auto* set : {&Answers.Files, &Answers.Folders}) {
        for (const std::string& inner : *set) {
            if (IsInside(inner, path)) return false;
        }
    }
    Answers.HardLinked.erase(path);
    return Answers.Files.erase(path) + Answers.Folders.erase(path) != 0;
}

// Nothing of that name has no owner.
AnsiText GetFileOwner(const AnsiText& name) {
    const std::string path = name.c_str();
    if (Answers.Files.count(path) + Answers.Folders.count(path) + Answers.Links.count(path) == 0) return AnsiText();
    auto owner = Answers.Owners.find(name.c_str());
    return (owner != Answers.Owners.end() ? owner->second : Answers.TokenOwner).c_str();
}

bool RenameOpenedEntry(KernelHandle handle, const AnsiText& name) {
    std::string& path = OpenedEntries.at(handle);
    Record("RenameOpenedEntry " + Quote(path) + " " + Quote(name));
    const std::string target = name.c_str();
    if (Answers.Folders.count(target) != 0) {
        LastError = 5;  // ERROR_ACCESS_DENIED
        return false;
    }
    for (auto* set : {&Answers.Files, &Answers.Links, &Answers.HardLinked}) {
        set->erase(target);
        if (set->erase(path) != 0) set->insert(target);
    }
    path = target;
    return true;
}

KernelHandle CreateNewFile(const AnsiText& name) {
    Record("CreateNewFile " + Quote(name));
    const std::string path = name.c_str();
    if (Answers.Files.count(path) + Answers.Folders.count(path) + Answers.Links.count(path) != 0) {
        LastError = 80;  // ERROR_FILE_EXISTS
        return nullptr;
    }
    Answers.Files.insert(path);
    KernelHandle file = HandleOf("entry#" + std::to_string(++EntryCount));
    OpenedEntries[file] = path;
    return file;
}

namespace {

// What CopyToNewFile and CopyIntoOpenedFile read, as they read it.
bool IsReadable(const std::string& source) {
    if (Answers.Links.count(source) != 0) {
        LastError = 681;  // ERROR_STOPPED_ON_SYMLINK
        return false;
    }
    if (Answers.UnreadableFiles.count(source) != 0) {
        LastError = 5;  // ERROR_ACCESS_DENIED
        return false;
    }
    if (Answers.Files.count(source) == 0) {
        LastError = 2;  // ERROR_FILE_NOT_FOUND
        return false;
    }
    if (!Answers.CopiesFail) return true;
    LastError = 112;  // ERROR_DISK_FULL
    return false;
}

}  // namespace

bool CopyToNewFile(const AnsiText& source, const AnsiText& target) {
    Record("CopyToNewFile " + Quote(source) + " " + Quote(target));
    const std::string path = target.c_str();
    if (Answers.Files.count(path) + Answers.Folders.count(path) + Answers.Links.count(path) != 0) {
        LastError = 80;  // ERROR_FILE_EXISTS
        return false;
    }
    if (!IsReadable(source.c_str())) return false;
    Answers.Files.insert(path);
    return true;
}

bool CopyIntoOpenedFile(const AnsiText& source, KernelHandle target) {
    Record("CopyIntoOpenedFile " + Quote(source) + " " + Quote(OpenedEntries.at(target)));
    return IsReadable(source.c_str());
}

AnsiText GetTokenUser() { return Answers.TokenUser.c_str(); }
AnsiText GetShellUser() { return Answers.ShellUser.c_str(); }

AnsiText GetTempPath2A() {
    Record("GetTempPath2A");
    return Answers.SystemTempFolder.c_str();
}

std::uint32_t RtlGenRandom() {
    Record("RtlGenRandom");
    if (Answers.RandomNumbers.empty()) return 1234567;
    const std::uint32_t number = Answers.RandomNumbers.front();
    Answers.RandomNumbers.pop_front();
    return number;
}

void SetEnvironmentVariableA(const char* name, const AnsiText& value) {
    Record(std::string("SetEnvironmentVariableA ") + name + " " + Quote(value));
    Answers.Environment[name] = value.c_str();
}

std::uint32_t GetProcessWindowStationFlags() {
    Record("GetProcessWindowStationFlags");
    return Answers.WindowStationFlags;
}

NamespaceResult CreatePrivateNamespaceW(const char* name, const char* securityDescriptor) {
    Record("CreatePrivateNamespaceW " + Quote(name) + " " + securityDescriptor);
    return Answers.Namespace;
}

MutexResult CreateMutexA(const char* name, const char* securityDescriptor, AnsiText& existingOwner) {
    Record("CreateMutexA " + Quote(name) + " " + securityDescriptor);
    if (Answers.LockRefused) return MutexResult::Refused;
    if (Answers.UnopenableMutexes.count(name) != 0) return MutexResult::Unopenable;
    if (!Answers.AnotherLauncherRuns && Answers.ExistingMutexes.count(name) == 0) return MutexResult::Created;
    existingOwner = Answers.LockOwner.c_str();
    return MutexResult::Exists;
}

AnsiText GetTokenOwner() {
    Record("GetTokenOwner");
    return Answers.TokenOwner.c_str();
}

KernelHandle CreateToolhelp32Snapshot() {
    Record("CreateToolhelp32Snapshot");
    KernelHandle snapshot = HandleOf("snapshot#" + std::to_string(Snapshots.size() + 1));
    std::vector<std::uint32_t> ids;
    for (const RunningProcess& process : Answers.Processes) {
        if (Clock < process.Until) ids.push_back(process.Id);
    }
    Snapshots[snapshot] = {ids, 0};
    return snapshot;
}

bool Process32First(KernelHandle snapshot, std::uint32_t& processId) {
    Snapshots.at(snapshot).second = 0;
    return Process32Next(snapshot, processId);
}

bool Process32Next(KernelHandle snapshot, std::uint32_t& processId) {
    auto& [ids, next] = Snapshots.at(snapshot);
    if (next == ids.size()) return false;
    processId = ids[next++];
    return true;
}

AnsiText QueryFullProcessImageNameA(std::uint32_t processId) {
    Record("QueryFullProcessImageNameA " + std::to_string(processId));
    for (const RunningProcess& process : Answers.Processes) {
        if (process.Id == processId && Clock < process.Until) return process.Image.c_str();
    }
    return AnsiText();
}

// Reads that only the log shows: not transcribed.
bool ProcessIdToSessionId(std::uint32_t processId, std::uint32_t& sessionId) {
    for (const RunningProcess& process : Answers.Processes) {
        if (process.Id != processId || Clock >= process.Until || process.Session < 0) continue;
        sessionId = static_cast<std::uint32_t>(process.Session);
        return true;
    }
    return false;
}

AnsiText GetProcessAccountName(std::uint32_t processId) {
    for (const RunningProcess& process : Answers.Processes) {
        if (process.Id == processId && Clock < process.Until) return process.Account.c_str();
    }
    return AnsiText();
}

bool TerminateProcess(KernelHandle process, std::uint32_t exitCode) {
    Record("TerminateProcess " + Name(process) + " " + std::to_string(exitCode));
    if (Answers.TerminationFails) return false;
    KernelHandleEnds[Name(process)] = Clock;
    return true;
}

bool CompareStringOrdinal(const char* left, const char* right, std::size_t length) {
    for (std::size_t index = 0; index < length; ++index) {
        const auto upper = [](char character) {
            return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
        };
        if (upper(left[index]) != upper(right[index])) return false;
    }
    return true;
}

int GetArgumentCount() { return Answers.CommandLineUnreadable ? 0 : static_cast<int>(Answers.Arguments.size()) + 1; }

// Reads that only the log shows: not transcribed.
AnsiText GetCommandLineA() {
    std::string line = "OrvantaSetup.exe";
    for (const std::string& argument : Answers.Arguments) line += " " + argument;
    return line.c_str();
}
AnsiText GetComputerNameA() { return Answers.ComputerName.c_str(); }
AnsiText DescribeWindowsVersion() { return Answers.WindowsVersion.c_str(); }
AnsiText GetAccountName() { return Answers.AccountName.c_str(); }

// A variable's name found whatever its case; a %NAME% of none copied as it
// stands, the scan going on after its closing %.
AnsiText ExpandEnvironmentStringsA(const AnsiText& text) {
    const std::string given = text.c_str();
    std::string expanded;
    std::size_t position = 0;
    for (std::size_t open = given.find('%'); open != std::string::npos; open = given.find('%', position)) {
        const std::size_t close = given.find('%', open + 1);
        if (close == std::string::npos) break;
        const std::string name = given.substr(open + 1, close - open - 1);
        const auto found =
            std::find_if(Answers.Environment.begin(), Answers.Environment.end(), [&name](const auto& entry) {
                return entry.first.size() == name.size() &&
                       CompareStringOrdinal(entry.first.c_str(), name.c_str(), name.size());
            });
        expanded += given.substr(position, open - position);
        expanded += found != Answers.Environment.end() ? found->second : given.substr(open, close - open + 1);
        position = close + 1;
    }
    return (expanded + given.substr(position)).c_str();
}

const char* GetArgument(int index) {
    if (index == 0) return "OrvantaSetup.exe";
    return index > 0 && index <= static_cast<int>(Answers.Arguments.size()) ? Answers.Arguments[index - 1].c_str() : "";
}

bool IsWindowVisible(WindowHandle window) {
    Record("IsWindowVisible " + Name(window));
    for (std::size_t index = 0; index < Answers.Windows.size(); ++index) {
        if (HandleOf(ScriptedName(index)) == window) return !Answers.Windows[index].IsHidden;
    }
    return true;
}

void SetForegroundWindow(WindowHandle window) { Record("SetForegroundWindow " + Name(window)); }

void HideErrorReportBox() { Record("HideErrorReportBox"); }

bool OpenWithDesktopShell(const char* file, const char* parameters, const AnsiText& directory, int showCommand) {
    Record("OpenWithDesktopShell " + Quote(file) + " " + Quote(parameters) + " " + Quote(directory) + " " +
           std::to_string(showCommand));
    return Answers.DesktopShellOpens;
}

bool ShellExecuteExA(const char* file, const char* parameters, const AnsiText& directory, int showCommand) {
    Record("ShellExecuteExA " + Quote(file) + " " + Quote(parameters) + " " + Quote(directory) + " " +
           std::to_string(showCommand));
    return Answers.ShellExecuteSucceeds;
}

bool FileExists(const AnsiText& name) {
    if (Answers.Folders.count(name.c_str()) != 0) {
        Record("FileExists " + Quote(name) + " (a folder)");
        return false;
    }
    Record("FileExists " + Quote(name));
    return Answers.Files.count(name.c_str()) != 0 || Answers.Programs.count(name.c_str()) != 0;
}

bool SetCurrentDir(const AnsiText& folder) {
    Record("SetCurrentDir " + Quote(folder));
    if (Answers.UnreachableFolders.count(folder.c_str()) != 0) {
        LastError = 3;
        return false;
    }
    Answers.CurrentDirectory = folder.c_str();
    return true;
}

void BeginThread(ThreadProcedure procedure, void* parameter) {
    Record(std::string("BeginThread ") + (parameter ? "set" : "null"));
    StartedThreads.push_back(procedure);
    if (Answers.ThreadStarted) Answers.ThreadStarted(parameter);
}

void ExitProgram(int exitCode) {
    Record("ExitProgram " + std::to_string(exitCode));
    throw ProgramExit{exitCode};
}

UninstallReading ReadUninstallString(const char* key) {
    Record("ReadUninstallString " + Quote(key));
    auto found = Answers.Registrations.find(key);
    return found != Answers.Registrations.end() ? found->second : UninstallReading{};
}

namespace {

RegistryKey OpenKey(const char* key) {
    RegistryKey handle = HandleOf("[key#" + std::to_string(OpenKeys.size() + 1) + "]");
    OpenKeys[handle] = key;
    return handle;
}

std::string KeyOf(RegistryKey handle) {
    auto found = OpenKeys.find(handle);
    if (found == OpenKeys.end()) throw std::logic_error("a key that was never opened: " + Name(handle));
    return found->second;
}

std::string DescribeValue(std::uint32_t type, const std::string& data) {
    if (type == RegSz && !data.empty() && data.find('\0') == data.size() - 1) return "REG_SZ " + Quote(data);
    if (type == RegDword && data.size() == 4) {
        std::uint32_t number = 0;
        std::memcpy(&number, data.data(), 4);
        return "REG_DWORD " + std::to_string(number);
    }
    return "type " + std::to_string(type) + ", " + std::to_string(data.size()) + " bytes";
}

}  // namespace

RegistryKey RegCreateKeyExA(const char* key) {
    Record("RegCreateKeyExA " + Quote(key));
    if (Answers.RefusedKeys.count(key) != 0) return nullptr;
    Answers.Keys[key];
    return OpenKey(key);
}

RegistryKey RegOpenKeyExA(const char* key) {
    Record("RegOpenKeyExA " + Quote(key));
    if (Answers.Keys.count(key) == 0) return nullptr;
    return OpenKey(key);
}

void RegCloseKey(RegistryKey key) {
    Record("RegCloseKey " + Name(key));
    KeyOf(key);
}

bool RegSetValueExA(RegistryKey key, const char* name, std::uint32_t type, const void* data, std::uint32_t size) {
    const std::string bytes(static_cast<const char*>(data), size);
    Record("RegSetValueExA " + Name(key) + " " + name + " " + DescribeValue(type, bytes));
    const std::string keyName = KeyOf(key);
    if (Answers.RefusedKeys.count(keyName) != 0 || Answers.RefusedValues.count(keyName + "\\" + name) != 0) {
        return false;
    }
    Answers.Keys[keyName][name] = {type, bytes};
    return true;
}

bool RegQueryValueExA(RegistryKey key, const char* name, std::uint32_t& type, AnsiText& data) {
    Record("RegQueryValueExA " + Name(key) + " " + name);
    const auto& values = Answers.Keys[KeyOf(key)];
    auto found = values.find(name);
    if (found == values.end()) return false;
    type = found->second.Type;
    data = AnsiText(found->second.Data.data(), found->second.Data.size());
    return true;
}

bool RegFlushKey(RegistryKey key) {
    Record("RegFlushKey " + Name(key));
    KeyOf(key);
    return !Answers.FlushesFail;
}

bool RegDeleteKeyExA(const char* key) {
    Record("RegDeleteKeyExA " + Quote(key));
    if (Answers.RefusedKeys.count(key) != 0) return false;
    return Answers.Keys.erase(key) != 0;
}

AnsiText ReadRegistryValueBytes(const char* key, const char* name) {
    Record("ReadRegistryValueBytes " + Quote(key) + " " + Quote(name));
    auto found = Answers.RegistryBytes.find(std::string(key) + "\\" + name);
    return found != Answers.RegistryBytes.end() ? Ansi(found->second) : AnsiText();
}

bool WriteIniString(const AnsiText& fileName, const char* section, const AnsiText& key, const AnsiText& value) {
    Record("WriteIniString " + Quote(fileName) + " [" + section + "] " + key.c_str() + "=" + value.c_str());
    return Answers.RefusedIniFiles.count(fileName.c_str()) == 0;
}

bool ReadIniString(const AnsiText& fileName, const char* section, const char* key, AnsiText& value) {
    const std::string entry = std::string(fileName.c_str()) + " [" + section + "] " + key;
    Record("ReadIniString " + Quote(fileName) + " [" + section + "] " + key);
    auto found = Answers.IniEntries.find(entry);
    if (found == Answers.IniEntries.end()) return false;
    value = found->second.c_str();
    return true;
}

// A log of the start time takes the scripted name's file in the folder given.
LogOpening OpenRunLog(const AnsiText& requestedName, const AnsiText& folder) {
    Record("OpenRunLog " + Quote(requestedName) + " " + Quote(folder));
    if (Answers.RunLogFails) return LogOpening::None;
    if (!Answers.RunLogProblem.empty() || requestedName.empty()) {
        if (folder.empty()) return LogOpening::None;
        LogName = folder.c_str() + Answers.RunLogName.substr(Answers.RunLogName.rfind('\\') + 1);
        return LogOpening::Made;
    }
    LogName = requestedName.c_str();
    return Answers.RunLogOpening;
}

const AnsiText& RunLogProblem() {
    static AnsiText problem;
    problem = Answers.RunLogProblem.c_str();
    return problem;
}

const AnsiText& RunLogName() {
    static AnsiText name;
    name = LogName.c_str();
    return name;
}

void WriteRunLog(const char* first, const char* second, const char* third, const char* fourth, const char* fifth) {
    if (LogName.empty()) return;
    std::string line;
    for (const char* piece : {first, second, third, fourth, fifth}) line += piece != nullptr ? piece : "";
    LogLines.push_back(line);
}

void DeleteOlderRunLogs() { Record("DeleteOlderRunLogs"); }

void FlushIniFile(const AnsiText& fileName) { Record("FlushIniFile " + Quote(fileName)); }

}  // namespace Platform
