// The steps that the roads share, each in a file of this folder named after
// it, and the worker state they work on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machinery/Children.h"
#include "machinery/Run.h"
#include "platform/AnsiText.h"
#include "platform/Engine.h"
#include "platform/Platform.h"
#include "platform/Registry.h"

// --- worker state: the worker thread alone touches it ---------------------
// (StartFolder, the fourth, with the machinery of the start folder.)
// The command line setup.exe is started with; always one of the three.
extern Platform::AnsiText SetupCommand;
// An installation folder without trailing backslash: the previous edition's,
// then, after the setup, the new edition's; empty when not registered.
extern Platform::AnsiText EditionFolder;
// The previous installation holds the Quorvel component (drevik.exe).
extern bool QuorvelInstalled;
// The previous installation holds the network tools (lumarc.exe).
extern bool NetworkToolsInstalled;

// --- the worker's boxes ----------------------------------------------------
// The worker's message boxes: caption "Orvanta Setup", owned by the window
// that has the keyboard focus for the worker's thread (which is none).
// Unattended, the box is only logged, and the answer is OK.
int ShowWorkerBox(const RunRecord& run, const char* text, std::uint32_t flags);

// --- edition registrations ------------------------------------------------
struct FolderCut {
    bool Found = false;
    Platform::AnsiText Folder;
};
FolderCut ExtractInstallFolder(const Platform::AnsiText& uninstallString);
// The closing lines of the questions whether to upgrade or to finish an upgrade.
Platform::AnsiText BuildUpgradeQuestion(const Platform::AnsiText& folder);
// The previous edition's folder, without asking anything.
bool FindPreviousEdition(Platform::AnsiText& editionFolder);
bool QueryPreviousEdition(const RunRecord& run, Platform::AnsiText& editionFolder);
// The one rule of every reader: an edition is registered when its key holds
// a value UninstallString, of any type, whatever it holds.
bool IsRegistered(const Platform::UninstallReading& reading);
// Whether the edition of the key is registered; the folder is cut from its
// value when it can be (else empty).
bool IsEditionRegistered(const char* key, Platform::AnsiText& editionFolder);
// A registration as one decision reads it: once, and logged as
// IsEditionRegistered logs it.
struct Registration {
    Platform::UninstallReading Reading;  // its state and its value's text
    Platform::AnsiText Folder;           // cut from the value; empty when none
    bool IsRegistered = false;           // the rule deployment systems detect it by
    const char* Fault = nullptr;         // why its uninstaller cannot be given its folder; null when it can
};
Registration ReadRegistration(const char* key);

// --- running-edition shutdown ---------------------------------------------
void CloseRunningEditions(RunRecord& run);

// --- previous-edition removal ---------------------------------------------
// The uninstaller's command line; empty when the value holds no marker or the
// command would not fit its 1,024 characters.
Platform::AnsiText BuildUninstallCommand(const Platform::AnsiText& uninstallString);
// Runs the uninstaller of a registration from a known folder with its
// command line, and waits until every process of its job has ended (the
// engine's uninstaller hands its work to a second process); false when it
// could not be run or (unattended) the deadline came first. The previous
// edition's removal tells a failure in its boxes; the other, Orvanta 2002's,
// in the log alone.
bool RunUninstaller(RunRecord& run, const Platform::UninstallReading& reading, bool isPreviousEdition);
// Why the uninstaller cannot be given the registration's folder (a value that
// is no text, no marker, a tail that does not fit, a folder that an upgrade
// cannot use); null when it can.
const char* FindRemovalFault(const Platform::UninstallReading& reading, const Platform::AnsiText& folder);
// Runs the old edition's uninstaller; false when it could not be run, or (in
// an unattended run) the deadline came first.
bool RemovePreviousEdition(RunRecord& run);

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
bool WriteResponseFile(const Platform::AnsiText& fileName, const Platform::AnsiText& editionFolder,
                       bool quorvelInstalled, bool networkToolsInstalled);

