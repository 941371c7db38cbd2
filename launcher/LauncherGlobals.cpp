// The globals shared by the UI thread and the worker.
#include "launcher/SharedGlobals.h"

std::atomic<Platform::WindowHandle> LauncherWindow{nullptr};
Platform::WindowHandle StatusLabel = nullptr;
std::atomic<bool> SilentUpgrade{false};
std::atomic<bool> ShowsProgressDots{false};
Platform::AnsiText ProgressText;
std::atomic<const char*> ProgressStem{nullptr};
