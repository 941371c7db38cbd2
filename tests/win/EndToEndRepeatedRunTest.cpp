// Unattended runs as deployment systems repeat them, on the real launcher: a run
// on a desk that has Orvanta 2002 already, an Orvanta 2001 program that stays
// open, a setup that never ends, a setup that leaves files for the next start of
// the machine, and the outcomes that are only a success when they are one.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

using namespace harness;
using namespace endtoend;

namespace {

const std::string NewEditionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002";
const std::string PendingRenamesKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char PendingRenamesValue[] = "PendingFileRenameOperations";

// The launcher's own log of a run, written where the test can find it.
std::string LogOption(const Desk& desk) { return " /log \"" + desk.folder + "\\run.log\""; }
std::string LogOf(const Desk& desk) { return ReadTextFile(desk.folder + "\\run.log").value_or("(no log)"); }
bool HasLine(const std::string& log, const std::string& text) { return log.find(text + "\r\n") != std::string::npos; }

// The pending renames' value as the system holds it, "" when there is none.
std::string PendingRenames() {
    const std::optional<RegistryValue> value =
        ReadRegistryValue(HKEY_LOCAL_MACHINE, PendingRenamesKey, PendingRenamesValue);
    return value ? value->bytes : "";
}

// The runs of the fixture window with this title.
std::vector<RunLog> FixtureRuns(const std::string& title) {
    std::vector<RunLog> runs;
    for (const RunLog& run : ReadRunLogs("fixture-window")) {
        if (run.Value("title") == title) runs.push_back(run);
    }
    return runs;
}

}  // namespace

TEST(EndToEndRepeatedRun, OrvantaTwoThousandTwoRegistered_AQuietRunEndsWithZeroAndTouchesNothing) {
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"}, {"ResultCode", "0"}});
    // What an earlier run left: the new edition, whose settings were changed on the desk since.
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, NewEditionKey, "UninstallString",
                                "C:\\WINDOWS\\IsUninst.exe -f\"" + NewFolder + "\\DeIsL1.isu\""),
              ERROR_SUCCESS);
    ASSERT_TRUE(MakeFolders(NewFolder));
    ASSERT_TRUE(WriteTextFile(NewFolder + "\\orvanta7.net", "changed on this desk\r\n"));
    ASSERT_TRUE(WriteTextFile(desk.folder + "\\orvanta7.next", ""));
    ASSERT_TRUE(WriteTextFile(desk.folder + "\\orvanta7.net", "from the medium\r\n"));
    Process running = StartProgram(HarnessProgram("fixture-window.exe"), "\"Orvanta 2002\"", HarnessFolder());
    ASSERT_NE(WaitForWindow("Orvanta 2002", Timeout), nullptr);

    const UnattendedRun run = RunLauncher(desk, "/quiet" + LogOption(desk));
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(run.seen, std::vector<std::string>{"nothing"});
    EXPECT_TRUE(run.setups.empty());
    EXPECT_TRUE(ReadRunLogs("uninst").empty());
    const std::vector<RunLog> windows = FixtureRuns("Orvanta 2002");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(windows[0].Has("wm_close")) << "no close request";
    EXPECT_TRUE(running.IsRunning());
    EXPECT_EQ(ReadTextFile(NewFolder + "\\orvanta7.net"), std::optional<std::string>("changed on this desk\r\n"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(RunFoldersLeft().empty());
    const std::string log = LogOf(desk);
    EXPECT_TRUE(HasLine(log, "Orvanta 2002 is already installed in " + NewFolder)) << log;
    EXPECT_EQ(log.find("Start folder"), std::string::npos) << "no step of an installation\n" << log;
    EXPECT_TRUE(HasLine(log, "End: exit code 0")) << log;
}

TEST(EndToEndRepeatedRun, AnOrvantaTwoThousandOneProgramThatStaysOpen_EndsAQuietUpgradeWith1618) {
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"}, {"ResultCode", "0"}});
    // A program of the old edition that ignores the close request, and one of a
    // folder whose name only begins like the edition's.
    ASSERT_TRUE(CopyInto(HarnessProgram("fixture-window.exe"), PreviousFolder, "orvanta.exe"));
    const std::string toolsFolder = PreviousFolder + " Tools";
    ASSERT_TRUE(MakeFolders(toolsFolder));
    ASSERT_TRUE(CopyInto(HarnessProgram("fixture-window.exe"), toolsFolder, "tools.exe"));
    Process edition = StartProgram(PreviousFolder + "\\orvanta.exe", "--ignore-close \"Orvanta 2001\"", PreviousFolder);
    Process tools = StartProgram(toolsFolder + "\\tools.exe", "\"Orvanta Tools\"", toolsFolder);
    ASSERT_NE(WaitForWindow("Orvanta 2001", Timeout), nullptr);
    ASSERT_NE(WaitForWindow("Orvanta Tools", Timeout), nullptr);

    const UnattendedRun run = RunLauncher(desk, "/quiet" + LogOption(desk));
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(1618));
    EXPECT_TRUE(ReadRunLogs("uninst").empty()) << "no uninstaller started";
    EXPECT_TRUE(run.setups.empty());
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(IsFile(PreviousFolder + "\\DeIsL1.isu"));
    EXPECT_TRUE(edition.IsRunning());
    const std::vector<RunLog> windows = FixtureRuns("Orvanta 2001");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0].Has("wm_close")) << "asked to close first";
    EXPECT_TRUE(RunFoldersLeft().empty());
    const std::string log = LogOf(desk);
    EXPECT_TRUE(HasLine(log, InUseLine(log, PreviousFolder + "\\orvanta.exe", edition.Id()))) << log;
    EXPECT_EQ(log.find("tools.exe"), std::string::npos) << log;
    EXPECT_TRUE(HasLine(log, "Still in use")) << log;
}

