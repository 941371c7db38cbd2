// Helpers for the Windows tests that run under Wine: start programs in a folder of
// their own, find and read windows of other processes, answer message boxes, write
// registry fixtures, read the run logs of the test programs (README.md), and read
// profile files such as the engine's response file.
//
// Every test runs in a Wine prefix of its own (wine-run), so the registry, C:\ and
// the desktop belong to the test alone.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// ---- The machine of each test ----------------------------------------------
// A test program run by hand with several tests shares one prefix among them;
// each test still starts on the machine the template gave (the test programs'
// main calls these): no test sees what an earlier one left.

// Notes what the template's machine holds where tests and their programs write:
// the keys below HKLM\SOFTWARE (both views), HKEY_CLASSES_ROOT and the uninstall
// registrations; the pending renames; the entries of C:\, the program folders,
// the Windows folder, %TEMP% and the run logs' folder; the environment and the
// current folder.
void TakeTemplateMachine();
// Gives back what TakeTemplateMachine noted: ends every program of the prefix but
// this one and the system's, deletes the keys, files and folders made since, sets
// the values, the environment and the current folder as they were.
void RestoreTemplateMachine();

// ---- Texts ----------------------------------------------------------------

// Whether two texts are the same ignoring case, as the system compares file,
// class and key names.
bool SameText(const std::string& left, const std::string& right);

// The bytes of a literal, embedded NULs included, without the literal's own end.
template <std::size_t Size>
std::string Bytes(const char (&literal)[Size]) {
    return std::string(literal, Size - 1);
}

// The number of dots after the stem when the text is the stem and one dot or more
// ("Wait..." after "Wait" gives 3), else -1.
int DotsAfter(const std::string& stem, const std::string& text);

// ---- Paths ----------------------------------------------------------------

// The folder of the test programs in every prefix: setup.exe, uninst.exe,
// catcher.exe, fixture-window.exe.
std::string HarnessFolder();
// HarnessFolder() + "\" + name.
std::string HarnessProgram(const std::string& name);
// The Windows folder (GetWindowsDirectoryA, C:\windows) and the system folder
// (GetSystemDirectoryA, C:\windows\system32 as a 32-bit program sees it): the
// only two places the launcher starts uninst.exe from.
std::string WindowsFolder();
std::string SystemFolder();
// Whether a program's path (a run log's module, a process's image name) is a file
// directly in the system folder: as the program sees it, or as the system names
// the 32-bit system folder's files in its processes' image names (SysWOW64).
bool IsInSystemFolder(const std::string& path);
// OrvantaSetup.exe, from the environment variable ORVANTA_SETUP_EXE.
std::string LauncherPath();
// A path of the Linux side ("/x/y") as Wine sees it ("Z:\x\y"); others unchanged.
std::string WindowsPathOf(const std::string& path);

// ---- Files and folders ----------------------------------------------------

// Creates a new empty folder C:\<stem>-<n>, n counting from 1, and returns it.
std::string MakeStartFolder(const std::string& stem = "start");
// Creates the folder and any missing parents.
bool MakeFolders(const std::string& folder);
// Copies a file into a folder, under its own name or the one given. Overwrites.
bool CopyInto(const std::string& file, const std::string& folder, const std::string& name = "");
bool WriteTextFile(const std::string& path, const std::string& content);
std::optional<std::string> ReadTextFile(const std::string& path);
bool IsFile(const std::string& path);
// Dates the file's creation, last access and last write to noon on 1 June of the year.
bool SetFileTimes(const std::string& path, WORD year);
bool IsFolder(const std::string& path);
// Writes the options of a stand-in into <folder>\standin.ini, section by section.
bool WriteStandInOptions(const std::string& folder, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& options);

// ---- Processes ------------------------------------------------------------

// A started program. Ended by TerminateProcess when still running at destruction.
class Process {
public:
    Process() = default;
    Process(PROCESS_INFORMATION information);
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    bool IsStarted() const { return information_.hProcess != nullptr; }
    DWORD Id() const { return information_.dwProcessId; }
    HANDLE Handle() const { return information_.hProcess; }
    HANDLE PrimaryThread() const { return information_.hThread; }
    bool IsRunning() const;
    // The exit code, or nothing when the process still runs after the timeout.
    std::optional<DWORD> WaitForExit(DWORD timeoutMilliseconds) const;
    // Whether the primary thread ended within the timeout (other threads may go on).
    bool WaitForPrimaryThread(DWORD timeoutMilliseconds) const;
    void Terminate();

private:
    PROCESS_INFORMATION information_ = {};
};

