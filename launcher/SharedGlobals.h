// The four globals that the UI thread and the worker share: all that the
// worker may touch of the frame.
#pragma once

#include <atomic>

#include "platform/AnsiText.h"
#include "platform/Platform.h"

// The top-level launcher window; stored by the UI thread once, right after
// its creation returns, while the worker may already run; the worker hides
// it and sends it the destroy notice.
extern std::atomic<Platform::WindowHandle> LauncherWindow;
// The STATIC control that shows the status text; stored during WmCreate,
// before the worker starts, and never changed.
extern Platform::WindowHandle StatusLabel;
// True while a silent upgrade runs: the timer's ticks then grow the progress
// text. Written by the worker alone, read by the timer handler.
extern std::atomic<bool> SilentUpgrade;
// The text that each tick shows while SilentUpgrade is true; UI thread only.
extern Platform::AnsiText ProgressText;