TEST(EndToEndRepeatedRun, ASetupRunningPastTheTimeOut_IsEndedAndTheRunEndsWith1603) {
    // It has registered the new edition but logged no result, and it does not
    // end: at the deadline that is no success, and it is ended.
    const Desk desk = PrepareDesk(false, {{"WriteRegistration", "1"}, {"LingerSeconds", "600"}});
    // The shortest time-out there is, and the hang guard beyond it.
    const UnattendedRun run = RunLauncher(desk, "/quiet /timeout 1" + LogOption(desk), 60000 + Timeout);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(1603));
    ASSERT_EQ(run.setups.size(), 1u);
    EXPECT_TRUE(run.setups[0].Has("linger_start"));
    EXPECT_FALSE(run.setups[0].Has("exit_code")) << "it did not end by itself";
    HANDLE setup = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(std::stoul(run.setups[0].Value("pid"))));
    if (setup != nullptr) {
        EXPECT_EQ(WaitForSingleObject(setup, 0), WAIT_OBJECT_0) << "it still runs";
        DWORD exitCode = 0;
        EXPECT_TRUE(GetExitCodeProcess(setup, &exitCode));
        EXPECT_EQ(exitCode, 1603u);
        CloseHandle(setup);
    }
    const std::string log = LogOf(desk);
    EXPECT_TRUE(HasLine(log, "Deadline: 1 minute from the launcher's start")) << log;
    EXPECT_TRUE(HasLine(log, "Setup: ended at the deadline with everything it started")) << log;
    EXPECT_TRUE(HasLine(log, "Failed: time-out in the setup")) << log;
    EXPECT_TRUE(RunFoldersLeft().empty()) << log;
}

TEST(EndToEndRepeatedRun, ASetupThatLeavesAFileForTheNextStart_EndsWith3010) {
    const std::string file = NewFolder + "\\lesson.dll";
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"}, {"ResultCode", "0"}, {"DeleteAtRestart", file}});
    const UnattendedRun run = RunLauncher(desk, "/quiet" + LogOption(desk));
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(3010));
    ASSERT_EQ(run.setups.size(), 1u);
    EXPECT_EQ(run.setups[0].Value("deletion_scheduled"), file);
    EXPECT_NE(PendingRenames().find(file), std::string::npos) << "the launcher carries out nothing itself";
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, NewEditionKey));
    const std::string log = LogOf(desk);
    EXPECT_NE(log.find("Pending deletion: \\??\\" + file + "\r\n"), std::string::npos) << log;
    EXPECT_TRUE(HasLine(log, "Restart needed")) << log;
    EXPECT_TRUE(HasLine(log, "End: exit code 3010")) << log;
}

TEST(EndToEndRepeatedRun, RenamesDueBeforeTheRun_LeaveASuccessAtZero) {
    const std::string earlier = "C:\\earlier-update.tmp";
    ASSERT_TRUE(WriteTextFile(earlier, "left by an earlier update\r\n"));
    ASSERT_TRUE(MoveFileExA(earlier.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) << GetLastError();
    const std::string before = PendingRenames();
    ASSERT_NE(before.find(earlier), std::string::npos);
    const Desk desk = PrepareDesk(true, {{"WriteRegistration", "1"}, {"ResultCode", "0"}});
    const UnattendedRun run = RunLauncher(desk, "/quiet" + LogOption(desk));
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(PendingRenames(), before);
    const std::string log = LogOf(desk);
    EXPECT_EQ(log.find("Pending "), std::string::npos) << log;
}

TEST(EndToEndRepeatedRun, OnlyARealSuccessEndsWithZero) {
    struct Case {
        const char* name;
        StandInOptions setupOptions;
        StandInOptions uninstallerOptions;
        std::size_t setupRuns;
        bool previousRegistered;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"the setup registers the new edition but writes no log",
         {{"WriteRegistration", "1"}},
         {},
         1,
         false,
         "Failed: no result code in "},
        {"the uninstaller leaves the registration",
         {{"WriteRegistration", "1"}, {"ResultCode", "0"}},
         {{"Remove", "0"}},
         0,
         true,
         "Failed: Orvanta 2001 is still registered"},
    };
    for (const Case& row : cases) {
        RestoreTemplateMachine();
        const Desk desk = PrepareDesk(true, row.setupOptions);
        EXPECT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", row.uninstallerOptions)) << row.name;
        const UnattendedRun run = RunLauncher(desk, "/quiet" + LogOption(desk));
        EXPECT_EQ(run.exitCode, std::optional<DWORD>(1603)) << row.name;
        EXPECT_EQ(run.setups.size(), row.setupRuns) << row.name;
        EXPECT_EQ(ReadRunLogs("uninst").size(), 1u) << row.name;
        EXPECT_EQ(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey), row.previousRegistered) << row.name;
        const std::string log = LogOf(desk);
        EXPECT_NE(log.find(row.failure), std::string::npos) << row.name << "\n" << log;
        EXPECT_TRUE(RunFoldersLeft().empty()) << row.name;
    }
}
