// The Windows entry point: guard the process, then hand over to the frame.
#include "launcher/Launcher.h"
#include "platform/win32/Win32Internal.h"

namespace {

constexpr char SearchNotRestricted[] =
    "Orvanta 2002 Setup needs the Windows update KB2533623, which lets a program load system files from the "
    "system folder only. Install it, then start Setup again.";

}  // namespace

// Without the restriction a DLL planted beside the launcher (a writable share,
// Downloads) would run with administrator rights: the launcher does not start.
// A box only where somebody can see it; a deployment system reads the code.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (!Platform::RestrictDllSearch()) {
        DWORD session = 0;
        if (::ProcessIdToSessionId(::GetCurrentProcessId(), &session) && session != 0) {
            ::MessageBoxA(nullptr, SearchNotRestricted, "Orvanta Setup", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        }
        ::ExitProcess(1603);
    }
    Platform::InstallTopLevelErrorReport();
    LauncherMain();
}

// The program does no floating-point mathematics: the run time's own report
// of a mathematics error, with its texts and its printing, is never needed.
extern "C" int __cdecl _matherr(struct _exception*) { return 0; }

// The run time fixes up references to data in DLLs that the linker could not
// bind directly; the program has none (its list is empty), and the run time's
// fixer with its error texts is left out. Should a change ever bring one, the
// program refuses to run rather than run with a reference left unfixed.
extern "C" char __RUNTIME_PSEUDO_RELOC_LIST__;
extern "C" char __RUNTIME_PSEUDO_RELOC_LIST_END__;
extern "C" void _pei386_runtime_relocator() {
    if (&__RUNTIME_PSEUDO_RELOC_LIST__ != &__RUNTIME_PSEUDO_RELOC_LIST_END__) ::ExitProcess(1);
}
