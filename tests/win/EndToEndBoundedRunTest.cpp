// Unattended runs bounded by their deadline, on the real launcher: children
// that never return or hand their work to processes of their own, a stray
// clean-up window, registrations whose folder cannot be read, leftover plans,
// a medium without its setup, a launcher started from another folder, and a
// window that is asked to close mid-run. Each row of the table is one run; each
// TEST runs one row, so that CTest runs them side by side, and every row is held
// to the same checks: the exit code, when the run ended against its deadline,
// the log lines that tell why, the registrations after, what the stand-ins say
// was started, and that no process of the run is left unless it is to be.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <mutex>

using namespace harness;
using namespace endtoend;

namespace {

const std::string NewEditionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002";
const std::string PlanKey = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";
// A run ended at its deadline has ended within this much after it; generous,
// as the machine is shared and a child's end takes its time.
constexpr DWORD DeadlineMargin = 30000;
// The stand-ins' programs, each a process of the run when it ran.
const char* const StandInPrograms[] = {"setup", "setup-engine", "uninst", "uninst-remover"};

enum class Ending { BeforeTheDeadline, AtTheDeadline };

struct RowRun;

// One run: the desk, what the stand-ins do, the command line, and what must
// come of it.
struct Row {
    std::string name;
    bool withPrevious = true;  // Orvanta 2001 installed, as PrepareDesk installs it
    StandInOptions setup;      // beside PrepareDesk's clean-up window of 2 s
    StandInOptions uninstaller = {{"Remove", "1"}, {"RunSeconds", "1"}};
    std::string mode = "/quiet";
    int timeoutMinutes = 1;  // 0: none given, the launcher's 45
    DWORD exitCode = 0;
    Ending ending = Ending::BeforeTheDeadline;
    // Whole lines of the run's log, in order; "{start}" stands for the start
    // folder, and a line ending in "*" is the beginning of one.
    std::vector<std::string> lines;
    std::vector<std::string> absent;  // texts that no line holds
    bool isPreviousRegistered = false;
    bool isNewRegistered = true;
    std::map<std::string, std::size_t> runs;  // runs of each stand-in program; those not named: none
    // Programs whose processes the run leaves to finish: a setup that had
    // succeeded by the deadline.
    std::vector<std::string> leftRunning;
    std::function<void(RowRun&)> prepare;       // after the desk, before the launcher's start
    std::function<void(RowRun&)> during;        // while the launcher runs
    std::function<void(const RowRun&)> check;   // the row's own checks after its end
};

// A process of the run that the watch saw, with a handle to read its end by.
struct Watched {
    std::string program;
    RunLog log;
    HANDLE handle = nullptr;
};

// Opens every stand-in process as soon as its run log appears, so that its end
// (and how it ended) can be read after the run even once the process is gone.
class ProcessWatch {
public:
    ProcessWatch() : sampler_([this] { return Look(); }, 20) {}
    ~ProcessWatch() {
        sampler_.Stop();
        for (auto& [id, watched] : processes_) {
            if (watched.handle != nullptr) CloseHandle(watched.handle);
        }
    }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // Every process seen, with its final run log; the watch ends first.
    std::vector<Watched> Stop() {
        sampler_.Stop();
        Look();
        std::vector<Watched> all;
        for (auto& [id, watched] : processes_) {
            for (const RunLog& log : ReadRunLogs(watched.program)) {
                if (log.Value("pid") == std::to_string(id)) watched.log = log;
            }
            all.push_back(watched);
        }
        return all;
    }

private:
    std::optional<std::string> Look() {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const char* program : StandInPrograms) {
            for (const RunLog& log : ReadRunLogs(program)) {
                const DWORD id = static_cast<DWORD>(std::stoul(log.Value("pid")));
                if (processes_.count(id) != 0) continue;
                Watched watched;
                watched.program = program;
                watched.log = log;
                watched.handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
                // A process already gone may have left its id to another one.
                char image[MAX_PATH * 2] = "";
                DWORD length = sizeof image;
                if (watched.handle != nullptr && (!QueryFullProcessImageNameA(watched.handle, 0, image, &length) ||
                                                  !SameText(image, log.Value("module")))) {
                    CloseHandle(watched.handle);
                    watched.handle = nullptr;
                }
                processes_[id] = watched;
            }
        }
        return std::nullopt;
    }

    std::mutex mutex_;
    std::map<DWORD, Watched> processes_;
    Sampler sampler_;  // last: it calls Look from the moment it is built
};

struct RowRun {
    explicit RowRun(const Row& runRow) : row(runRow) {}
    const Row& row;
    Desk desk;
    std::string currentFolder;       // the launcher's current folder at its start
    std::vector<Process> fixtures;   // programs of the test that live through the run
    Process launcher;
    DWORD startTick = 0;
    DWORD endTick = 0;
    std::optional<DWORD> exitCode;
    std::vector<std::string> seen;   // what was visible of the launcher, each change
    std::string log;                 // the launcher's run log
    std::vector<Watched> processes;  // the stand-ins' processes, each as it ended or runs
};

std::string LogFileOf(const Desk& desk) { return desk.folder + "\\run.log"; }

std::string Substituted(std::string text, const RowRun& run) {
    const std::string marker = "{start}";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        text.replace(at, marker.size(), run.desk.folder);
        at += run.desk.folder.size();
    }
    return text;
}

