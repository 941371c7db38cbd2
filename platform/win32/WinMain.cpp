// The Windows entry point: guard the process, then hand over to the frame.
#include "launcher/Launcher.h"
#include "platform/win32/Win32Internal.h"
#include "texts/Texts.h"

namespace {

using StaticConstructor = void (*)();

}  // namespace

extern "C" StaticConstructor __CTOR_LIST__[];

// The program's own start: the C run time's start-up (its argument lists,
// its floating-point set-up, its exception-to-signal handler, its thread-local
// callbacks) does nothing the launcher uses, which reads its command line from
// the system and ends through ExitProcess. What it keeps: the constructors of
// the program's static objects, run in the list that the linker builds.
//
// Without the restriction a DLL planted beside the launcher (a writable share,
// Downloads) would run with administrator rights: the launcher does not start.
// A box only where somebody can see it; a deployment system reads the code.
extern "C" [[noreturn]] void OrvantaStart() {
    if (!Platform::RestrictDllSearch()) {
        DWORD session = 0;
        if (::ProcessIdToSessionId(::GetCurrentProcessId(), &session) && session != 0) {
            ::MessageBoxA(nullptr, SearchNotRestricted, BoxCaption, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        }
        ::ExitProcess(1603);
    }
    // The list opens with -1 (or its length) and ends with a null entry.
    for (StaticConstructor* constructor = __CTOR_LIST__ + 1; *constructor != nullptr; ++constructor) (*constructor)();
    Platform::InstallTopLevelErrorReport();
    LauncherMain();
}

// The constructors register their objects' destructors here. The process
// ends through ExitProcess, never through the run time's exit: nothing is run
// at the end, and the system takes back the memory.
extern "C" int __cdecl atexit(void (*)()) { return 0; }
