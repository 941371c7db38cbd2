// The worker sequence, whole transcripts on the virtual clock.
#include <gtest/gtest.h>

#include <optional>

#include "launcher/SharedGlobals.h"
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;
using Platform::RegistrationState;

namespace {

using Lines = std::vector<std::string>;

Lines operator+(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

const char OldValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";
const char NewValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2002\\DeIsL1.isu\"";

// What can wait for the window comes first; then the launcher's own folder
// becomes the current one, then the running editions are asked to close.
const Lines Shutdown = {"GetModuleFileNameA", "SetCurrentDir \"C:\\Setup\"", "FindWindowA \"Orvanta 2001\"",
                        "FindWindowA \"Orvanta 2002\"", "FindWindowA \"Skerrow 1999\""};
const char PlanKey[] = "\"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"";
const Lines PreviousLookup = {std::string("RegOpenKeyExA ") + PlanKey,
                              "ReadUninstallString " + Quote(Engine::PreviousEditionKey)};
const std::string PlanDeletion = std::string("RegDeleteKeyExA ") + PlanKey;
// The setup and all it starts, in a job of its own from its first instruction.
const Lines NormalStart = {"SetWindowTextA [STATIC] \"Starting Setup..\"", "GetStartupInfoA", "CreateJobObjectA",
                           "CreateProcessA \"setup.exe -SMS\" 0x204 startup#1 from \"C:\\Setup\\setup.exe\"",
                           "AssignProcessToJobObject job#1 process#1", "ResumeThread thread#1"};
// The pauses read the job's port; a setup that has ended does not cut them short.
const Lines NormalPauses = {"WaitForJobObject job#1 0xbb8", "Sleep 3000", "ShowWindow [launcher] 0",
                            "WaitForJobObject job#1 0x2ee0", "Sleep 12000"};
// After the clean-up window, every process of the setup's job is waited for,
// as long as it takes; its port read once more, its handles are let go, and
// its end logged, after.
const Lines SetupEnd = {"WaitForJobObject job#1 0xffffffff", "WaitForJobObject job#1 0x0",
                        "WaitForSingleObject process#1 0x0", "WaitForJobObject job#1 0x0",
                        "CloseHandle thread#1",              "CloseHandle process#1",
                        "CloseJobObject job#1"};
const Lines Finish = Lines{"FindWindowA \"InstallSHIELD Delete\""} + SetupEnd + Lines{
                      "ReadUninstallString " + Quote(Engine::CurrentEditionKey),
                      "FileExists \"C:\\Orvanta 2002\\welcome.htm\"",
                      "OpenWithDesktopShell \"welcome.htm\" \"\" \"C:\\Orvanta 2002\" 3",
                      "FileExists \"C:\\Setup\\orvanta7.next\"",
                      // The plan goes last: a run cut short before serves it again.
                      PlanDeletion,
                      "SendMessageA [launcher] 0x2 0 0"};

class UpgradeWorkerSequence : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        StatusLabel = HandleOf("[STATIC]");
        LauncherWindow = HandleOf("[launcher]");
        Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, NewValue};
        Answers.Files = {"C:\\Orvanta 2002\\welcome.htm"};
        Run.emplace();  // the desk's
        Answers.UninstallerUnregisters = true;
    }

    std::optional<RunRecord> Run;
};

TEST_F(UpgradeWorkerSequence, NothingRegisteredRunsTheNormalSetupAndEnds) {
    EXPECT_EQ(UpgradeWorker(&*Run), 1u);
    EXPECT_EQ(Joined(Transcript), Joined(EarlierRunsCleared + Shutdown + PreviousLookup + NormalStart + NormalPauses + Finish));
    EXPECT_EQ(StartFolder, "C:\\Setup");
    EXPECT_EQ(SetupCommand, "setup.exe -SMS");
    EXPECT_FALSE(SilentUpgrade);
}

