// The Windows operations the launcher uses, declared without <windows.h>.
//
// A function named after a Windows call stands for that call with the
// arguments the launcher passes; one that takes several calls is named after
// what it does, and its comment says which. platform/win32 implements them
// over the real API, the host tests link a scripted double instead. Only
// portable types cross this line.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"

#if defined(_WIN32) && !defined(_WIN64)
#define PLATFORM_CALLBACK __stdcall
#else
#define PLATFORM_CALLBACK
#endif

namespace Platform {

using WindowHandle = void*;
using ModuleHandle = void*;
using CursorHandle = void*;
using KernelHandle = void*;

using WindowProcedure = std::intptr_t(PLATFORM_CALLBACK*)(WindowHandle window, std::uint32_t message,
                                                            std::uintptr_t wParam, std::intptr_t lParam);
using ThreadProcedure = std::uint32_t (*)(void* parameter);

// Windows constants the launcher passes, with their system values, named
// after the system's own (which <windows.h> takes as macros).
constexpr std::uint32_t WmCreate = 0x0001;
constexpr std::uint32_t WmDestroy = 0x0002;
constexpr std::uint32_t WmClose = 0x0010;
constexpr std::uint32_t WmTimer = 0x0113;
constexpr std::uint32_t CsVRedraw = 0x0001;
constexpr std::uint32_t CsHRedraw = 0x0002;
constexpr std::uintptr_t IdcArrow = 0x7F00;
constexpr std::uintptr_t ColorMenu = 4;
constexpr std::uint32_t WsVisible = 0x10000000;
constexpr std::uint32_t WsChild = 0x40000000;
constexpr int SwHide = 0;
constexpr int SwShowMaximized = 3;
constexpr int SwShow = 5;
constexpr std::uint32_t MbOk = 0x0;
constexpr std::uint32_t MbYesNo = 0x4;
constexpr std::uint32_t MbIconHand = 0x10;
constexpr std::uint32_t MbIconError = MbIconHand;
constexpr std::uint32_t MbIconInformation = 0x40;
constexpr std::uint32_t MbSystemModal = 0x1000;
constexpr std::uint32_t MbTaskModal = 0x2000;
constexpr int IdOk = 1;
constexpr int IdYes = 6;
constexpr std::uint32_t CreateSuspended = 0x4;
constexpr std::uint32_t CreateNewProcessGroup = 0x200;
constexpr std::uint32_t Infinite = 0xFFFFFFFF;
constexpr std::uint32_t MbIconWarning = 0x30;
constexpr std::uint32_t WaitObject0 = 0;
constexpr std::uint32_t WaitTimeout = 0x102;
constexpr std::uint32_t FileAttributeNormal = 0x80;
constexpr std::uint32_t WsfVisible = 0x1;
// File times count 100-nanosecond steps.
constexpr std::uint64_t FileTimeTicksPerSecond = 10000000;

// The fields of a window class record; the size field is the system's own.
struct WindowClass {
    std::uint32_t Style = 0;
    WindowProcedure Procedure = nullptr;
    int ClassExtraBytes = 0;
    int WindowExtraBytes = 0;
    ModuleHandle Instance = nullptr;
    void* Icon = nullptr;
    CursorHandle Cursor = nullptr;
    std::uintptr_t Background = 0;  // a brush handle, or a system colour plus 1
    const char* MenuName = nullptr;
    const char* ClassName = nullptr;
    void* SmallIcon = nullptr;
};

// The fields of a message record, laid out as the system's own, so that the
// system reads and fills it in place.
struct Message {
    WindowHandle Window = nullptr;
    std::uint32_t Code = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::uint32_t Time = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// The calling process's own startup information, passed on unchanged.
struct StartupRecord {
    alignas(8) unsigned char Bytes[128] = {};
};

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

// --- user32 ---------------------------------------------------------------
std::uint16_t RegisterClassExA(const WindowClass& windowClass);
CursorHandle LoadCursorA(ModuleHandle instance, std::uintptr_t cursorId);
WindowHandle CreateWindowExA(std::uint32_t extendedStyle, const char* className, const char* title,
                             std::uint32_t style, int x, int y, int width, int height, WindowHandle parent,
                             std::uintptr_t menuOrControlId, ModuleHandle instance, void* creationData);
void ShowWindow(WindowHandle window, int showCommand);
void UpdateWindow(WindowHandle window);
void SetWindowTextA(WindowHandle window, const char* text);
int GetMessageA(Message& message, WindowHandle window, std::uint32_t first, std::uint32_t last);
void TranslateMessage(const Message& message);
void DispatchMessageA(const Message& message);
std::intptr_t DefWindowProcA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);
void PostQuitMessage(int exitCode);
std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam);
void PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
// A top-level window whose whole title is the given text, of any class.
WindowHandle FindWindowA(const char* title);
void SetTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t periodMilliseconds);
void KillTimer(WindowHandle window, std::uintptr_t timerId);
WindowHandle GetFocus();
// A null caption shows the system's default title.
int MessageBoxA(WindowHandle owner, const char* text, const char* caption, std::uint32_t flags);
bool IsWindowVisible(WindowHandle window);
// The next character of a text in the ANSI code page, a double-byte one whole.
const char* CharNextA(const char* position);
void SetForegroundWindow(WindowHandle window);

