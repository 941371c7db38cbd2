// The upgrade branch: probes, removal, and the silent or usual outcome.
#include <gtest/gtest.h>

#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "upgrade/Upgrade.h"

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
const char RefusedBox[] = "MessageBoxA null \"Unable to write to C:\\Setup\\setup.iss\" \"Orvanta Setup\" 0x1010";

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
        Answers.Files = {"C:\\Setup\\setup.iss"};
    }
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
    PrepareUpgrade();
    const Lines expected = {
        "SetWindowTextA [STATIC] \"Stopping components..\"",
        "FileExists \"C:\\Orvanta 2001\\drevik.exe\"",
        "FileExists \"C:\\Orvanta 2001\\lumarc.exe\"",
        "SetWindowTextA [STATIC] \"Uninstalling\\rprevious version..\"",
        "RegCreateKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"",
        "RegSetValueExA [key#1] Folder REG_SZ \"C:\\Orvanta 2001\"",
        "RegSetValueExA [key#1] Quorvel REG_DWORD 0",
        "RegSetValueExA [key#1] NetworkTools REG_DWORD 1",
        "RegFlushKey [key#1]",
        "RegCloseKey [key#1]",
        "ReadUninstallString " + Quote(Engine::PreviousEditionKey),
        "FileExists \"C:\\WINDOWS\\system32\\uninst.exe\"",
        "FileExists \"C:\\WINDOWS\\uninst.exe\"",
        "GetStartupInfoA",
        "CreateProcessA \"uninst.exe -y -a -f\"C:\\Orvanta 2001\\DeIsL1.isu\"\" 0x200 startup#1 from \"C:\\WINDOWS\\uninst.exe\"",
        "WaitForSingleObject thread#1 0xffffffff",
        "WaitForSingleObject process#1 0x0",
        "CloseHandle thread#1",
        "CloseHandle process#1",
        "SetCurrentDir \"C:\\Setup\"",
        "FileExists \"C:\\Setup\\setup.iss\"",
        // Into a copy beside it, which then takes its place in one step.
        "CopyFileA \"C:\\Setup\\setup.iss\" \"C:\\Setup\\setup.iss.new\" 0",
        "WriteIniString \"C:\\Setup\\setup.iss.new\" [moi] moi=C:\\Orvanta 2001",
        "WriteIniString \"C:\\Setup\\setup.iss.new\" [AskDestPath-0] szPath=C:\\Orvanta 2001",
        "WriteIniString \"C:\\Setup\\setup.iss.new\" [SdComponentDialog-0] szDir=C:\\Orvanta 2001",
        "WriteIniString \"C:\\Setup\\setup.iss.new\" [SdSetupType-0] szDir=C:\\Orvanta 2001",
        "SetWindowTextA [STATIC] \"Installing..\"",
        "WriteIniString \"C:\\Setup\\setup.iss.new\" [SdComponentDialog-0] Component-1=Orvanta Manager and Network Tools",
        "SetWindowTextA [STATIC] \"Upgrading Network installation..\"",
        "WriteIniString \"C:\\Setup\\setup.iss.new\" [SdComponentDialog-0] Component-count=2",
        "WriteIniString \"C:\\Setup\\setup.iss.new\" [SdComponentDialog-0] Component-0=Orvanta Typing Tutor",
        "FlushIniFile \"C:\\Setup\\setup.iss.new\"",
        "MoveFileExA \"C:\\Setup\\setup.iss.new\" \"C:\\Setup\\setup.iss\"",
    };
    EXPECT_EQ(Joined(Transcript), Joined(expected));
    EXPECT_EQ(SetupCommand, "setup.exe -s -SMS");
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
        {"setup.iss missing", [] { Answers.Files.clear(); }, false, {MissingBox}, "\"Uninstalling\\rprevious version..\"",
         usualProbes, false},
        {"setup.iss is a folder", [] { Answers.Folders = {"C:\\Setup\\setup.iss"}; }, false,
         {MissingBox}, "\"Uninstalling\\rprevious version..\"", usualProbes, false},
        {"setup.iss cannot be written", [] { Answers.RefusedIniFiles = {"C:\\Setup\\setup.iss.new"}; }, false,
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
        PrepareUpgrade();
        EXPECT_EQ(SetupCommand, row.Silent ? "setup.exe -s -SMS" : "setup.exe -sms") << row.Situation;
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
    PrepareUpgrade();
    const Lines writes = LinesStartingWith("WriteIniString");
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[0], "WriteIniString \"C:\\Setup\\setup.iss.new\" [moi] moi=");
    EXPECT_EQ(writes[1], "WriteIniString \"C:\\Setup\\setup.iss.new\" [AskDestPath-0] szPath=");
}

}  // namespace

namespace {

// The medium's recorded answers are never half written: the entries go into a
// copy, which replaces the file in one step only once every entry is in.
TEST(ResponseFileReplacement, AWriteThatStopsHalfwayLeavesTheMediumsFileAsItWas) {
    for (const bool isRefused : {false, true}) {
        Reset();
        StatusLabel = HandleOf("[STATIC]");
        StartFolder = "C:\\Setup";
        EditionFolder = "C:\\Orvanta 2001";
        Answers.Files = {"C:\\Setup\\setup.iss"};
        if (isRefused) Answers.RefusedIniFiles = {"C:\\Setup\\setup.iss.new"};
        PrepareSilentSetup();
        EXPECT_TRUE(LinesStartingWith("WriteIniString \"C:\\Setup\\setup.iss\"").empty()) << "never the medium's file";
        EXPECT_EQ(LinesStartingWith("MoveFileExA \"C:\\Setup\\setup.iss.new\" \"C:\\Setup\\setup.iss\"").size(),
                  isRefused ? 0u : 1u);
        EXPECT_EQ(LinesStartingWith("DeleteFileA \"C:\\Setup\\setup.iss.new\"").size(), isRefused ? 1u : 0u);
        EXPECT_EQ(Answers.Files, std::set<std::string>{"C:\\Setup\\setup.iss"}) << "no copy left";
        EXPECT_EQ(SilentUpgrade, !isRefused);
        SilentUpgrade = false;
    }
}

}  // namespace
