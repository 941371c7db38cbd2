// The measuring program of the benchmark (scripts/bench). It runs under Wine in
// the prefix of the programs it measures, starts each of them and watches it from
// outside only: window polling, the process's memory counters, its CPU time, its
// exit time, and windows of its own that stand for the setup's clean-up window and
// for the sibling product. It never instruments the programs.
//
//   Measure.exe start OUT ROUNDS PROGRAM...   start to window and the memory of the start,
//                                            the programs in turn, after a round to warm up
//   Measure.exe jobs OUT JOB...               cpu:PROGRAM:PHASE      CPU over a 60 s wait, then the end latency
//                                            latency:PROGRAM:PHASE  the end latency alone
//                                            pauses:PROGRAM         the fixed pauses
//   Measure.exe report RESULTS FACTS RAW...   medians, ratios to the limit, the goals: the
//                                            table printed and written to RESULTS
//
// PROGRAM is launcher, limit, limit-imports or peer (see Programs). PHASE (0 to
// 999 ms) places the clean-up window's end within the program's one-second look
// cycle. Paths are Windows paths (Z:\... for a Linux path). OUT gets one sample per
// line: program, metric and value, separated by tabs.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- Time: the precise system time, in 100 ns units ------------------------------

using Ticks = std::int64_t;
constexpr Ticks TicksPerMs = 10000;
constexpr Ticks Seconds(double seconds) { return static_cast<Ticks>(seconds * 1000.0 * TicksPerMs); }

Ticks ToTicks(const FILETIME& time) {
    return static_cast<Ticks>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The clock of process creation and exit times as well: differences with those
// need no conversion.
Ticks Now() {
    FILETIME time;
    GetSystemTimePreciseAsFileTime(&time);
    return ToTicks(time);
}

double ToMs(Ticks ticks) { return static_cast<double>(ticks) / TicksPerMs; }

void SleepUntil(Ticks moment) {
    for (;;) {
        const Ticks left = moment - Now();
        if (left <= 0) return;
        Sleep(left > 20 * TicksPerMs ? static_cast<DWORD>((left - 10 * TicksPerMs) / TicksPerMs) : 1);
    }
}

// ---- The programs under test ----------------------------------------------------

constexpr char CleanUpTitle[] = "InstallSHIELD Delete";
constexpr char SiblingTitle[] = "Skerrow 1999";
constexpr char StartingSetupText[] = "Starting Setup..";
constexpr char SetupProgram[] = "setup.exe";

struct Program {
    const char* Name;
    const char* Path;
    const char* Folder;
    const char* Title;   // of the window that counts as the launcher window
    bool StartsSetup;    // runs the flow: the setup, the pauses, the wait
};

// The layout that scripts/bench puts into the prefix.
const Program Programs[] = {
    {"launcher", "C:\\bench\\launcher\\OrvantaSetup.exe", "C:\\bench\\launcher", "Orvanta 2002 Setup", true},
    {"limit", "C:\\bench\\limit\\Limit.exe", "C:\\bench\\limit", "Orvanta 2002 Setup", false},
    {"limit-imports", "C:\\bench\\limit\\LimitWithImports.exe", "C:\\bench\\limit", "Orvanta 2002 Setup", false},
    // NSIS adds the page's subcaption to the installer's caption.
    {"peer", "C:\\bench\\peer\\peer.exe", "C:\\bench\\peer", "Orvanta 2002 Setup: Installing", true},
};

const Program* FindProgram(const std::string& name) {
    for (const Program& program : Programs) {
        if (name == program.Name) return &program;
    }
    return nullptr;
}

// ---- Samples --------------------------------------------------------------------

class SampleFile {
public:
    explicit SampleFile(const std::string& path) : path_(path) {}
    void Add(const Program& program, const char* metric, double value) const {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", value);
        AddText(program, metric, text);
    }
    void AddText(const Program& program, const char* key, const std::string& text) const {
        std::FILE* file = std::fopen(path_.c_str(), "a");
        if (file == nullptr) {
            std::printf("measure: cannot write %s\n", path_.c_str());
            return;
        }
        std::fprintf(file, "%s\t%s\t%s\n", program.Name, key, text.c_str());
        std::fclose(file);
    }

private:
    std::string path_;
};

void Fail(const Program& program, const char* what) {
    std::printf("measure: %s: %s\n", program.Name, what);
    std::fflush(stdout);
}

// ---- Windows of this program's own ----------------------------------------------

// A top-level window on a thread of its own, standing for a window of another
// program. It notes when close requests arrive and ignores them; it goes only
// when Destroy is called, which gives the moment from which nobody finds it.
class StandInWindow {
public:
    explicit StandInWindow(const char* title) : title_(title) {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
        WaitForSingleObject(ready_, 10000);
    }
    StandInWindow(const StandInWindow&) = delete;
    StandInWindow& operator=(const StandInWindow&) = delete;
    ~StandInWindow() {
        Destroy();
        CloseHandle(thread_);
        CloseHandle(ready_);
    }

    Ticks Destroy() {
        if (window_ != nullptr) {
            PostMessageA(window_, DestroyRequest, 0, 0);
            WaitForSingleObject(thread_, 10000);
            window_ = nullptr;
        }
        return goneAt_;
    }
    // Valid after Destroy.
    const std::vector<Ticks>& CloseRequests() const { return closeRequests_; }

private:
    static constexpr UINT DestroyRequest = WM_APP + 1;
    static constexpr char ClassName[] = "BenchStandInWindow";

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<StandInWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        switch (message) {
            case WM_CLOSE:
                if (self != nullptr) self->closeRequests_.push_back(Now());
                return 0;
            case DestroyRequest:
                DestroyWindow(window);
                if (self != nullptr) self->goneAt_ = Now();
                PostQuitMessage(0);
                return 0;
            default: return DefWindowProcA(window, message, wParam, lParam);
        }
    }

    static DWORD WINAPI ThreadMain(void* parameter) {
        auto* self = static_cast<StandInWindow*>(parameter);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = ClassName;
        RegisterClassA(&windowClass);  // fails harmlessly when already registered
        HWND window = CreateWindowExA(0, ClassName, self->title_.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400,
                                      300, 240, 120, nullptr, nullptr, windowClass.hInstance, nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
        SetEvent(self->ready_);
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
        return 0;
    }

    std::string title_;
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    HWND window_ = nullptr;
    Ticks goneAt_ = 0;
    std::vector<Ticks> closeRequests_;
};

// ---- A started program, watched from outside -------------------------------------

// Peak working set and private bytes. Under Wine the counters come from the
// kernel's view of the process (VmHWM; RssAnon and swap), and PrivateUsage is
// PagefileUsage, whose peak is not kept: the peak is the largest sample.
struct MemoryPeaks {
    std::uint64_t WorkingSet = 0;
    std::uint64_t Private = 0;
    void Sample(HANDLE process) {
        PROCESS_MEMORY_COUNTERS_EX counters = {};
        counters.cb = sizeof counters;
        if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
            return;
        WorkingSet = std::max<std::uint64_t>(WorkingSet, counters.PeakWorkingSetSize);
        Private = std::max<std::uint64_t>(Private, std::max(counters.PrivateUsage, counters.PagefileUsage));
    }
    void Add(const SampleFile& samples, const Program& program, const char* workingSet,
             const char* privateBytes) const {
        if (WorkingSet == 0) return;
        samples.Add(program, workingSet, static_cast<double>(WorkingSet) / 1024.0);
        samples.Add(program, privateBytes, static_cast<double>(Private) / 1024.0);
    }
};

class Run {
public:
    explicit Run(const Program& program) : program_(program) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        End(setup_);
        End(process_);
    }

    bool Start() {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION information = {};
        std::string commandLine = program_.Path;
        startedAt_ = Now();
        if (!CreateProcessA(program_.Path, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, program_.Folder,
                            &startup, &information)) {
            Fail(program_, "cannot start");
            return false;
        }
        CloseHandle(information.hThread);
        process_ = information.hProcess;
        id_ = information.dwProcessId;
        return true;
    }

    Ticks StartedAt() const { return startedAt_; }
    HANDLE Process() const { return process_; }
    DWORD Id() const { return id_; }

    // The program's window with its title, once it is visible.
    HWND VisibleWindow() const {
        HWND window = FindWindowA(nullptr, program_.Title);
        if (window == nullptr || !IsWindowVisible(window)) return nullptr;
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        return owner == id_ ? window : nullptr;
    }

    bool HasExited() const { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

    // The exit moment as the system recorded it.
    Ticks ExitedAt() const {
        FILETIME creation, exit, kernel, user;
        GetProcessTimes(process_, &creation, &exit, &kernel, &user);
        return ToTicks(exit);
    }

    // The setup that the program started, found while it runs.
    bool FindSetup() {
        if (setup_ != nullptr) return true;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return false;
        PROCESSENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            if (entry.th32ParentProcessID == id_ && _stricmp(entry.szExeFile, SetupProgram) == 0) {
                setup_ = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
                break;
            }
        }
        CloseHandle(snapshot);
        return setup_ != nullptr;
    }
    // The setup's creation moment as the system recorded it; 0 until known. Wine
    // records it when the new process's first thread checks in, just before the
    // starting call returns, so a setup found at once may not have it yet: until
    // then the wineserver gives whatever its new process record holds (its fill
    // pattern, 0x5555555555555555, centuries ahead), so only a moment within
    // this run counts.
    Ticks SetupStartedAt() const {
        if (setup_ == nullptr) return 0;
        FILETIME creation = {}, exit, kernel, user;
        if (!GetProcessTimes(setup_, &creation, &exit, &kernel, &user)) return 0;
        const Ticks createdAt = ToTicks(creation);
        return createdAt >= startedAt_ && createdAt <= Now() ? createdAt : 0;
    }

    // Waits for the window, sampling the memory; 0 when it did not show.
    Ticks WaitForWindow(MemoryPeaks& memory, Ticks timeout) {
        const Ticks deadline = Now() + timeout;
        for (int poll = 0; Now() < deadline; ++poll) {
            if (VisibleWindow() != nullptr) return Now();
            if (poll % 10 == 0) memory.Sample(process_);
            if (HasExited()) break;
            Sleep(1);
        }
        Fail(program_, "no window");
        return 0;
    }

    // For the flow's programs: the setup's start, looked for once the window shows.
    bool WaitForSetup(Ticks timeout) {
        if (!program_.StartsSetup) return true;
        const Ticks deadline = Now() + timeout;
        while (Now() < deadline) {
            if (FindSetup() && SetupStartedAt() != 0) return true;
            Sleep(1);
        }
        Fail(program_, "no setup started");
        return false;
    }

    // Sleeps until the moment, sampling the memory now and then.
    void WaitUntil(Ticks moment, MemoryPeaks& memory) const {
        while (Now() < moment) {
            memory.Sample(process_);
            SleepUntil(std::min(moment, Now() + Seconds(0.2)));
        }
    }

    bool WaitForExit(Ticks timeout) const {
        return WaitForSingleObject(process_, static_cast<DWORD>(timeout / TicksPerMs)) == WAIT_OBJECT_0;
    }

private:
    static void End(HANDLE& process) {
        if (process == nullptr) return;
        if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 10000);
        }
        CloseHandle(process);
        process = nullptr;
    }

    const Program& program_;
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    Ticks startedAt_ = 0;
    HANDLE setup_ = nullptr;
};

