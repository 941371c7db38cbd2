// The scripted double of the platform layer for host tests.
//
// Every call becomes one line of a transcript; answers come from a small
// script; time is virtual (Sleep advances the clock, windows live between two
// clock times). No threads: the worker runs on the test thread, and the
// window procedure is called straight with the messages under test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Isolation.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/RunLog.h"
#include "tests/common/TextSupport.h"

namespace Scripted {

constexpr std::uint64_t Forever = UINT64_MAX;

struct Window {
    Window(std::string title = std::string()) : Title(std::move(title)) {}
    std::string Title;
    std::uint64_t From = 0;        // clock time it appears
    std::uint64_t Until = Forever;  // clock time it is gone
    // When set, From and Until count from the start of the first process
    // whose command line begins with this text.
    std::string StartedWith;
    // How long after a WM_CLOSE the window goes; Forever: it stays.
    std::uint64_t ClosesAfter = Forever;
    bool IsHidden = false;
};

// A value of a registry key, as the system keeps it.
struct RegistryValue {
    std::uint32_t Type = 0;
    std::string Data;  // the bytes, terminators included
};

// A process that a job's port tells of as new in the job.
struct JoiningProcess {
    std::uint32_t Id = 0;
    std::uint64_t After = 0;  // the port's message, so long after the job's first process started
    bool IsInJob = true;      // what a handle of it says; false: a stranger has the id by now
    bool IsGone = false;      // it cannot be opened any more
};

// A process of the machine that the launcher did not start, as a snapshot sees it.
struct RunningProcess {
    std::uint32_t Id = 0;
    std::string Image;              // its image file's full name; empty: it cannot be had
    std::uint64_t Until = Forever;  // clock time it ends
    std::int64_t Session = 1;       // negative: it cannot be told
    std::string Account = "";       // its token's user, named; empty: it cannot be read
};

struct Script {
    std::map<std::string, Platform::UninstallReading> Registrations;  // absent: not registered
    // The launcher's own keys and their values, by key and value name; the
    // launcher's writes and deletions change them.
    std::map<std::string, std::map<std::string, RegistryValue>> Keys;
    std::set<std::string> RefusedKeys;    // creating, writing or deleting them is refused
    std::set<std::string> RefusedValues;  // the key, a backslash, the name: setting it is refused
    bool FlushesFail = false;
    std::set<std::string> Files;
    std::set<std::string> Folders;  // folders, never files: they win over Files
    std::set<std::string> Links;    // reparse points among Folders and Files: removed, never entered
    std::set<std::string> HardLinked;  // files among Files with other names too (hard links)
    std::map<std::string, std::uint64_t> FileSizes;  // else 0
    std::map<std::string, std::string> Owners;  // a file's or folder's owner's SID (else the token's owner)
    std::set<std::string> UndeletableFiles;     // DeleteFileA fails on them
    std::string TokenUser = "S-1-5-21-1-2-3-1001";
    std::string AccountName = "ORVANTA\\teacher";  // the token user's name, as the log gives it
    std::string ComputerName = "DESK-12";
    std::string WindowsVersion = "Windows 10.0 build 19045";
    std::string ShellUser;  // the desktop shell's user; empty: no shell window
    std::set<std::string> RefusedIniFiles;  // every write to them is refused
    std::deque<int> MessageBoxAnswers;      // then 1 (IDOK)
    std::vector<Window> Windows;
    // Program files of the machine, which FileExists sees as files too; a
    // program is started only from one of them.
    std::set<std::string> Programs = {"C:\\Setup\\setup.exe", "C:\\WINDOWS\\uninst.exe"};
    std::set<std::string> MissingPrograms;  // first words whose processes cannot start
    std::map<std::string, std::uint64_t> ThreadRunsFor;   // first word: how long its primary thread lives
    std::map<std::string, std::uint64_t> ProcessRunsFor;  // first word: how long its process lives (else it ends at once)
    std::map<std::string, std::uint32_t> ExitCodes;       // first word: the code its process ends with (else 0)
    // First word: how long what its process starts keeps its job busy, from
    // its start (else the job ends with the process).
    std::map<std::string, std::uint64_t> TreeRunsFor;
    // The uninstaller removes the registration whose tail its command line
    // holds as it starts.
    bool UninstallerUnregisters = false;
    std::uint32_t JobsFail = 0;         // the error with which jobs cannot be made; 0: they can
    std::uint32_t AssignmentsFail = 0;  // the error with which a process cannot be put in a job; 0: it can
    std::uint32_t JobCountsFail = 0;    // the error with which a job's processes cannot be counted; 0: they can
    // First word: the processes that the port of its job tells of, in their order.
    std::map<std::string, std::vector<JoiningProcess>> JoiningProcesses;
    // By job: the ids of the processes that its processes started outside it, still running.
    std::map<std::string, std::vector<std::uint32_t>> LeftJobProcesses;
    std::string ModuleFileName = "C:\\Setup\\OrvantaSetup.exe";
    std::string NativeImageName = "\\Device\\HarddiskVolume2\\Setup\\OrvantaSetup.exe";  // the kernel's name of it
    std::string WindowsFolder = "C:\\WINDOWS";
    std::string SystemFolder = "C:\\WINDOWS\\system32";
    std::uint32_t SessionId = 1;
    std::uint64_t FileTimeAtZero = 0x01DD000000000000;    // the system time, as a file time, at clock 0
    std::map<std::string, std::uint64_t> FileTimes;       // last-write times, as file times
    std::map<std::string, std::string> IniEntries;        // "file [section] key": value
    bool CopiesFail = false;                // as on a full disk
    std::set<std::string> UnreadableFiles;  // opening them to read is refused
    bool Elevated = true;
    bool DesktopShellOpens = true;
    bool ShellExecuteSucceeds = true;
    bool RunLogFails = false;
    Platform::LogOpening RunLogOpening = Platform::LogOpening::Made;  // how a named log is opened
    std::string RunLogProblem;  // a named log that cannot be used: the log is the temporary folder's
    std::vector<std::string> Arguments;  // the command line after the program's name
    bool CommandLineUnreadable = false;  // not turned into the code page: no argument at all
    bool AnotherLauncherRuns = false;    // the lock's mutexes exist, owned by LockOwner
    std::set<std::string> ExistingMutexes;  // these exist (owned by LockOwner), the others not
    std::string LockOwner = "S-1-5-32-544";
    bool LockRefused = false;  // the lock's mutex can be neither created nor opened
    // Names held by an object that cannot be opened as a mutex (an event, or
    // one whose rights refuse the run).
    std::set<std::string> UnopenableMutexes;
    Platform::NamespaceResult Namespace = Platform::NamespaceResult::Made;
    std::string TokenOwner = "S-1-5-32-544";
    std::uint32_t WindowStationFlags = 1;  // WSF_VISIBLE: interactive
    std::uint32_t Dpi = 96;  // the system's and every window's
    // A top-level window's frame around its client area at 96 DPI (scaled
    // with Dpi): the borders' width, and the caption's and borders' height.
    int FrameWidth = 8;
    int FrameHeight = 31;
    // The top-left corner of the work area of every window's monitor.
    std::int32_t WorkAreaLeft = 0;
    std::int32_t WorkAreaTop = 0;
    std::string TempFolder = "C:\\Temp\\";
    std::string SystemTempFolder;                    // what GetTempPath2A gives; empty: kernel32 has none
    std::deque<std::uint32_t> RandomNumbers;         // RtlGenRandom's answers, then 1234567
    std::set<std::string> UnwritableFolders;         // CreateDirectoryA fails inside them
    // The process's variables: what ExpandEnvironmentStringsA reads, and
    // SetEnvironmentVariableA sets.
    std::map<std::string, std::string> Environment;
    std::string RunLogName = "C:\\Temp\\OrvantaSetup-20261218-101500.log";  // the name a log gets
    std::string CurrentDirectory = "C:\\Setup";
    std::set<std::string> UnreachableFolders;  // SetCurrentDir fails (error 3)
    Platform::WindowHandle Focus = nullptr;
    bool ClassRegistrationFails = false;
    bool WindowCreationFails = false;
    std::deque<Platform::Message> Messages;  // what GetMessageA hands out
    std::vector<RunningProcess> Processes;            // what process snapshots list
    bool TerminationFails = false;                    // TerminateProcess refuses
    std::map<std::string, std::string> RegistryBytes;  // "key\\name": a value's bytes, NULs and all
    // Called with each transcript line as it is recorded.
    std::function<void(const std::string&)> Observer;
    // Called with the parameter of each thread started (none is run).
    std::function<void(void*)> ThreadStarted;
};

extern Script Answers;
extern std::vector<std::string> Transcript;
extern std::uint64_t Clock;
extern std::vector<Platform::ThreadProcedure> StartedThreads;
// The run log's lines as the launcher wrote them, and its name; empty without a log.
extern std::vector<std::string> LogLines;
extern std::string LogName;

// What every worker does first, as the double records it with the script's
// defaults: the earlier runs' logs pruned, the plan looked at for what an
// earlier run's setup wrote, their folders looked for.
inline const std::vector<std::string> EarlierRunsCleared = {
    "DeleteOlderRunLogs", "RegOpenKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"", "GetTempPath2A", "GetTempPathA",
    "FindFirstFileA \"C:\\Temp\\OrvantaSetup-*\""};

// Ends the process: thrown by ExitProgram.
struct ProgramExit {
    int Code;
};

// A fresh script, transcript, clock and set of handles; also resets the
// launcher's and the worker's globals.
void Reset();
// The handle the double gives a window (created, or scripted by title).
Platform::WindowHandle HandleOf(const std::string& name);
// A message record for GetMessageA.
Platform::Message QuitMessage(int exitCode);
// Transcript lines that begin with the given text.
std::vector<std::string> LinesStartingWith(const std::string& prefix);
// What a silent setup does with the log its command line names after -f2:
// writes it now, with the result code given. Nothing where none is named.
void WriteNamedSetupLog(const std::string& commandLine, const std::string& resultCode);
// The transcript as one text, a line each, for failure messages.
std::string Joined(const std::vector<std::string>& lines);
// A text as the transcript shows it: quoted, with \r and \n spelled out.
std::string Quote(const char* text);
std::string Quote(const std::string& text);
std::string Quote(const Platform::AnsiText& text);

}  // namespace Scripted
