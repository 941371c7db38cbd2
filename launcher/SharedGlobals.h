// The globals that the UI thread and the worker share: all that the worker
// may touch of the frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Platform.h"
#include "texts/Texts.h"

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

// How the launcher was asked to run: as it always has, or unattended, with no
// question and no box (quiet: no window either; passive: the window only).
enum class RunMode : std::uint8_t { Default, Quiet, Passive };
// The road a run takes, chosen once from the command line and the desktop
// (ChooseRoad) before the worker starts, which takes it: the desk's (the
// question, the boxes), the unattended installation (an upgrade, the plan's,
// or a fresh install), or the removal of Orvanta 2002.
enum class Road : std::uint8_t { Desk, UnattendedInstall, Removal };
// The text the progress dots grow from: set by the worker before it sets
// SilentUpgrade or ShowsProgressDots, read by the timer handler, which starts
// over from it.
extern std::atomic<const char*> ProgressStem;
// How long an unattended run may take, counted from the launcher's start.
// The default ends the run before a deployment system's own limit of an hour,
// which it counts from the command's start too.
constexpr std::uint32_t DefaultRunTimeoutMinutes = 45;

// The exit codes of the unattended modes, which deployment systems know from
// Windows Installer; the default mode ends with 0 as it always has.
constexpr int ExitSucceeded = 0;
constexpr int ExitFailed = 1603;
constexpr int ExitAlreadyRunning = 1618;
// The same code, as deployment systems retry it: a program of the previous
// edition still runs from its folder.
constexpr int ExitEditionInUse = 1618;
constexpr int ExitInvalidCommandLine = 1639;
// Installed, and files wait to be replaced at the next start of the machine.
constexpr int ExitRestartNeeded = 3010;
// What a run carries beyond the names of the frame and the worker state: its
// mode and road, chosen once before the worker starts; its deadline and the
// step that met it; its exit code; whether a child of it still runs. One
// record, which the roads and the machinery read, and which is set back as a
// whole (a test's run starts from Clear()).
struct RunRecord {
    // Set by the UI thread from the command line before the worker starts.
    RunMode Mode = RunMode::Default;
    Road Taken = Road::Desk;
    // The tick count (GetTickCount64) at which an unattended run's time is
    // up; 0 in the default mode, whose waits keep no deadline.
    std::uint64_t Deadline = 0;
    // The first step to meet the deadline, which the log names; null before.
    const char* TimedOutStep = nullptr;
    // The code the process ends with when the window is destroyed: written by
    // the worker before it sends the destroy notice, read by the UI thread.
    // Until then an unattended run's code is a failure: its window cannot be
    // closed, and a loop that ends without the worker's word did not end truly.
    std::atomic<int> ExitCode{0};
    // A child still runs, so its run folder is kept.
    bool IsChildLeftRunning = false;

    void Clear() {
        Mode = RunMode::Default;
        Taken = Road::Desk;
        Deadline = 0;
        TimedOutStep = nullptr;
        ExitCode = 0;
        IsChildLeftRunning = false;
    }
};
extern RunRecord ThisRun;
