// The globals shared by the UI thread and the worker.
#include "launcher/Launcher.h"

Platform::WindowHandle LauncherWindow = nullptr;
Platform::WindowHandle StatusLabel = nullptr;
std::atomic<bool> SilentUpgrade{false};
std::string ProgressText;
