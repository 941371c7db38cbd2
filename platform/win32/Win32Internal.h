// What the Windows entry point needs of the platform layer beyond the seam.
#pragma once

#include <windows.h>

#include "platform/AnsiText.h"

namespace Platform {

// Loads DLLs from the system folder only; false where the system cannot be
// told so (Windows 7 without its update of 2011).
bool RestrictDllSearch();
// A library of the system folder, loaded by its full name; null when it
// cannot be. Only once the search is restricted: what it forwards to is then
// looked for in the system folder too.
HMODULE LoadSystemLibrary(const char* name);
// A function of a loaded library, looked up at run time; null when the
// library or the function is missing.
template <typename Function>
Function FindFunction(HMODULE library, const char* name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}
// A function of a library of the system folder, looked up at run time.
template <typename Function>
Function FindSystemFunction(const char* library, const char* name) {
    return FindFunction<Function>(LoadSystemLibrary(library), name);
}
// A function of kernel32, which every process has loaded.
template <typename Function>
Function FindKernel32Function(const char* name) {
    return FindFunction<Function>(::GetModuleHandleA("kernel32.dll"), name);
}
// A function of user32, which the program imports.
template <typename Function>
Function FindUser32Function(const char* name) {
    return FindFunction<Function>(::GetModuleHandleA("user32.dll"), name);
}
// The arguments one after another, each with its terminator.
struct ArgumentList {
    int Count = 0;
    const char* Values = nullptr;
};
// The command line split as the C run time splits it. The program's name ends
// at its closing quote, or at the first blank, its backslashes as they stand.
// Then blanks part the arguments; quotes group, and inside them a doubled
// quote is one quote; 2n backslashes before a quote are n backslashes and the
// quote keeps its meaning, 2n+1 are n and a plain quote; other backslashes
// are themselves. Split in UTF-16, then turned into the code page (the
// ANSI one) at once: a trail byte is never taken for a backslash or a quote,
// and a character the code page lacks becomes "?", never a look-alike. No
// argument at all (not even the name) where the conversion fails.
ArgumentList SplitCommandLine(const WCHAR* line, UINT codePage);
// Routes structured exceptions of every thread to the top-level report.
void InstallTopLevelErrorReport();
// Reports an allocation that failed and ends the process with code 1; the
// address is where the allocation was asked for.
[[noreturn]] void ReportOutOfMemory(const void* address);
// The temporary folder that a function shaped as GetTempPathA gives; empty
// when it gives none or one too long.
AnsiText TempFolderOf(DWORD(WINAPI* getTempPath)(DWORD, LPSTR));
// The handles of the launcher's lock (its mutexes, and the private namespace
// that holds one) that could be made inheritable: the handles its children
// inherit, and the only ones.
struct LockHandles {
    static constexpr int Capacity = 3;
    HANDLE Handles[Capacity] = {};
    bool IsMutex[Capacity] = {};
    int Count = 0;
};
extern LockHandles HeldLock;
// Hands the handle to the children the launcher starts: inheritable, in the
// list; one that cannot be made so is logged and kept by the launcher alone.
void HoldForChildren(HANDLE handle, bool isMutex, const char* what);
// The SID that owns the open file, as text; empty when it cannot be read (the
// handle needs READ_CONTROL).
AnsiText HandleOwner(HANDLE file);
// A SID as text; empty for none, or one that cannot be converted.
AnsiText SidText(PSID sid);
// What the process's token tells of the kind into the buffer; false when it
// cannot be read or does not fit.
bool QueryTokenOf(HANDLE process, TOKEN_INFORMATION_CLASS kind, void* buffer, DWORD size);
bool QueryProcessToken(TOKEN_INFORMATION_CLASS kind, void* buffer, DWORD size);

}  // namespace Platform
