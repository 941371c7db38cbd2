// What the Windows entry point needs of the platform layer beyond the seam.
#pragma once

#include <windows.h>

namespace Platform {

// Loads DLLs from the system folder only, where the system can be told so.
void RestrictDllSearch();
// Routes structured exceptions of every thread to the top-level report.
void InstallTopLevelErrorReport();
// Reports an allocation that failed and ends the process with code 1; the
// address is where the allocation was asked for.
[[noreturn]] void ReportOutOfMemory(const void* address);

}  // namespace Platform
