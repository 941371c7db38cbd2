// The upgrade branch: probes, removal, and the silent or usual outcome.
#include <gtest/gtest.h>

#include <optional>

#include "launcher/SharedGlobals.h"
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;
using Platform::RegistrationState;

namespace {

using Lines = std::vector<std::string>;

const char Value[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";
const char UpgradeFailedBox[] =
    "MessageBoxA null \"Automatic Upgrade failed. \\rSetup will start in usual mode.\" \"Orvanta Setup\" 0x1040";
const char MissingBox[] =
    "MessageBoxA null \"Setup.iss not found. Automatic Upgrade failed. \\rSetup will start in usual mode.\" "
    "\"Orvanta Setup\" 0x1040";
const char SetupCannotBox[] =
    "MessageBoxA null \"Setup cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might "
    "remain.\" \"Orvanta Setup\" 0x10";
const char RunFolder[] = "C:\\Temp\\OrvantaSetup-4242-1234567";
const char RefusedBox[] =
    "MessageBoxA null \"Unable to write to C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" \"Orvanta Setup\" 0x1010";

class UpgradeBranch : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        StatusLabel = HandleOf("[STATIC]");
        StartFolder = "C:\\Setup";
        EditionFolder = "C:\\Orvanta 2001";
        SetupCommand = Engine::SetupCommandUsualMode;
        Answers.CurrentDirectory = "C:\\Orvanta 2001";  // where an uninstaller may leave the process
        Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, Value};
        Answers.UninstallerUnregisters = true;
        Answers.Files = {"C:\\Setup\\setup.iss", "C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss"};
        Run.emplace();  // the desk's, its folder made
        Run->Folder = RunFolder;
    }

    std::optional<RunRecord> Run;
};

