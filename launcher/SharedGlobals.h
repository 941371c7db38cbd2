// The globals that the UI thread and the worker share: all that the worker
// may touch of the frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Platform.h"

// The top-level launcher window; stored by the UI thread when the window
// handles its creation, before the worker starts, and again once the creation
// has returned (null when it failed), while the worker may already run; the
// worker hides it and sends it the destroy notice.
extern std::atomic<Platform::WindowHandle> LauncherWindow;
// The STATIC control that shows the status text; stored during WmCreate,
// before the worker starts, and never changed.
extern Platform::WindowHandle StatusLabel;
// True while a silent upgrade runs: the timer's ticks then grow the progress
// text. Written by the worker alone, read by the timer handler.
extern std::atomic<bool> SilentUpgrade;
// True while an unattended road's setup or uninstaller runs: the ticks grow
// the progress text as in a silent upgrade. Written by the worker alone.
extern std::atomic<bool> ShowsProgressDots;
// The text that each tick shows while either is true; UI thread only.
extern Platform::AnsiText ProgressText;

// The text the progress dots grow from: InitialProgressText before the window
// is made, then set by the worker before it sets SilentUpgrade or
// ShowsProgressDots; read by the timer handler, which starts over from it.
extern std::atomic<const char*> ProgressStem;