// ---- CPU time of another process ------------------------------------------------

// GetProcessTimes under Wine 8 gives the caller's own CPU times for another
// process, so the times are taken per thread: GetThreadTimes over the process's
// threads, which Wine reads from the kernel's counters in 10 ms ticks; and, to the
// nanosecond, the kernel's run-time counter of every thread of the process, read
// through /proc on Wine's Z: drive. The process is found there by its command line
// and by this prefix.
Ticks ThreadTimes(DWORD processId) {
    Ticks total = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread == nullptr) continue;
        FILETIME creation, exit, kernel, user;
        if (GetThreadTimes(thread, &creation, &exit, &kernel, &user)) total += ToTicks(kernel) + ToTicks(user);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return total;
}

std::string ReadWholeFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
    CloseHandle(file);
    return content;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> NumericEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (found.cFileName[0] >= '0' && found.cFileName[0] <= '9') names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// The process's folder under Z:\proc: the one whose command line is the program's
// path and whose environment names this prefix. Empty when there is none.
std::string ProcFolder(const char* commandLine) {
    char prefix[MAX_PATH] = "";
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    const std::string prefixEntry = std::string("WINEPREFIX=") + prefix;
    for (const std::string& pid : NumericEntries("Z:\\proc")) {
        const std::string folder = "Z:\\proc\\" + pid;
        const std::string arguments = ReadWholeFile(folder + "\\cmdline");
        if (_stricmp(arguments.c_str(), commandLine) != 0) continue;
        const std::string environment = ReadWholeFile(folder + "\\environ");
        for (std::size_t at = 0; at < environment.size();) {
            const std::size_t end = std::min(environment.find('\0', at), environment.size());
            if (environment.compare(at, end - at, prefixEntry) == 0) return folder;
            at = end + 1;
        }
    }
    return std::string();
}

class KernelCpuClock {
public:
    explicit KernelCpuClock(const char* commandLine) : folder_(ProcFolder(commandLine)) {}
    bool IsFound() const { return !folder_.empty(); }
    // Run time of all the process's threads so far, in nanoseconds.
    std::int64_t Nanoseconds() const {
        std::int64_t total = 0;
        for (const std::string& task : NumericEntries(folder_ + "\\task")) {
            total += std::strtoll(ReadWholeFile(folder_ + "\\task\\" + task + "\\schedstat").c_str(), nullptr, 10);
        }
        return total;
    }

private:
    std::string folder_;
};