// The log's lines without the moment each begins with ("2026-12-18 21:33:51.735 ").
std::vector<std::string> LinesOf(const std::string& log) {
    constexpr std::size_t StampLength = 24;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = log.find("\r\n"); end != std::string::npos; end = log.find("\r\n", start)) {
        std::string line = log.substr(start, end - start);
        const bool isStamped = line.size() >= StampLength && line[4] == '-' && line[10] == ' ' && line[19] == '.' &&
                               line[StampLength - 1] == ' ';
        lines.push_back(isStamped ? line.substr(StampLength) : line);
        start = end + 2;
    }
    return lines;
}

bool Matches(const std::string& line, const std::string& expected) {
    if (!expected.empty() && expected.back() == '*') return line.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
    return line == expected;
}

// The expected lines in their order, each matched by a later line than the one before.
void ExpectLinesInOrder(const RowRun& run, const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = LinesOf(run.log);
    std::size_t next = 0;
    for (const std::string& text : expected) {
        const std::string wanted = Substituted(text, run);
        const auto found = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end(),
                                        [&](const std::string& line) { return Matches(line, wanted); });
        EXPECT_NE(found, lines.end()) << run.row.name << ": no line \"" << wanted << "\" after line " << next
                                      << "\n" << run.log;
        if (found != lines.end()) next = static_cast<std::size_t>(found - lines.begin()) + 1;
    }
}

// The processes of the prefix whose file is in the folder, or is the file.
std::vector<std::string> ProgramsRunningFrom(const std::vector<std::string>& places) {
    std::vector<std::string> running;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {"(no process list)"};
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        char image[MAX_PATH * 2] = "";
        DWORD length = sizeof image;
        if (QueryFullProcessImageNameA(process, 0, image, &length)) {
            const std::string path = image;
            for (const std::string& place : places) {
                const bool isFile = SameText(path, place);
                const bool isInFolder = path.size() > place.size() && SameText(path.substr(0, place.size()), place) &&
                                        path[place.size()] == '\\';
                if (isFile || isInFolder) running.push_back(path + ", process id " + std::to_string(entry.th32ProcessID));
            }
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return running;
}

DWORD DeadlineOf(const Row& row) { return static_cast<DWORD>(row.timeoutMinutes == 0 ? 45 : row.timeoutMinutes) * 60000; }

std::string ArgumentsOf(const Row& row, const Desk& desk) {
    std::string arguments = row.mode;
    if (row.timeoutMinutes != 0) arguments += " /timeout " + std::to_string(row.timeoutMinutes);
    return arguments + " /log \"" + LogFileOf(desk) + "\"";
}

bool IsLeftRunning(const Row& row, const std::string& program) {
    return std::find(row.leftRunning.begin(), row.leftRunning.end(), program) != row.leftRunning.end();
}

// The checks every row is held to.
void CheckRow(const RowRun& run) {
    const Row& row = run.row;
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(row.exitCode)) << row.name << "\n" << run.log;

    // Measured from before the launcher's start, so never shorter than the launcher's own count.
    const DWORD elapsed = run.endTick - run.startTick;
    const DWORD deadline = DeadlineOf(row);
    if (row.ending == Ending::AtTheDeadline) {
        EXPECT_GE(elapsed + 1000, deadline) << row.name << ": ended before its deadline";
        EXPECT_LE(elapsed, deadline + DeadlineMargin) << row.name << ": ended long after its deadline";
    } else {
        EXPECT_LT(elapsed, deadline) << row.name << ": ran into its deadline";
    }

    const int minutes = row.timeoutMinutes == 0 ? 45 : row.timeoutMinutes;
    std::vector<std::string> lines = {"Deadline: " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
                                      " from the launcher's start"};
    lines.insert(lines.end(), row.lines.begin(), row.lines.end());
    lines.push_back("End: exit code " + std::to_string(row.exitCode));
    ExpectLinesInOrder(run, lines);
    // An unattended run never looks for the clean-up window, nor pauses for it.
    std::vector<std::string> absent = {"Clean-up window", "Waiting 15 s", "Waiting for setup.exe", "Time-out: "};
    absent.insert(absent.end(), row.absent.begin(), row.absent.end());
    for (const std::string& text : absent) {
        EXPECT_EQ(run.log.find(Substituted(text, run)), std::string::npos) << row.name << ": " << text << "\n" << run.log;
    }

    EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, PreviousEditionKey, "UninstallString").has_value(),
              row.isPreviousRegistered)
        << row.name;
    EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, NewEditionKey, "UninstallString").has_value(), row.isNewRegistered)
        << row.name;

    for (const char* program : StandInPrograms) {
        const auto expected = row.runs.find(program);
        EXPECT_EQ(ReadRunLogs(program).size(), expected == row.runs.end() ? 0u : expected->second)
            << row.name << ": runs of " << program;
    }

    // Each process of the run ended by itself, with the code it logged; or was
    // ended with its job at the deadline (1603, nothing logged); or was left to
    // finish where the row says so.
    const bool isEndedAtTheDeadline = run.log.find(": ended at the deadline with everything it started\r\n") !=
                                      std::string::npos;
    std::size_t standInRuns = 0;
    for (const char* program : StandInPrograms) standInRuns += ReadRunLogs(program).size();
    EXPECT_EQ(run.processes.size(), standInRuns) << row.name << ": a process of the run that the watch missed";
    std::size_t endedWithTheirJob = 0;
    for (const Watched& process : run.processes) {
        const std::string who = row.name + ": " + process.program + " " + process.log.Value("pid");
        if (process.handle == nullptr) {
            EXPECT_TRUE(process.log.Has("exit_code")) << who << " was gone before the watch saw it, unended";
            continue;
        }
        if (WaitForSingleObject(process.handle, 0) == WAIT_TIMEOUT) {
            EXPECT_TRUE(IsLeftRunning(row, process.program)) << who << " still runs";
            continue;
        }
        EXPECT_FALSE(IsLeftRunning(row, process.program)) << who << " was to be left running";
        DWORD exitCode = 0;
        EXPECT_TRUE(GetExitCodeProcess(process.handle, &exitCode));
        if (process.log.Has("exit_code")) {
            EXPECT_EQ(std::to_string(exitCode), process.log.Value("exit_code")) << who;
        } else {
            EXPECT_TRUE(isEndedAtTheDeadline) << who << " ended without its own end, and nothing was ended";
            EXPECT_EQ(exitCode, 1603u) << who << ": not ended with its job";
            ++endedWithTheirJob;
        }
    }
    if (isEndedAtTheDeadline) {
        EXPECT_GT(endedWithTheirJob, 0u) << row.name << ": the log says so, but nothing was ended";
    }
    if (row.leftRunning.empty()) {
        const std::vector<std::string> left =
            ProgramsRunningFrom({run.desk.folder, WindowsFolder() + "\\uninst.exe", SystemFolder() + "\\uninst.exe"});
        EXPECT_TRUE(left.empty()) << row.name << ": still running: " << left.front();
        const std::vector<std::string> folders = RunFoldersLeft();
        EXPECT_TRUE(folders.empty()) << row.name << ": " << folders.front();
    }
    if (row.check) row.check(run);
}