// --- kernel32 -------------------------------------------------------------
ModuleHandle GetModuleInstance();
void GetStartupInfoA(StartupRecord& startup);
// The program by its full name (never searched for), no security attributes,
// the caller's environment and current directory; the child inherits the
// launcher's lock (its handles, listed: no other handle) where it holds one; the
// command line, which the program sees as given, is copied into a writable
// buffer of its own.
bool CreateProcessA(const AnsiText& program, const AnsiText& commandLine, std::uint32_t creationFlags,
                    const StartupRecord& startup, ProcessRecord& process);
void ResumeThread(KernelHandle thread);
// The calling thread's last error.
std::uint32_t GetLastError();
// "error <n>: <the system's own text for it>" on one line, in the user's
// language; "error <n>" alone where the system has no text.
AnsiText DescribeError(std::uint32_t error);
// Milliseconds since the system started, never wrapping.
std::uint64_t GetTickCount64();
// The full name of the process's own program file; empty when it cannot be had.
AnsiText GetModuleFileNameA();
// The Windows folder and the system folder, without a trailing backslash
// (but for a drive's root); empty when they cannot be had.
AnsiText GetWindowsDirectoryA();
AnsiText GetSystemDirectoryA();
// The session the process runs in; 1 when it cannot be told.
std::uint32_t GetProcessSessionId();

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
// its processes cannot be counted, which tells nothing of their end.
constexpr std::uint32_t WaitFailed = 0xFFFFFFFF;
std::uint32_t WaitForJobObject(JobRecord& job, std::uint32_t milliseconds);
bool TerminateJobObject(const JobRecord& job, std::uint32_t exitCode);
// The ids of the job's processes that still run, up to the capacity; their number.
int QueryJobProcessIds(const JobRecord& job, std::uint32_t* processIds, int capacity);
// The ids of running processes that a process of the job started outside it
// (broken away), up to the capacity; their number.
int QueryLeftJobProcessIds(JobRecord& job, std::uint32_t* processIds, int capacity);
void CloseJobObject(JobRecord& job);
std::uint32_t WaitForSingleObject(KernelHandle handle, std::uint32_t milliseconds);
// The exit code of a process that has ended.
std::uint32_t GetExitCodeProcess(KernelHandle process);
// The whole name of a process's program file, as the system found it; empty
// when it cannot be had.
AnsiText QueryFullProcessImageNameA(KernelHandle process);
void CloseHandle(KernelHandle handle);
void Sleep(std::uint32_t milliseconds);
// The whole current directory, whatever its length.
AnsiText GetCurrentDirectoryA();
bool CopyFileA(const AnsiText& source, const AnsiText& target, bool failIfExists);
// Frees the target's name (what was there, a link planted there too, is
// deleted, never written through), then copies an existing source to a new
// file of that name. False when there was no source or the copy failed.
bool ReplaceWithCopy(const AnsiText& source, const AnsiText& target);
// The last-write time of an existing file or folder; false when there is none.
bool GetFileLastWriteTime(const AnsiText& name, std::uint64_t& lastWrite);
// Whether the process runs with an administrator's full rights.
bool IsProcessElevated();
std::uint32_t GetCurrentProcessId();
// The user's temporary folder, ending with a backslash; empty when there is none.
AnsiText GetTempPathA();
// A new folder with the rights of the security descriptor (SDDL text), given
// in the call that makes it; false when it exists already or cannot be made.
bool CreateDirectoryA(const AnsiText& folder, const char* securityDescriptor);
constexpr std::uint32_t FileAttributeDirectory = 0x10;
constexpr std::uint32_t FileAttributeReparsePoint = 0x400;
// An entry of a folder: its name without the folder, its attributes.
struct FolderEntry {
    AnsiText Name;
    std::uint32_t Attributes = 0;
};
// The first entry that matches the pattern ("<folder>\*"), never "." or
// "..", the search's handle; null when there is none. Walked with
// FindNextFileA, closed with FindClose.
KernelHandle FindFirstFileA(const AnsiText& pattern, FolderEntry& entry);
bool FindNextFileA(KernelHandle search, FolderEntry& entry);
void FindClose(KernelHandle search);
// The one walk of a folder: hands each entry that matches the pattern to the
// visitor (a function of the entry) until there is none left or the visitor
// says false.
template <typename Visitor>
void WalkFolder(const AnsiText& pattern, Visitor visit) {
    FolderEntry entry;
    KernelHandle search = FindFirstFileA(pattern, entry);
    for (bool more = search != nullptr; more && visit(entry); more = FindNextFileA(search, entry)) {
    }
    if (search != nullptr) FindClose(search);
}
// The SID that owns the file or folder, as text; empty when it cannot be read.
AnsiText GetFileOwner(const AnsiText& name);
// An entry of a folder opened as itself: a link is never followed. While it is
// held nobody else can move, rename or delete it; its attributes and owner are
// read from the handle, so that what was checked is what is acted on.
struct OpenedEntry {
    KernelHandle Handle = nullptr;
    std::uint32_t Attributes = 0;
    AnsiText Owner;  // the owner's SID as text; empty when it cannot be read
};
// False when it cannot be opened.
bool OpenEntry(const AnsiText& name, OpenedEntry& entry);
// Deletes what the handle holds (a file, read-only or not, a link itself, an
// empty folder) once the handle is closed; false when it cannot be.
bool DeleteOpenedEntry(KernelHandle handle);
// The names of the entries of a folder held with OpenEntry (never "." or
// ".."), read through its handle, each followed by a null character; false
// when they cannot be read.
bool ReadFolderNames(KernelHandle folder, AnsiText& names);
// The SID of the process's user, as text.
AnsiText GetTokenUser();
// The process's user as a person reads it: "SYSTEM", or "<domain>\<name>";
// its SID where the system cannot name it.
AnsiText GetAccountName();
// The SID of the user whose desktop shell (the shell window's process) runs
// in the process's session, as text; empty when there is none, or it cannot
// be read.
AnsiText GetShellUser();
// --- kernel32 and advapi32: what keeps a run to itself ---------------------
// The temporary folder for the process that GetTempPath2A gives (SYSTEM's own
// on current Windows), ending with a backslash; empty where kernel32 has no
// such function or it gives none.
AnsiText GetTempPath2A();
// The temporary folder a run works in, its log's and its own folder's: the
// one rule, SYSTEM's own where the system has one, else the user's; empty
// when there is none.
inline AnsiText GetRunTemporaryFolder() {
    AnsiText folder = GetTempPath2A();
    return folder.empty() ? GetTempPathA() : folder;
}
// 32 bits from the system's random-number generator.
std::uint32_t RtlGenRandom();
bool SetFileAttributesA(const AnsiText& name, std::uint32_t attributes);
// The process's own variable, which the processes it starts inherit.
void SetEnvironmentVariableA(const char* name, const AnsiText& value);
// The UOI_FLAGS of the process's window station; WsfVisible when they cannot
// be read.
std::uint32_t GetProcessWindowStationFlags();
// Made: created, with the rights of the security descriptor (SDDL text), or
// opened where it exists, the private namespace of that name whose boundary
// holds the Administrators group and the high integrity level, kept until the
// process ends. Missing: the system has no private namespaces, or gives no
// boundary. Unreachable: it exists and cannot be opened (its creator has
// ended: from then on nobody can), or the system refuses it.
enum class NamespaceResult : std::uint8_t { Made, Missing, Unreachable };
NamespaceResult CreatePrivateNamespaceW(const char* name, const char* securityDescriptor);
enum class MutexResult : std::uint8_t { Created, Exists, Refused };
// Creates the mutex with the rights of the security descriptor (SDDL text),
// held until the process ends, by the children it starts, and by every
// process that joins a job of theirs (a handle duplicated into it), until
// they end. One that exists already is not held; its owner's SID comes as
// text (empty when it cannot be read). Refused: the system would neither
// create it nor open it.
MutexResult CreateMutexA(const char* name, const char* securityDescriptor, AnsiText& existingOwner);
// The SID that owns what the process creates (its token's owner), as text.
AnsiText GetTokenOwner();

