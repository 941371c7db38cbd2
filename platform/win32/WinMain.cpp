// The Windows entry point: guard the process, then hand over to the frame.
#include "launcher/Launcher.h"
#include "platform/win32/Win32Internal.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Platform::RestrictDllSearch();
    Platform::InstallTopLevelErrorReport();
    LauncherMain();
}

// The program does no floating-point mathematics: the run time's own report
// of a mathematics error, with its texts and its printing, is never needed.
extern "C" int __cdecl _matherr(struct _exception*) { return 0; }
