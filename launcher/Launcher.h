// The launcher frame: the UI thread's entry routine, window class and window
// procedure.
#pragma once

#include <cstdint>

#include "machinery/Run.h"
#include "platform/Display.h"
#include "platform/Platform.h"
#include "texts/Texts.h"

inline constexpr char LauncherClassName[] = "Orvanta 2002 SetupLauncher";
inline constexpr char LauncherTitle[] = "Orvanta 2002 Setup";
// A class-specific style bit that the window has always carried; it means
// nothing to an overlapped window of our own class.
constexpr std::uint32_t LauncherStyleBit = 0x2;
// The frame's geometry at 96 DPI, in one place: the window's rectangle on the
// screen (its place counted from the work area's corner: PlaceInWorkArea),
// and the label's in the window's client area, which is the same (the label
// then kept inside the client area: LayOutFrame).
struct FrameRectangle {
    int X;
    int Y;
    int Width;
    int Height;
};
inline constexpr FrameRectangle LauncherWindowRectangle = {10, 10, 200, 100};
inline constexpr FrameRectangle StatusLabelRectangle = LauncherWindowRectangle;
// The rectangle at the DPI: the frame's sizes above are those at 96 DPI.
FrameRectangle ScaleToDpi(const FrameRectangle& rectangle, std::uint32_t dpi);
// The frame laid out at the place for the DPI and its font: the label inside
// the client area, as far from its right and bottom edges as from its left
// and top ones, no larger than StatusLabelRectangle at the DPI; the window
// taller, never wider, where the tallest status text would not fit the label.
// Moved there; gives the label's size, which its texts must fit.
Platform::ClientSize LayOutFrame(Platform::WindowHandle window, Platform::WindowHandle label,
                                 Platform::FontHandle font, std::uint32_t dpi, const FrameRectangle& place);
// The window's rectangle at the DPI, counted from the top-left corner of its
// monitor's work area: a taskbar at the top or the left never covers it.
FrameRectangle PlaceInWorkArea(Platform::WindowHandle window, std::uint32_t dpi);
constexpr std::uintptr_t ProgressTimerId = 12553;
constexpr std::uint32_t ProgressTimerPeriod = 2000;

// The machine-wide lock that one launcher at a time holds: a mutex in the
// launchers' private namespace, which only administrators can enter, or,
// where the system has none, in the global one, for SYSTEM and
// Administrators alone.
inline constexpr char LauncherNamespace[] = "Orvanta2002";
inline constexpr char LauncherPrivateMutexName[] = "Orvanta2002\\SetupLauncher";
inline constexpr char LauncherMutexName[] = "Global\\Orvanta 2002 SetupLauncher";
inline constexpr char LauncherLockAccess[] = "D:P(A;;GA;;;SY)(A;;GA;;;BA)";
// The switches the command line takes, each with its line of the usage box,
// in the box's order: the parser and the box read the same table. One switch a
// line, no tab columns, and no line wider than the box that Windows gives it
// (278 dialog units of the message font): none is broken.
enum class Switch : std::uint8_t { Quiet, Passive, Uninstall, Log, Timeout, NoRestart, Help };
struct SwitchRow {
    Switch Which;
    const char* Name;   // after the '/' or '-'
    const char* Alias;  // another name, or null
    const char* Usage;  // its line of the usage box
};
inline constexpr SwitchRow Switches[] = {
    {Switch::Quiet, "quiet", nullptr, UsageQuiet},
    {Switch::Passive, "passive", nullptr, UsagePassive},
    {Switch::Uninstall, "uninstall", nullptr, UsageUninstall},
    {Switch::Log, "log", nullptr, UsageLog},
    {Switch::Timeout, "timeout", nullptr, UsageTimeout},
    {Switch::NoRestart, "norestart", nullptr, UsageNoRestart},
    {Switch::Help, "?", "help", UsageHelp},
};

struct CommandLine {
    RunMode Mode = RunMode::Default;
    bool ShowsHelp = false;
    bool Uninstalls = false;
    Platform::AnsiText LogFile;  // empty: the temporary folder's
    std::uint32_t TimeoutMinutes = DefaultRunTimeoutMinutes;
    Platform::AnsiText Problem;  // what makes the command line invalid; empty when it is not
};
constexpr std::uint32_t LongestRunTimeoutMinutes = 1440;
// Switches start with '/' or '-', in any case; the first argument is the
// program's name. No argument at all: a line that could not be read.
CommandLine ParseCommandLine(int count, const char* (*argument)(int index));
// The run's mode and road: a removal is for deployment systems (alone it is
// quiet), and a run that nobody can see is quiet; an unattended run that
// removes nothing installs.
struct RunChoice {
    RunMode Mode;
    Road Taken;
    bool IsMadeQuiet;  // by the desktop: nobody would see the desk's boxes
};
RunChoice ChooseRoad(const CommandLine& line, bool hasDesktop);

[[noreturn]] void LauncherMain();
// False when another launcher holds the lock.
bool TakeLauncherLock();
// Whether a global lock of that owner can be another launcher's: one made by
// SYSTEM, by an administrator, or by this run's own user (an owner that
// cannot be read counts as one).
bool IsLauncherOwner(const Platform::AnsiText& owner, const Platform::AnsiText& ownOwner);
bool RegisterLauncherClass();
// The window of the run, which its procedure hands to the worker; the run
// outlives the window.
Platform::WindowHandle CreateLauncherWindow(RunRecord& run);
std::intptr_t PLATFORM_CALLBACK LauncherWndProc(Platform::WindowHandle window, std::uint32_t message,
                                                std::uintptr_t wParam, std::intptr_t lParam);
