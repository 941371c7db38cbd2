// The upgrade worker: its state and its steps, each in a file named after it.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Platform.h"

// --- worker state: the worker thread alone touches it ---------------------
// The process's current directory as the worker found it: the folder that
// holds setup.exe, setup.iss and the network settings files. Written once.
extern Platform::AnsiText StartFolder;
// The command line setup.exe is started with; always one of the three.
extern Platform::AnsiText SetupCommand;
// An installation folder without trailing backslash: the previous edition's,
// then, after the setup, the new edition's; empty when not registered.
extern Platform::AnsiText EditionFolder;
// The previous installation holds the Quorvel component (drevik.exe).
extern bool QuorvelInstalled;
// The previous installation holds the network tools (lumarc.exe).
extern bool NetworkToolsInstalled;

// --- worker sequence ------------------------------------------------------
// The worker's thread procedure, started by the frame.
std::uint32_t UpgradeWorker(void* parameter);

// The worker's message boxes: caption "Orvanta Setup", owned by the window
// that has the keyboard focus for the worker's thread (which is none).
constexpr char WorkerCaption[] = "Orvanta Setup";
// Unattended, the box is only logged, and the answer is OK.
int ShowWorkerBox(const char* text, std::uint32_t flags);

// --- edition registrations ------------------------------------------------
struct FolderCut {
    bool Found = false;
    Platform::AnsiText Folder;
};
FolderCut ExtractInstallFolder(const Platform::AnsiText& uninstallString);
Platform::AnsiText BuildUpgradeQuestion(const Platform::AnsiText& folder);
// The previous edition's folder, without asking anything.
bool FindPreviousEdition(Platform::AnsiText& editionFolder);
bool QueryPreviousEdition(Platform::AnsiText& editionFolder);
bool QueryCurrentEdition(Platform::AnsiText& editionFolder);

// --- running-edition shutdown ---------------------------------------------
void CloseRunningEditions();

// --- previous-edition removal ---------------------------------------------
// The uninstaller's command line; empty when the value holds no marker or the
// command would not fit its 1,024 characters.
Platform::AnsiText BuildUninstallCommand(const Platform::AnsiText& uninstallString);
bool RemovePreviousEdition();

// --- response file --------------------------------------------------------
struct ResponseEntry {
    const char* Section = nullptr;
    Platform::AnsiText Key;
    Platform::AnsiText Value;
    const char* StatusAfter = nullptr;  // the label's text once the entry is written, or null
};
// Four folder entries, up to two components, the count and the base
// component: eight when both components are installed.
struct ResponseEntries {
    static constexpr int Capacity = 8;
    ResponseEntry Entries[Capacity];
    int Count = 0;
};
ResponseEntries BuildResponseEntries(const Platform::AnsiText& editionFolder, bool quorvelInstalled,
                                     bool networkToolsInstalled);
// False when the system refuses a write: the entries after it are not
// written and the file is not flushed.
bool WriteResponseFile(const Platform::AnsiText& startFolder, const Platform::AnsiText& editionFolder,
                       bool quorvelInstalled, bool networkToolsInstalled);

// --- setup outcome --------------------------------------------------------
// A started setup: its process, kept during a silent upgrade only, and the
// time just before its start.
struct SetupRun {
    void* Process = nullptr;
    std::uint64_t StartTime = 0;
};
// The engine's meaning of a result code, or "unknown code".
const char* SetupResultMeaning(int code);
// "setup result <code>: <meaning>".
Platform::AnsiText DescribeSetupResult(int code);
// A whole decimal number with an optional sign; false for anything else.
bool ParseResultCode(const Platform::AnsiText& text, int& code);
// The ResultCode of a setup log written by this run (at or after the start,
// less the 2 s of FAT's time steps); false when there is none to go by.
bool ReadSetupResult(const Platform::AnsiText& logName, std::uint64_t startTime, int& code);
// True when the ended setup failed: its log says so, or the new edition is
// not registered; the reason then says which. The new edition's folder is
// read on the way (empty when none). A setup still running is not judged,
// and nothing is read.
bool HasSilentSetupFailed(const SetupRun& run, const Platform::AnsiText& logName, Platform::AnsiText& newFolder,
                          Platform::AnsiText& reason);
// The failure box's text, naming the run's log when there is one.
Platform::AnsiText BuildSetupFailureText(const Platform::AnsiText& reason, const Platform::AnsiText& logName);

// --- upgrade branch -------------------------------------------------------
// Notes the old components, runs the old edition's uninstaller and returns to
// the start folder; false when the removal failed.
bool ProbeAndRemovePreviousEdition();
void PrepareUpgrade();

// --- worker steps shared by the modes -------------------------------------
// Names a started child's program in full, and its process id.
void LogStartedChild(const char* child, const Platform::ProcessRecord& process);
// Logs how the child ended, or that it still runs, and closes its handle.
void CloseChild(const char* child, void* process);
// Starts setup.exe with SetupCommand; a failure is told, and false.
bool StartSetup(SetupRun& run);
// Looks for the setup's clean-up window once a second while it exists.
void WaitForCleanUpWindow();
void CopyNetworkSettings();

// --- unattended run -------------------------------------------------------
// The worker of the quiet and passive modes: no question, no box, the
// medium never written, the outcome as the process's exit code.
std::uint32_t UnattendedWorker();
