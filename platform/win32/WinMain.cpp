// The Windows entry point: guard the process, then hand over to the frame.
#include "launcher/Launcher.h"
#include "platform/win32/Win32Internal.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Platform::RestrictDllSearch();
    Platform::InstallTopLevelErrorReport();
    LauncherMain();
}