// The Windows libraries mapped into the process, by file name, sorted and joined.
std::string LoadedLibraries(const char* commandLine) {
    const std::string folder = ProcFolder(commandLine);
    if (folder.empty()) return std::string();
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(ReadWholeFile(folder + "\\maps"))) {
        const std::size_t slash = line.find_last_of('/');
        if (slash == std::string::npos) continue;
        std::string name = line.substr(slash + 1);
        for (char& character : name) character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        const std::size_t dot = name.rfind('.');
        const std::string type = dot == std::string::npos ? std::string() : name.substr(dot);
        if (type == ".dll" || type == ".drv") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// ---- The label and the setup stand-in --------------------------------------------

struct TextSearch {
    const char* Text;
    bool IsFound;
};

BOOL CALLBACK LookAtChild(HWND child, LPARAM parameter) {
    auto* search = reinterpret_cast<TextSearch*>(parameter);
    char text[64] = "";
    GetWindowTextA(child, text, sizeof text);
    if (std::strcmp(text, search->Text) == 0) {
        search->IsFound = true;
        return FALSE;
    }
    return TRUE;
}

// Any control of the window, however deep, that shows the text.
bool ShowsText(HWND window, const char* text) {
    TextSearch search = {text, false};
    EnumChildWindows(window, LookAtChild, reinterpret_cast<LPARAM>(&search));
    return search.IsFound;
}

// The engine stand-in beside the flow's programs: in the long runs it stays a
// while after its start (a progress window), so that its start can be read from
// its process, and ends within the 15 s of pauses: the launcher's end waits for
// every process of the setup, and a stand-in that outlived the pauses would
// measure itself; in the start runs it has no options and ends at once.
void SetStandInOptions(bool staysAWhile) {
    for (const Program& program : Programs) {
        if (!program.StartsSetup) continue;
        const std::string options = std::string(program.Folder) + "\\standin.ini";
        if (staysAWhile) {
            WritePrivateProfileStringA("setup", "ProgressSeconds", "10", options.c_str());
        } else {
            DeleteFileA(options.c_str());
        }
    }
}

// ---- The measurements -----------------------------------------------------------

// Process start (the starting call) to the launcher window visible; the memory of
// the start, up to half a second after the window showed. A clean-up window exists
// throughout, so that the limit does not end at once.
void MeasureStart(const Program& program, const SampleFile* samples, bool notesLibraries) {
    Run run(program);
    if (!run.Start()) return;
    MemoryPeaks memory;
    const Ticks visibleAt = run.WaitForWindow(memory, Seconds(20));
    if (visibleAt == 0) return;
    run.WaitUntil(visibleAt + Seconds(0.5), memory);
    if (samples == nullptr) return;
    samples->Add(program, "visible_ms", ToMs(visibleAt - run.StartedAt()));
    memory.Add(*samples, program, "start_peak_ws_kib", "start_private_kib");
    if (notesLibraries) samples->AddText(program, "loaded", LoadedLibraries(program.Path));
}

// Each round begins with the next program, so that none always follows the same
// one; a short settle after each run lets the ended process's teardown pass.
int StartMode(const std::string& out, int rounds, const std::vector<const Program*>& programs) {
    SetStandInOptions(false);
    StandInWindow cleanUp(CleanUpTitle);
    const SampleFile samples(out);
    for (int round = 0; round <= rounds; ++round) {
        for (std::size_t turn = 0; turn < programs.size(); ++turn) {
            const Program& program = *programs[(static_cast<std::size_t>(round) + turn) % programs.size()];
            MeasureStart(program, round == 0 ? nullptr : &samples, round == 1);
            Sleep(100);
        }
        std::printf("measure: start round %d of %d done\n", round, rounds);
        std::fflush(stdout);
    }
    return 0;
}

// The moment from which the program looks for the clean-up window once a second:
// 15 s after the setup's start for the flow's programs, the window's showing for
// the limit (its thread looks from the start).
Ticks LookCycleStart(const Run& run, const Program& program, Ticks visibleAt) {
    return program.StartsSetup ? run.SetupStartedAt() + Seconds(15) : visibleAt;
}

// With a clean-up window that lingers: the CPU time of a 60 s wait that begins
// half a second after the first look (cpu), then the end latency: from the
// window's end, placed at PHASE within the look cycle, to the process's exit.
void MeasureWait(const Program& program, bool measuresCpu, int phaseMs, const SampleFile& samples) {
    StandInWindow cleanUp(CleanUpTitle);
    Run run(program);
    if (!run.Start()) return;
    MemoryPeaks memory;
    const Ticks visibleAt = run.WaitForWindow(memory, Seconds(20));
    if (visibleAt == 0 || !run.WaitForSetup(Seconds(20))) return;
    const Ticks cycleStart = LookCycleStart(run, program, visibleAt);

    Ticks endAt = cycleStart + Seconds(1) + phaseMs * TicksPerMs;
    if (measuresCpu) {
        const Ticks waitStart = cycleStart + Seconds(0.5);
        run.WaitUntil(waitStart, memory);
        const KernelCpuClock kernelClock(program.Path);
        if (!kernelClock.IsFound()) Fail(program, "not found in /proc: no nanosecond CPU figure");
        const std::int64_t kernelBefore = kernelClock.IsFound() ? kernelClock.Nanoseconds() : 0;
        const Ticks threadsBefore = ThreadTimes(run.Id());
        run.WaitUntil(waitStart + Seconds(60), memory);
        const Ticks threadsAfter = ThreadTimes(run.Id());
        if (kernelClock.IsFound()) {
            samples.Add(program, "cpu_wait_ms", static_cast<double>(kernelClock.Nanoseconds() - kernelBefore) / 1e6);
        }
        samples.Add(program, "cpu_wait_thread_times_ms", ToMs(threadsAfter - threadsBefore));
        endAt += Seconds(60);
    }
    run.WaitUntil(endAt, memory);
    if (run.HasExited()) {
        Fail(program, "ended before its clean-up window did");
        return;
    }
    memory.Sample(run.Process());
    const Ticks goneAt = cleanUp.Destroy();
    if (!run.WaitForExit(Seconds(10))) {
        Fail(program, "did not end after the clean-up window");
        return;
    }
    samples.Add(program, "end_latency_ms", ToMs(run.ExitedAt() - goneAt));
    memory.Add(samples, program, "peak_ws_kib", "private_kib");
}

// A sibling window that never closes, no clean-up window. What is seen from
// outside, in order: the close request reaching the sibling; the label's
// "Starting Setup.." (set after the last pause and the registry lookup); the
// setup's start; the window hidden; the process's exit (the first look finds
// no clean-up window).
void MeasurePauses(const Program& program, const SampleFile& samples) {
    StandInWindow sibling(SiblingTitle);
    Run run(program);
    if (!run.Start()) return;
    MemoryPeaks memory;
    Ticks visibleAt = 0, labelAt = 0, hiddenAt = 0;
    HWND window = nullptr;
    const Ticks deadline = run.StartedAt() + Seconds(60);
    for (int poll = 0; !run.HasExited(); ++poll) {
        if (Now() > deadline) {
            Fail(program, "did not end");
            return;
        }
        if (window == nullptr) {
            window = run.VisibleWindow();
            if (window != nullptr) visibleAt = Now();
        } else if (labelAt == 0) {
            if (ShowsText(window, StartingSetupText)) labelAt = Now();
        } else if (hiddenAt == 0) {
            run.FindSetup();
            if (!IsWindowVisible(window)) hiddenAt = Now();
        }
        if (poll % 100 == 0) memory.Sample(run.Process());
        Sleep(1);
    }
    const Ticks exitedAt = run.ExitedAt();
    sibling.Destroy();
    const std::vector<Ticks>& requests = sibling.CloseRequests();
    if (visibleAt == 0 || labelAt == 0 || hiddenAt == 0 || !run.FindSetup() || run.SetupStartedAt() == 0 ||
        requests.size() != 1) {
        Fail(program, "a moment of the pauses was not seen");
        return;
    }
    samples.Add(program, "sibling_pauses_ms", ToMs(labelAt - requests.front()) - 6000.0);
    samples.Add(program, "before_hiding_ms", ToMs(hiddenAt - run.SetupStartedAt()) - 3000.0);
    samples.Add(program, "after_hiding_ms", ToMs(exitedAt - hiddenAt) - 12000.0);
    samples.Add(program, "before_first_look_ms", ToMs(exitedAt - run.SetupStartedAt()) - 15000.0);
    memory.Add(samples, program, "peak_ws_kib", "private_kib");
}

int JobsMode(const std::string& out, const std::vector<std::string>& jobs) {
    SetStandInOptions(true);
    const SampleFile samples(out);
    for (const std::string& job : jobs) {
        const std::size_t first = job.find(':');
        const std::size_t second = job.find(':', first + 1);
        const std::string kind = job.substr(0, first);
        const Program* program = FindProgram(job.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                                 : second - first - 1));
        const int phaseMs = second == std::string::npos ? 0 : std::atoi(job.c_str() + second + 1);
        if (first == std::string::npos || program == nullptr) {
            std::printf("measure: bad job %s\n", job.c_str());
            return 2;
        }
        const Ticks startedAt = Now();
        if (kind == "cpu" || kind == "latency") {
            MeasureWait(*program, kind == "cpu", phaseMs, samples);
        } else if (kind == "pauses" && program->StartsSetup) {
            MeasurePauses(*program, samples);
        } else {
            std::printf("measure: bad job %s\n", job.c_str());
            return 2;
        }
        std::printf("measure: %s done in %.1f s\n", job.c_str(), ToMs(Now() - startedAt) / 1000.0);
        std::fflush(stdout);
    }
    return 0;
}

