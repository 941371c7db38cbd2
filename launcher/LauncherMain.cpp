// The UI thread: read the command line, open the run's log, make sure this is
// the only launcher, register the class, create the window, run the message
// loop.
#include "launcher/Launcher.h"
#include "launcher/SharedGlobals.h"
#include "launcher/Usage.h"
#include "machinery/Deadline.h"
#include "machinery/RunFolders.h"
#include "machinery/StartFolder.h"
#include "platform/Isolation.h"
#include "platform/RunLog.h"
#include "res/Version.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

// False on a window station that nobody sees (a service, SYSTEM in session 0,
// a start-up script): a box there would wait for ever. Set first of all.
bool HasDesktop;

[[noreturn]] void EndLauncher(int exitCode) {
    WriteRunLog("End: exit code ", DecimalText(exitCode).c_str());
    ExitProgram(exitCode);
}

void ShowBox(const char* text, const char* caption, std::uint32_t flags) {
    WriteRunLog("Message box: ", text);
    if (HasDesktop) MessageBoxA(nullptr, text, caption, flags);
}

// Unattended, nobody is there to read a box: the log says what went wrong.
[[noreturn]] void EndAtStartUp(const RunRecord& run, const char* text) {
    if (run.IsUnattended()) {
        WriteRunLog("Start-up failed: ", text);
        EndLauncher(ExitFailed);
    }
    ShowBox(text, nullptr, MbOk);
    EndLauncher(0);
}

// A second launcher in the default mode points the user at the first one.
[[noreturn]] void EndAsSecondLauncher(const RunRecord& run) {
    WriteRunLog("Another launcher runs: nothing done");
    if (run.IsUnattended()) EndLauncher(ExitAlreadyRunning);
    WindowHandle running = FindWindowA(LauncherTitle);
    if (running != nullptr && IsWindowVisible(running)) {
        WriteRunLog("The running launcher's window brought to the front");
        SetForegroundWindow(running);
    } else {
        ShowBox(AlreadyRunningText, BoxCaption, MbOk | MbIconInformation | MbSystemModal);
    }
    EndLauncher(0);
}

// At the desk the usage is a box (after the fault, where there is one);
// unattended nobody would read a box, nor answer it: the log holds the usage.
void GiveUsage(const RunRecord& run, const AnsiText& fault) {
    const AnsiText usage = BuildUsageText();
    if (run.IsUnattended()) {
        WriteRunLog(usage.c_str());
        return;
    }
    ShowBox((fault.empty() ? usage : fault + "\r\r" + usage).c_str(), BoxCaption,
            MbOk | MbIconInformation | MbSystemModal);
}

const char* DescribeOpening(LogOpening opening) {
    switch (opening) {
        case LogOpening::Appended: return ", appended to";
        case LogOpening::Replaced: return ", made anew";
        case LogOpening::Unlinked: return ", made anew: the file had other names, which were left as they were";
        default: return "";
    }
}

// A relative /log is the start folder's (the launcher's own), never the
// current folder's: a deployment system's is often deleted after the run.
// Deployment tools hand the command line on unexpanded: %NAME% is the run's
// variable (a name it lacks stays as it stands).
AnsiText NameLogFile(const AnsiText& given) {
    if (given.empty()) return given;
    const AnsiText name = ExpandEnvironmentStringsA(given);
    const bool isRooted = name[0] == '\\' || (name.size() >= 2 && name[1] == ':');
    if (isRooted) return name;
    return JoinPath(FolderOfFile(GetModuleFileNameA()), ("\\" + name).c_str());
}

const char* ModeName(RunMode mode) {
    return mode == RunMode::Quiet ? ", quiet" : mode == RunMode::Passive ? ", passive" : "";
}

