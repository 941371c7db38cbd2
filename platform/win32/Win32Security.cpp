// The seam's operations that keep a run to itself over the real API: the
// run's folder and its rights, the launcher's lock, the window station, the
// random part of a name. What newer Windows has is looked up at run time.
#include "platform/win32/Win32Internal.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>

#include "platform/Platform.h"


namespace Platform {

LockHandles HeldLock;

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

AnsiText SidText(PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !::ConvertSidToStringSidA(sid, &text)) return AnsiText();
    AnsiText result(text);
    ::LocalFree(text);
    return result;
}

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

template <typename Function>
Function Kernel32Function(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name)));
}

}  // namespace

AnsiText GetTempPath2A() {
    const auto function = Kernel32Function<DWORD(WINAPI*)(DWORD, LPSTR)>("GetTempPath2A");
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
    SecurityAttributes security(securityDescriptor);
    return security.Get() != nullptr && ::CreateDirectoryA(folder.c_str(), security.Get()) != FALSE;
}

bool SetFileAttributesA(const AnsiText& name, std::uint32_t attributes) {
    return ::SetFileAttributesA(name.c_str(), attributes) != FALSE;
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
bool CreatePrivateNamespaceW(const char* name, const char* securityDescriptor) {
    static const char Names[] =
        "CreateBoundaryDescriptorW\0AddSIDToBoundaryDescriptor\0CreatePrivateNamespaceW\0OpenPrivateNamespaceW";
    void* functions[4];
    const char* function = Names;
    for (void*& found : functions) {
        found = Kernel32Function<void*>(function);
        if (found == nullptr) return false;
        function += std::strlen(function) + 1;
    }
    // S-1-5-32-544, the Administrators group.
    static const BYTE administrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    // The names are the launcher's own, plain ASCII.
    WCHAR wideName[64] = {};
    for (int index = 0; index < 63 && name[index] != '\0'; ++index) wideName[index] = static_cast<WCHAR>(name[index]);
    HANDLE boundary = reinterpret_cast<HANDLE(WINAPI*)(LPCWSTR, ULONG)>(functions[0])(wideName, 0);
    if (boundary == nullptr ||
        !reinterpret_cast<BOOL(WINAPI*)(HANDLE*, PSID)>(functions[1])(&boundary, const_cast<BYTE*>(administrators))) {
        return false;
    }
    SecurityAttributes security(securityDescriptor);
    if (security.Get() == nullptr) return false;
    HANDLE space = reinterpret_cast<HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR)>(
        functions[2])(security.Get(), boundary, wideName);
    if (space == nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        space = reinterpret_cast<HANDLE(WINAPI*)(LPVOID, LPCWSTR)>(functions[3])(boundary, wideName);
    }
    if (space == nullptr) return false;
    // A namespace lives as long as a handle to it: the children's keep it
    // reachable for the next launcher once this one has ended.
    ::SetHandleInformation(space, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    HeldLock.Namespace = space;
    return true;
}

// The handle of a mutex created here is never closed: it is held until the
// process ends, and by the children it starts until they end, so that the
// mutex exists while any process of the run lives.
MutexResult CreateMutexA(const char* name, const char* securityDescriptor, AnsiText& existingOwner) {
    SecurityAttributes security(securityDescriptor);
    if (security.Get() == nullptr) return MutexResult::Refused;
    HANDLE mutex = ::CreateMutexA(security.Get(), TRUE, name);
    if (mutex == nullptr) return MutexResult::Refused;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        ::SetHandleInformation(mutex, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        HeldLock.Mutex = mutex;
        return MutexResult::Created;
    }
    existingOwner = OwnerOf(mutex, SE_KERNEL_OBJECT);
    ::CloseHandle(mutex);
    return MutexResult::Exists;
}

AnsiText HandleOwner(HANDLE file) { return OwnerOf(file, SE_FILE_OBJECT); }

AnsiText GetFileOwner(const AnsiText& name) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return AnsiText();
    }
    AnsiText text = SidText(owner);
    ::LocalFree(descriptor);
    return text;
}

namespace {

union UserBuffer {
    TOKEN_USER User;
    BYTE Bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
};

}  // namespace

AnsiText GetTokenUser() {
    UserBuffer buffer;
    return QueryProcessToken(TokenUser, &buffer, sizeof buffer) ? SidText(buffer.User.User.Sid) : AnsiText();
}

AnsiText GetShellUser() {
    DWORD processId = 0;
    const HWND shell = ::GetShellWindow();
    if (shell == nullptr || ::GetWindowThreadProcessId(shell, &processId) == 0) return AnsiText();
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) return AnsiText();
    HANDLE token = nullptr;
    UserBuffer buffer;
    DWORD size = sizeof buffer;
    const bool isRead = ::OpenProcessToken(process, TOKEN_QUERY, &token) &&
                        ::GetTokenInformation(token, TokenUser, &buffer, size, &size);
    if (token != nullptr) ::CloseHandle(token);
    ::CloseHandle(process);
    return isRead ? SidText(buffer.User.User.Sid) : AnsiText();
}

AnsiText GetTokenOwner() {
    union {
        TOKEN_OWNER Owner;
        BYTE Bytes[sizeof(TOKEN_OWNER) + SECURITY_MAX_SID_SIZE];
    } buffer;
    return QueryProcessToken(TokenOwner, &buffer, sizeof buffer) ? SidText(buffer.Owner.Owner) : AnsiText();
}

}  // namespace Platform