// CreateProcessA with the program as the application name and the command line
// "\"<program>\" <arguments>", in the given current directory. Not started: the
// result's IsStarted() is false and GetLastError() tells why.
Process StartProgram(const std::string& program, const std::string& arguments, const std::string& currentDirectory);
// CreateProcessA with no application name: the system searches for the program
// named first in the command line, as the launcher starts the engine's programs.
// The search looks in the caller's current directory, not in the one given here.
Process StartCommand(const std::string& commandLine, const std::string& currentDirectory);

// ---- Waiting --------------------------------------------------------------

// Polls the condition every pollMilliseconds until it holds or the timeout passes;
// returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMilliseconds, DWORD pollMilliseconds = 20);

// ---- Windows --------------------------------------------------------------

// A top-level window with exactly this title (any class), or null.
HWND FindTopLevelWindow(const std::string& title);
// A top-level window of this class with exactly this title, or null.
HWND FindTopLevelWindow(const std::string& className, const std::string& title);
// Waits for a top-level window with this title; null after the timeout.
HWND WaitForWindow(const std::string& title, DWORD timeoutMilliseconds);
HWND WaitForWindow(const std::string& className, const std::string& title, DWORD timeoutMilliseconds);
// Waits until no top-level window has this title; false after the timeout.
bool WaitForWindowGone(const std::string& title, DWORD timeoutMilliseconds);

// The title (GetWindowTextA, which reads other processes' titles directly).
std::string WindowTitle(HWND window);
// The text of a control of any process (WM_GETTEXT, answered by its own thread);
// nothing when the control is gone or its thread does not answer within 5 s.
std::optional<std::string> ReadControlText(HWND control);
// The same, "" when there is none.
std::string ControlText(HWND control);
std::string ClassName(HWND window);
LONG Style(HWND window);
LONG ExtendedStyle(HWND window);
RECT WindowRect(HWND window);
RECT ClientRect(HWND window);
// The child windows of a window, in z-order, optionally only those of a class
// (matched ignoring case: "Static" and "STATIC" are one class).
std::vector<HWND> ChildWindows(HWND parent, const std::string& className = "");

// The system's non-client metrics at the DPI, as Windows documents them
// (SystemParametersInfoForDpi); false where the system cannot give them.
bool ReadMetricsAtDpi(UINT dpi, NONCLIENTMETRICSW& metrics);

// The screen from its top-left corner, so wide and high, as a 24-bit BMP file;
// false when it could not be captured or written.
bool SaveScreenRegion(const std::string& path, int width, int height);

// The desktop's shell window (GetShellWindow) as a desk where somebody is signed
// in has one, of a process of the prefix's user: a hidden window of this
// process, served by a thread of its own until EndDesktopShell. Wine's desktop
// sets none. The test programs' main and the demo's driver serve it from their
// start; false when the system gives the place to nobody else.
bool ServeDesktopShell();
// The shell window gone: from now on the desktop's shell, and its user, are
// unknown.
void EndDesktopShell();

// ---- Message boxes --------------------------------------------------------

constexpr int MessageBoxTextId = 0xFFFF;

// A message box ("#32770") with this caption once it is visible; null after the timeout.
HWND WaitForMessageBox(const std::string& caption, DWORD timeoutMilliseconds);
// The box's text, "\r" and all.
std::string MessageBoxText(HWND box);
bool HasButton(HWND box, int buttonId);
// Whether the box shows an icon, which the system puts in a static control of the
// icon style.
bool HasIcon(HWND box);
// Presses one of the box's buttons (IDYES, IDNO, IDOK...); false when it has none.
bool PressButton(HWND box, int buttonId);

// ---- Sampling over time ---------------------------------------------------

struct TextSample {
    DWORD tick;  // GetTickCount() when this value was first seen
    std::string text;
};

// Calls a probe every interval on a thread of its own and keeps each value that
// differs from the one before, with the time it was first seen. A probe giving
// nothing records nothing that time.
class Sampler {
public:
    using Probe = std::function<std::optional<std::string>()>;
    explicit Sampler(Probe probe, DWORD intervalMilliseconds = 50);
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;
    // Ends the sampling (once) and returns the distinct values in order.
    std::vector<TextSample> Stop();

private:
    static DWORD WINAPI Run(LPVOID self);
    Probe probe_;
    DWORD interval_;
    HANDLE stop_ = nullptr;
    std::vector<TextSample> samples_;
    // Started in the constructor's body, once every member the thread uses is built.
    HANDLE thread_ = nullptr;
};

// The text of a control of any process over time; nothing is recorded while the
// control is gone or does not answer.
class TextSampler : public Sampler {
public:
    explicit TextSampler(HWND control, DWORD intervalMilliseconds = 50);
};

// The same, for a given time on the calling thread.
std::vector<TextSample> SampleText(HWND control, DWORD durationMilliseconds, DWORD intervalMilliseconds = 50);

