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

int Fail(const char* reason, const AnsiText& detail = AnsiText()) {
    WriteRunLog("Failed: ", reason, detail.c_str());
    return ExitFailed;
}

int Install(const AnsiText& runFolder) {
    const AnsiText medium = StartFolder + Engine::ResponseFileName;
    const AnsiText copy = runFolder + Engine::ResponseFileName;
    // Before anything is removed: a run that cannot install removes nothing.
    if (!FileExists(medium)) return Fail("no response file ", medium);
    if (!CopyFileA(medium, copy, true)) return Fail("could not copy the response file to ", copy);
    // The copy keeps the medium's attributes, and every file on a CD is
    // read-only: the run could neither write the copy nor delete it.
    SetFileAttributesA(copy, FileAttributeNormal);
    WriteRunLog("Response file: ", medium.c_str(), " copied to ", copy.c_str());
    if (FindUnfinishedUpgrade(EditionFolder)) {
        WriteRunLog("Upgrade plan: used without asking");
        if (!WriteResponseFile(runFolder, EditionFolder, QuorvelInstalled, NetworkToolsInstalled)) {
            return Fail("could not write ", copy);
        }
    } else if (FindPreviousEdition(EditionFolder)) {
        WriteRunLog("Upgrading without asking");
        if (!ProbeAndRemovePreviousEdition()) return Fail("the previous edition could not be removed");
        if (!WriteResponseFile(runFolder, EditionFolder, QuorvelInstalled, NetworkToolsInstalled)) {
            return Fail("could not write ", copy);
        }
    } else {
        WriteRunLog("No previous edition: a fresh install");
    }
    const AnsiText setupLog = runFolder + Engine::SetupLogName;
    SetupCommand = Engine::SetupCommandSilent;
    SetupCommand += " -f1\"" + copy + "\" -f2\"" + setupLog + "\"";
    SilentUpgrade = true;
    SetupRun run;
    if (!StartSetup(run)) return Fail("setup.exe could not be started");
    WriteRunLog("Waiting 15 s and for setup.exe to end");
    Sleep(SetupPause);
    WaitForSingleObject(run.Process, Infinite);
    WaitForCleanUpWindow();
    // The setup has ended: it is judged, and the new folder read, here.
    AnsiText reason;
    const bool failed = HasSilentSetupFailed(run, setupLog, EditionFolder, reason);
    CloseChild("Setup", run.Process);
    SilentUpgrade = false;
    if (failed) return Fail(reason.c_str());
    DeleteUpgradePlan();
    // Nobody is there to read the welcome page; the network settings are the
    // installation's own.
    if (!EditionFolder.empty()) CopyNetworkSettings();
    return ExitSucceeded;
}

}  // namespace

std::uint32_t UnattendedWorker() {
    CloseRunningEditions();
    StartFolder = GetCurrentDirectoryA();
    WriteRunLog("Start folder: ", StartFolder.c_str());
    AnsiText runFolder;
    int exitCode = ExitFailed;
    if (!MakeRunFolder(runFolder)) {
        Fail("no folder of the run's own could be made under %TEMP%");
    } else {
        // Engines unpack their own programs into %TEMP% and start them: here
        // nobody else can replace them first.
        SetEnvironmentVariableA("TEMP", runFolder);
        SetEnvironmentVariableA("TMP", runFolder);
        exitCode = Install(runFolder);
        RemoveRunFolder(runFolder);
    }
    WriteRunLog("Ending the launcher");
    RunExitCode = exitCode;
    SendMessageA(LauncherWindow, WmDestroy, 0, 0);
    return 1;
}