void RunRow(const Row& row) {
    RowRun run(row);
    run.desk = PrepareDesk(row.withPrevious, row.setup);
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", row.uninstaller)) << row.name;
    run.currentFolder = run.desk.folder;
    if (row.prepare) row.prepare(run);
    if (::testing::Test::HasFatalFailure()) return;

    ProcessWatch watch;
    Sampler visible(WhatIsVisible, 20);
    run.startTick = GetTickCount();
    run.launcher = StartProgram(run.desk.folder + "\\OrvantaSetup.exe", ArgumentsOf(row, run.desk), run.currentFolder);
    ASSERT_TRUE(run.launcher.IsStarted()) << row.name << ": error " << GetLastError();
    if (row.during) row.during(run);
    // Against hangs only: a run ends by its deadline, and that is no more than
    // the margin away for the rows that meet it.
    const DWORD hangGuard = row.ending == Ending::AtTheDeadline ? DeadlineOf(row) + 2 * DeadlineMargin : Timeout * 3;
    run.exitCode = run.launcher.WaitForExit(hangGuard);
    run.endTick = GetTickCount();
    for (const TextSample& sample : visible.Stop()) run.seen.push_back(sample.text);
    run.processes = watch.Stop();
    run.log = ReadTextFile(LogFileOf(run.desk)).value_or("(no log)");
    CheckRow(run);
}

// ---- The rows' pieces -----------------------------------------------------------

// The uninstaller's command line as the registration of PrepareDesk gives it.
const std::string UninstallerCommand = "uninst.exe -y -a -f\"" + PreviousFolder + "\\DeIsL1.isu\"";

RunLog OnlyRunOf(const RowRun& run, const std::string& program) {
    const std::vector<RunLog> runs = ReadRunLogs(program);
    EXPECT_EQ(runs.size(), 1u) << run.row.name << ": runs of " << program;
    return runs.empty() ? RunLog() : runs.front();
}

// The previous edition as it was: nothing removed.
void ExpectPreviousEditionUntouched(const RowRun& run) {
    EXPECT_TRUE(IsFile(PreviousFolder + "\\DeIsL1.isu")) << run.row.name;
    EXPECT_TRUE(IsFile(PreviousFolder + "\\drevik.exe")) << run.row.name;
    EXPECT_FALSE(IsFolder(NewFolder)) << run.row.name << ": something was installed";
}

bool HasPlan() { return RegistryKeyExists(HKEY_LOCAL_MACHINE, PlanKey, KEY_WOW64_32KEY); }

void WritePlan(const std::string& folder, DWORD quorvel, DWORD networkTools) {
    EXPECT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, PlanKey, "Folder", folder), ERROR_SUCCESS);
    EXPECT_EQ(SetRegistryDword(HKEY_LOCAL_MACHINE, PlanKey, "Quorvel", quorvel), ERROR_SUCCESS);
    EXPECT_EQ(SetRegistryDword(HKEY_LOCAL_MACHINE, PlanKey, "NetworkTools", networkTools), ERROR_SUCCESS);
}

// A fixture window titled as the engine's clean-up window, which never goes away by itself.
void StartStrayCleanUpWindow(RowRun& run) {
    run.fixtures.push_back(StartProgram(HarnessProgram("fixture-window.exe"), "\"" + std::string(CleanUpTitle) + "\"",
                                        HarnessFolder()));
    ASSERT_TRUE(run.fixtures.back().IsStarted()) << GetLastError();
    ASSERT_NE(WaitForWindow(CleanUpTitle, Timeout), nullptr);
}