TEST_F(UpgradeWorkerSequence, AnswerNoRunsTheNormalSetupAfterTheQuestion) {
    Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, OldValue};
    Answers.MessageBoxAnswers = {7};
    EXPECT_EQ(UpgradeWorker(&*Run), 1u);
    const Lines question = {"MessageBoxA null " + Quote(BuildUpgradeQuestion("C:\\Orvanta 2001")) +
                            " \"Orvanta Setup\" 0x1044"};
    EXPECT_EQ(Joined(Transcript),
              Joined(EarlierRunsCleared + Shutdown + PreviousLookup + question + NormalStart + NormalPauses + Finish));
}

TEST_F(UpgradeWorkerSequence, StartFailureShowsItsBoxAndEndsTheWorkerThere) {
    Answers.MissingPrograms = {"setup.exe"};
    EXPECT_EQ(UpgradeWorker(&*Run), 0u);
    const Lines failure = {
        "SetWindowTextA [STATIC] \"Starting Setup..\"", "GetStartupInfoA", "CreateJobObjectA",
        "CreateProcessA \"setup.exe -SMS\" 0x204 startup#1 from \"C:\\Setup\\setup.exe\"", "CloseJobObject job#1",
        "MessageBoxA null \"Setup was not able to start SETUP.EXE. Please run it manually.\" \"Orvanta Setup\" 0x1010"};
    EXPECT_EQ(Joined(Transcript), Joined(EarlierRunsCleared + Shutdown + PreviousLookup + failure));
    EXPECT_EQ(Clock, 0u);
}

TEST_F(UpgradeWorkerSequence, WaitsForTheCleanUpWindowOnceASecondUntilItGoes) {
    Window cleanUp{"InstallSHIELD Delete"};
    cleanUp.StartedWith = "setup.exe";
    cleanUp.From = 1000;
    cleanUp.Until = 19000;  // gone 4 s after the first look
    Answers.Windows = {cleanUp};
    std::uint64_t endedAt = 0;
    Answers.Observer = [&](const std::string& line) {
        if (line.rfind("SendMessageA", 0) == 0) endedAt = Clock;
    };
    UpgradeWorker(&*Run);
    EXPECT_EQ(LinesStartingWith("FindWindowA \"InstallSHIELD Delete\"").size(), 5u);
    EXPECT_EQ(LinesStartingWith("Sleep 1000").size(), 4u);
    EXPECT_EQ(endedAt, 19000u);
}