TEST_F(UpgradeBranch, SilentUpgradeWritesTheResponseFileThenSetsCommandAndFlagLast) {
    Answers.Files.insert("C:\\Orvanta 2001\\lumarc.exe");
    Platform::AnsiText commandAtFlush;
    bool flagAtFlush = true;
    Answers.Observer = [&](const std::string& line) {
        if (line.rfind("FlushIniFile", 0) != 0) return;
        commandAtFlush = SetupCommand;
        flagAtFlush = SilentUpgrade;
    };
    PrepareUpgrade(*Run);
    const Lines expected = {
        "SetWindowTextA [STATIC] \"Stopping components..\"",
        // Nothing of the old folder runs: nothing in use is removed.
        "CreateToolhelp32Snapshot",
        "CloseHandle snapshot#1",
        "FileExists \"C:\\Orvanta 2001\\drevik.exe\"",
        "FileExists \"C:\\Orvanta 2001\\lumarc.exe\"",
        "SetWindowTextA [STATIC] \"Uninstalling\\rprevious version..\"",
        "RegCreateKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"",
        "RegSetValueExA [key#1] Folder REG_SZ \"C:\\Orvanta 2001\"",
        "RegSetValueExA [key#1] Quorvel REG_DWORD 0",
        "RegSetValueExA [key#1] NetworkTools REG_DWORD 1",
        "RegSetValueExA [key#1] SetupLog REG_SZ \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"",
        "RegFlushKey [key#1]",
        "RegCloseKey [key#1]",
        "ReadUninstallString " + Quote(Engine::PreviousEditionKey),
        "FileExists \"C:\\WINDOWS\\system32\\uninst.exe\"",
        "FileExists \"C:\\WINDOWS\\uninst.exe\"",
        "GetStartupInfoA",
        // The uninstaller and everything it starts, in a job of its own.
        "CreateJobObjectA",
        "CreateProcessA \"uninst.exe -y -a -f\"C:\\Orvanta 2001\\DeIsL1.isu\"\" 0x204 startup#1 from \"C:\\WINDOWS\\uninst.exe\"",
        "AssignProcessToJobObject job#1 process#1",
        "ResumeThread thread#1",
        "WaitForJobObject job#1 0xffffffff",
        "WaitForJobObject job#1 0x0",
        "WaitForSingleObject process#1 0x0",
        "WaitForJobObject job#1 0x0",
        "CloseHandle thread#1",
        "CloseHandle process#1",
        "CloseJobObject job#1",
        "SetCurrentDir \"C:\\Setup\"",
        // The registration tells whether the removal happened.
        "ReadUninstallString " + Quote(Engine::PreviousEditionKey),
        // Into the run folder's copy: the medium is never written.
        "WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" [moi] moi=C:\\Orvanta 2001",
        "WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" [AskDestPath-0] szPath=C:\\Orvanta 2001",
        "WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" [SdComponentDialog-0] szDir=C:\\Orvanta 2001",
        "WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" [SdSetupType-0] szDir=C:\\Orvanta 2001",
        "SetWindowTextA [STATIC] \"Installing..\"",
        "WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" [SdComponentDialog-0] Component-1=Orvanta Manager and Network Tools",
        "SetWindowTextA [STATIC] \"Upgrading Network installation..\"",
        "WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" [SdComponentDialog-0] Component-count=2",
        "WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" [SdComponentDialog-0] Component-0=Orvanta Typing Tutor",
        "FlushIniFile \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"",
    };
    EXPECT_EQ(Joined(Transcript), Joined(expected));
    EXPECT_EQ(SetupCommand, "setup.exe -s -SMS -f1\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" "
                            "-f2\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"");
    EXPECT_TRUE(SilentUpgrade);
    EXPECT_EQ(commandAtFlush, "setup.exe -sms");
    EXPECT_FALSE(flagAtFlush);
    EXPECT_FALSE(QuorvelInstalled);
    EXPECT_TRUE(NetworkToolsInstalled);
}

TEST_F(UpgradeBranch, OutcomesFollowTheRemovalTheResponseFileAndTheProbes) {
    struct Case {
        const char* Situation;
        std::function<void()> Arrange;
        bool Silent;
        Lines Boxes;
        const char* LastText;
        Lines Probes;  // FileExists lines of the two component probes
        bool Quorvel;
    };
    const Lines usualProbes = {"FileExists \"C:\\Orvanta 2001\\drevik.exe\"", "FileExists \"C:\\Orvanta 2001\\lumarc.exe\""};
    const Case cases[] = {
        {"removal fails", [] { Answers.MissingPrograms = {"uninst.exe"}; }, false, {SetupCannotBox, UpgradeFailedBox},
         "\"Uninstalling\\rprevious version..\"", usualProbes, false},
        {"setup.iss cannot be written", [] { Answers.RefusedIniFiles = {"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss"}; }, false,
         {RefusedBox, UpgradeFailedBox}, "\"Uninstalling\\rprevious version..\"", usualProbes, false},
        {"a folder named drevik.exe", [] { Answers.Folders = {"C:\\Orvanta 2001\\drevik.exe"}; }, true, {},
         "\"Installing..\"",
         {"FileExists \"C:\\Orvanta 2001\\drevik.exe\" (a folder)", "FileExists \"C:\\Orvanta 2001\\lumarc.exe\""}, false},
        {"drevik.exe present", [] { Answers.Files.insert("C:\\Orvanta 2001\\drevik.exe"); }, true, {},
         "\"Installing..\"", usualProbes, true},
        {"registration gone since the question", [] { Answers.Registrations.clear(); }, true, {}, "\"Installing..\"",
         usualProbes, false},
        {"empty folder used unchanged", [] { EditionFolder.clear(); }, true, {}, "\"Installing..\"",
         {"FileExists \"\\drevik.exe\"", "FileExists \"\\lumarc.exe\""}, false},
    };
    for (const Case& row : cases) {
        SetUp();
        row.Arrange();
        PrepareUpgrade(*Run);
        EXPECT_EQ(SetupCommand.substr(0, 17), row.Silent ? "setup.exe -s -SMS" : "setup.exe -sms") << row.Situation;
        EXPECT_EQ(SilentUpgrade, row.Silent) << row.Situation;
        EXPECT_EQ(Joined(LinesStartingWith("MessageBoxA")), Joined(row.Boxes)) << row.Situation;
        const Lines texts = LinesStartingWith("SetWindowTextA");
        ASSERT_FALSE(texts.empty()) << row.Situation;
        EXPECT_EQ(texts.back(), std::string("SetWindowTextA [STATIC] ") + row.LastText) << row.Situation;
        const Lines probes = LinesStartingWith("FileExists");
        EXPECT_EQ(Joined(Lines(probes.begin(), probes.begin() + 2)), Joined(row.Probes)) << row.Situation;
        EXPECT_EQ(Joined(LinesStartingWith("SetCurrentDir")), Joined({"SetCurrentDir \"C:\\Setup\""})) << row.Situation;
        EXPECT_EQ(QuorvelInstalled, row.Quorvel) << row.Situation;
        if (row.Silent) {
            EXPECT_EQ(LinesStartingWith("FlushIniFile").size(), 1u) << row.Situation;
        } else if (row.Boxes.front() != RefusedBox) {
            EXPECT_TRUE(LinesStartingWith("WriteIniString").empty()) << row.Situation;
        }
    }
}

TEST_F(UpgradeBranch, EmptyFolderWritesEmptyFolderValues) {
    EditionFolder.clear();
    PrepareUpgrade(*Run);
    const Lines writes = LinesStartingWith("WriteIniString");
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[0], "WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" [moi] moi=");
    EXPECT_EQ(writes[1], "WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" [AskDestPath-0] szPath=");
}

}  // namespace

namespace {

// Before anything of the old edition is probed or removed, the desk makes its
// run folder, copies the medium's setup.iss into it and looks for setup.exe:
// where any of it fails, the old edition stays as it is.
TEST(DeskReadiness, NothingIsProbedOrRemovedUntilTheSetupCanRunFromTheRunFolder) {
    struct Case {
        const char* Situation;
        std::function<void()> Arrange;
        DeskReadiness Outcome;
        Lines Boxes;
    };
    const std::string copyBox =
        "MessageBoxA null \"Unable to write to C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\" \"Orvanta Setup\" 0x1010";
    const std::string setupBox =
        "MessageBoxA null \"Setup was not able to start SETUP.EXE. Please run it manually.\" \"Orvanta Setup\" 0x1010";
    const Case cases[] = {
        {"all there", [] {}, DeskReadiness::Ready, {}},
        {"setup.iss missing", [] { Answers.Files.clear(); }, DeskReadiness::UsualMode, {MissingBox}},
        {"setup.iss is a folder", [] { Answers.Files.clear(); Answers.Folders.insert("C:\\Setup\\setup.iss"); },
         DeskReadiness::UsualMode, {MissingBox}},
        {"setup.iss cannot be read", [] { Answers.UnreadableFiles = {"C:\\Setup\\setup.iss"}; },
         DeskReadiness::UsualMode, {MissingBox}},
        {"setup.exe missing", [] { Answers.Programs.erase("C:\\Setup\\setup.exe"); }, DeskReadiness::NoSetup,
         {setupBox}},
        {"no run folder can be made", [] { Answers.UnwritableFolders = {"C:\\Temp\\"}; }, DeskReadiness::UsualMode,
         {UpgradeFailedBox}},
        {"the copy cannot be written (a full disk)", [] { Answers.CopiesFail = true; }, DeskReadiness::UsualMode,
         {copyBox, UpgradeFailedBox}},
    };
    for (const Case& row : cases) {
        Reset();
        StartFolder = "C:\\Setup";
        EditionFolder = "C:\\Orvanta 2001";
        Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, Value};
        Answers.Files = {"C:\\Setup\\setup.iss"};
        row.Arrange();
        RunRecord run;
        EXPECT_EQ(PrepareDeskRunFolder(run), row.Outcome) << row.Situation;
        EXPECT_EQ(Joined(LinesStartingWith("MessageBoxA")), Joined(row.Boxes)) << row.Situation;
        const bool isReady = row.Outcome == DeskReadiness::Ready;
        EXPECT_EQ(run.Folder, isReady ? RunFolder : "") << row.Situation;
        // Nothing of the old edition is looked at: no probe, no registration, no uninstaller.
        EXPECT_TRUE(LinesStartingWith("FileExists \"C:\\Orvanta 2001").empty()) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("ReadUninstallString").empty()) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("CreateProcessA").empty()) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("RegCreateKeyExA").empty()) << row.Situation << ": no plan";
        // The children's temporary folder is the run folder only once it is the run's.
        EXPECT_EQ(LinesStartingWith("SetEnvironmentVariableA").size(), isReady ? 2u : 0u) << row.Situation;
        EXPECT_EQ(Answers.Folders.count(RunFolder), isReady ? 1u : 0u) << row.Situation << ": removed when not used";
    }
}

