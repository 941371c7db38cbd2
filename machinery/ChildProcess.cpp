// The programs the worker starts: found in known folders only, started,
// waited for, ended, and told in the log. A child waited for as a tree (the
// setup, and unattended every child) is its whole process tree: a job of its
// own holds it and all it starts.
#include "machinery/Children.h"
#include "machinery/Deadline.h"
#include "platform/Isolation.h"
#include "platform/Processes.h"
#include "platform/RunLog.h"

using namespace Platform;

namespace {

// For the processes of an ended job to be gone.
constexpr std::uint32_t EndingWait = 10000;
constexpr int LongestProcessList = 64;

bool HasJob(const Child& child) { return child.Job.Job != nullptr; }

AnsiText Decimal(std::uint32_t number) { return DecimalText(static_cast<std::int32_t>(number)); }

// "<child><what> (<the error>)<after>".
void LogWithError(const Child& child, const char* what, const char* after) {
    WriteRunLog(child.Name, what, (" (" + DescribeError(GetLastError()) + ")").c_str(), after);
}

// A process that the job's port names gets the lock's handles only once a
// handle of its own says it is in the job: the port's messages are not
// guaranteed, and an id may be a stranger's once its process has ended.
// (One that cannot be opened any more has ended, or is not the run's.)
void ShareLockWithJoined(const Child& child, std::uint32_t processId) {
    const KernelHandle process = OpenProcessToShare(processId);
    if (process != nullptr && IsProcessInJob(process, child.Job)) {
        ShareLockWith(process, processId);
    } else {
        WriteRunLog("Lock: not shared with process id ", Decimal(processId).c_str(), ": not seen in the job of ",
                    child.Phrase);
    }
    if (process != nullptr) CloseHandle(process);
}

// Waits on the child's job so long, the lock handed meanwhile to each
// process that joins it: WaitForJobObject's results but WaitJoined, and what
// is left of the wait.
std::uint32_t FollowJob(Child& child, std::uint32_t& milliseconds) {
    std::uint32_t joined = 0;
    std::uint32_t result;
    while ((result = WaitForJobObject(child.Job, milliseconds, joined)) == WaitJoined) ShareLockWithJoined(child, joined);
    return result;
}

// Every process of its job, or its process alone: also where the job's
// processes cannot be counted, which tells nothing of their end.
bool WaitForAll(Child& child, std::uint32_t milliseconds) {
    if (HasJob(child)) {
        std::uint32_t left = milliseconds;
        const std::uint32_t result = FollowJob(child, left);
        if (result != WaitFailed) return result != WaitTimeout;
        LogWithError(child, ": its job's processes cannot be counted", ": its own process decides");
    }
    return WaitForSingleObject(child.Process.Process, milliseconds) != WaitTimeout;
}

bool IsRunning(Child& child) { return !WaitForAll(child, 0); }

// What the child started outside its job goes on by itself: named, as
// nothing of the run waits for it.
void LogLeftProcesses(Child& child) {
    // What joined the job since the last wait is told first, and gets the lock.
    std::uint32_t none = 0;
    if (HasJob(child)) FollowJob(child, none);
    std::uint32_t ids[LongestProcessList];
    const int count = HasJob(child) ? QueryLeftJobProcessIds(child.Job, ids, LongestProcessList) : 0;
    for (int index = 0; index < count; ++index) {
        WriteRunLog(child.Name, ": left its job and goes on by itself: ", QueryFullProcessImageNameA(ids[index]).c_str(),
                    ", process id ", Decimal(ids[index]).c_str());
    }
}

}  // namespace

AnsiText FindSystemProgram(const char* fileName) {
    const AnsiText system = GetSystemDirectoryA();
    const AnsiText windows = GetWindowsDirectoryA();
    const AnsiText* folders[] = {&system, &windows};
    for (const AnsiText* folder : folders) {
        if (folder->empty()) continue;
        const AnsiText program = *folder + fileName;
        if (FileExists(program)) return program;
    }
    WriteRunLog(fileName + 1, " is in neither ", system.c_str(), " nor ", windows.c_str());
    return AnsiText();
}