TEST_F(UpgradeWorkerSequence, SilentUpgradeWaitsFifteenSecondsAndReportsCompletionWithTheDotsStopped) {
    Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, OldValue};
    Answers.Files.insert("C:\\Setup\\setup.iss");
    Answers.MessageBoxAnswers = {6};
    Window cleanUp{"InstallSHIELD Delete"};
    cleanUp.StartedWith = "setup.exe";
    cleanUp.Until = 16500;
    Answers.Windows = {cleanUp};
    bool silentDuringBox = true;
    std::uint64_t boxAt = 0;
    Answers.Observer = [&](const std::string& line) {
        if (line.rfind("CreateProcessA \"setup.exe", 0) == 0) WriteNamedSetupLog(line, "0");
        if (line.find("Orvanta Installation completed.") != std::string::npos) {
            silentDuringBox = SilentUpgrade;
            boxAt = Clock;
        }
    };
    EXPECT_EQ(UpgradeWorker(&*Run), 1u);
    const std::string log = "\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"";
    const Lines setupOnwards = {
        "GetFileLastWriteTime " + log,
        "GetStartupInfoA",
        "CreateJobObjectA",
        // The medium's setup.iss is only read: the setup is given the run folder's copy.
        "CreateProcessA \"setup.exe -s -SMS -f1\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" "
        "-f2\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"\" 0x204 startup#2 from \"C:\\Setup\\setup.exe\"",
        "AssignProcessToJobObject job#2 process#2",
        "ResumeThread thread#2",
        // Each pause reads the job's port.
        "WaitForJobObject job#2 0x3a98",
        "Sleep 15000",
        "FindWindowA \"InstallSHIELD Delete\"",
        "WaitForJobObject job#2 0x3e8",
        "Sleep 1000",
        "FindWindowA \"InstallSHIELD Delete\"",
        "WaitForJobObject job#2 0x3e8",
        "Sleep 1000",
        "FindWindowA \"InstallSHIELD Delete\"",
        "WaitForJobObject job#2 0xffffffff",
        "WaitForSingleObject process#2 0x0",
        "GetFileLastWriteTime " + log,
        "ReadIniString " + log + " [ResponseResult] ResultCode",
        "ReadUninstallString " + Quote(Engine::CurrentEditionKey),
        "WaitForJobObject job#2 0x0",
        "WaitForSingleObject process#2 0x0",
        "WaitForJobObject job#2 0x0",
        "CloseHandle thread#2",
        "CloseHandle process#2",
        "CloseJobObject job#2",
        "MessageBoxA null \"Orvanta Installation completed.\" \"Orvanta Setup\" 0x1040",
        "ReadUninstallString " + Quote(Engine::CurrentEditionKey),
    };
    const auto start =
        std::find(Transcript.begin(), Transcript.end(), "FlushIniFile \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"");
    ASSERT_NE(start, Transcript.end()) << Joined(Transcript);
    EXPECT_EQ(Joined(Lines(start + 1, start + 1 + setupOnwards.size())), Joined(setupOnwards));
    EXPECT_FALSE(silentDuringBox);
    EXPECT_EQ(boxAt, 17000u);
    EXPECT_TRUE(LinesStartingWith("ShowWindow").empty()) << "the launcher stays visible";
    EXPECT_TRUE(LinesStartingWith("WriteIniString \"C:\\Setup").empty()) << "the medium is never written";
    EXPECT_EQ(Answers.Folders.count("C:\\Temp\\OrvantaSetup-4242-1234567"), 0u) << "the run folder is removed";
}

// A person takes as long as they like over the usual setup's dialogs, and a
// silent setup may show its clean-up window long before its end: the desk's
// end comes once nothing of the setup runs any more.
TEST_F(UpgradeWorkerSequence, TheEndWaitsForEveryProcessOfTheSetupHoweverLong) {
    struct Case {
        const char* Situation;
        bool Upgrades;
        std::uint64_t TreeRunsFor;
        bool HasJob = true;  // else no job can be made, and its process is waited for
    };
    const Case cases[] = {
        {"a usual setup of 40 s with its clean-up window at its end", false, 40000},
        {"a usual setup of two hours", false, 7200000},
        {"a silent upgrade whose clean-up window comes after the first look", true, 60000},
        {"a usual setup that cannot be placed in a job", false, 40000, false},
    };
    for (const Case& row : cases) {
        SetUp();
        Window cleanUp{"InstallSHIELD Delete"};
        cleanUp.StartedWith = "setup.exe";
        cleanUp.From = row.TreeRunsFor - 4000;
        cleanUp.Until = row.TreeRunsFor - 1000;
        Answers.Windows = {cleanUp};
        if (row.HasJob) {
            Answers.TreeRunsFor["setup.exe"] = row.TreeRunsFor;
        } else {
            Answers.JobsFail = 5;
            Answers.ProcessRunsFor["setup.exe"] = row.TreeRunsFor;
        }
        Answers.Files.insert("C:\\Setup\\orvanta7.next");
        Answers.Files.insert("C:\\Setup\\orvanta7.net");
        std::uint64_t setupStart = 0;
        if (row.Upgrades) {
            Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, OldValue};
            Answers.Files.insert("C:\\Setup\\setup.iss");
            Answers.MessageBoxAnswers = {6};
        }
        std::string setupLine;
        std::uint64_t boxAt = 0;
        std::uint64_t pageAt = 0;
        std::uint64_t copyAt = 0;
        Answers.Observer = [&](const std::string& line) {
            if (line.rfind("CreateProcessA \"setup.exe", 0) == 0) {
                setupLine = line;
                setupStart = Clock;
            }
            // The silent setup writes its log as it ends.
            if (line == "WaitForJobObject job#1 0xffffffff") WriteNamedSetupLog(setupLine, "0");
            if (line.find("Orvanta Installation completed.") != std::string::npos) boxAt = Clock;
            if (line.rfind("OpenWithDesktopShell", 0) == 0) pageAt = Clock;
            if (line.rfind("CopyToNewFile \"C:\\Setup\\orvanta7.net\"", 0) == 0) copyAt = Clock;
        };
        EXPECT_EQ(UpgradeWorker(&*Run), 1u) << row.Situation;
        const std::uint64_t setupEnd = setupStart + row.TreeRunsFor;
        EXPECT_EQ(pageAt, setupEnd) << row.Situation << ": the welcome page";
        EXPECT_EQ(copyAt, setupEnd) << row.Situation << ": the network settings";
        if (row.Upgrades) {
            EXPECT_EQ(boxAt, setupEnd) << row.Situation << ": the completion box\n" << Joined(Transcript);
        }
        EXPECT_EQ(Transcript.back(), "SendMessageA [launcher] 0x2 0 0") << row.Situation;
        EXPECT_EQ(LinesStartingWith("WaitForSingleObject process#1 0xffffffff").size(), row.HasJob ? 0u : 1u)
            << row.Situation;
    }
}

