// A run: how it was asked to run, the road it takes, its deadline, its exit
// code, its folder. The machinery that knows no edition keeps it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/AnsiText.h"

struct Child;

// How the launcher was asked to run: as it always has, or unattended, with no
// question and no box (quiet: no window either; passive: the window only).
enum class RunMode : std::uint8_t { Default, Quiet, Passive };
// The road a run takes, chosen once from the command line and the desktop
// (ChooseRoad) before the worker starts, which takes it: the desk's (the
// question, the boxes), the unattended installation (an upgrade, the plan's,
// or a fresh install), or the removal of Orvanta 2002.
enum class Road : std::uint8_t { Desk, UnattendedInstall, Removal };
// How long an unattended run may take, counted from the launcher's start.
// The default ends the run before a deployment system's own limit of an hour,
// which it counts from the command's start too.
constexpr std::uint32_t DefaultRunTimeoutMinutes = 45;

// The exit codes, which deployment systems know from Windows Installer. The
// default mode ends with 0 where Orvanta 2002 is registered at its end, or
// where the person closed the window; 1603 where a setup ran and left it
// unregistered.
constexpr int ExitSucceeded = 0;
constexpr int ExitFailed = 1603;
constexpr int ExitAlreadyRunning = 1618;
// The person at the desk cancelled before anything was changed.
constexpr int ExitUserCancelled = 1602;
// The same code, as deployment systems retry it: a program of the previous
// edition still runs from its folder.
constexpr int ExitEditionInUse = 1618;
constexpr int ExitInvalidCommandLine = 1639;
// Installed, and files wait to be replaced at the next start of the machine.
constexpr int ExitRestartNeeded = 3010;
// What a run carries beyond the names of the frame and the worker state: its
// mode and road, chosen once before the worker starts; its deadline and the
// step that met it; its exit code; its folder, and whether a child of it
// still runs. The frame makes one and hands it to the window and the worker,
// whose roads hand it to the steps that wait, end or ask: each run its own.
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
    // The folder of the run's own under the temporary folder; empty while
    // there is none. The worker's alone.
    Platform::AnsiText Folder;
    // A child still runs, so the run's folder is kept.
    bool IsChildLeftRunning = false;
    // The child started and not yet let go: the worker publishes it, and
    // whichever thread takes it back first (the worker letting it go, the
    // window telling of it as it closes) alone touches its handles after.
    std::atomic<Child*> Started{nullptr};
    // The setup of an upgrade's plan, started by a run that ended before it,
    // wrote that it succeeded: read before that run's folder is pruned.
    bool HasEarlierSetupSucceeded = false;
    // The log is the file that /log named, which an earlier run may have
    // written too: its failure's evidence may lie beside it.
    bool IsLogNamed = false;
    // The run's own failure left its setup's evidence beside the log.
    bool HasKeptEvidence = false;

    bool IsUnattended() const { return Mode != RunMode::Default; }
};