// The stray window was neither waited for nor touched.
void ExpectStrayWindowUntouched(const RowRun& run) {
    ASSERT_FALSE(run.fixtures.empty());
    EXPECT_TRUE(run.fixtures.front().IsRunning()) << run.row.name;
    for (const RunLog& window : ReadRunLogs("fixture-window")) EXPECT_FALSE(window.Has("wm_close")) << run.row.name;
}

// Once the setup has started, a close request to the launcher's window; it
// is refused, and the window stays.
std::function<void(RowRun&)> CloseMidRun(UINT message, WPARAM wParam) {
    return [message, wParam](RowRun& run) {
        ASSERT_TRUE(WaitForRunLog("setup", "progress_window_shown", Timeout).has_value()) << run.row.name;
        const HWND window = FindTopLevelWindow(LauncherClass, LauncherTitle);
        ASSERT_NE(window, nullptr) << run.row.name;
        ASSERT_TRUE(PostMessageA(window, message, wParam, 0)) << GetLastError();
        EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(LogFileOf(run.desk)).value_or("").find(
                                               "Close request refused: the run goes on\r\n") != std::string::npos; },
                              Timeout))
            << run.row.name << ": the refusal was never logged";
        EXPECT_TRUE(IsWindow(window)) << run.row.name << ": the window was destroyed";
        EXPECT_TRUE(run.launcher.IsRunning()) << run.row.name;
        EXPECT_TRUE(ReadRunLogs("setup").at(0).Values("exit_code").empty()) << run.row.name << ": the setup is over";
    };
}

// ---- The table --------------------------------------------------------------------