// ---- The report -----------------------------------------------------------------

using Figures = std::map<std::string, std::map<std::string, std::vector<double>>>;  // program, metric
using Facts = std::map<std::string, std::map<std::string, std::string>>;           // program, key

// "a\tb\tc" into its three fields; false for another shape.
bool SplitLine(const std::string& line, std::string& first, std::string& second, std::string& third) {
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) return false;
    first = line.substr(0, a);
    second = line.substr(a + 1, b - a - 1);
    third = line.substr(b + 1);
    return true;
}

struct Summary {
    std::size_t Count = 0;
    double Median = 0;
    double Worst = 0;  // the largest value
    double LowerQuartile = 0;
    double UpperQuartile = 0;
    // Half the interquartile range, as a share of the median.
    double Spread() const { return Median > 0 ? (UpperQuartile - LowerQuartile) / 2.0 / Median : 0.0; }
};

double Quantile(const std::vector<double>& sorted, double share) {
    const double position = share * static_cast<double>(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (position - static_cast<double>(below));
}

Summary Summarise(std::vector<double> values) {
    Summary summary;
    summary.Count = values.size();
    if (values.empty()) return summary;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    summary.Median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    summary.Worst = values.back();
    summary.LowerQuartile = Quantile(values, 0.25);
    summary.UpperQuartile = Quantile(values, 0.75);
    return summary;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

// What a GNU ld map file says of the linked file, by its parts: the launcher's own
// code, the C run time's start-up, the import tables, the resources, the base
// relocations, and any other library by its name. Only what takes room in the
// file counts: the sections after the memory map's heading, without the debug
// sections and the uninitialised data.
struct LinkMap {
    struct Part {
        std::string Name;
        double Bytes = 0;
        std::vector<std::pair<std::string, double>> Pieces;  // within the part, largest first
    };
    std::vector<Part> Parts;         // largest first
    double StartUpUnwindTables = 0;  // of the start-up's bytes

    bool IsEmpty() const { return Parts.empty(); }
    double Total() const {
        double total = 0;
        for (const Part& part : Parts) total += part.Bytes;
        return total;
    }
};

constexpr char OwnCode[] = "the launcher's own code";
constexpr char StartUp[] = "the C run time's start-up";
constexpr char Imports[] = "imports";
constexpr char Resources[] = "resources";
constexpr char Relocations[] = "base relocations";

// One line of the memory map: a section's piece from one object.
struct MapEntry {
    std::string Section;
    std::string Object;  // the file name: an archive's or an object's
    std::string Member;  // within an archive; empty for an object
    double Bytes;
};

std::vector<MapEntry> ReadMapEntries(const std::string& mapPath) {
    std::vector<MapEntry> entries;
    bool isInMemoryMap = false;
    std::string pendingSection;
    for (const std::string& line : SplitLines(ReadWholeFile(mapPath))) {
        if (line.rfind("Linker script and memory map", 0) == 0) isInMemoryMap = true;
        if (!isInMemoryMap) continue;
        char section[256] = "", object[1024] = "";
        unsigned long long address = 0, size = 0;
        if (line.size() > 1 && line[0] == ' ' && line[1] == '.' && line.find(' ', 1) == std::string::npos) {
            pendingSection = line.substr(1);  // a long section name: the rest comes on the next line
            continue;
        }
        bool isEntry = false;
        if (std::sscanf(line.c_str(), " %255s 0x%llx 0x%llx %1023s", section, &address, &size, object) == 4 &&
            section[0] == '.') {
            isEntry = true;
        } else if (!pendingSection.empty() &&
                   std::sscanf(line.c_str(), " 0x%llx 0x%llx %1023s", &address, &size, object) == 3) {
            std::snprintf(section, sizeof section, "%s", pendingSection.c_str());
            isEntry = true;
        }
        pendingSection.clear();
        if (!isEntry || size == 0 || std::strncmp(section, ".debug", 6) == 0 || std::strcmp(section, ".bss") == 0)
            continue;
        MapEntry entry{section, object, std::string(), static_cast<double>(size)};
        const std::size_t open = entry.Object.find('(');
        if (open != std::string::npos) {
            entry.Member = entry.Object.substr(open + 1, entry.Object.size() - open - 2);
            entry.Object.erase(open);
        }
        const std::size_t slash = entry.Object.find_last_of("/\\");
        if (slash != std::string::npos) entry.Object.erase(0, slash + 1);
        entries.push_back(entry);
    }
    return entries;
}

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// The project's libraries, its objects (.obj), or the objects of a link-time
// optimisation (ccXXXXXX.ltrans0.ltrans.o, which carry all of the optimised code).
bool IsOwnCode(const std::string& object) {
    return object == "libproduct.a" || object == "libplatform_win32.a" || object == "libplatform_portable.a" ||
           object.find(".obj") != std::string::npos || object.find(".ltrans") != std::string::npos;
}

// The MinGW-w64 start-up objects and the C libraries the compiler links to every
// program; msvcrt's import library counts here for its members that are not imports.
bool IsCRunTime(const std::string& object) {
    if (StartsWith(object, "crt") && object.size() > 2 && object.compare(object.size() - 2, 2, ".o") == 0) return true;
    return object == "libmingw32.a" || object == "libmingwex.a" || object == "libgcc.a" || object == "libmoldname.a" ||
           object == "libmsvcrt.a";
}

std::string SectionKind(const std::string& section) {
    if (StartsWith(section, ".text")) return "code";
    if (StartsWith(section, ".rdata")) return "read-only data";
    if (StartsWith(section, ".data")) return "data";
    if (StartsWith(section, ".eh_frame")) return "unwind tables";
    return "other sections";
}

// "libkernel32.a" → "kernel32".
std::string LibraryName(const std::string& archive) {
    std::string name = archive;
    if (StartsWith(name, "lib")) name.erase(0, 3);
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".a") == 0) name.erase(name.size() - 2);
    return name;
}

LinkMap ReadLinkMap(const std::string& mapPath) {
    const std::vector<MapEntry> entries = ReadMapEntries(mapPath);
    // A member with a piece of the import tables is an import: its jump stub too.
    std::map<std::string, bool> isImport;
    for (const MapEntry& entry : entries) {
        if (StartsWith(entry.Section, ".idata")) isImport[entry.Object + "(" + entry.Member + ")"] = true;
    }
    std::map<std::string, std::map<std::string, double>> parts;  // part, piece
    LinkMap linkMap;
    for (const MapEntry& entry : entries) {
        std::string part, piece;
        if (entry.Section == ".rsrc") {
            part = Resources;
            piece = entry.Object;
        } else if (entry.Section == ".reloc") {
            part = Relocations;  // the linker's own "dll stuff"
            piece = entry.Object;
        } else if (isImport.count(entry.Object + "(" + entry.Member + ")") != 0) {
            part = Imports;
            piece = LibraryName(entry.Object);
        } else if (IsOwnCode(entry.Object)) {
            part = OwnCode;
            piece = SectionKind(entry.Section);
        } else if (IsCRunTime(entry.Object)) {
            part = StartUp;
            piece = StartsWith(entry.Object, "lib") ? LibraryName(entry.Object) : entry.Object;
        } else {
            part = entry.Object;
            piece = SectionKind(entry.Section);
        }
        parts[part][piece] += entry.Bytes;
        if (part == StartUp && StartsWith(entry.Section, ".eh_frame")) linkMap.StartUpUnwindTables += entry.Bytes;
    }
    const auto isLarger = [](const auto& a, const auto& b) { return a.second > b.second; };
    for (const auto& found : parts) {
        LinkMap::Part part;
        part.Name = found.first;
        part.Pieces.assign(found.second.begin(), found.second.end());
        std::sort(part.Pieces.begin(), part.Pieces.end(), isLarger);
        for (const auto& piece : part.Pieces) part.Bytes += piece.second;
        linkMap.Parts.push_back(part);
    }
    std::sort(linkMap.Parts.begin(), linkMap.Parts.end(),
              [](const LinkMap::Part& a, const LinkMap::Part& b) { return a.Bytes > b.Bytes; });
    return linkMap;
}