TEST_F(UpgradeWorkerSequence, FinishingStepsFollowTheFilesThatExist) {
    struct Case {
        const char* Situation;
        bool NewEditionRegistered;
        std::set<std::string> Files;
        std::set<std::string> Folders;
        Lines Expected;
    };
    const Lines ending = {"SendMessageA [launcher] 0x2 0 0"};
    const Lines deletion = {PlanDeletion};
    const Lines unregistered = Lines{"FindWindowA \"InstallSHIELD Delete\""} + SetupEnd +
                               Lines{"ReadUninstallString " + Quote(Engine::CurrentEditionKey)};
    const Lines lookup = unregistered;
    const Lines noPage = {"FileExists \"C:\\Orvanta 2002\\welcome.htm\""};
    const Lines noMarker = {"FileExists \"C:\\Setup\\orvanta7.next\""};
    // The installation's file of that name is looked for as itself, to be
    // written; there is none, and a new one is made.
    const Lines copy = {"FileExists \"C:\\Setup\\orvanta7.next\"",
                        "OpenEntry \"C:\\Orvanta 2002\\orvanta7.net\" to write",
                        "OpenEntry \"C:\\Orvanta 2002\\orvanta7.net.part\"",
                        "CopyToNewFile \"C:\\Setup\\orvanta7.net\" \"C:\\Orvanta 2002\\orvanta7.net.part\"",
                        "OpenEntry \"C:\\Orvanta 2002\\orvanta7.net.part\"",
                        "RenameOpenedEntry \"C:\\Orvanta 2002\\orvanta7.net.part\" \"C:\\Orvanta 2002\\orvanta7.net\"",
                        "CloseHandle entry#1"};
    // Nothing installed at the end: where the machine stands (no plan here).
    const Lines standing = {"ReadUninstallString " + Quote(Engine::PreviousEditionKey),
                            "ReadUninstallString " + Quote(Engine::CurrentEditionKey),
                            "RegOpenKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\""};
    const Case cases[] = {
        {"no new edition: nothing in a drive's root", false, {"\\welcome.htm", "C:\\Setup\\orvanta7.next"}, {},
         unregistered + standing + ending},
        {"no welcome page, settings without marker", true, {"C:\\Setup\\orvanta7.net"}, {},
         lookup + noPage + noMarker + deletion + ending},
        {"a folder named welcome.htm", true, {}, {"C:\\Orvanta 2002\\welcome.htm"},
         lookup + Lines{"FileExists \"C:\\Orvanta 2002\\welcome.htm\" (a folder)"} + noMarker + deletion + ending},
        {"marker and settings: copied over", true, {"C:\\Setup\\orvanta7.next", "C:\\Setup\\orvanta7.net"}, {},
         lookup + noPage + copy + deletion + ending},
    };
    for (const Case& row : cases) {
        SetUp();
        if (!row.NewEditionRegistered) Answers.Registrations.erase(Engine::CurrentEditionKey);
        Answers.Files = row.Files;
        Answers.Folders = row.Folders;
        EXPECT_EQ(UpgradeWorker(&*Run), 1u) << row.Situation;
        const auto from = std::find(Transcript.begin(), Transcript.end(), "FindWindowA \"InstallSHIELD Delete\"");
        EXPECT_EQ(Joined(Lines(from, Transcript.end())), Joined(row.Expected)) << row.Situation;
    }
}

