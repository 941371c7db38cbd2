// The seam's processes: the children the launcher starts, the jobs that hold
// them, and the machine's processes.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Platform.h"

namespace Platform {

std::uint32_t GetCurrentProcessId();
constexpr std::uint32_t CreateSuspended = 0x4;
constexpr std::uint32_t CreateNewProcessGroup = 0x200;

// The calling process's own startup information, passed on unchanged.
struct StartupRecord {
    alignas(8) unsigned char Bytes[128] = {};
};

void GetStartupInfoA(StartupRecord& startup);

struct ProcessRecord {
    KernelHandle Process = nullptr;
    KernelHandle Thread = nullptr;
    std::uint32_t ProcessId = 0;
    std::uint32_t ThreadId = 0;
};

// A job object, the completion port that tells of its processes, and the
// ids of the processes that it has told of so far.
struct JobRecord {
    static constexpr int MemberCapacity = 64;
    KernelHandle Job = nullptr;
    KernelHandle Port = nullptr;
    std::uint32_t Members[MemberCapacity] = {};
    int MemberCount = 0;
};

// The program by its full name (never searched for), no security attributes,
// the caller's environment and current directory; the child inherits the
// launcher's lock (its handles, listed: no other handle) where it holds one; the
// command line, which the program sees as given, is copied into a writable
// buffer of its own.
bool CreateProcessA(const AnsiText& program, const AnsiText& commandLine, std::uint32_t creationFlags,
                    const StartupRecord& startup, ProcessRecord& process);
void ResumeThread(KernelHandle thread);
// --- kernel32: jobs, whose processes are a child and all it starts ---------
// A job that does not end its processes when its handles close, and lets a
// process that asks for it start its children outside (as Windows Installer's
// custom actions may), with a completion port; false (the system's error left
// as the last error) when either cannot be made.
bool CreateJobObjectA(JobRecord& job);
// The process becomes the job's, and one of its members.
bool AssignProcessToJobObject(JobRecord& job, KernelHandle process);
// Waits until no process of the job is left, at most so long: WaitObject0 or
// WaitTimeout; WaitFailed (the system's error left as the last error) when
// its processes cannot be counted, which tells nothing of their end. Cut
// short with WaitJoined when the job's port tells of a process new to the
// job (one of its members from then on), whose id it gives; the port's word
// alone: its messages are not guaranteed, and the id may be another
// process's by then. The milliseconds become what is left of the wait.
constexpr std::uint32_t WaitFailed = 0xFFFFFFFF;
constexpr std::uint32_t WaitJoined = 1;
std::uint32_t WaitForJobObject(JobRecord& job, std::uint32_t& milliseconds, std::uint32_t& joinedProcessId);
// The process, opened to tell its job and to be given handles; null (the
// system's error left as the last error) when it cannot be.
KernelHandle OpenProcessToShare(std::uint32_t processId);
// Whether the process is in the job (or a job inside it); false also when
// that cannot be told.
bool IsProcessInJob(KernelHandle process, const JobRecord& job);
bool TerminateJobObject(const JobRecord& job, std::uint32_t exitCode);
// The ids of the job's processes that still run, up to the capacity; their number.
int QueryJobProcessIds(const JobRecord& job, std::uint32_t* processIds, int capacity);
// The ids of running processes that a process of the job started outside it
// (broken away), up to the capacity; their number.
int QueryLeftJobProcessIds(JobRecord& job, std::uint32_t* processIds, int capacity);
void CloseJobObject(JobRecord& job);
// The exit code of a process that has ended.
std::uint32_t GetExitCodeProcess(KernelHandle process);
// The whole name of a process's program file, as the system found it; empty
// when it cannot be had.
AnsiText QueryFullProcessImageNameA(KernelHandle process);
// The kernel's own name of the process's own program file ("\Device\..."),
// whatever drive letter it was started by; empty when it cannot be had.
AnsiText QueryNativeImageNameA();
// --- kernel32: the machine's processes ------------------------------------
// A snapshot of every process of the machine, in every session; null when it
// cannot be taken. Walked with Process32First, then Process32Next, each giving
// a process's id; closed with CloseHandle.
KernelHandle CreateToolhelp32Snapshot();
bool Process32First(KernelHandle snapshot, std::uint32_t& processId);
bool Process32Next(KernelHandle snapshot, std::uint32_t& processId);
// The full DOS path of the process's image file, opened with the least rights
// that tell it; empty when it cannot be had.
AnsiText QueryFullProcessImageNameA(std::uint32_t processId);
// The session the process runs in; false when it cannot be told.
bool ProcessIdToSessionId(std::uint32_t processId, std::uint32_t& sessionId);
// The account of the process's token, named as GetAccountName names the
// launcher's own; empty when its token cannot be read.
AnsiText GetProcessAccountName(std::uint32_t processId);
bool TerminateProcess(KernelHandle process, std::uint32_t exitCode);

}  // namespace Platform
