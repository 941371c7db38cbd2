// The UI thread: register the class, create the window, run the message loop.
#include "launcher/Launcher.h"

using namespace Platform;

void LauncherMain() {
    if (!RegisterLauncherClass()) {
        MessageBoxA(nullptr, "Register failed", nullptr, MbOk);
        ExitProgram(0);
    }
    LauncherWindow = CreateLauncherWindow();
    if (LauncherWindow.load() == nullptr) {
        MessageBoxA(nullptr, "WinCreate failed", nullptr, MbOk);
        ExitProgram(0);
    }
    Message message;
    while (GetMessageA(message, nullptr, 0, 0) != 0) {
        TranslateMessage(message);
        DispatchMessageA(message);
    }
    // The worker may still run: of our own state only the UI thread's text is
    // released before the process ends.
    ProgressText = AnsiText();
    ExitProgram(static_cast<int>(message.WParam));
}
