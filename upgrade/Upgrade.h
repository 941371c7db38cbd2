// The upgrade worker: its state and its steps, each in a file named after it.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"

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
// Whether the key is there with a value UninstallString; the folder is cut
// from it when it can be (else empty).
bool IsEditionRegistered(const char* key, Platform::AnsiText& editionFolder);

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
// A started setup: its process, kept during a silent upgrade only, and its
// log as it was just before the start (absent, or its time then), which tells
// a log of this run from an earlier one whatever the clocks of the machines.
struct SetupRun {
    void* Process = nullptr;
    Platform::AnsiText LogName;  // empty: none looked at
    bool HadLog = false;
    std::uint64_t LogTimeBefore = 0;
};
// The engine's meaning of a result code, or "unknown code".
const char* SetupResultMeaning(int code);
// "setup result <code>: <meaning>".
Platform::AnsiText DescribeSetupResult(int code);
// A whole decimal number with an optional sign; false for anything else.
bool ParseResultCode(const Platform::AnsiText& text, int& code);
// The ResultCode of the run's setup log when this run wrote it (absent before
// the start, or written since); false when there is none to go by.
bool ReadSetupResult(const SetupRun& run, int& code);
// True when the ended setup failed: its log says so, or the new edition is
// not registered, or (when a code is needed) its log gives none; the reason
// then says which. The new edition's folder is read on the way (empty when
// none). A setup still running is not judged, and nothing is read.
bool HasSilentSetupFailed(const SetupRun& run, bool needsResultCode, Platform::AnsiText& newFolder,
                          Platform::AnsiText& reason);
// The failure box's text, naming the run's log when there is one.
Platform::AnsiText BuildSetupFailureText(const Platform::AnsiText& reason, const Platform::AnsiText& logName);

// --- editions in use ------------------------------------------------------
// Whether the path names something inside the folder: the folder's name,
// in any case, followed by a backslash and more.
bool IsInsideFolder(const Platform::AnsiText& path, const Platform::AnsiText& folder);
// Looks for programs running from the folder, again once a second for up to
// 10 s while any is left; true when one still runs then, each logged.
bool IsEditionInUse(const Platform::AnsiText& editionFolder);

// --- pending renames ------------------------------------------------------
// The system's PendingFileRenameOperations value as stored; empty when none.
Platform::AnsiText ReadPendingRenames();
// Reports each entry (a source and its target, empty for a deletion) that
// the later value holds more often than the earlier one; gives their number.
int ReportNewRenames(const Platform::AnsiText& before, const Platform::AnsiText& after,
                     void (*report)(const char* source, const char* target));

// --- upgrade branch -------------------------------------------------------
// Notes the old components, runs the old edition's uninstaller and returns to
// the start folder; false when the removal failed.
bool ProbeAndRemovePreviousEdition();
void PrepareUpgrade();

// --- worker steps shared by the modes -------------------------------------
// Starts setup.exe with SetupCommand, the run's log (when named) noted as it
// was just before; a failure is told, and false.
bool StartSetup(SetupRun& run);
// Looks for the setup's clean-up window once a second while it exists.
void WaitForCleanUpWindow();
void CopyNetworkSettings();

// --- unattended run -------------------------------------------------------
// The worker of the quiet and passive modes: no question, no box, the
// medium never written, the outcome as the process's exit code.
std::uint32_t UnattendedWorker();