// Suspended until it is in its job, so that nothing it starts escapes it.
// Without a job the run goes on with the process alone.
bool StartChild(RunRecord& run, Child& child, const AnsiText& program, const AnsiText& commandLine) {
    StartupRecord startup;
    GetStartupInfoA(startup);
    if (!CreateJobObjectA(child.Job)) LogWithError(child, ": no job of its own", ", waited for alone");
    const bool isSuspended = HasJob(child);
    if (!CreateProcessA(program, commandLine, CreateNewProcessGroup | (isSuspended ? CreateSuspended : 0), startup,
                        child.Process)) {
        WriteRunLog(child.Name, ": could not be started");
        CloseJobObject(child.Job);
        return false;
    }
    if (isSuspended && !AssignProcessToJobObject(child.Job, child.Process.Process)) {
        LogWithError(child, ": not placed in its job", ", waited for alone");
        CloseJobObject(child.Job);
    }
    if (isSuspended) ResumeThread(child.Process.Thread);
    WriteRunLog(child.Name, ": started ", QueryFullProcessImageNameA(child.Process.Process).c_str(), ", process id ",
                Decimal(child.Process.ProcessId).c_str());
    run.Started.store(&child);
    return true;
}

// The job's end does not cut the pause short.
void PauseBesideChild(Child& child, std::uint32_t milliseconds) {
    if (HasJob(child)) FollowJob(child, milliseconds);
    if (milliseconds != 0) Sleep(milliseconds);
}

bool WaitForChild(RunRecord& run, Child& child) {
    if (!WaitForAll(child, RunTimeLeft(run, Infinite))) {
        NoteTimeOut(run, child.Phrase);
        return false;
    }
    WriteRunLog(child.Name, HasJob(child) ? ": every process of its job has ended" : ": ended");
    return true;
}

void EndChild(Child& child) {
    const bool isEnded = HasJob(child) ? TerminateJobObject(child.Job, ExitFailed) && WaitForAll(child, EndingWait)
                                       : TerminateProcess(child.Process.Process, ExitFailed) &&
                                             WaitForAll(child, EndingWait);
    if (!isEnded) {
        WriteRunLog(child.Name, ": could not be ended");
    } else {
        WriteRunLog(child.Name, ": ended at the deadline", HasJob(child) ? " with everything it started" : nullptr);
        child.IsEndedByLauncher = true;
    }
}

void LeaveChildRunning(Child& child, const char* when) {
    std::uint32_t ids[LongestProcessList];
    int count = 0;
    if (HasJob(child)) {
        count = QueryJobProcessIds(child.Job, ids, LongestProcessList);
    } else if (IsRunning(child)) {
        ids[count++] = child.Process.ProcessId;
    }
    for (int index = 0; index < count; ++index) {
        const AnsiText process = QueryFullProcessImageNameA(ids[index]) + ", process id " + Decimal(ids[index]);
        WriteRunLog(child.Name, ": still running", when, ", left to finish: ", process.c_str());
    }
}

void CloseChild(RunRecord& run, Child& child) {
    if (run.Started.exchange(nullptr) != &child) {
        // The window has it: the launcher is ending.
        Sleep(Infinite);
        return;
    }
    LogLeftProcesses(child);
    const KernelHandle process = child.Process.Process;
    if (WaitForSingleObject(process, 0) == WaitTimeout) {
        WriteRunLog(child.Name, ": still running");
        run.IsChildLeftRunning = true;
    } else {
        if (!child.IsEndedByLauncher) WriteRunLog(child.Name, ": exit code ", Decimal(GetExitCodeProcess(process)).c_str());
        if (HasJob(child) && IsRunning(child)) {
            WriteRunLog(child.Name, ": processes of its job still run");
            run.IsChildLeftRunning = true;
        }
    }
    CloseHandle(child.Process.Thread);
    CloseHandle(process);
    CloseJobObject(child.Job);
    child.Process = ProcessRecord();
}

void TellWindowClosed(RunRecord& run) {
    Child* child = run.Started.exchange(nullptr);
    if (child == nullptr) {
        WriteRunLog("Close request: the window was closed");
        return;
    }
    WriteRunLog("Close request: the window was closed: ", child->Phrase, " goes on");
    LeaveChildRunning(*child, " after the window was closed");
}
