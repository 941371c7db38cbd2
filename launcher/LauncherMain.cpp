// The UI thread: open the run's log, register the class, create the window,
// run the message loop.
#include "launcher/Launcher.h"
#include "platform/RunLog.h"
#include "res/Version.h"

using namespace Platform;

namespace {

[[noreturn]] void EndLauncher(int exitCode) {
    WriteRunLog("End: exit code ", DecimalText(exitCode).c_str());
    ExitProgram(exitCode);
}

void ShowStartUpFailure(const char* text) {
    WriteRunLog("Message box: ", text);
    MessageBoxA(nullptr, text, nullptr, MbOk);
}

}  // namespace

void LauncherMain() {
    // Without a log the run goes on as it would with one.
    OpenRunLog(AnsiText());
    WriteRunLog("OrvantaSetup " LAUNCHER_VERSION_TEXT, IsProcessElevated() ? ", elevated" : ", not elevated");
    if (!RegisterLauncherClass()) {
        ShowStartUpFailure("Register failed");
        EndLauncher(0);
    }
    LauncherWindow = CreateLauncherWindow();
    if (LauncherWindow.load() == nullptr) {
        ShowStartUpFailure("WinCreate failed");
        EndLauncher(0);
    }
    Message message;
    while (GetMessageA(message, nullptr, 0, 0) != 0) {
        TranslateMessage(message);
        DispatchMessageA(message);
    }
    // The worker may still run: of our own state only the UI thread's text is
    // released before the process ends.
    ProgressText = AnsiText();
    EndLauncher(static_cast<int>(message.WParam));
}
