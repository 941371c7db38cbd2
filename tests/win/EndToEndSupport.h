// What the end-to-end scenarios share: a start folder holding the real launcher
// and the engine stand-ins, the previous edition's installation, the launcher's
// window and label, message boxes read and answered, states recorded over time,
// and the recorded response file with what a silent upgrade makes of it.
#pragma once

#include "tests/win/harness/Harness.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace endtoend {

// Only against hangs: every wait of a scenario ends long before when all is well.
constexpr DWORD Timeout = 60000;

extern const std::string PreviousEditionKey;
extern const std::string PreviousFolder;
extern const std::string NewFolder;
// The registration an InstallShield setup of the previous edition leaves.
extern const std::string PreviousUninstallString;

constexpr char LauncherClass[] = "Orvanta 2002 SetupLauncher";
constexpr char LauncherTitle[] = "Orvanta 2002 Setup";
constexpr char Caption[] = "Orvanta Setup";
constexpr char PreparingText[] = "Preparing Installation\rPlease wait..";
constexpr char StartingSetupText[] = "Starting Setup..";
constexpr char StoppingText[] = "Stopping components..";
constexpr char UninstallingText[] = "Uninstalling\rprevious version..";
constexpr char InstallingText[] = "Installing..";
constexpr char NetworkText[] = "Upgrading Network installation..";
constexpr char ProgressStem[] = "Upgrading Orvanta\rWait";
constexpr char CompletedText[] = "Orvanta Installation completed.";
constexpr char UpgradeFailedText[] = "Automatic Upgrade failed. \rSetup will start in usual mode.";
constexpr char ResponseFileMissingText[] =
    "Setup.iss not found. Automatic Upgrade failed. \rSetup will start in usual mode.";
constexpr char CleanUpTitle[] = "InstallSHIELD Delete";

// The dots of the progress text ("Upgrading Orvanta\rWait..."), or -1 for another text.
inline int DotsOf(const std::string& text) { return harness::DotsAfter(ProgressStem, text); }

// The question, as the launcher asks it for a folder.
std::string UpgradeQuestion(const std::string& folder);

// ---- Start folder and fixtures ----------------------------------------------

// A new start folder holding OrvantaSetup.exe and, when asked, the stand-in
// setup.exe (which reads its options from standin.ini there); the stand-in
// uninst.exe, when asked, goes where the old edition's uninstaller is: into the
// Windows folder, with its options in standin.ini there
// (WriteStandInOptions(WindowsFolder(), "uninst", ...)).
std::string PrepareStartFolder(bool withSetup, bool withUninstaller);

// Registers the previous edition with an InstallShield-shaped uninstall string
// and creates its folder with the uninstall file and the given component files.
void InstallPreviousEdition(const std::vector<std::string>& componentFiles);

// Whether the path, taken relative to the folder when it has no drive, names the file.
bool NamesFile(const std::string& path, const std::string& folder, const std::string& file);

// ---- The launcher -----------------------------------------------------------

struct Launcher {
    harness::Process process;
    DWORD startTick = 0;   // GetTickCount() just before it was started
    HWND window = nullptr;  // its top-level window
    HWND label = nullptr;   // the STATIC child of that window
};

// Starts <folder>\OrvantaSetup.exe in the folder (or in the current folder given)
// and waits for its window and label.
Launcher StartLauncher(const std::string& folder, const std::string& currentFolder = "");

// ---- The label's texts as the system lays them out -------------------------

// The message font at the DPI, made here as Windows documents it; null when it
// cannot be made.
HFONT MessageFontAt(int dpi);
// The height that the text takes in the font at the width, broken into lines
// as a STATIC control of SS_EDITCONTROL breaks it.
int TextHeight(HFONT font, const std::string& text, int width);

// ---- Message boxes ----------------------------------------------------------

struct Box {
    HWND handle = nullptr;
    DWORD tick = 0;  // when it was first seen visible
    std::string text;
    bool isTopmost = false;  // MB_SYSTEMMODAL gives the box WS_EX_TOPMOST
    bool hasOk = false, hasYes = false, hasNo = false, hasCancel = false;
};

// The next visible box captioned "Orvanta Setup", or one with a null handle.
Box WaitForBox(DWORD timeoutMilliseconds = Timeout);
// Presses the button and waits until the box is gone; false when it could not.
bool Answer(const Box& box, int buttonId);
// The box with only an OK button.
bool IsOkBox(const Box& box);

// ---- States over time --------------------------------------------------------

// For a harness::Sampler: "visible", "hidden", or "gone" once the window no longer exists.
harness::Sampler::Probe VisibilityOf(HWND window);
// The text of the visible "Orvanta Setup" box, or "".
std::string VisibleBoxText();