// The copy is the run's own, a new ordinary file whatever the medium's
// attributes; the medium is only read.
TEST(DeskReadiness, TheMediumsFileIsCopiedIntoANewFileAndNeverWritten) {
    Reset();
    StatusLabel = HandleOf("[STATIC]");
    StartFolder = "C:\\Setup";
    EditionFolder = "C:\\Orvanta 2001";
    Answers.Files = {"C:\\Setup\\setup.iss"};
    RunRecord run;
    ASSERT_EQ(PrepareDeskRunFolder(run), DeskReadiness::Ready);
    PrepareSilentSetup(run);
    EXPECT_EQ(Joined(LinesStartingWith("CopyToNewFile")),
              Joined({"CopyToNewFile \"C:\\Setup\\setup.iss\" \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\""}));
    for (const std::string& line : Transcript) {
        EXPECT_EQ(line.find("\"C:\\Setup\\setup.iss\" ["), std::string::npos) << "written: " << line;
        EXPECT_EQ(line.rfind("DeleteFileA \"C:\\Setup", 0), std::string::npos) << line;
    }
    EXPECT_EQ(LinesStartingWith("WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"").size(), 6u);
    EXPECT_TRUE(SilentUpgrade);
    SilentUpgrade = false;
}

// A CD's root: one backslash between the drive and each name.
TEST(DeskReadiness, AStartFolderAtADrivesRootJoinsItsNamesWithOneBackslash) {
    Reset();
    StartFolder = "D:\\";
    Answers.Files = {"D:\\setup.iss"};
    Answers.Programs.insert("D:\\setup.exe");
    RunRecord run;
    EXPECT_EQ(PrepareDeskRunFolder(run), DeskReadiness::Ready);
    EXPECT_EQ(Joined(LinesStartingWith("FileExists")), Joined({"FileExists \"D:\\setup.iss\"", "FileExists \"D:\\setup.exe\""}));
    EXPECT_EQ(JoinPath("D:\\", "\\orvanta7.net"), "D:\\orvanta7.net");
    EXPECT_EQ(JoinPath("D:\\Setup", "\\orvanta7.net"), "D:\\Setup\\orvanta7.net");
    EXPECT_EQ(JoinPath("\\\\server\\share", "\\setup.exe"), "\\\\server\\share\\setup.exe");
}

}  // namespace
