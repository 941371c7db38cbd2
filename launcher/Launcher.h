// The launcher frame: the UI thread's entry routine, window class and window
// procedure.
#pragma once

#include <cstdint>

#include "launcher/SharedGlobals.h"
#include "platform/Platform.h"

constexpr char LauncherClassName[] = "Orvanta 2002 SetupLauncher";
constexpr char LauncherTitle[] = "Orvanta 2002 Setup";
// A class-specific style bit that the window has always carried; it means
// nothing to an overlapped window of our own class.
constexpr std::uint32_t LauncherStyleBit = 0x2;
constexpr char InitialStatusText[] = "Preparing Installation\rPlease wait..";
constexpr char InitialProgressText[] = "Upgrading Orvanta\rWait..";
constexpr std::uintptr_t ProgressTimerId = 12553;
constexpr std::uint32_t ProgressTimerPeriod = 2000;

[[noreturn]] void LauncherMain();
bool RegisterLauncherClass();
Platform::WindowHandle CreateLauncherWindow();
std::intptr_t PLATFORM_CALLBACK LauncherWndProc(Platform::WindowHandle window, std::uint32_t message,
                                                std::uintptr_t wParam, std::intptr_t lParam);
