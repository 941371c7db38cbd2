// The run-time layer: file test, current folder, thread start, program exit,
// DLL search, and the top-level error report.
#include "platform/ErrorReport.h"
#include "platform/Platform.h"
#include "platform/RunLog.h"
#include "platform/win32/Win32Internal.h"

namespace Platform {

namespace {

bool IsErrorBoxHidden = false;

struct ThreadStart {
    ThreadProcedure Procedure;
    void* Parameter;
};

[[noreturn]] void ShowReportAndExit(const EscapedError& error, const void* address) {
    HMODULE module = nullptr;
    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<const char*>(address), &module);
    char path[MAX_PATH + 1] = "";
    ::GetModuleFileNameA(module, path, MAX_PATH);
    const char* name = path;
    for (const char* position = path; *position != '\0'; position = ::CharNextA(position)) {
        if (*position == '\\' || *position == '/') name = position + 1;
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                                            reinterpret_cast<std::uintptr_t>(module));
    const ReportText text = FormatErrorReport(error, name, offset);
    WriteRunLog("Application Error: ", text.Chars);
    WriteRunLog("End: exit code 1");
    if (!IsErrorBoxHidden) ::MessageBoxA(nullptr, text.Chars, ErrorReportCaption, ErrorReportFlags);
    ::ExitProcess(1);
}

EscapedError DescribeStructuredException(const EXCEPTION_RECORD& record) {
    const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
    EscapedError error;
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        error.ClassName = "AccessViolation";
        error.Message.Append("Access violation at address ").AppendEightHexDigits(address);
        error.Message.Append(record.ExceptionInformation[0] == 0 ? ". Read" : ". Write").Append(" of address ");
        error.Message.AppendEightHexDigits(static_cast<std::uint32_t>(record.ExceptionInformation[1]));
        return error;
    }
    error.ClassName = "ExternalException";
    error.Message.Append("External exception ").AppendEightHexDigits(record.ExceptionCode);
    return error;
}

LONG WINAPI TopLevelFilter(EXCEPTION_POINTERS* exception) {
    ShowReportAndExit(DescribeStructuredException(*exception->ExceptionRecord),
                      exception->ExceptionRecord->ExceptionAddress);
}

DWORD WINAPI RunThread(void* parameter) {
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    return start.Procedure(start.Parameter);
}

}  // namespace

bool RestrictDllSearch() {
    const auto function = FindKernel32Function<BOOL(WINAPI*)(DWORD)>("SetDefaultDllDirectories");
    return function != nullptr && function(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

HMODULE LoadSystemLibrary(const char* name) {
    const AnsiText folder = GetSystemDirectoryA();
    if (folder.empty()) return nullptr;
    return ::LoadLibraryA((folder + "\\" + name).c_str());
}

void InstallTopLevelErrorReport() {
    ::SetUnhandledExceptionFilter(TopLevelFilter);
}

void ReportOutOfMemory(const void* address) { ShowReportAndExit(DescribeOutOfMemory(), address); }

bool FileExists(const AnsiText& name) {
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SetCurrentDir(const AnsiText& folder) { return ::SetCurrentDirectoryA(folder.c_str()) != 0; }

// The handle is not kept: nothing ever waits for the thread.
void BeginThread(ThreadProcedure procedure, void* parameter) {
    auto* start = new ThreadStart{procedure, parameter};
    HANDLE thread = ::CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        return;
    }
    ::CloseHandle(thread);
}

void HideErrorReportBox() { IsErrorBoxHidden = true; }

void ExitProgram(int exitCode) { ::ExitProcess(static_cast<UINT>(exitCode)); }

}  // namespace Platform