std::vector<Row> Rows() {
    std::vector<Row> rows;
    const std::vector<std::string> upgradeUntilTheSetup = {"Start folder: {start}", "Upgrading without asking",
                                                           "Uninstaller: " + UninstallerCommand};
    const StandInOptions succeeding = {{"WriteRegistration", "1"}, {"ResultCode", "0"}};

    // (a) The uninstaller, or the process it hands the removal to, never returns.
    for (const bool isHandedOn : {false, true}) {
        Row row;
        row.name = isHandedOn ? "a removal handed to a process that never returns" : "an uninstaller that never returns";
        row.setup = succeeding;
        row.uninstaller = isHandedOn ? StandInOptions{{"Remove", "1"}, {"HandOffSeconds", "-1"}}
                                     : StandInOptions{{"Remove", "1"}, {"RunSeconds", "-1"}};
        row.exitCode = 1603;
        row.ending = Ending::AtTheDeadline;
        row.lines = upgradeUntilTheSetup;
        row.lines.push_back("Uninstaller: started " + WindowsFolder() + "\\uninst.exe, process id *");
        row.lines.push_back("Deadline reached in the uninstaller");
        row.lines.push_back("Uninstaller: ended at the deadline with everything it started");
        row.lines.push_back("Failed: time-out in the uninstaller");
        row.absent = {"Setup: "};
        row.isPreviousRegistered = true;
        row.isNewRegistered = false;
        row.runs = {{"uninst", 1}};
        if (isHandedOn) row.runs["uninst-remover"] = 1;
        row.check = [](const RowRun& run) {
            EXPECT_EQ(OnlyRunOf(run, "uninst").Value("command_line"), UninstallerCommand);
            ExpectPreviousEditionUntouched(run);
        };
        rows.push_back(row);
    }

    // (b) A stray "InstallSHIELD Delete" that nobody closes delays nothing: a
    // successful setup ends the run at once; one whose engine does not succeed
    // is ended at the deadline like any other.
    {
        Row row;
        row.name = "a stray clean-up window and a setup that succeeds";
        row.setup = succeeding;
        row.timeoutMinutes = 2;  // a run that waited for the window would meet it
        row.lines = upgradeUntilTheSetup;
        row.lines.insert(row.lines.end(), {"Setup: every process of its job has ended", "Outcome: the upgrade succeeded"});
        row.runs = {{"setup", 1}, {"uninst", 1}};
        row.prepare = StartStrayCleanUpWindow;
        row.check = ExpectStrayWindowUntouched;
        rows.push_back(row);
    }
    {
        Row row;
        row.name = "a stray clean-up window and an engine that outlives the deadline";
        row.setup = {{"EngineSeconds", "-1"}, {"WriteRegistration", "1"}, {"ResultCode", "0"}};
        row.exitCode = 1603;
        row.ending = Ending::AtTheDeadline;
        row.lines = upgradeUntilTheSetup;
        row.lines.insert(row.lines.end(), {"Deadline reached in the setup",
                                           "Setup: ended at the deadline with everything it started",
                                           "Failed: time-out in the setup"});
        row.isNewRegistered = false;
        row.runs = {{"setup", 1}, {"setup-engine", 1}, {"uninst", 1}};
        row.prepare = StartStrayCleanUpWindow;
        row.check = ExpectStrayWindowUntouched;
        rows.push_back(row);
    }

    // (c) The setup's process tree is past the deadline without a success: the
    // whole tree is ended. A success needs both its log's ResultCode=0 and the
    // registration; either alone is none.
    struct Unfinished {
        const char* name;
        StandInOptions setup;
        bool isNewRegistered;
    };
    for (const Unfinished& unfinished : std::vector<Unfinished>{
             {"an engine that outlives setup.exe and the deadline", {{"EngineSeconds", "-1"}}, false},
             {"an engine that has logged a failure and lingers past the deadline",
              {{"EngineSeconds", "1"}, {"WriteRegistration", "1"}, {"ResultCode", "-3"}, {"LingerSeconds", "-1"}},
              true},
             {"an engine that has registered without a log and lingers past the deadline",
              {{"EngineSeconds", "1"}, {"WriteRegistration", "1"}, {"LingerSeconds", "-1"}},
              true},
             {"an engine that has logged success without the registration and lingers past the deadline",
              {{"EngineSeconds", "1"}, {"ResultCode", "0"}, {"LingerSeconds", "-1"}},
              false},
         }) {
        Row row;
        row.name = unfinished.name;
        row.setup = unfinished.setup;
        row.exitCode = 1603;
        row.ending = Ending::AtTheDeadline;
        row.lines = upgradeUntilTheSetup;
        // The deadline first; a setup that the launcher ended is not judged,
        // nor given the launcher's code as its own.
        row.lines.insert(row.lines.end(), {"Setup: started {start}\\setup.exe, process id *", "Deadline reached in the setup",
                                           "Setup: ended at the deadline with everything it started",
                                           "Failed: time-out in the setup"});
        row.absent = {"Outcome: ", "Setup: exit code"};
        row.isNewRegistered = unfinished.isNewRegistered;
        row.runs = {{"setup", 1}, {"setup-engine", 1}, {"uninst", 1}};
        row.check = [](const RowRun& run) {
            const RunLog setup = OnlyRunOf(run, "setup");
            EXPECT_EQ(setup.Value("engine_started"), OnlyRunOf(run, "setup-engine").Value("pid")) << run.row.name;
            EXPECT_EQ(setup.Value("exit_code"), "0") << run.row.name << ": setup.exe itself was over at once";
        };
        rows.push_back(row);
    }

    // (c) A setup that has already succeeded at the deadline is left to finish
    // what it still does, and so is the folder it may still use.
    for (const bool isEngine : {false, true}) {
        Row row;
        row.name = isEngine ? "an engine that has succeeded and lingers past the deadline"
                            : "a setup that has succeeded and lingers past the deadline";
        row.setup = {{"WriteRegistration", "1"}, {"ResultCode", "0"}, {"LingerSeconds", "-1"}};
        if (isEngine) row.setup.push_back({"EngineSeconds", "1"});
        row.ending = Ending::AtTheDeadline;
        row.lines = upgradeUntilTheSetup;
        row.lines.insert(row.lines.end(),
                         {"Deadline reached in the setup", "Outcome: the upgrade succeeded",
                          "Setup: still running at the deadline, left to finish: {start}\\setup.exe, process id *",
                          "Kept *"});
        row.absent = {"ended at the deadline", "Failed: "};
        row.runs = {{"setup", 1}, {"uninst", 1}};
        if (isEngine) row.runs["setup-engine"] = 1;
        row.leftRunning = {isEngine ? "setup-engine" : "setup"};
        row.check = [isEngine](const RowRun& run) {
            const RunLog lingering = OnlyRunOf(run, isEngine ? "setup-engine" : "setup");
            EXPECT_NE(run.log.find("Setup: still running at the deadline, left to finish: " + run.desk.folder +
                                   "\\setup.exe, process id " + lingering.Value("pid") + "\r\n"),
                      std::string::npos)
                << run.row.name << "\n" << run.log;
            // Left running, so not one process line too many.
            const std::string stem = "Setup: still running at the deadline, left to finish: ";
            std::size_t count = 0;
            for (std::size_t at = run.log.find(stem); at != std::string::npos; at = run.log.find(stem, at + 1)) ++count;
            EXPECT_EQ(count, 1u) << run.log;
            const std::vector<std::string> folders = RunFoldersLeft();
            ASSERT_EQ(folders.size(), 1u) << run.row.name;
            EXPECT_NE(run.log.find("Kept " + folders[0] + ": processes of the run still use it\r\n"), std::string::npos)
                << run.log;
            EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
        };
        rows.push_back(row);
    }

    // (d) The engine outlives setup.exe and succeeds later than the old fixed
    // pause after the setup's start: the run waits for it, and ends with 0.
    {
        Row row;
        row.name = "an engine that outlives setup.exe and succeeds later";
        row.setup = {{"EngineSeconds", "20"}, {"WriteRegistration", "1"}, {"ResultCode", "0"}};
        row.timeoutMinutes = 0;
        row.lines = upgradeUntilTheSetup;
        row.lines.insert(row.lines.end(), {"Setup: started {start}\\setup.exe, process id *",
                                           "Setup: every process of its job has ended", "Outcome: the upgrade succeeded"});
        row.runs = {{"setup", 1}, {"setup-engine", 1}, {"uninst", 1}};
        row.check = [](const RowRun& run) {
            const RunLog engine = OnlyRunOf(run, "setup-engine");
            EXPECT_EQ(OnlyRunOf(run, "setup").Value("engine_started"), engine.Value("pid"));
            ASSERT_TRUE(engine.Has("setup_log"));
            EXPECT_EQ(engine.Value("exit_code"), "0");
            EXPECT_GE(run.endTick, TickOf(engine, "engine_wait_end")) << "the run ended before the engine's work";
            EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
        };
        rows.push_back(row);
    }

    // (e) The uninstaller hands the removal to a second process, which removes
    // the registration a while after the first one's end: the upgrade waits for it.
    {
        Row row;
        row.name = "an uninstaller that hands the removal to a second process";
        row.setup = succeeding;
        row.uninstaller = {{"Remove", "1"}, {"HandOffSeconds", "5"}};
        row.timeoutMinutes = 0;
        row.lines = upgradeUntilTheSetup;
        row.lines.insert(row.lines.end(), {"Uninstaller: every process of its job has ended",
                                           "Setup: started {start}\\setup.exe, process id *",
                                           "Outcome: the upgrade succeeded"});
        row.absent = {"Failed: "};
        row.runs = {{"setup", 1}, {"uninst", 1}, {"uninst-remover", 1}};
        row.check = [](const RowRun& run) {
            const RunLog remover = OnlyRunOf(run, "uninst-remover");
            EXPECT_EQ(OnlyRunOf(run, "uninst").Value("remover_started"), remover.Value("pid"));
            EXPECT_EQ(remover.Value("removed_registration"), "Orvanta 2001");
            EXPECT_EQ(remover.Value("removed_folder"), PreviousFolder);
            EXPECT_GE(TickOf(OnlyRunOf(run, "setup"), "start_tick"), TickOf(remover, "remover_wait_end"))
                << "the setup started before the removal";
        };
        rows.push_back(row);
    }

    // (f) A plan left beside an Orvanta 2001 key that holds no UninstallString
    // (only its display name): that key registers nothing, so the plan finishes
    // the upgrade in its folder. A plan that cannot be used is kept, and fails.
    {
        Row row;
        row.name = "a plan beside an Orvanta 2001 key without a value";
        row.withPrevious = false;
        row.setup = succeeding;
        row.timeoutMinutes = 0;
        row.lines = {"Start folder: {start}", "Upgrade plan: used without asking",
                     "Setup: started {start}\\setup.exe, process id *", "Outcome: the upgrade succeeded"};
        row.absent = {"set aside", "Uninstaller", "fresh install"};
        row.runs = {{"setup", 1}};
        row.prepare = [](RowRun&) {
            ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, PreviousEditionKey, "DisplayName", "Orvanta 2001"),
                      ERROR_SUCCESS);
            ASSERT_TRUE(MakeFolders("C:\\Orvanta Data"));
            WritePlan("C:\\Orvanta Data", 1, 0);
        };
        row.check = [](const RowRun& run) {
            const RunLog setup = OnlyRunOf(run, "setup");
            const Profile given =
                ParseProfile(ReadTextFile(LogFolder() + "\\setup-" + setup.Value("pid") + ".iss").value_or(""));
            EXPECT_EQ(DescribeProfile(given),
                      DescribeProfile(UpgradedResponseFile("C:\\Orvanta Data", {{"Component-1", "Quorvel Technology"},
                                                                                {"Component-count", "2"}})));
            EXPECT_FALSE(HasPlan()) << "a plan that has served is deleted";
            EXPECT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, PreviousEditionKey, "DisplayName").has_value());
        };
        rows.push_back(row);
    }
    {
        Row row;
        row.name = "a plan without a folder";
        row.withPrevious = false;
        row.setup = succeeding;
        row.exitCode = 1603;
        row.lines = {"Start folder: {start}", "Failed: the upgrade plan cannot be used; it is kept"};
        row.absent = {"Setup: ", "Uninstaller", "fresh install"};
        row.isNewRegistered = false;
        row.prepare = [](RowRun&) { WritePlan("", 1, 1); };
        row.check = [](const RowRun& run) {
            EXPECT_TRUE(HasPlan()) << run.row.name;
            EXPECT_FALSE(IsFolder(NewFolder)) << run.row.name;
        };
        rows.push_back(row);
    }

    // (g) Orvanta 2001 registered, but no folder can be read from its value:
    // nothing is removed and nothing installed.
    struct Unreadable {
        const char* name;
        DWORD type;
        std::string bytes;
        const char* why;
    };
    const std::string longTail = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\" + std::string(1010, 'x') + "\\DeIsL1.isu\"";
    for (const Unreadable& unreadable : std::vector<Unreadable>{
             {"Orvanta 2001 registered as an MSI product", REG_SZ,
              Bytes("MsiExec.exe /X{8C3A6E2B-1F4D-4E7A-9B0C-2D5E6F7A8B9C}\0"), "no -f\" marker"},
             {"Orvanta 2001 registered with a tail too long for the uninstaller", REG_SZ, longTail + '\0',
              "too long for the uninstaller's command line"},
             {"Orvanta 2001 registered with an empty folder", REG_SZ, Bytes("C:\\WINDOWS\\IsUninst.exe -f\"\\DeIsL1.isu\"\0"),
              "empty folder"},
             {"Orvanta 2001 registered with a number", REG_DWORD, Bytes("\x07\0\0\0"), "its value is no text"},
         }) {
        Row row;
        row.name = unreadable.name;
        row.setup = succeeding;
        row.exitCode = 1603;
        row.lines = {"Start folder: {start}",
                     std::string("Failed: Orvanta 2001 is registered, but its folder cannot be read from it (") +
                         unreadable.why + ")"};
        row.absent = {"Setup: ", "Uninstaller", "fresh install"};
        row.isPreviousRegistered = true;
        row.isNewRegistered = false;
        row.prepare = [unreadable](RowRun&) {
            ASSERT_EQ(SetRegistryValue(HKEY_LOCAL_MACHINE, PreviousEditionKey, "UninstallString", unreadable.type,
                                       unreadable.bytes),
                      ERROR_SUCCESS);
        };
        row.check = [unreadable](const RowRun& run) {
            ExpectPreviousEditionUntouched(run);
            const std::optional<RegistryValue> value =
                ReadRegistryValue(HKEY_LOCAL_MACHINE, PreviousEditionKey, "UninstallString");
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(value->bytes, unreadable.bytes) << run.row.name;
        };
        rows.push_back(row);
    }

    // (h) A medium without setup.exe (or with a folder of that name): the run
    // ends before anything is removed, and never installs fresh.
    struct Medium {
        const char* name;
        bool withPrevious;
        bool withPlan;
        bool isSetupAFolder;
    };
    for (const Medium& medium : std::vector<Medium>{
             {"a medium without setup.exe, Orvanta 2001 registered", true, false, false},
             {"a medium whose setup.exe is a folder, Orvanta 2001 registered", true, false, true},
             {"a medium without setup.exe, a plan left", false, true, false},
             {"a medium without setup.exe on a desk without Orvanta", false, false, false},
         }) {
        Row row;
        row.name = medium.name;
        row.withPrevious = medium.withPrevious;
        row.setup = succeeding;
        row.exitCode = 1603;
        row.lines = {"Start folder: {start}", "Failed: no setup program {start}\\setup.exe"};
        row.absent = {"Uninstaller", "Setup: ", "fresh install"};
        row.isPreviousRegistered = medium.withPrevious;
        row.isNewRegistered = false;
        row.prepare = [medium](RowRun& run) {
            ASSERT_TRUE(DeleteFileA((run.desk.folder + "\\setup.exe").c_str())) << GetLastError();
            if (medium.isSetupAFolder) {
                ASSERT_TRUE(MakeFolders(run.desk.folder + "\\setup.exe"));
            }
            if (medium.withPlan) WritePlan(PreviousFolder, 1, 1);
        };
        row.check = [medium](const RowRun& run) {
            EXPECT_FALSE(IsFolder(NewFolder)) << run.row.name;
            EXPECT_EQ(HasPlan(), medium.withPlan) << run.row.name;
            if (medium.withPrevious) ExpectPreviousEditionUntouched(run);
        };
        rows.push_back(row);
    }

    // (i) Started with the Windows folder as its current folder, which holds a
    // setup.exe of its own: the run installs from the launcher's own folder,
    // and its children run there.
    {
        Row row;
        row.name = "a quiet run started in the Windows folder";
        row.setup = succeeding;
        row.timeoutMinutes = 0;
        row.lines = upgradeUntilTheSetup;
        row.lines.insert(row.lines.end(), {"Setup: started {start}\\setup.exe, process id *", "Outcome: the upgrade succeeded"});
        row.runs = {{"setup", 1}, {"uninst", 1}};
        row.prepare = [](RowRun& run) {
            run.currentFolder = WindowsFolder();
            ASSERT_TRUE(CopyInto(HarnessProgram("setup.exe"), WindowsFolder()));
            ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "setup", {{"ExitCode", "1"}}));
            ASSERT_TRUE(WriteTextFile(WindowsFolder() + "\\setup.iss", "[InstallShield Silent]\r\n"));
        };
        row.check = [](const RowRun& run) {
            const RunLog setup = OnlyRunOf(run, "setup");
            EXPECT_TRUE(SameText(setup.Value("module"), run.desk.folder + "\\setup.exe")) << setup.Value("module");
            EXPECT_TRUE(SameText(setup.Value("current_directory"), run.desk.folder)) << setup.Value("current_directory");
            const RunLog uninstaller = OnlyRunOf(run, "uninst");
            EXPECT_TRUE(SameText(uninstaller.Value("current_directory"), run.desk.folder))
                << uninstaller.Value("current_directory");
            EXPECT_EQ(setup.Value("response_file_present"), "1");
            EXPECT_EQ(setup.Value("response_file").rfind(TempFolder() + "OrvantaSetup-", 0), 0u)
                << setup.Value("response_file");
        };
        rows.push_back(row);
    }

    // (j) A close request to the launcher's window mid-upgrade, as Alt+F4 or
    // another program sends it, changes nothing of the run.
    struct Close {
        const char* name;
        const char* mode;
        UINT message;
        WPARAM wParam;
    };
    for (const Close& close : std::vector<Close>{
             {"WM_CLOSE to the passive window mid-upgrade", "/passive", WM_CLOSE, 0},
             {"Alt+F4 (SC_CLOSE) to the passive window mid-upgrade", "/passive", WM_SYSCOMMAND, SC_CLOSE},
             {"WM_CLOSE to the quiet run's hidden window mid-upgrade", "/quiet", WM_CLOSE, 0},
         }) {
        Row row;
        row.name = close.name;
        row.mode = close.mode;
        row.setup = {{"ProgressSeconds", "6"}, {"WriteRegistration", "1"}, {"ResultCode", "0"}};
        row.timeoutMinutes = 0;
        row.lines = upgradeUntilTheSetup;
        row.lines.insert(row.lines.end(), {"Setup: started {start}\\setup.exe, process id *",
                                           "Close request refused: the run goes on", "Outcome: the upgrade succeeded"});
        row.runs = {{"setup", 1}, {"uninst", 1}};
        row.during = CloseMidRun(close.message, close.wParam);
        const bool isPassive = std::string(close.mode) == "/passive";
        row.check = [isPassive](const RowRun& run) {
            const bool wasShown = std::find(run.seen.begin(), run.seen.end(), "window ") != run.seen.end();
            EXPECT_EQ(wasShown, isPassive) << run.row.name;
            EXPECT_EQ(OnlyRunOf(run, "setup").Value("exit_code"), "0") << "the setup went on to its end";
        };
        rows.push_back(row);
    }
    return rows;
}

