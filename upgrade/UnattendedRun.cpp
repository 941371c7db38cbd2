// Unattended run: what a deployment system starts on every desk. An upgrade
// of the previous edition without asking, or a fresh silent install, from a
// copy of the medium's setup.iss in a folder of the run's own, so that any
// number of desks can run from one read-only share; the outcome is the exit
// code, and the log says why.
#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

namespace {

constexpr std::uint32_t SetupPause = 15000;
constexpr std::uint32_t EndingWait = 10000;  // for an ended setup to let go of its files

// SYSTEM and Administrators, full control, nothing inherited from the folder
// above, which as SYSTEM is C:\Windows\Temp, where every user may write.
constexpr char RunFolderAccess[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr int RunFolderAttempts = 3;

// A new folder of the run's own, under SYSTEM's own temporary folder where
// the system has one, with its rights from the call that makes it, and a name
// that nobody can guess: nobody else can have made it first or reach into it.
bool MakeRunFolder(AnsiText& folder) {
    AnsiText temp = GetTempPath2A();
    if (temp.empty()) temp = GetTempPathA();
    if (temp.empty()) return false;
    const AnsiText stem = temp + "OrvantaSetup-" + DecimalText(static_cast<std::int32_t>(GetCurrentProcessId())) + "-";
    for (int attempt = 1; attempt <= RunFolderAttempts; ++attempt) {
        folder = stem + DecimalText(static_cast<std::int32_t>(RtlGenRandom() & 0x7FFFFFFF));
        if (CreateDirectoryA(folder, RunFolderAccess)) return true;
    }
    return false;
}

void Delete(const AnsiText& name) {
    if (DeleteFileA(name)) WriteRunLog("Deleted ", name.c_str());
}

// The copy and the setup's log are all the run puts there.
void RemoveRunFolder(const AnsiText& folder) {
    Delete(folder + Engine::ResponseFileName);
    Delete(folder + Engine::SetupLogName);
    WriteRunLog(RemoveDirectoryA(folder) ? "Removed " : "Could not remove ", folder.c_str());
}

int Fail(const char* reason, const char* detail = nullptr) {
    WriteRunLog("Failed: ", reason, detail);
    return ExitFailed;
}

// An empty target is a deletion.
void LogNewRename(const char* source, const char* target) { WriteRunLog("Pending rename: ", source, " to ", target); }

// The setup gets the time-out's minutes from its start, the pause included; a
// setup that runs past them is ended, so that it cannot hold the machine's
// lock for ever. False when it had to be ended.
bool WaitForSetupProcess(KernelHandle process) {
    WriteRunLog("Waiting for setup.exe, at most ", DecimalText(static_cast<std::int32_t>(SetupTimeoutMinutes)).c_str(),
                " minutes");
    Sleep(SetupPause);
    if (WaitForSingleObject(process, SetupTimeoutMinutes * 60000 - SetupPause) != WaitTimeout) return true;
    const bool ended = TerminateProcess(process, ExitFailed) && WaitForSingleObject(process, EndingWait) == WaitObject0;
    WriteRunLog("Time-out: setup.exe ", ended ? "ended" : "not ended");
    return false;
}

int Install(const AnsiText& runFolder) {
    const AnsiText medium = StartFolder + Engine::ResponseFileName;
    const AnsiText copy = runFolder + Engine::ResponseFileName;
    // Before anything is removed: a run that cannot install removes nothing.
    if (!FileExists(medium)) return Fail("no response file ", medium.c_str());
    if (!CopyFileA(medium, copy, true)) return Fail("could not copy the response file to ", copy.c_str());
    // The copy keeps the medium's attributes, and every file on a CD is
    // read-only: the run could neither write the copy nor delete it.
    SetFileAttributesA(copy, FileAttributeNormal);
    WriteRunLog("Response file: ", medium.c_str(), " copied to ", copy.c_str());
    const AnsiText renamesBefore = ReadPendingRenames();
    if (FindUnfinishedUpgrade(EditionFolder)) {
        WriteRunLog("Upgrade plan: used without asking");
        if (!WriteResponseFile(runFolder, EditionFolder, QuorvelInstalled, NetworkToolsInstalled)) {
            return Fail("could not write ", copy.c_str());
        }
    } else if (FindPreviousEdition(EditionFolder)) {
        WriteRunLog("Upgrading without asking");
        if (IsEditionInUse(EditionFolder)) return ExitEditionInUse;
        if (!ProbeAndRemovePreviousEdition()) return Fail("the previous edition could not be removed");
        if (!WriteResponseFile(runFolder, EditionFolder, QuorvelInstalled, NetworkToolsInstalled)) {
            return Fail("could not write ", copy.c_str());
        }
        // The uninstaller's end says nothing of its success; the registration
        // does. The old folder is of no more use once it is written.
        if (IsEditionRegistered(Engine::PreviousEditionKey, EditionFolder)) {
            return Fail("Orvanta 2001 is still registered");
        }
    } else {
        WriteRunLog("No previous edition: a fresh install");
    }
    SetupRun run;
    run.LogName = runFolder + Engine::SetupLogName;
    SetupCommand = Engine::SetupCommandSilent;
    SetupCommand += " -f1\"" + copy + "\" -f2\"" + run.LogName + "\"";
    SilentUpgrade = true;
    if (!StartSetup(run)) return Fail("setup.exe could not be started");
    // Once the setup has ended it is judged, and the new folder read, here.
    // The launcher named its log, so a run without one has not succeeded.
    AnsiText reason;
    if (!WaitForSetupProcess(run.Process)) {
        reason = "time-out";
    } else {
        WaitForCleanUpWindow();
        HasSilentSetupFailed(run, true, EditionFolder, reason);
    }
    CloseChild("Setup", run.Process);
    SilentUpgrade = false;
    if (!reason.empty()) return Fail(reason.c_str());
    DeleteUpgradePlan();
    // Nobody is there to read the welcome page; the network settings are the
    // installation's own.
    if (!EditionFolder.empty()) CopyNetworkSettings();
    // The launcher never restarts the machine: it tells the deployment system.
    if (ReportNewRenames(renamesBefore, ReadPendingRenames(), LogNewRename) == 0) return ExitSucceeded;
    WriteRunLog("Restart needed");
    return ExitRestartNeeded;
}

// A re-run finds the new edition and leaves it as it is: nothing closed,
// nothing copied over its own settings.
int RunUnattended() {
    if (IsEditionRegistered(Engine::CurrentEditionKey, EditionFolder)) {
        WriteRunLog("Orvanta 2002 is already installed in ", EditionFolder.c_str());
        // A plan of an upgrade that a run since has finished has served.
        DeleteUpgradePlan();
        return ExitSucceeded;
    }
    CloseRunningEditions();
    StartFolder = GetCurrentDirectoryA();
    WriteRunLog("Start folder: ", StartFolder.c_str());
    AnsiText runFolder;
    if (!MakeRunFolder(runFolder)) return Fail("no folder of the run's own could be made under %TEMP%");
    // Engines unpack their own programs into %TEMP% and start them: here
    // nobody else can replace them first.
    SetEnvironmentVariableA("TEMP", runFolder);
    SetEnvironmentVariableA("TMP", runFolder);
    const int exitCode = Install(runFolder);
    RemoveRunFolder(runFolder);
    return exitCode;
}

}  // namespace

std::uint32_t UnattendedWorker() {
    RunExitCode = RunUnattended();
    WriteRunLog("Ending the launcher");
    SendMessageA(LauncherWindow, WmDestroy, 0, 0);
    return 1;
}
