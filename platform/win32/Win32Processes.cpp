// The seam's processes over the real API: the children's start, their ends,
// the machine's snapshot.
#include "platform/win32/Win32Internal.h"

#include <tlhelp32.h>

#include <cstring>

#include "platform/Platform.h"
#include "platform/Processes.h"

namespace Platform {

namespace {

static_assert(sizeof(STARTUPINFOA) <= sizeof(StartupRecord::Bytes), "startup record too small");

}  // namespace

std::uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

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
std::uint32_t GetExitCodeProcess(KernelHandle process) {
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return code;
}

namespace {

AnsiText ImageNameOf(HANDLE process, DWORD flags) {
    AnsiText image;
    DWORD length = MAX_PATH * 4;
    const BOOL named = ::QueryFullProcessImageNameA(process, flags, image.data(length), &length);
    image.resize(named ? length : 0);
    return image;
}

}  // namespace

AnsiText QueryFullProcessImageNameA(KernelHandle process) { return ImageNameOf(process, 0); }

AnsiText QueryNativeImageNameA() { return ImageNameOf(::GetCurrentProcess(), PROCESS_NAME_NATIVE); }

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

bool ProcessIdToSessionId(std::uint32_t processId, std::uint32_t& sessionId) {
    DWORD session = 0;
    if (!::ProcessIdToSessionId(processId, &session)) return false;
    sessionId = session;
    return true;
}

bool TerminateProcess(KernelHandle process, std::uint32_t exitCode) {
    return ::TerminateProcess(process, exitCode) != FALSE;
}

}  // namespace Platform