TEST_F(UpgradeWorkerSequence, TheWelcomePageIsOpenedByTheDesktopShellOrElseForTheDesktopsOwnUserOnly) {
    struct Case {
        bool DesktopShellOpens;
        bool ShellExecuteSucceeds;
        Lines Calls;
        const char* Logged;
        const char* TokenUser = "S-1-5-21-1-2-3-1001";
        const char* ShellUser = "S-1-5-21-1-2-3-1001";
    };
    const std::string desktop = "OpenWithDesktopShell \"welcome.htm\" \"\" \"C:\\Orvanta 2002\" 3";
    const std::string own = "ShellExecuteExA \"welcome.htm\" \"\" \"C:\\Orvanta 2002\" 3";
    const Case cases[] = {
        {true, true, {desktop}, "Welcome page C:\\Orvanta 2002\\welcome.htm: opened by the desktop's shell"},
        {true, true, {desktop}, "Welcome page C:\\Orvanta 2002\\welcome.htm: opened by the desktop's shell",
         "S-1-5-21-1-2-3-1001", ""},
        {false, false, {desktop, own}, "Welcome page C:\\Orvanta 2002\\welcome.htm: not opened, no desktop shell"},
        {false, true, {desktop, own}, "Welcome page C:\\Orvanta 2002\\welcome.htm: opened by the launcher, no desktop shell"},
        // The desktop's user unknown (no shell window, or its process unreadable):
        // whoever it is may not be the launcher's user.
        {false, true, {desktop},
         "Welcome page C:\\Orvanta 2002\\welcome.htm: not opened, no desktop shell: the desktop's user unknown",
         "S-1-5-21-1-2-3-1001", ""},
        // Nobody at the desk gets a browser of another account.
        {false, true, {desktop},
         "Welcome page C:\\Orvanta 2002\\welcome.htm: not opened, no desktop shell: the launcher runs as SYSTEM",
         "S-1-5-18"},
        {false, true, {desktop},
         "Welcome page C:\\Orvanta 2002\\welcome.htm: not opened, no desktop shell: the launcher runs as another user "
         "than the desktop's",
         "S-1-5-21-1-2-3-500", "S-1-5-21-1-2-3-1001"},
    };
    for (const Case& row : cases) {
        SetUp();
        LogName = Answers.RunLogName;
        Answers.DesktopShellOpens = row.DesktopShellOpens;
        Answers.ShellExecuteSucceeds = row.ShellExecuteSucceeds;
        Answers.TokenUser = row.TokenUser;
        Answers.ShellUser = row.ShellUser;
        EXPECT_EQ(UpgradeWorker(&*Run), 1u) << row.Logged;
        Lines calls = LinesStartingWith("OpenWithDesktopShell");
        const Lines own = LinesStartingWith("ShellExecuteExA");
        calls.insert(calls.end(), own.begin(), own.end());
        EXPECT_EQ(Joined(calls), Joined(row.Calls)) << row.Logged;
        EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), row.Logged), LogLines.end()) << Joined(LogLines);
        EXPECT_EQ(Transcript.back(), "SendMessageA [launcher] 0x2 0 0") << "the page is opened before the end";
    }
}

}  // namespace