// The tick of the first sample with this value, or nothing.
std::optional<DWORD> FirstTickOf(const std::vector<harness::TextSample>& samples, const std::string& value);
// The values first seen before the tick, in order.
std::vector<std::string> ValuesBefore(const std::vector<harness::TextSample>& samples, DWORD tick);
// The sampled texts, without the empty ones read once the label was gone.
std::vector<std::string> TextsOf(const std::vector<harness::TextSample>& samples);

// ---- Waiting for the end ------------------------------------------------------

struct Ending {
    std::optional<DWORD> exitCode;   // nothing: still running after the timeout
    DWORD tick = 0;                  // when the end was seen
    std::vector<std::string> boxes;  // texts of boxes that came up meanwhile, each answered with OK
};

// Waits for the launcher to end; a box that comes up meanwhile is noted and closed
// with its OK button (or its first button), so that a wrong box cannot hang the run.
Ending WaitForEndWithoutBoxes(const harness::Process& process, DWORD timeoutMilliseconds = Timeout);

// ---- Run logs -----------------------------------------------------------------

// The single run of a program, waited for until it has logged the key (wait for a
// key the program writes after the facts every run log starts with, so that those
// are all there); an
// empty log when it never did (or ran more than once, which is reported).
harness::RunLog WaitForOnlyRun(const std::string& program, const std::string& key,
                               DWORD timeoutMilliseconds = Timeout);

// ---- The launcher's own log ------------------------------------------------------

// The log's lines without the moment each begins with ("2026-12-18 21:33:51.735 ").
std::vector<std::string> LogLines(const std::string& log);
// Whether the line is the expected one; a "*" in it (one at most) stands for
// any text there.
bool MatchesLogLine(const std::string& line, const std::string& expected);
// The expected lines in their order, each matched by a later line than the one
// before; a failure names the context and shows the log.
void ExpectLogLinesInOrder(const std::string& log, const std::vector<std::string>& expected,
                           const std::string& context);
// The line that names a program in use: its process id, its session as the
// system gives it, and its account, which is the run's own (the log's
// "Account:") for a program that the test started.
std::string InUseLine(const std::string& log, const std::string& program, DWORD processId);

// ---- The temporary folder --------------------------------------------------------

// The user's temporary folder (GetTempPathA), with its trailing backslash.
std::string TempFolder();
// The full names of the folder's entries that match the pattern: its files, or
// its folders.
std::vector<std::string> TempEntries(const std::string& pattern, bool areFolders);

// ---- Response files ------------------------------------------------------------

// A response file as an InstallShield setup records it, with blank lines and a
// comment, CRLF endings: a comment between two sections and [DlgOrder]'s Count
// among its entries, which the launcher's writes must leave where they stand.
extern const std::string RecordedResponseFile;

// The recording once a silent upgrade of the folder has written it: the folder in
// the three dialogs that hold one, the base component and the component entries
// given, and the folder under [moi], every other recorded line kept.
harness::Profile UpgradedResponseFile(const std::string& folder,
                                      const std::vector<std::pair<std::string, std::string>>& componentEntries);

// ---- Unattended runs --------------------------------------------------------------

// A desk's start folder and its medium's setup.iss, byte for byte (empty when none).
struct Desk {
    std::string folder;
    std::string recorded;
};
using StandInOptions = std::vector<std::pair<std::string, std::string>>;

// A start folder with the launcher, the stand-ins and the recorded setup.iss: the
// setup shows its clean-up window for 2 s and does what the options add, the
// uninstaller works for 1 s and removes the previous edition. Orvanta 2001 installed
// when asked, with both optional parts.
Desk PrepareDesk(bool withPrevious, const StandInOptions& setupOptions, bool withUninstaller = true,
                 bool withResponseFile = true);

struct UnattendedRun {
    std::optional<DWORD> exitCode;
    std::vector<std::string> seen;  // what was visible of the launcher, each change
    std::vector<harness::RunLog> setups;
};

// Runs the desk's launcher with the arguments to its end (waited for no longer
// than the timeout, against hangs).
UnattendedRun RunLauncher(const Desk& desk, const std::string& arguments, DWORD timeoutMilliseconds = Timeout);
// What can be seen of the launcher at a moment: "window ", "box", both, or "nothing".
std::optional<std::string> WhatIsVisible();
// The folders the launcher's runs made under %TEMP% and left there.
std::vector<std::string> RunFoldersLeft();
// The text with each run folder's name under %TEMP% (OrvantaSetup-<id>-<number>)
// written as "<run folder>".
std::string NameRunFolders(const std::string& text);
// The response file that the setup stand-in of the run was given, as it read it
// at its start (a copy it keeps in the log folder); nothing when it had none.
std::optional<std::string> ResponseFileGiven(const harness::RunLog& setup);
// The command line of a silent setup started from a run folder, so named.
constexpr char SilentSetupCommand[] =
    "setup.exe -s -SMS -f1\"<run folder>\\setup.iss\" -f2\"<run folder>\\setup.log\"";

}  // namespace endtoend
