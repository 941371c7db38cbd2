// The seam's job objects over the real API: a child and everything it starts,
// waited for and ended as one.
#include "platform/win32/Win32Internal.h"

#include <tlhelp32.h>

#include "platform/Platform.h"
#include "platform/Processes.h"

namespace Platform {

namespace {

// The completion port's messages are not guaranteed to arrive: the count of
// active processes is asked again at least this often.
constexpr DWORD LongestQuietWait = 1000;

// False when the count cannot be had: that says nothing of the processes.
bool CountActiveProcesses(HANDLE job, DWORD& count) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr)) {
        return false;
    }
    count = accounting.ActiveProcesses;
    return true;
}

bool IsMember(const JobRecord& job, DWORD processId) {
    for (int index = 0; index < job.MemberCount; ++index) {
        if (job.Members[index] == processId) return true;
    }
    return false;
}

// Takes the port's messages for so long, until one tells of a process new to
// the job, which becomes a member; true then, with its id.
bool TakeMessages(JobRecord& job, DWORD milliseconds, std::uint32_t& joinedProcessId) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED detail = nullptr;
    while (::GetQueuedCompletionStatus(job.Port, &message, &key, &detail, milliseconds)) {
        const auto processId = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(detail));
        if (message == JOB_OBJECT_MSG_NEW_PROCESS && !IsMember(job, processId)) {
            if (job.MemberCount < JobRecord::MemberCapacity) job.Members[job.MemberCount++] = processId;
            joinedProcessId = processId;
            return true;
        }
        milliseconds = 0;
    }
    return false;
}

// The documented least right would do on Windows; Wine 8's IsProcessInJob
// fails without the full query right, which the setup's processes grant the
// launcher anyway.
constexpr DWORD JobQueryRight = PROCESS_QUERY_INFORMATION;

// A process that cannot be opened is not said to have left.
bool IsOutside(HANDLE job, DWORD processId) {
    const HANDLE process = ::OpenProcess(JobQueryRight, FALSE, processId);
    if (process == nullptr) return false;
    BOOL isInJob = TRUE;
    const BOOL isKnown = ::IsProcessInJob(process, job, &isInJob);
    ::CloseHandle(process);
    return isKnown && !isInJob;
}

}  // namespace

KernelHandle OpenProcessToShare(std::uint32_t processId) {
    return ::OpenProcess(JobQueryRight | PROCESS_DUP_HANDLE, FALSE, processId);
}

bool IsProcessInJob(KernelHandle process, const JobRecord& job) {
    BOOL isInJob = FALSE;
    return ::IsProcessInJob(process, job.Job, &isInJob) && isInJob;
}

// No limit is set: above all not the one that ends the processes with the
// job's last handle, so that a launcher that is ended leaves its setup to
// finish rather than half-kill it.
bool CreateJobObjectA(JobRecord& job) {
    job.Job = ::CreateJobObjectA(nullptr, nullptr);
    if (job.Job == nullptr) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    ::SetInformationJobObject(job.Job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    job.Port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
    association.CompletionKey = job.Job;
    association.CompletionPort = job.Port;
    if (job.Port != nullptr && ::SetInformationJobObject(job.Job, JobObjectAssociateCompletionPortInformation,
                                                         &association, sizeof association)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    CloseJobObject(job);
    ::SetLastError(error);
    return false;
}

// The port tells of the processes made in the job; the first one is put in.
bool AssignProcessToJobObject(JobRecord& job, KernelHandle process) {
    if (!::AssignProcessToJobObject(job.Job, process)) return false;
    if (job.MemberCount < JobRecord::MemberCapacity) job.Members[job.MemberCount++] = ::GetProcessId(process);
    return true;
}

// A difference of the 32-bit tick count is right across its wrap, and a run's
// longest wait is far shorter than that.
std::uint32_t WaitForJobObject(JobRecord& job, std::uint32_t& milliseconds, std::uint32_t& joinedProcessId) {
    const DWORD start = ::GetTickCount();
    const DWORD wanted = milliseconds;
    for (bool isJoined = false;;) {
        const DWORD waited = ::GetTickCount() - start;
        if (wanted != Infinite) milliseconds = waited < wanted ? wanted - waited : 0;
        if (isJoined) return WaitJoined;
        DWORD active = 0;
        if (!CountActiveProcesses(job.Job, active)) return WaitFailed;
        if (active == 0) return WaitObject0;
        if (milliseconds == 0) return WaitTimeout;
        isJoined = TakeMessages(job, milliseconds < LongestQuietWait ? milliseconds : LongestQuietWait, joinedProcessId);
    }
}

bool TerminateJobObject(const JobRecord& job, std::uint32_t exitCode) {
    return ::TerminateJobObject(job.Job, exitCode) != FALSE;
}

int QueryJobProcessIds(const JobRecord& job, std::uint32_t* processIds, int capacity) {
    // The list's header, then room for so many ids.
    constexpr DWORD Room = 64;
    ULONG_PTR words[2 + Room] = {};
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(words);
    // ERROR_MORE_DATA still fills the room there is.
    if (!::QueryInformationJobObject(job.Job, JobObjectBasicProcessIdList, words, sizeof words, nullptr) &&
        ::GetLastError() != ERROR_MORE_DATA) {
        return 0;
    }
    const ULONG_PTR* ids = words + 2;
    int count = 0;
    for (DWORD index = 0; index < list->NumberOfProcessIdsInList && index < Room && count < capacity; ++index) {
        processIds[count++] = static_cast<std::uint32_t>(ids[index]);
    }
    return count;
}

int QueryLeftJobProcessIds(JobRecord& job, std::uint32_t* processIds, int capacity) {
    // The members the port has still to tell of.
    for (std::uint32_t joined = 0; TakeMessages(job, 0, joined);) {
    }
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = ::Process32First(snapshot, &entry); more && count < capacity;
         more = ::Process32Next(snapshot, &entry)) {
        if (IsMember(job, entry.th32ParentProcessID) && IsOutside(job.Job, entry.th32ProcessID)) {
            processIds[count++] = entry.th32ProcessID;
        }
    }
    ::CloseHandle(snapshot);
    return count;
}

void CloseJobObject(JobRecord& job) {
    if (job.Port != nullptr) ::CloseHandle(job.Port);
    if (job.Job != nullptr) ::CloseHandle(job.Job);
    job = JobRecord();
}

}  // namespace Platform