// What the run's log names first: the command line as the process was
// given it; the computer's name (empty where it cannot be had); "Windows
// <major>.<minor> build <build>" and its service pack, if any, as the system
// reports itself to a program that declares every version it supports.
AnsiText GetCommandLineA();
AnsiText GetComputerNameA();
AnsiText DescribeWindowsVersion();
// The arguments of the command line, the program's name first, split by the
// C run time's rules.
int GetArgumentCount();
const char* GetArgument(int index);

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
bool TerminateProcess(KernelHandle process, std::uint32_t exitCode);
// Whether the first characters of both texts (ANSI code page), so many bytes
// long, are the same as the file system compares names: ordinal, case folded,
// whatever the locale.
bool CompareStringOrdinal(const char* left, const char* right, std::size_t length);

// --- the shell: opening a document ----------------------------------------
// Asks the desktop's shell, which runs as the signed-in user, to open the file
// with its default verb (the shell windows automation); false when there is no
// such shell or any step of asking it fails.
bool OpenWithDesktopShell(const char* file, const char* parameters, const AnsiText& directory, int showCommand);
// Opens the file with its default verb in this process, as a caller that ends
// soon after must: synchronously, on a COM-initialised thread, with no error
// dialog. True when the shell reports success.
bool ShellExecuteExA(const char* file, const char* parameters, const AnsiText& directory, int showCommand);

// --- run-time library layer ----------------------------------------------
// True for an existing file, never for a folder.
bool FileExists(const AnsiText& name);
// Sets the process's current directory; a failure is ignored by the callers.
bool SetCurrentDir(const AnsiText& folder);
// Starts the procedure on a new thread under the top-level error report:
// an error escaping it shows the "Application Error" box and ends the
// process with exit code 1.
void BeginThread(ThreadProcedure procedure, void* parameter);
// From now on an escaping error is reported in the run's log only, with no
// box: nobody may be there to close it.
void HideErrorReportBox();
// Ends the process with the code; does not return.
[[noreturn]] void ExitProgram(int exitCode);

}  // namespace Platform