// ---- Registry fixtures ----------------------------------------------------
// The test programs are 32-bit, so HKEY_LOCAL_MACHINE\SOFTWARE is the 32-bit view
// that the launcher reads too. Keys are created as needed.

// RegSetValueExA with exactly these bytes and this type (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ, REG_BINARY, REG_DWORD, REG_NONE, any number). Include the "\0"
// terminators of string types yourself; bytes may be empty.
LONG SetRegistryValue(HKEY root, const std::string& subkey, const std::string& name, DWORD type,
                      const std::string& bytes);
// A string with its terminator, REG_SZ by default.
LONG SetRegistryString(HKEY root, const std::string& subkey, const std::string& name, const std::string& text,
                       DWORD type = REG_SZ);
LONG SetRegistryDword(HKEY root, const std::string& subkey, const std::string& name, DWORD value);
// A REG_SZ with its terminator, through the registry view of the flag
// (KEY_WOW64_32KEY or KEY_WOW64_64KEY) instead of the test program's own.
LONG SetRegistryStringInView(HKEY root, const std::string& subkey, const std::string& name, const std::string& text,
                             REGSAM view);
// A REG_SZ stored without its terminating NUL (text in the ANSI code page).
LONG SetRegistryStringWithoutTerminator(HKEY root, const std::string& subkey, const std::string& name,
                                        const std::string& text);
// Removes the key with everything below it.
LONG DeleteRegistryKey(HKEY root, const std::string& subkey);
// In the test program's own view, or in the view of the flag given.
bool RegistryKeyExists(HKEY root, const std::string& subkey, REGSAM view = 0);

struct RegistryValue {
    DWORD type;
    std::string bytes;  // as RegQueryValueExA returns them
};
std::optional<RegistryValue> ReadRegistryValue(HKEY root, const std::string& subkey, const std::string& name);

// ---- Run logs of the test programs ----------------------------------------

// One run of a test program: its "key=value" lines in order.
struct RunLog {
    std::vector<std::pair<std::string, std::string>> entries;
    bool Has(const std::string& key) const;
    // The first value of the key, or "" when it has none.
    std::string Value(const std::string& key) const;
    std::vector<std::string> Values(const std::string& key) const;
};

// The folder the logs are written to (ORVANTA_LOG_DIR or C:\harness\logs).
std::string LogFolder();
// The runs of one program ("setup", "uninst", "catcher", "fixture-window"), in the
// order they started, from LogFolder() or the folder given. A line still being
// written is left out, and so is a run whose start is not all written yet.
std::vector<RunLog> ReadRunLogs(const std::string& program);
std::vector<RunLog> ReadRunLogs(const std::string& program, const std::string& folder);
// Waits until some run of the program has logged the key; its runs then, or
// nothing after the timeout.
std::optional<std::vector<RunLog>> WaitForRunLog(const std::string& program, const std::string& key,
                                                 DWORD timeoutMilliseconds);
// The GetTickCount() logged under the key (start_tick, an event). A run without
// it throws std::runtime_error naming the key: a tick that is not there must fail
// the test, and a made-up 0 would pass many comparisons of ticks.
DWORD TickOf(const RunLog& log, const std::string& key);

// ---- Security -------------------------------------------------------------

// The folder's DACL as SDDL text ("D:..."), "" when it cannot be read.
std::string FolderRightsText(const std::string& folder);
// The owner of a kernel object (a mutex, an event) as a SID text, "" when it
// cannot be read.
std::string ObjectOwnerText(HANDLE object);

// ---- Profile files --------------------------------------------------------
// What a profile (INI) file says, not how it is spelled: Wine rewrites blank lines
// and the spacing around "=" where Windows keeps them, so tests compare files as
// parsed here.

struct ProfileLine {
    bool isComment = false;  // a line starting with ";"
    std::string key;         // the whole line for a comment or a line without "="
    bool hasEquals = false;
    std::string value;
};

struct ProfileSection {
    std::string name;  // empty for the lines before the first header
    std::vector<ProfileLine> lines;
};

using Profile = std::vector<ProfileSection>;

// Sections with their keys, values and comment lines in file order; blank lines
// and the spaces at the ends of a line and around "=" are dropped.
Profile ParseProfile(const std::string& content);
// Sets a key as the system's profile functions do: replaced in place (names compared
// ignoring case, the stored key's spelling kept), else appended to its section, a
// missing section appended to the file.
void SetProfileValue(Profile& profile, const std::string& section, const std::string& key, const std::string& value);
// One line per item, so that a failed comparison of two profiles shows the difference.
std::string DescribeProfile(const Profile& profile);

}  // namespace harness
