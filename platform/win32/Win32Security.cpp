// The seam's operations that keep a run to itself over the real API: the
// run's folder and its rights, the launcher's lock, the window station, the
// random part of a name. What newer Windows has is looked up at run time.
#include "platform/win32/Win32Internal.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>

#include "platform/Platform.h"
#include "platform/RunLog.h"
#include "platform/Files.h"
#include "platform/Isolation.h"
#include "platform/Processes.h"

namespace Platform {

LockHandles HeldLock;

void HoldForChildren(HANDLE handle, bool isMutex, const char* what) {
    if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        WriteRunLog("Lock: ", what, " cannot be handed to the children (", DescribeError(::GetLastError()).c_str(),
                    "): they start without it");
        return;
    }
    if (HeldLock.Count == LockHandles::Capacity) return;
    HeldLock.IsMutex[HeldLock.Count] = isMutex;
    HeldLock.Handles[HeldLock.Count++] = handle;
}

void ShareLockWith(KernelHandle process, std::uint32_t processId) {
    int shared = 0;
    for (int index = 0; index < HeldLock.Count; ++index) {
        HANDLE copy = nullptr;
        if (HeldLock.IsMutex[index] && ::DuplicateHandle(::GetCurrentProcess(), HeldLock.Handles[index], process,
                                                         &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            ++shared;
        }
    }
    const AnsiText id = DecimalText(static_cast<std::int32_t>(processId));
    if (shared != 0) {
        WriteRunLog("Lock: shared with process id ", id.c_str(), " of a child's job");
    } else if (HeldLock.Count != 0) {
        WriteRunLog("Lock: not shared with process id ", id.c_str(), " of a child's job (",
                    DescribeError(::GetLastError()).c_str(), ")");
    }
}

namespace {

// The system's security attributes of an SDDL text; without a descriptor when
// the text cannot be converted, and then never to be used.
class SecurityAttributes {
public:
    explicit SecurityAttributes(const char* securityDescriptor) {
        Attributes.nLength = sizeof Attributes;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(securityDescriptor, SDDL_REVISION_1,
                                                                    &Attributes.lpSecurityDescriptor, nullptr)) {
            Attributes.lpSecurityDescriptor = nullptr;
        }
    }
    ~SecurityAttributes() { ::LocalFree(Attributes.lpSecurityDescriptor); }
    SecurityAttributes(const SecurityAttributes&) = delete;
    SecurityAttributes& operator=(const SecurityAttributes&) = delete;

    SECURITY_ATTRIBUTES* Get() { return Attributes.lpSecurityDescriptor != nullptr ? &Attributes : nullptr; }

private:
    SECURITY_ATTRIBUTES Attributes{};
};

AnsiText OwnerOf(HANDLE object, SE_OBJECT_TYPE type) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS) {
        return AnsiText();
    }
    AnsiText text = SidText(owner);
    ::LocalFree(descriptor);
    return text;
}

}  // namespace

AnsiText GetTempPath2A() {
    const auto function = FindKernel32Function<DWORD(WINAPI*)(DWORD, LPSTR)>("GetTempPath2A");
    return function != nullptr ? TempFolderOf(function) : AnsiText();
}

// A failure leaves the number 0: a name that can be guessed, but the folder
// is still made new, with its rights, or not at all. advapi32 forwards the
// function to cryptbase.dll, which is no known DLL: imported, the loader would
// look for it beside the launcher before the search is restricted. Looked up
// now, the forward is resolved in the system folder.
std::uint32_t RtlGenRandom() {
    using GenerateFunction = BOOLEAN(WINAPI*)(PVOID, ULONG);
    const auto generate = FindSystemFunction<GenerateFunction>("advapi32.dll", "SystemFunction036");
    std::uint32_t number = 0;
    if (generate != nullptr) generate(&number, sizeof number);
    return number;
}

bool CreateDirectoryA(const AnsiText& folder, const char* securityDescriptor) {
    if (securityDescriptor == nullptr) return ::CreateDirectoryA(folder.c_str(), nullptr) != FALSE;
    SecurityAttributes security(securityDescriptor);
    return security.Get() != nullptr && ::CreateDirectoryA(folder.c_str(), security.Get()) != FALSE;
}

void SetEnvironmentVariableA(const char* name, const AnsiText& value) {
    ::SetEnvironmentVariableA(name, value.c_str());
}

std::uint32_t GetProcessWindowStationFlags() {
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!::GetUserObjectInformationA(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed)) {
        return WsfVisible;
    }
    return flags.dwFlags;
}