class Report {
public:
    Report(Figures figures, Facts facts) : figures_(std::move(figures)), facts_(std::move(facts)) {
        const std::string mapPath = Fact("launcher", "map");
        if (!mapPath.empty()) linkMap_ = ReadLinkMap(mapPath);
    }

    std::string Text() {
        Header();
        Table();
        Diagnostics();
        Method();
        Misses();
        return text_;
    }

private:
    Summary Of(const std::string& program, const std::string& metric) const {
        const auto found = figures_.find(program);
        if (found == figures_.end()) return Summary();
        const auto values = found->second.find(metric);
        return values == found->second.end() ? Summary() : Summarise(values->second);
    }
    std::string Fact(const std::string& program, const std::string& key) const {
        const auto found = facts_.find(program);
        if (found == facts_.end()) return std::string();
        const auto value = found->second.find(key);
        return value == found->second.end() ? std::string() : value->second;
    }
    double Size(const std::string& program) const { return std::atof(Fact(program, "size_bytes").c_str()); }

    // The file may take its budget (LAUNCHER_SIZE_BUDGET of CMakeLists.txt),
    // and no more than the peer's.
    static constexpr double SizeGoal = LAUNCHER_SIZE_BUDGET;
    static std::string SizeGoalText() { return Format("%.0f KiB", SizeGoal / 1024.0); }
    bool IsSizeMet() const {
        const double launcherSize = Size("launcher");
        return launcherSize > 0 && launcherSize <= SizeGoal && launcherSize <= Size("peer");
    }

    void Line(const std::string& line) { text_ += line + "\n"; }

    static std::string Ratio(double value, double limit) {
        return limit > 0 ? Format("%.3f", value / limit) : std::string("—");
    }
    static std::string Verdict(bool isMet) { return isMet ? "**met**" : "**missed**"; }

    void Row(const std::string& figure, const std::string& goal, const std::string& launcher, const std::string& limit,
             const std::string& peer, const std::string& launcherRatio, const std::string& peerRatio,
             const std::string& verdict) {
        Line("| " + figure + " | " + goal + " | " + launcher + " | " + limit + " | " + peer + " | " + launcherRatio +
             " | " + peerRatio + " | " + verdict + " |");
    }

    // A figure where only the median counts: value (n).
    static std::string Median(const Summary& summary, const char* format) {
        if (summary.Count == 0) return "no samples";
        return Format(format, summary.Median) + Format(" (n=%u)", static_cast<unsigned>(summary.Count));
    }
    // A figure where the worst run counts too: median / worst (n).
    static std::string MedianAndWorst(const Summary& summary, const char* format) {
        if (summary.Count == 0) return "no samples";
        return Format(format, summary.Median) + " / " + Format(format, summary.Worst) +
               Format(" (n=%u)", static_cast<unsigned>(summary.Count));
    }

    void Header() {
        Line("# Benchmark: the launcher beside the limit and the NSIS peer");
        Line("");
        Line("Under Wine " + Fact("machine", "wine") + ", on " + Fact("machine", "cpu") + " (" +
             Fact("machine", "cores") + " cores), " + Fact("machine", "date") +
             ". Medians over the runs; where a goal bounds every run, "
             "median / worst. Ratios are to the limit's median. Only the launcher has goals.");
        Line("");
    }

    void Table() {
        const double launcherSize = Size("launcher"), limitSize = Size("limit"), peerSize = Size("peer");
        Line("| figure | goal | launcher | limit | peer (NSIS) | launcher ÷ limit | peer ÷ limit | "
             "launcher's goal |");
        Line("|---|---|---|---|---|---|---|---|");
        Row("file size, stripped", "≤ " + SizeGoalText() + " (" + Grouped(SizeGoal) + " bytes), and ≤ the peer", SizeText(launcherSize),
            SizeText(limitSize), SizeText(peerSize), Ratio(launcherSize, limitSize), Ratio(peerSize, limitSize),
            Verdict(IsSizeMet()));
        Row("imported DLLs", "—", Fact("launcher", "imports"), Fact("limit", "imports"), Fact("peer", "imports"),
            "—", "—", "—");

        RatioRow("start to window visible, ms", "visible_ms", "%.1f");
        RatioRow("peak working set, MiB", "peak_ws_kib", "%.2f", 1.0 / 1024.0);
        const Summary launcherPrivate = Of("launcher", "private_kib"), limitPrivate = Of("limit", "private_kib"),
                      peerPrivate = Of("peer", "private_kib");
        Row("peak private bytes, MiB", "—", Median(Scaled(launcherPrivate, 1.0 / 1024), "%.2f"),
            Median(Scaled(limitPrivate, 1.0 / 1024), "%.2f"), Median(Scaled(peerPrivate, 1.0 / 1024), "%.2f"),
            Ratio(launcherPrivate.Median, limitPrivate.Median), Ratio(peerPrivate.Median, limitPrivate.Median), "—");

        const Summary launcherCpu = Of("launcher", "cpu_wait_ms"), limitCpu = Of("limit", "cpu_wait_ms"),
                      peerCpu = Of("peer", "cpu_wait_ms");
        Row("CPU over the 60 s wait, ms", "≤ 20 ms", MedianAndWorst(launcherCpu, "%.2f"),
            MedianAndWorst(limitCpu, "%.2f"), MedianAndWorst(peerCpu, "%.2f"),
            Ratio(launcherCpu.Median, limitCpu.Median), Ratio(peerCpu.Median, limitCpu.Median),
            launcherCpu.Count == 0 ? "—" : Verdict(launcherCpu.Median <= 20.0));
        const Summary launcherTicks = Of("launcher", "cpu_wait_thread_times_ms"),
                      limitTicks = Of("limit", "cpu_wait_thread_times_ms"),
                      peerTicks = Of("peer", "cpu_wait_thread_times_ms");
        Row("the same by GetThreadTimes (10 ms ticks), ms", "—", MedianAndWorst(launcherTicks, "%.0f"),
            MedianAndWorst(limitTicks, "%.0f"), MedianAndWorst(peerTicks, "%.0f"), "—", "—", "—");

        const Summary launcherEnd = Of("launcher", "end_latency_ms"), limitEnd = Of("limit", "end_latency_ms"),
                      peerEnd = Of("peer", "end_latency_ms");
        Row("end latency, ms", "≤ 1,100 ms, every run", MedianAndWorst(launcherEnd, "%.1f"),
            MedianAndWorst(limitEnd, "%.1f"), MedianAndWorst(peerEnd, "%.1f"),
            Ratio(launcherEnd.Median, limitEnd.Median), Ratio(peerEnd.Median, limitEnd.Median),
            launcherEnd.Count == 0 ? "—" : Verdict(launcherEnd.Worst <= 1100.0));

        PauseRow("1 s sibling pause, six in a row: stretch − 6 s, ms", "sibling_pauses_ms");
        PauseRow("3 s before hiding: setup start → hidden − 3 s, ms", "before_hiding_ms");
        PauseRow("12 s after hiding: hidden → exit − 12 s, ms", "after_hiding_ms");
        PauseRow("15 s before the first look: setup start → exit − 15 s, ms", "before_first_look_ms");
        Line("");
    }

    static Summary Scaled(Summary summary, double factor) {
        summary.Median *= factor;
        summary.Worst *= factor;
        summary.LowerQuartile *= factor;
        summary.UpperQuartile *= factor;
        return summary;
    }
    static std::string SizeText(double bytes) {
        if (bytes <= 0) return "—";
        return Grouped(bytes) + Format(" B (%.1f KiB)", bytes / 1024.0);
    }