// Why a run is made quiet, or null: since Windows Vista nobody sees session
// 0, whatever its window station says, nor a station without WSF_VISIBLE.
const char* FindReasonForQuiet() {
    if (GetProcessSessionId() == 0) return "Session 0: quiet";
    if ((GetProcessWindowStationFlags() & WsfVisible) == 0) return "No interactive window station: quiet";
    return nullptr;
}

}  // namespace

void LauncherMain() {
    // Deployment systems count their limit from the command's start.
    const std::uint64_t startTick = GetTickCount64();
    const CommandLine line = ParseCommandLine(GetArgumentCount(), GetArgument);
    const char* quietReason = FindReasonForQuiet();
    HasDesktop = quietReason == nullptr;
    const RunChoice choice = ChooseRoad(line, HasDesktop);
    // The run lives as long as the process: this function never returns.
    RunRecord run;
    run.Mode = choice.Mode;
    run.Taken = choice.Taken;
    if (run.IsUnattended()) {
        run.Deadline = ComputeRunDeadline(startTick, line.TimeoutMinutes);
        HideErrorReportBox();
    }
    // Without a log the run goes on as it would with one. A command line that
    // is rejected touches nothing it names: its line goes to a log of the start
    // time's name, where the run keeps such logs.
    const AnsiText named = line.Problem.empty() ? NameLogFile(line.LogFile) : AnsiText();
    const LogOpening opening = OpenRunLog(named, MakeRunLogFolder());
    run.IsLogNamed = opening != LogOpening::None && !named.empty() && RunLogProblem().empty();
    WriteRunLog("OrvantaSetup " LAUNCHER_VERSION_TEXT, IsProcessElevated() ? ", elevated" : ", not elevated",
                ModeName(run.Mode), run.Taken == Road::Removal ? ", uninstall" : nullptr);
    WriteRunLog("Command line: ", GetCommandLineA().c_str());
    WriteRunLog("Account: ", GetAccountName().c_str(), " on ", GetComputerNameA().c_str(),
                (", " + DescribeWindowsVersion()).c_str());
    if (!RunLogProblem().empty()) WriteRunLog("Log: could not use ", RunLogProblem().c_str(), "; this one instead");
    if (choice.IsMadeQuiet) WriteRunLog(quietReason);
    const char* logName = RunLogName().c_str();
    if (opening == LogOpening::Moved) {
        WriteRunLog("Log: ", logName, ", made anew, its older part moved to ", logName, ".old");
    } else {
        WriteRunLog("Log: ", logName, DescribeOpening(opening));
    }
    // A fault is named before any usage asked for is given.
    if (!line.Problem.empty()) {
        WriteRunLog("Invalid command line: ", line.Problem.c_str());
        GiveUsage(run, line.Problem);
        EndLauncher(ExitInvalidCommandLine);
    }
    if (line.ShowsHelp) {
        GiveUsage(run, AnsiText());
        EndLauncher(0);
    }
    if (!TakeLauncherLock()) EndAsSecondLauncher(run);
    if (run.IsUnattended()) {
        const std::uint32_t minutes = line.TimeoutMinutes;
        WriteRunLog("Deadline: ", DecimalText(static_cast<std::int32_t>(minutes)).c_str(),
                    minutes == 1 ? " minute from the launcher's start" : " minutes from the launcher's start");
    }
    run.ExitCode = run.IsUnattended() ? ExitFailed : 0;
    if (!RegisterLauncherClass()) EndAtStartUp(run, RegisterFailed);
    ProgressStem = InitialProgressText;
    LauncherWindow = CreateLauncherWindow(run);
    if (LauncherWindow.load() == nullptr) EndAtStartUp(run, WindowCreationFailed);
    Message message;
    while (GetMessageA(message, nullptr, 0, 0) != 0) {
        TranslateMessage(message);
        DispatchMessageA(message);
    }
    // The worker may still run: of our own state only the UI thread's text is
    // released before the process ends.
    ProgressText = AnsiText();
    EndLauncher(static_cast<int>(message.WParam));
}
