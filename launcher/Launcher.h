// The launcher frame: the UI thread's entry routine, window class and window
// procedure, and the four globals it shares with the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Platform.h"

// The top-level launcher window; stored by the UI thread once, right after
// its creation returns; the worker hides it and sends it the destroy notice.
extern Platform::WindowHandle LauncherWindow;
// The STATIC control that shows the status text; stored during WmCreate,
// before the worker starts, and never changed.
extern Platform::WindowHandle StatusLabel;
// True while a silent upgrade runs: the timer's ticks then grow the progress
// text. Written by the worker alone, read by the timer handler.
extern std::atomic<bool> SilentUpgrade;
// The text that each tick shows while SilentUpgrade is true; UI thread only.
extern std::string ProgressText;

constexpr char LauncherClassName[] = "Orvanta 2002 SetupLauncher";
constexpr char LauncherTitle[] = "Orvanta 2002 Setup";
constexpr char InitialStatusText[] = "Preparing Installation\rPlease wait..";
constexpr char InitialProgressText[] = "Upgrading Orvanta\rWait..";
constexpr std::uintptr_t ProgressTimerId = 12553;
constexpr std::uint32_t ProgressTimerPeriod = 2000;

[[noreturn]] void LauncherMain();
bool RegisterLauncherClass();
Platform::WindowHandle CreateLauncherWindow();
std::intptr_t PLATFORM_CALLBACK LauncherWndProc(Platform::WindowHandle window, std::uint32_t message,
                                                std::uintptr_t wParam, std::intptr_t lParam);

// The worker's thread procedure.
std::uint32_t UpgradeWorker(void* parameter);