    void RatioRow(const char* figure, const char* metric, const char* format, double factor = 1.0) {
        const Summary launcher = Scaled(Of("launcher", metric), factor), limit = Scaled(Of("limit", metric), factor),
                      peer = Scaled(Of("peer", metric), factor);
        const bool isMet = launcher.Count > 0 && limit.Count > 0 && launcher.Median <= 1.05 * limit.Median;
        Row(figure, "≤ 1.05 × the limit", Median(launcher, format), Median(limit, format), Median(peer, format),
            Ratio(launcher.Median, limit.Median), Ratio(peer.Median, limit.Median),
            launcher.Count == 0 ? "—" : Verdict(isMet));
    }

    void PauseRow(const char* figure, const char* metric) {
        const Summary launcher = Of("launcher", metric), peer = Of("peer", metric);
        const bool isMet = launcher.Count > 0 && launcher.Worst <= 50.0 && LowestOf("launcher", metric) >= -50.0;
        Row(figure, "within 50 ms, every run", MedianAndWorst(launcher, "%+.1f"), "— (no pauses)",
            MedianAndWorst(peer, "%+.1f"), "—", "—", launcher.Count == 0 ? "—" : Verdict(isMet));
    }

    double LowestOf(const std::string& program, const std::string& metric) const {
        const auto found = figures_.find(program);
        if (found == figures_.end()) return 0;
        const auto values = found->second.find(metric);
        if (values == found->second.end() || values->second.empty()) return 0;
        return *std::min_element(values->second.begin(), values->second.end());
    }

    // The libraries in the program's list that are not in the limit's.
    std::string LoadedBeyondTheLimit(const std::string& program) const {
        const std::string limit = " " + Fact("limit", "loaded") + " ";
        const std::string loaded = Fact(program, "loaded");
        if (loaded.empty()) return "—";
        std::string beyond;
        std::size_t at = 0;
        while (at < loaded.size()) {
            std::size_t end = loaded.find(' ', at);
            if (end == std::string::npos) end = loaded.size();
            const std::string name = loaded.substr(at, end - at);
            if (limit.find(" " + name + " ") == std::string::npos) beyond += (beyond.empty() ? "" : ", ") + name;
            at = end + 1;
        }
        return beyond.empty() ? "none" : beyond;
    }

    static std::string WithQuartiles(const Summary& summary, const char* format) {
        if (summary.Count == 0) return "no samples";
        return Format(format, summary.Median) + " (" + Format(format, summary.LowerQuartile) + "–" +
               Format(format, summary.UpperQuartile) + ")";
    }

    void Diagnostics() {
        Line("## Where the start goes");
        Line("");
        Line("The start runs, with a fourth program: the limit built to import the libraries that the launcher "
             "uses beyond kernel32 and user32 (advapi32 and gdi32, which it imports, and shell32, which it loads only for "
             "the welcome page at its end), without calling them. Medians with the quartiles of the runs "
             "in brackets; memory is the start's, up to half a second after the window showed; the libraries are "
             "the Windows libraries mapped into the process then, beyond the limit's.");
        if (!Fact("limit", "loaded").empty()) {
            Line("");
            Line("The limit's: " + Fact("limit", "loaded") + ".");
        }
        Line("");
        Line("| program | start to window visible, ms | ÷ limit | peak working set, MiB | ÷ limit | "
             "private bytes, MiB | libraries mapped beyond the limit's |");
        Line("|---|---|---|---|---|---|---|");
        const Summary limitStart = Of("limit", "visible_ms"), limitSet = Of("limit", "start_peak_ws_kib");
        for (const char* program : {"limit", "limit-imports", "launcher", "peer"}) {
            const Summary start = Of(program, "visible_ms"), set = Of(program, "start_peak_ws_kib"),
                          privateBytes = Of(program, "start_private_kib");
            Line(Format("| %s | %s | %s | %s | %s | %s | %s |", program, WithQuartiles(start, "%.1f").c_str(),
                        Ratio(start.Median, limitStart.Median).c_str(),
                        WithQuartiles(Scaled(set, 1.0 / 1024), "%.2f").c_str(),
                        Ratio(set.Median, limitSet.Median).c_str(),
                        WithQuartiles(Scaled(privateBytes, 1.0 / 1024), "%.2f").c_str(),
                        std::string(program) == "limit" ? "—" : LoadedBeyondTheLimit(program).c_str()));
        }
        Line("");
        if (linkMap_.IsEmpty()) return;
        Line("## What the launcher's file holds");
        Line("");
        Line("From the link map of the same link, unstripped: what each part puts into the file, largest first "
             "(symbols, debug sections and uninitialised data, which take no room in the stripped file, left "
             "out). The headers and the padding of every section to the file alignment of 512 bytes are the rest "
             "of the file's size.");
        Line("");
        Line("| part | KiB | bytes | of it, KiB |");
        Line("|---|---|---|---|");
        for (const LinkMap::Part& part : linkMap_.Parts) {
            Line(Format("| %s | %.1f | %s | %s |", Describe(part.Name).c_str(), part.Bytes / 1024.0,
                        Grouped(part.Bytes).c_str(), PiecesText(part).c_str()));
        }
        const double launcherSize = Size("launcher"), padding = launcherSize - linkMap_.Total();
        if (padding >= 0) {
            Line(Format("| headers and padding | %.1f | %s | |", padding / 1024.0, Grouped(padding).c_str()));
        }
        Line(Format("| **the file** | %.1f | %s | |", launcherSize / 1024.0, Grouped(launcherSize).c_str()));
        Line("");
        Line("The file is " + SizeMargin(launcherSize) + ".");
        Line("");
    }

    // 37376 → "37,376".
    static std::string Grouped(double bytes) {
        std::string digits = Format("%.0f", bytes);
        for (std::size_t at = digits.size(); at > 3 && std::isdigit(static_cast<unsigned char>(digits[at - 4]));
             at -= 3)
            digits.insert(at - 3, ",");
        return digits;
    }

    // The file against its budget and the peer, in bytes.
    std::string SizeMargin(double launcherSize) const {
        const double peerSize = Size("peer");
        std::string text = launcherSize <= SizeGoal ? Grouped(SizeGoal - launcherSize) + " bytes under " + SizeGoalText()
                                                    : Grouped(launcherSize - SizeGoal) + " bytes above " + SizeGoalText();
        if (peerSize > 0) {
            text += launcherSize <= peerSize
                        ? " and " + Grouped(peerSize - launcherSize) + " bytes under the peer's " + Grouped(peerSize)
                        : " and " + Grouped(launcherSize - peerSize) + " bytes above the peer's " + Grouped(peerSize);
        }
        return text;
    }

    // The part's largest pieces, in KiB; the rest of it together.
    std::string PiecesText(const LinkMap::Part& part) const {
        if (part.Name == Resources || part.Name == Relocations) return std::string();
        std::string text;
        double rest = 0;
        for (std::size_t index = 0; index < part.Pieces.size(); ++index) {
            const auto& piece = part.Pieces[index];
            if (index < 6 && piece.second >= 51.2) {
                text += Format("%s%s %.1f", text.empty() ? "" : ", ", piece.first.c_str(), piece.second / 1024.0);
            } else {
                rest += piece.second;
            }
        }
        if (rest >= 51.2) text += Format("%sother %.1f", text.empty() ? "" : ", ", rest / 1024.0);
        if (part.Name == StartUp && linkMap_.StartUpUnwindTables > 0) {
            text += Format("; unwind tables %.1f of it", linkMap_.StartUpUnwindTables / 1024.0);
        }
        return text;
    }

    // A part that is a library of its own, by what it is.
    static std::string Describe(const std::string& part) {
        if (part == "libstdc++.a") return "libstdc++: the C++ run time";
        if (part == "libsupc++.a") return "libsupc++: C++ language support";
        if (part == "libgcc_eh.a") return "libgcc_eh: the unwinder of C++ exceptions";
        if (part == "libpthread.a" || part == "libwinpthread.a") return "winpthread: POSIX threads";
        return part;
    }

