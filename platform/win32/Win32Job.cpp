// The seam's job objects over the real API: a child and everything it starts,
// waited for and ended as one.
#include "platform/win32/Win32Internal.h"

#include "platform/Platform.h"

namespace Platform {

namespace {

// The completion port's messages are not guaranteed to arrive: the count of
// active processes is asked again at least this often.
constexpr DWORD LongestQuietWait = 1000;

DWORD ActiveProcesses(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr)) {
        return 0;
    }
    return accounting.ActiveProcesses;
}

}  // namespace

// No limit is set: above all not the one that ends the processes with the
// job's last handle, so that a launcher that is ended leaves its setup to
// finish rather than half-kill it.
bool CreateJobObjectA(JobRecord& job) {
    job.Job = ::CreateJobObjectA(nullptr, nullptr);
    if (job.Job == nullptr) return false;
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

bool AssignProcessToJobObject(const JobRecord& job, KernelHandle process) {
    return ::AssignProcessToJobObject(job.Job, process) != FALSE;
}

std::uint32_t WaitForJobObject(const JobRecord& job, std::uint32_t milliseconds) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (ActiveProcesses(job.Job) == 0) return WaitObject0;
        const ULONGLONG waited = ::GetTickCount64() - start;
        if (milliseconds != Infinite && waited >= milliseconds) return WaitTimeout;
        DWORD slice = LongestQuietWait;
        if (milliseconds != Infinite && milliseconds - waited < slice) slice = static_cast<DWORD>(milliseconds - waited);
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        ::GetQueuedCompletionStatus(job.Port, &message, &key, &detail, slice);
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

void CloseJobObject(JobRecord& job) {
    if (job.Port != nullptr) ::CloseHandle(job.Port);
    if (job.Job != nullptr) ::CloseHandle(job.Job);
    job = JobRecord();
}

}  // namespace Platform