void RunRowNamed(const std::string& name) {
    const std::vector<Row> rows = Rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& candidate) { return candidate.name == name; });
    ASSERT_NE(row, rows.end()) << "no row " << name;
    RunRow(*row);
}

}  // namespace

TEST(EndToEndBoundedRun, AnUninstallerThatNeverReturns) { RunRowNamed("an uninstaller that never returns"); }
TEST(EndToEndBoundedRun, ARemovalHandedToAProcessThatNeverReturns) {
    RunRowNamed("a removal handed to a process that never returns");
}
TEST(EndToEndBoundedRun, AStrayCleanUpWindowAndASetupThatSucceeds) {
    RunRowNamed("a stray clean-up window and a setup that succeeds");
}
TEST(EndToEndBoundedRun, AStrayCleanUpWindowAndAnEngineThatOutlivesTheDeadline) {
    RunRowNamed("a stray clean-up window and an engine that outlives the deadline");
}
TEST(EndToEndBoundedRun, AnEngineThatOutlivesSetupAndTheDeadline) {
    RunRowNamed("an engine that outlives setup.exe and the deadline");
}
TEST(EndToEndBoundedRun, AnEngineThatHasLoggedAFailureAndLingers) {
    RunRowNamed("an engine that has logged a failure and lingers past the deadline");
}
TEST(EndToEndBoundedRun, AnEngineThatHasRegisteredWithoutALogAndLingers) {
    RunRowNamed("an engine that has registered without a log and lingers past the deadline");
}
TEST(EndToEndBoundedRun, AnEngineThatHasLoggedSuccessWithoutTheRegistrationAndLingers) {
    RunRowNamed("an engine that has logged success without the registration and lingers past the deadline");
}
TEST(EndToEndBoundedRun, ASetupThatHasSucceededAndLingers) {
    RunRowNamed("a setup that has succeeded and lingers past the deadline");
}
TEST(EndToEndBoundedRun, AnEngineThatHasSucceededAndLingers) {
    RunRowNamed("an engine that has succeeded and lingers past the deadline");
}
TEST(EndToEndBoundedRun, AnEngineThatOutlivesSetupAndSucceedsLater) {
    RunRowNamed("an engine that outlives setup.exe and succeeds later");
}
TEST(EndToEndBoundedRun, AnUninstallerThatHandsTheRemovalToASecondProcess) {
    RunRowNamed("an uninstaller that hands the removal to a second process");
}
TEST(EndToEndBoundedRun, APlanBesideAnOrvantaTwoThousandOneKeyWithoutAValue) {
    RunRowNamed("a plan beside an Orvanta 2001 key without a value");
}
TEST(EndToEndBoundedRun, APlanWithoutAFolder) { RunRowNamed("a plan without a folder"); }
TEST(EndToEndBoundedRun, OrvantaTwoThousandOneRegisteredAsAnMsiProduct) {
    RunRowNamed("Orvanta 2001 registered as an MSI product");
}
TEST(EndToEndBoundedRun, OrvantaTwoThousandOneRegisteredWithATailTooLong) {
    RunRowNamed("Orvanta 2001 registered with a tail too long for the uninstaller");
}
TEST(EndToEndBoundedRun, OrvantaTwoThousandOneRegisteredWithAnEmptyFolder) {
    RunRowNamed("Orvanta 2001 registered with an empty folder");
}
TEST(EndToEndBoundedRun, OrvantaTwoThousandOneRegisteredWithANumber) {
    RunRowNamed("Orvanta 2001 registered with a number");
}
TEST(EndToEndBoundedRun, AMediumWithoutSetup) { RunRowNamed("a medium without setup.exe, Orvanta 2001 registered"); }
TEST(EndToEndBoundedRun, AMediumWhoseSetupIsAFolder) {
    RunRowNamed("a medium whose setup.exe is a folder, Orvanta 2001 registered");
}
TEST(EndToEndBoundedRun, AMediumWithoutSetupAndAPlanLeft) { RunRowNamed("a medium without setup.exe, a plan left"); }
TEST(EndToEndBoundedRun, AMediumWithoutSetupOnADeskWithoutOrvanta) {
    RunRowNamed("a medium without setup.exe on a desk without Orvanta");
}
TEST(EndToEndBoundedRun, AQuietRunStartedInTheWindowsFolder) { RunRowNamed("a quiet run started in the Windows folder"); }
TEST(EndToEndBoundedRun, WmCloseToThePassiveWindowMidUpgrade) { RunRowNamed("WM_CLOSE to the passive window mid-upgrade"); }
TEST(EndToEndBoundedRun, AltF4ToThePassiveWindowMidUpgrade) {
    RunRowNamed("Alt+F4 (SC_CLOSE) to the passive window mid-upgrade");
}
TEST(EndToEndBoundedRun, WmCloseToTheQuietRunsHiddenWindowMidUpgrade) {
    RunRowNamed("WM_CLOSE to the quiet run's hidden window mid-upgrade");
}