    void Method() {
        Line("## How each figure is taken");
        Line("");
        Line("All three programs run in copies of one booted Wine prefix (`Managed=N`, no window manager), each "
             "started by the measuring program (bench/Measure.cpp) in the same prefix; the moments are the precise "
             "system time (GetSystemTimePreciseAsFileTime), which is also the clock of the creation and exit times "
             "that the system records for a process. Wine's GetTickCount moves in steps of about 16 ms, so the run "
             "logs' ticks are not used.");
        Line("");
        Line("- **Programs.** The launcher runs its plain path: nothing registered, the engine's setup stand-in "
             "beside it. The limit (bench/Limit.cpp) registers the same class record, creates the same window "
             "(style 0x10000002, 10,10,200,100) and STATIC label, runs the same 2 s timer and message loop, and a "
             "thread that looks once a second for the clean-up window and sends the destroy notification once "
             "there is none: the launcher's end without the flow. The peer (bench/peer.nsi, NSIS 3, `Unicode "
             "false` like the launcher's 8-bit texts, the default compressor) runs the same plain flow with the "
             "same pauses; its window is the installer's own (\"Orvanta 2002 Setup: Installing\").");
        Line("- **Size and imports**: the file as built (the launcher and the limit linked with `-s`; the NSIS "
             "file is a stub with its data appended and is not stripped); the DLL names of the import table "
             "(`objdump -p`). Libraries loaded at run time are not in it.");
        Line("- **Start to window**: from just before CreateProcessA to the first poll (every ~1 ms, FindWindowA "
             "with the program's title, then IsWindowVisible and the owner's process id) that sees the window "
             "visible. One round of all programs first, not counted; then the programs in turn, round by round, "
             "each round beginning with the next program, 0.1 s apart, in one prefix, nothing else of the "
             "benchmark running. Each run is ended half a second after its "
             "window showed. Other work on the machine shows in the runs' spread (the quartiles below).");
        Line("- **Memory**: GetProcessMemoryInfo (PROCESS_MEMORY_COUNTERS_EX) sampled while the process runs. "
             "Under Wine the peak working set is the kernel's peak resident size of the process (VmHWM), and "
             "private bytes are its anonymous resident memory plus swap; Wine keeps no peak of the latter, so "
             "the peak is the largest sample (every 10 ms during the start, every 0.1 to 0.2 s after). The main "
             "table's figures are whole runs (the long runs below, sampled until just before the exit).");
        Line("- **CPU over the 60 s wait**: a clean-up window of the measuring program's own lingers. The wait "
             "starts half a second after the program's first look for it (the setup's start + 15.5 s for the "
             "launcher and the peer, the window's showing + 0.5 s for the limit, whose thread looks from the "
             "start) and lasts 60 s. Under Wine 8, GetProcessTimes of another process gives the caller's own "
             "times, so the figure is the kernel's run-time counter (nanoseconds) summed over the process's "
             "threads, read through /proc on Wine's Z: drive; the process is found there by its command line and "
             "the prefix. GetThreadTimes summed over the process's threads gives the same in 10 ms ticks (second "
             "row). Work that the wineserver does for the process is not counted. Three runs of each, in "
             "parallel prefixes.");
        Line("- **End latency**: the clean-up window is destroyed at a moment spread over the look cycle (ten "
             "phases, 0 to 900 ms, from the first look + 1 s, or + 61 s after a CPU run), and the latency runs "
             "from the moment DestroyWindow returned to the exit time that the system recorded for the process. "
             "It holds the wait for the next look (up to 1 s) and the end itself, so the worst run is what the "
             "goal bounds.");
        Line("- **Pauses**, from what can be seen outside, with a sibling window of the measuring program's own "
             "that notes the close request and never goes, and no clean-up window:");
        Line("  - 1 s: the close request reaching the sibling window → the label showing \"Starting Setup..\", "
             "less 6 s. Between them: six pauses, five looks for the sibling, the current folder, the "
             "registration lookup and the label's text.");
        Line("  - 3 s: the setup's start (its creation time, taken by the system just before the starting call "
             "returns) → the window no longer visible, less 3 s. Between them: the pause and the hiding.");
        Line("  - 12 s: hidden → the process's exit, less 12 s. Between them: the pause, the first look (it finds "
             "nothing), the registration lookup, the destroy notification and the exit.");
        Line("  - 15 s: the setup's start → the exit, less 15 s: both pauses, the hiding, the first look and the "
             "end. The first look itself is not visible from outside; with no clean-up window the exit follows "
             "it at once.");
        Line("  A pause never ends early, and what each stretch holds besides the pauses only adds to it: a "
             "stretch within 50 ms of its pauses' total puts every pause in it within 50 ms.");
        Line("- **Parallel runs**: the long runs (CPU, latency, pauses) run in up to " + Fact("machine", "lanes") +
             " prefixes at once, after the start runs; each prefix runs one job at a time, as windows are per "
             "prefix.");
        Line("");
    }

    // A ratio goal met by less than the runs' spread: the next run may miss it.
    static bool IsCloseCall(const Summary& program, const Summary& limit) {
        if (program.Count == 0 || limit.Count == 0 || limit.Median <= 0) return false;
        const double spread = std::sqrt(program.Spread() * program.Spread() + limit.Spread() * limit.Spread());
        return std::fabs(program.Median / limit.Median - 1.05) <= spread;
    }
    static const char* Opening(bool isMet) { return isMet ? "met, but within the runs' spread" : "missed"; }
    static const char* Remedy(bool isMet) { return isMet ? "What would widen the margin" : "What would close it"; }

    void SizeNote(double launcherSize) {
        std::string text = "- **Size**, missed: the file is " + Grouped(launcherSize) + " bytes, " +
                           SizeMargin(launcherSize) + " (the limit: " + Grouped(Size("limit")) + ").";
        if (linkMap_.IsEmpty()) {
            Line(text);
            return;
        }
        std::string parts, beyondTheRunTime;
        for (const LinkMap::Part& part : linkMap_.Parts) {
            std::string pieces = PiecesText(part);
            parts +=
                Format("%s%s %.1f KiB", parts.empty() ? "" : ", ", Describe(part.Name).c_str(), part.Bytes / 1024.0);
            if (!pieces.empty()) parts += " (" + pieces + ")";
            const bool isLibrary = part.Name != OwnCode && part.Name != StartUp && part.Name != Imports &&
                                   part.Name != Resources && part.Name != Relocations;
            if (isLibrary) {
                beyondTheRunTime += Format("%s%s (%.1f KiB)", beyondTheRunTime.empty() ? "" : ", ",
                                           Describe(part.Name).c_str(), part.Bytes / 1024.0);
            }
        }
        const double padding = launcherSize - linkMap_.Total();
        if (padding >= 0) parts += Format(", headers and padding %.1f KiB", padding / 1024.0);
        text += " By its parts (see above): " + parts + ".";
        text += " The start-up is the C run time's, the same in the limit, whose whole file is the floor of a "
                "window program of this build; the launcher's own code is what its features add, and the imports "
                "and relocations grow a little with it.";
        const double peerSize = Size("peer");
        const double bound = peerSize > 0 ? std::min(SizeGoal, peerSize) : SizeGoal;
        text += " What would close it: " + Grouped(launcherSize - bound) +
                " bytes less in the file (it moves in steps of 512 bytes, as every section is padded to that): "
                "less of the launcher's own code";
        if (!beyondTheRunTime.empty()) {
            text +=
                ", and no library beyond the C run time, which the launcher's own code pulls in: " + beyondTheRunTime;
        }
        text += ".";
        Line(text);
    }

