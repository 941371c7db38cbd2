// What the Windows entry point needs of the platform layer beyond the seam.
#pragma once

#include <windows.h>

#if defined(_MSC_VER)
#include <intrin.h>
#define CALLER_ADDRESS() _ReturnAddress()
#else
#define CALLER_ADDRESS() __builtin_return_address(0)
#endif

namespace Platform {

// Loads DLLs from the system folder only, where the system can be told so.
void RestrictDllSearch();
// Routes structured exceptions of every thread to the top-level report.
void InstallTopLevelErrorReport();
// Reports the C++ exception being handled and ends the process with code 1;
// the address is where it was caught.
[[noreturn]] void ReportCurrentException(const void* address);

}  // namespace Platform