// The boundary descriptor and the namespace stay until the process ends.
// Where the system gives no boundary (Wine), its namespace functions may be
// stubs that end the process: they are called only once a boundary is there.
// A boundary holds the Administrators group and the high integrity level
// (whose label the documentation asks for against squatting by processes of
// a lower one): only an elevated administrator, or SYSTEM, can make or open
// the namespace. Once its creator has ended nobody can open it any more,
// whatever handles the children hold: the global mutex keeps the lock then.
NamespaceResult CreatePrivateNamespaceW(const char* name, const char* securityDescriptor) {
    static const char Names[] =
        "CreateBoundaryDescriptorW\0AddSIDToBoundaryDescriptor\0AddIntegrityLabelToBoundaryDescriptor\0"
        "CreatePrivateNamespaceW\0OpenPrivateNamespaceW";
    void* functions[5];
    const char* function = Names;
    for (void*& found : functions) {
        found = FindKernel32Function<void*>(function);
        if (found == nullptr) return NamespaceResult::Missing;
        function += std::strlen(function) + 1;
    }
    // S-1-5-32-544, the Administrators group; S-1-16-12288, the high integrity level.
    static const BYTE administrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    static const BYTE highIntegrity[] = {1, 1, 0, 0, 0, 0, 0, 16, 0, 0x30, 0, 0};
    // The names are the launcher's own, plain ASCII.
    WCHAR wideName[64] = {};
    for (int index = 0; index < 63 && name[index] != '\0'; ++index) wideName[index] = static_cast<WCHAR>(name[index]);
    HANDLE boundary = reinterpret_cast<HANDLE(WINAPI*)(LPCWSTR, ULONG)>(functions[0])(wideName, 0);
    using AddSid = BOOL(WINAPI*)(HANDLE*, PSID);
    if (boundary == nullptr ||
        !reinterpret_cast<AddSid>(functions[1])(&boundary, const_cast<BYTE*>(administrators)) ||
        !reinterpret_cast<AddSid>(functions[2])(&boundary, const_cast<BYTE*>(highIntegrity))) {
        return NamespaceResult::Missing;
    }
    SecurityAttributes security(securityDescriptor);
    if (security.Get() == nullptr) return NamespaceResult::Unreachable;
    HANDLE space = reinterpret_cast<HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR)>(
        functions[3])(security.Get(), boundary, wideName);
    if (space == nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        space = reinterpret_cast<HANDLE(WINAPI*)(LPVOID, LPCWSTR)>(functions[4])(boundary, wideName);
    }
    if (space == nullptr) return NamespaceResult::Unreachable;
    HoldForChildren(space, false, "the private namespace");
    return NamespaceResult::Made;
}

// The handle of a mutex created here is never closed: it is held until the
// process ends, and by the children it starts until they end, so that the
// mutex exists while any process of the run lives.
MutexResult CreateMutexA(const char* name, const char* securityDescriptor, AnsiText& existingOwner) {
    SecurityAttributes security(securityDescriptor);
    if (security.Get() == nullptr) return MutexResult::Refused;
    HANDLE mutex = ::CreateMutexA(security.Get(), TRUE, name);
    if (mutex == nullptr) {
        const DWORD error = ::GetLastError();
        return error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED ? MutexResult::Unopenable
                                                                             : MutexResult::Refused;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        HoldForChildren(mutex, true, name);
        return MutexResult::Created;
    }
    existingOwner = OwnerOf(mutex, SE_KERNEL_OBJECT);
    ::CloseHandle(mutex);
    return MutexResult::Exists;
}

AnsiText SidText(PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !::ConvertSidToStringSidA(sid, &text)) return AnsiText();
    AnsiText result(text);
    ::LocalFree(text);
    return result;
}

AnsiText HandleOwner(HANDLE file) { return OwnerOf(file, SE_FILE_OBJECT); }

namespace {

// The user of a process's token (the process opened with the least rights
// that tell it), as the function gives a SID; empty when it cannot be read.
AnsiText TokenUserOf(DWORD processId, AnsiText (*describe)(PSID)) {
    union {
        TOKEN_USER User;
        BYTE Bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } buffer;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    const bool isRead = process != nullptr && QueryTokenOf(process, TokenUser, &buffer, sizeof buffer);
    if (process != nullptr) ::CloseHandle(process);
    return isRead ? describe(buffer.User.User.Sid) : AnsiText();
}

// "SYSTEM", or "<domain>\<name>"; the SID where the system cannot name it.
AnsiText AccountNameOf(PSID sid) {
    if (::IsWellKnownSid(sid, WinLocalSystemSid)) return "SYSTEM";
    char name[256];
    char domain[256];
    DWORD nameLength = sizeof name;
    DWORD domainLength = sizeof domain;
    SID_NAME_USE use;
    if (!::LookupAccountSidA(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) return SidText(sid);
    return AnsiText(domain) + "\\" + name;
}

}  // namespace

AnsiText GetTokenUser() { return TokenUserOf(::GetCurrentProcessId(), SidText); }

AnsiText GetAccountName() { return TokenUserOf(::GetCurrentProcessId(), AccountNameOf); }

AnsiText GetProcessAccountName(std::uint32_t processId) { return TokenUserOf(processId, AccountNameOf); }

AnsiText GetShellUser() {
    DWORD processId = 0;
    const HWND shell = ::GetShellWindow();
    if (shell == nullptr || ::GetWindowThreadProcessId(shell, &processId) == 0) return AnsiText();
    return TokenUserOf(processId, SidText);
}

AnsiText GetTokenOwner() {
    union {
        TOKEN_OWNER Owner;
        BYTE Bytes[sizeof(TOKEN_OWNER) + SECURITY_MAX_SID_SIZE];
    } buffer;
    return QueryProcessToken(TokenOwner, &buffer, sizeof buffer) ? SidText(buffer.Owner.Owner) : AnsiText();
}

}  // namespace Platform