    void Misses() {
        Line("## What bounds the goals missed, and what would close them");
        Line("");
        bool isAnyNoted = false;
        const double launcherSize = Size("launcher");
        if (!IsSizeMet()) {
            isAnyNoted = true;
            SizeNote(launcherSize);
        }

        const Summary launcherStart = Of("launcher", "visible_ms"), limitStart = Of("limit", "visible_ms"),
                      importsStart = Of("limit-imports", "visible_ms");
        const bool isStartMet = launcherStart.Median <= 1.05 * limitStart.Median;
        if (launcherStart.Count > 0 && limitStart.Count > 0 &&
            (!isStartMet || IsCloseCall(launcherStart, limitStart))) {
            isAnyNoted = true;
            Line(Format("- **Start to window**, %s: %.3f × the limit, whose runs spread by ±%.1f %% (half the "
                        "quartile range) and the launcher's by ±%.1f %%. Under Wine the start is mostly Wine's own: "
                        "the limit takes %.1f ms. At its start the launcher maps %s beyond the limit's libraries "
                        "(Wine maps advapi32 for any window program, see the limit's list); the limit with "
                        "advapi32 and shell32 imported takes %.1f ms (%.3f ×), which is their cost before the "
                        "program's first instruction. The launcher lies %+.1f ms from the limit: its larger image "
                        "and its own work before the window, the run log opened in %%TEMP%% and written, the "
                        "elevation query, the single-launcher mutex. %s: %sless of that work before the window.",
                        Opening(isStartMet), launcherStart.Median / limitStart.Median, limitStart.Spread() * 100,
                        launcherStart.Spread() * 100, limitStart.Median, LoadedBeyondTheLimit("launcher").c_str(),
                        importsStart.Median, limitStart.Median > 0 ? importsStart.Median / limitStart.Median : 0.0,
                        launcherStart.Median - limitStart.Median, Remedy(isStartMet),
                        LoadedBeyondTheLimit("launcher") == "none"
                            ? ""
                            : "loading shell32 only for the welcome page at the end (ShellExecuteA through "
                              "LoadLibraryA and GetProcAddress), and "));
        }

        const Summary launcherSet = Of("launcher", "peak_ws_kib"), limitSet = Of("limit", "peak_ws_kib");
        const Summary launcherStartSet = Of("launcher", "start_peak_ws_kib"),
                      limitStartSet = Of("limit", "start_peak_ws_kib"),
                      importsStartSet = Of("limit-imports", "start_peak_ws_kib"),
                      launcherStartPrivate = Of("launcher", "start_private_kib"),
                      limitStartPrivate = Of("limit", "start_private_kib");
        const bool isSetMet = launcherSet.Median <= 1.05 * limitSet.Median;
        if (launcherSet.Count > 0 && limitSet.Count > 0 && (!isSetMet || IsCloseCall(launcherSet, limitSet))) {
            isAnyNoted = true;
            const double excess = launcherStartSet.Median - limitStartSet.Median;
            const double privateExcess = launcherStartPrivate.Median - limitStartPrivate.Median;
            Line(Format(
                "- **Peak working set**, %s: %.3f × the limit. The limit's %.2f MiB is Wine's own resident "
                "set for a window program. At the start the launcher has %.2f MiB more than the limit: "
                "%.2f MiB of it are pages of files (the libraries and the image) and %.2f MiB private. The "
                "limit with advapi32 and shell32 imported has %.2f MiB more than the limit, nearly all of it the "
                "pages of %s, which the launcher maps only for the welcome page, after the wait. The "
                "rest is the launcher's larger image and its heap. %s: a smaller image, less heap.",
                Opening(isSetMet), launcherSet.Median / limitSet.Median, limitSet.Median / 1024.0, excess / 1024.0,
                (excess - privateExcess) / 1024.0, privateExcess / 1024.0,
                (importsStartSet.Median - limitStartSet.Median) / 1024.0, LoadedBeyondTheLimit("limit-imports").c_str(),
                Remedy(isSetMet)));
        }

        const Summary launcherCpu = Of("launcher", "cpu_wait_ms");
        if (launcherCpu.Count > 0 && launcherCpu.Median > 20.0) {
            isAnyNoted = true;
            Line(Format("- **CPU over the wait**, missed: %.2f ms (the limit: %.2f ms). The launcher's wait is the "
                        "limit's: a look a second on the worker and a timer tick every 2 s on the UI thread; what "
                        "is above the limit is other work during the wait.",
                        launcherCpu.Median, Of("limit", "cpu_wait_ms").Median));
        }
        const Summary launcherEnd = Of("launcher", "end_latency_ms"), limitEnd = Of("limit", "end_latency_ms");
        if (launcherEnd.Count > 0 && launcherEnd.Worst > 1100.0) {
            isAnyNoted = true;
            Line(Format("- **End latency**, missed: worst %.1f ms (the limit's worst: %.1f ms). The look once a "
                        "second bounds it at 1 s plus the end: the registration lookup, the destroy notification "
                        "and the exit.",
                        launcherEnd.Worst, limitEnd.Worst));
        }
        const std::pair<const char*, const char*> pauses[] = {
            {"sibling_pauses_ms", "the 1 s sibling pause"},
            {"before_hiding_ms", "the 3 s before hiding"},
            {"after_hiding_ms", "the 12 s after hiding"},
            {"before_first_look_ms", "the 15 s before the first look"},
        };
        for (const auto& pause : pauses) {
            const Summary stretch = Of("launcher", pause.first);
            if (stretch.Count > 0 && (stretch.Worst > 50.0 || LowestOf("launcher", pause.first) < -50.0)) {
                isAnyNoted = true;
                Line(Format("- **Pause: %s**, missed: worst %+.1f ms. The stretch seen from outside holds more "
                            "than the pauses (see its derivation above); a pause itself is a Sleep, which Wine "
                            "ends within about a millisecond on an idle machine.",
                            pause.second, stretch.Worst));
            }
        }
        if (!isAnyNoted) Line("None.");
        Line("");
    }

    Figures figures_;
    Facts facts_;
    LinkMap linkMap_;
    std::string text_;
};

int ReportMode(const std::string& results, const std::string& factsPath, const std::vector<std::string>& raws) {
    Figures figures;
    Facts facts;
    for (const std::string& raw : raws) {
        for (const std::string& line : SplitLines(ReadWholeFile(raw))) {
            std::string program, metric, value;
            if (!SplitLine(line, program, metric, value)) continue;
            if (metric == "loaded") {
                facts[program][metric] = value;
            } else {
                figures[program][metric].push_back(std::atof(value.c_str()));
            }
        }
    }
    for (const std::string& line : SplitLines(ReadWholeFile(factsPath))) {
        std::string program, key, value;
        if (SplitLine(line, program, key, value)) facts[program][key] = value;
    }
    const std::string text = Report(std::move(figures), std::move(facts)).Text();
    std::fputs(text.c_str(), stdout);
    std::FILE* file = std::fopen(results.c_str(), "wb");
    if (file == nullptr) {
        std::printf("measure: cannot write %s\n", results.c_str());
        return 1;
    }
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return 0;
}

int Usage() {
    std::printf("usage: Measure.exe start OUT ROUNDS PROGRAM... | jobs OUT JOB... | report RESULTS FACTS RAW...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    std::vector<std::string> rest(argv + 3, argv + argc);
    if (mode == "start" && rest.size() >= 2) {
        std::vector<const Program*> programs;
        for (std::size_t index = 1; index < rest.size(); ++index) {
            const Program* program = FindProgram(rest[index]);
            if (program == nullptr) return Usage();
            programs.push_back(program);
        }
        return StartMode(argv[2], std::atoi(rest[0].c_str()), programs);
    }
    if (mode == "jobs") return JobsMode(argv[2], rest);
    if (mode == "report" && !rest.empty()) {
        return ReportMode(argv[2], rest[0], std::vector<std::string>(rest.begin() + 1, rest.end()));
    }
    return Usage();
}
