// The upgrade worker: its state and its steps, each in a file named after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Engine.h"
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
// The closing lines of the questions whether to upgrade or to finish an upgrade.
extern const char UpgradeChoices[];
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
// Writes the response file from EditionFolder and the component flags and
// chooses the silent setup; the usual mode, after a notice, when it cannot.
void PrepareSilentSetup();

// --- upgrade plan ---------------------------------------------------------
// The longest folder an upgrade reaches the uninstaller with: the cut of a
// registration whose command fits (prefix, marker, folder, separator, stem).
constexpr std::size_t LongestUpgradeFolder =
    Engine::UninstallCommandCapacity - (sizeof Engine::UninstallCommandPrefix - 1) - (sizeof Engine::FolderMarker - 1) -
    1 - (sizeof Engine::UninstallFileStem - 1);
// Why a plan's folder cannot be used (empty, longer than an upgrade writes,
// or holding a control character, which would break the response file's
// lines); null when it can.
const char* FindUpgradePlanFault(const Platform::AnsiText& folder);
Platform::AnsiText BuildResumeQuestion(const Platform::AnsiText& folder);
// Records EditionFolder and the component flags, on disk before it returns;
// a plan that cannot be written is logged, and the upgrade goes on.
void KeepUpgradePlan();
// The folder and components of an upgrade that removed the old edition and
// did not install the new one, without asking; false when there is no such
// plan, either edition is registered, or the plan is rejected (and deleted).
bool FindUnfinishedUpgrade(Platform::AnsiText& editionFolder);
// The same, then the question whether to finish it; true for Yes.
bool QueryUnfinishedUpgrade(Platform::AnsiText& editionFolder);
// Once the new edition is registered the plan has served.
void DeleteUpgradePlan();

// --- worker steps shared by the modes -------------------------------------
// Names a started child's program in full, and its process id.
void LogStartedChild(const char* child, const Platform::ProcessRecord& process);
// Logs how the child ended, or that it still runs, and closes its handle.
void CloseChild(const char* child, void* process);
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