// --- setup outcome --------------------------------------------------------
// A started setup, and its log as it was just before the start (absent, or
// its time then), which tells a log of this run from an earlier one whatever
// the clocks of the machines.
struct SetupRun {
    Child Setup{"Setup", "the setup"};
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
// What "Outcome:" names: the road the run took.
constexpr char InstallationRoad[] = "the installation";
constexpr char UpgradeRoad[] = "the upgrade";
constexpr char RemovalRoad[] = "the removal";
// Why a setup failed whose end leaves Orvanta 2002 unregistered.
constexpr char NotRegisteredAfterSetup[] = "Orvanta 2002 is not registered after the setup";
// True when the setup succeeded: its log says so, or gives no code where none
// is needed, and the new edition is registered; else the reason says why.
// The new edition's folder is read on the way (empty when none). Logs no
// outcome: a setup about to be ended at the deadline is judged only to know
// whether it may be left to finish.
bool JudgeSetup(const SetupRun& run, bool needsResultCode, Platform::AnsiText& newFolder, Platform::AnsiText& reason);
// "Outcome: <road> succeeded", or failed and why (the reason not empty).
void LogOutcome(const char* road, const Platform::AnsiText& reason);
// JudgeSetup, and its outcome logged.
bool HasSetupSucceeded(const SetupRun& run, bool needsResultCode, const char* road, Platform::AnsiText& newFolder,
                       Platform::AnsiText& reason);
// A desk's silent upgrade once its setup has ended: its outcome logged; a
// setup.exe still running is not judged, and nothing is read. A code in the
// log is the setup's word; without one, the new registration tells.
enum class Judgement : std::uint8_t { Succeeded, Failed, NotJudged };
Judgement JudgeDeskUpgrade(const SetupRun& run, Platform::AnsiText& newFolder, Platform::AnsiText& reason);
// The failure box's text, naming the run's log when there is one.
Platform::AnsiText BuildSetupFailureText(const Platform::AnsiText& reason, const Platform::AnsiText& logName);

// --- editions in use ------------------------------------------------------
// Whether the path names something inside the folder: the folder's name,
// in any case, followed by a backslash and more.
bool IsInsideFolder(const Platform::AnsiText& path, const Platform::AnsiText& folder);
// Looks for programs running from the folder, again once a second for up to
// 10 s while any is left: free, in use (one still runs then, each logged, the
// first one's full name given), or out of time (the run's deadline came first).
enum class EditionUse : std::uint8_t { Free, InUse, OutOfTime, Cancelled };
EditionUse CheckEditionUse(RunRecord& run, const Platform::AnsiText& editionFolder, Platform::AnsiText& firstProgram);
EditionUse CheckEditionUse(RunRecord& run, const Platform::AnsiText& editionFolder);
// The same look before anything of the folder is removed. At the desk, while
// a program still runs, a box names it: Retry looks again, Cancel gives
// Cancelled. Unattended, as CheckEditionUse.
EditionUse AwaitEditionClosed(RunRecord& run, const Platform::AnsiText& editionFolder);

// --- the medium, looked at before anything is removed -------------------------
// What the look found: the medium's setup.iss copied into the run folder and
// setup.exe beside it, or what is missing.
enum class MediumCheck : std::uint8_t { Ready, NoResponseFile, ResponseFileUnreadable, NoSetupProgram, CopyNotWritten };
// Makes sure that setup.exe is in the start folder and copies the medium's
// setup.iss into the run folder, writable; the medium is only read.
MediumCheck CopyMediumResponseFile(const Platform::AnsiText& runFolder);
// The silent setup's command line: the run folder's response file and log.
Platform::AnsiText BuildSilentSetupCommand(const Platform::AnsiText& runFolder);

// --- upgrade branch -------------------------------------------------------
// What removing the old edition for an upgrade came to: removed, or nothing
// removed (a program of its folder in use, the person cancelled, the deadline
// met while looking), or the removal failed (its uninstaller could not be
// run, or the old edition is still registered after it).
enum class RemovalOutcome : std::uint8_t { Removed, InUse, Cancelled, OutOfTime, NotRemoved, StillRegistered };
// The one removal of every seat: the look for programs in use in
// EditionFolder (AwaitEditionClosed), the old components probed, the plan
// kept, the old edition's uninstaller run and waited for whole, the start
// folder entered again, and its registration read again: one left is told in
// the removal's error box.
RemovalOutcome RemoveForUpgrade(RunRecord& run);
// At the desk, before anything is probed or removed: the run's folder made
// with the medium's setup.iss copied into it and setup.exe there to start
// (Ready). Else, after the box that says why, the usual setup follows
// (UsualMode) or none can (NoSetup: setup.exe is missing), and the run has no
// folder.
enum class DeskReadiness : std::uint8_t { Ready, UsualMode, NoSetup };
DeskReadiness PrepareDeskRunFolder(RunRecord& run);
// The desk's upgrade: the removal, then the silent setup chosen, or the usual
// mode after the notice that the upgrade failed; false when the person
// cancelled, with nothing removed.
bool PrepareUpgrade(RunRecord& run);
// Writes the run folder's response file from EditionFolder and the component
// flags and chooses the silent setup; the usual mode, after a notice, when it
// cannot.
void PrepareSilentSetup(const RunRecord& run);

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
// Records EditionFolder, the component flags and the log that the run's
// silent setup will write, on disk before it returns; a plan that cannot be
// written is logged, and the upgrade goes on.
void KeepUpgradePlan(const RunRecord& run);
// A plan taken up again: the log that this run's silent setup will write.
void NotePlanSetupLog(const RunRecord& run);
// The result that the plan's setup wrote, when an earlier run started it and
// ended before it (the window closed, the run ended, the power cut): read
// before the earlier runs' folders are pruned, into the run's record.
void ReadEarlierSetupResult(RunRecord& run);
// The folder and components of an upgrade that removed the old edition and
// did not install the new one, without asking: Usable when there is such a
// plan and neither edition is registered (SetAside when one is); a plan
// whose folder cannot be used is Rejected and kept, for the caller to decide.
// Finished when its setup, started by an earlier run, registered Orvanta 2002
// in its folder and wrote that it succeeded: only the end is left to do. The
// folder is the plan's whenever there is one, whatever its state.
enum class PlanState : std::uint8_t { None, SetAside, Rejected, Usable, Finished };
PlanState FindUnfinishedUpgrade(const RunRecord& run, Platform::AnsiText& editionFolder);
// The same (a rejected plan deleted), then the question whether to finish
// it; true for Yes.
// A finished plan is no question: false.
bool QueryUnfinishedUpgrade(const RunRecord& run, Platform::AnsiText& editionFolder);
// Once the new edition is registered the plan has served.
void DeleteUpgradePlan();
// Where a run that did not succeed leaves the machine, for whoever reads its
// log: the editions, the plan kept, what the next run of its road will do.
void LogWhereMachineStands(const RunRecord& run);

// --- worker steps shared by the modes -------------------------------------
// Starts the start folder's setup.exe with SetupCommand, the run's log (when
// named) noted as it was just before; a failure is told, and false.
bool StartSetup(RunRecord& run, SetupRun& setup);
// The box of a setup.exe that cannot be started.
void ShowSetupStartFailure(const RunRecord& run);
// Looks for the setup's clean-up window once a second while it exists (the
// default mode's wait), its job's port read meanwhile.
void WaitForCleanUpWindow(Child& setup);
// Where the installation has settings of its own already, they are kept when
// asked (an earlier run's setup may have been followed by their copy).
void CopyNetworkSettings(bool keepsExisting = false);
