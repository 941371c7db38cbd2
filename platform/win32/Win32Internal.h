// What the Windows entry point needs of the platform layer beyond the seam.
#pragma once

#include <windows.h>

// An address within the function that names it, for the report's module.
#define CODE_ADDRESS(function) reinterpret_cast<const void*>(&(function))

namespace Platform {

// Loads DLLs from the system folder only, where the system can be told so.
void RestrictDllSearch();
// Routes structured exceptions of every thread to the top-level report.
void InstallTopLevelErrorReport();
// Reports the C++ exception being handled and ends the process with code 1;
// the address is one in the function that caught it.
[[noreturn]] void ReportCurrentException(const void* address);

}  // namespace Platform
