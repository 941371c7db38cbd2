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

// The machine-wide lock that one launcher at a time holds: a mutex in the
// launchers' private namespace, which only administrators can enter, or,
// where the system has none, in the global one, for SYSTEM and
// Administrators alone.
constexpr char LauncherNamespace[] = "Orvanta2002";
constexpr char LauncherPrivateMutexName[] = "Orvanta2002\\SetupLauncher";
constexpr char LauncherMutexName[] = "Global\\Orvanta 2002 SetupLauncher";
constexpr char LauncherLockAccess[] = "D:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr char SystemSid[] = "S-1-5-18";
constexpr char AdministratorsSid[] = "S-1-5-32-544";
constexpr char AlreadyRunningText[] = "Orvanta 2002 Setup is already running.";
constexpr char UsageText[] =
    "Usage: OrvantaSetup.exe [/quiet | /passive] [/log FILE] [/timeout MINUTES]\r\r"
    "/quiet\tno window, no question, no message\r"
    "/passive\tthe progress window only, no question, no message\r"
    "/log FILE\tthe run's log into FILE instead of %TEMP%\r"
    "/timeout MINUTES\tlongest run, from its start (1-1440, 45)\r"
    "/? or /help\tthis message\r\r"
    "Exit codes:\r"
    "0\tinstalled or upgraded\r"
    "1603\tthe installation failed (the log says why)\r"
    "1618\tanother Orvanta 2002 Setup is running, or Orvanta 2001 in use\r"
    "1639\tinvalid command line\r"
    "3010\tinstalled, restart needed\r"
    "1\tan unexpected error (the log holds its report)";

struct CommandLine {
    RunMode Mode = RunMode::Default;
    bool ShowsHelp = false;
    Platform::AnsiText LogFile;  // empty: the temporary folder's
    std::uint32_t TimeoutMinutes = DefaultRunTimeoutMinutes;
    Platform::AnsiText Problem;  // what makes the command line invalid; empty when it is not
};
constexpr std::uint32_t LongestRunTimeoutMinutes = 1440;
// Switches start with '/' or '-', in any case; the first argument is the
// program's name.
CommandLine ParseCommandLine(int count, const char* (*argument)(int index));

[[noreturn]] void LauncherMain();
// False when another launcher holds the lock.
bool TakeLauncherLock();
// Whether a global lock of that owner can be another launcher's: one made by
// SYSTEM, by an administrator, or by this run's own user (an owner that
// cannot be read counts as one).
bool IsLauncherOwner(const Platform::AnsiText& owner, const Platform::AnsiText& ownOwner);
bool RegisterLauncherClass();
Platform::WindowHandle CreateLauncherWindow();
std::intptr_t PLATFORM_CALLBACK LauncherWndProc(Platform::WindowHandle window, std::uint32_t message,
                                                std::uintptr_t wParam, std::intptr_t lParam);
