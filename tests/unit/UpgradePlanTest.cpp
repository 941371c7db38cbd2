// The upgrade's plan: its rules, its writing before the old edition's removal,
// and the runs that find it (finished, set aside, rejected), in both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "tests/unit/support/TestRun.h"

using namespace Scripted;
using Platform::AnsiText;
using Platform::RegistrationState;

namespace {

using Lines = std::vector<std::string>;
using Values = std::map<std::string, RegistryValue>;

const char PlanKey[] = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";
const char OldValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";
const char NewValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2002\\DeIsL1.isu\"";
const char Medium[] = "C:\\Setup\\setup.iss";

RegistryValue Text(const std::string& text) { return {Platform::RegSz, text + '\0'}; }

RegistryValue Number(std::uint32_t number) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &number, 4);
    return {Platform::RegDword, bytes};
}

Values Plan(const std::string& folder, bool quorvel, bool networkTools) {
    return {{"Folder", Text(folder)},
            {"Quorvel", Number(quorvel ? 1 : 0)},
            {"NetworkTools", Number(networkTools ? 1 : 0)}};
}

bool Logged(const std::string& line) { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); }

// The response-file writes, whatever the file.
Lines ResponseEntries() {
    Lines entries;
    for (const std::string& line : LinesStartingWith("WriteIniString"))
        entries.push_back(line.substr(line.find("\" [") + 2));
    return entries;
}

TEST(UpgradePlanRules, AFolderIsUsedUnlessEmptyTooLongOrHoldingAControlCharacter) {
    struct Case {
        std::string Folder;
        const char* Fault;
    };
    const Case cases[] = {
        {"C:\\Orvanta 2001", nullptr},
        {"D:\\Schule\\Tastatur-Übungen", nullptr},
        {"C:\\\x81\x5C", nullptr},  // a double-byte character whose second byte is a backslash
        {std::string(LongestUpgradeFolder, 'a'), nullptr},
        {"", "empty folder"},
        {std::string(LongestUpgradeFolder + 1, 'a'), "folder too long"},
        {"C:\\Orvanta\r\n[moi]", "control character"},
        {"C:\\Orvanta\t2001", "control character"},
        {"C:\\Orvanta 2001\x7F", "control character"},
        {"\x01", "control character"},
    };
    for (const Case& row : cases) {
        const char* fault = FindUpgradePlanFault(AnsiText(row.Folder.data(), row.Folder.size()));
        EXPECT_STREQ(fault, row.Fault) << Quote(row.Folder);
    }
}

TEST(UpgradePlanRules, TheLongestFolderIsTheLongestThatAnUpgradeTakesToTheUninstaller) {
    for (std::size_t length : {LongestUpgradeFolder, LongestUpgradeFolder + 1}) {
        const AnsiText value = "-f\"" + AnsiText(length, 'a') + "\\DeIsL";
        EXPECT_EQ(ExtractInstallFolder(value).Folder.size(), length);
        EXPECT_EQ(BuildUninstallCommand(value).empty(), length > LongestUpgradeFolder) << length;
    }
}

TEST(UpgradePlanRules, TheQuestionNamesTheFolder) {
    EXPECT_EQ(BuildResumeQuestion("C:\\Orvanta 2001"),
              "An upgrade of Orvanta 2001 in\rC:\\Orvanta 2001\rhas not been completed.\r\rDo you want to complete it "
              "now?\r\rSelecting Yes is recommended, the existing user data will remain.\rBy choosing No, you can "
              "install to another folder.");
}

class UpgradePlanRun : public ::testing::Test {
protected:
    void SetUp() override { Arrange(RunMode::Quiet); }

    // An upgrade from a registered previous edition, whose uninstaller takes
    // the registration away; the setup registers the new edition unless told.
    void Arrange(RunMode mode) {
        Reset();
        Run.emplace();
        ArrangeRun(*Run, mode, mode == RunMode::Default ? Road::Desk : Road::UnattendedInstall);
        Run->ExitCode = 1603;
        StatusLabel = HandleOf("[STATIC]");
        LauncherWindow = HandleOf("[launcher]");
        LogName = Answers.RunLogName;
        Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, OldValue};
        Answers.Files = {Medium, "C:\\Orvanta 2001\\drevik.exe"};
        Answers.ProcessRunsFor["setup.exe"] = 40000;
        Answers.Observer = [](const std::string& line) {
            if (line.rfind("CreateProcessA \"uninst.exe", 0) == 0) {
                Answers.Registrations.erase(Engine::PreviousEditionKey);
            } else if (line.rfind("CreateProcessA \"setup.exe", 0) == 0) {
                if (SetupRegisters) {
                    Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, NewValue};
                }
                WriteNamedSetupLog(line, SetupResult);
            }
        };
        SetupRegisters = true;
        SetupResult = "0";
    }
    // The machine as an interrupted upgrade leaves it: no edition, a plan.
    void ArrangeInterrupted(RunMode mode, const Values& plan) {
        Arrange(mode);
        Answers.Registrations.clear();
        Answers.Keys[PlanKey] = plan;
    }
    static void FailTheSetupWithCode(const char* code) {
        SetupRegisters = false;
        SetupResult = code;
    }
    static bool HasPlan() { return Answers.Keys.count(PlanKey) != 0; }
    static std::size_t Position(const std::string& prefix) {
        const auto found = std::find_if(Transcript.begin(), Transcript.end(),
                                        [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        return static_cast<std::size_t>(found - Transcript.begin());
    }

    static bool SetupRegisters;
    static const char* SetupResult;  // into the log the launcher named
    std::optional<RunRecord> Run;     // each row's its own
};

bool UpgradePlanRun::SetupRegisters = true;
const char* UpgradePlanRun::SetupResult = "0";

TEST_F(UpgradePlanRun, IsWrittenAndFlushedBeforeTheUninstallerStartsInBothModes) {
    for (RunMode mode : {RunMode::Quiet, RunMode::Default}) {
        Arrange(mode);
        Answers.MessageBoxAnswers = {6};
        Answers.Files.insert("C:\\Orvanta 2001\\lumarc.exe");
        Values planAtRemoval;
        Lines linesAtRemoval;
        const auto observer = Answers.Observer;
        Answers.Observer = [&](const std::string& line) {
            if (line.rfind("CreateProcessA \"uninst.exe", 0) == 0) {
                planAtRemoval = Answers.Keys[PlanKey];
                linesAtRemoval = Transcript;
            }
            observer(line);
        };
        UpgradeWorker(&*Run);
        const auto created = std::find(linesAtRemoval.begin(), linesAtRemoval.end(),
                                       "RegCreateKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"");
        ASSERT_LE(created + 7, linesAtRemoval.end()) << Joined(linesAtRemoval);
        const Lines writing(created, created + 7);
        EXPECT_EQ(Joined(writing),
                  Joined({"RegCreateKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"",
                          "RegSetValueExA [key#1] Folder REG_SZ \"C:\\Orvanta 2001\"",
                          "RegSetValueExA [key#1] Quorvel REG_DWORD 1", "RegSetValueExA [key#1] NetworkTools REG_DWORD 1",
                          "RegSetValueExA [key#1] SetupLog REG_SZ \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log\"",
                          "RegFlushKey [key#1]", "RegCloseKey [key#1]"}));
        EXPECT_EQ(planAtRemoval.size(), 4u);
        EXPECT_EQ(planAtRemoval["Folder"].Data, std::string("C:\\Orvanta 2001") + '\0');
        EXPECT_TRUE(Logged("Upgrade plan: written"));
        // The new edition arrived: the plan has served.
        EXPECT_FALSE(HasPlan());
        EXPECT_TRUE(Logged("Upgrade plan: deleted"));
    }
}

TEST_F(UpgradePlanRun, APlanThatCannotBeWrittenIsLoggedAndLeavesNothingAndTheUpgradeGoesOn) {
    const std::string key = PlanKey;
    struct Case {
        const char* Situation;
        std::function<void()> Refuse;
        bool OlderPlanStays;  // what cannot be written cannot be deleted either
    };
    const Case cases[] = {
        {"the key refused", [&] { Answers.RefusedKeys = {key}; }, true},
        {"the folder refused", [&] { Answers.RefusedValues = {key + "\\Folder"}; }, false},
        {"a component refused", [&] { Answers.RefusedValues = {key + "\\NetworkTools"}; }, false},
        {"the flush fails", [] { Answers.FlushesFail = true; }, false},
    };
    for (const Case& row : cases) {
        Arrange(RunMode::Quiet);
        Answers.Keys[PlanKey] = Plan("C:\\Somewhere else", false, false);
        row.Refuse();
        FailTheSetupWithCode("-3");
        UpgradeWorker(&*Run);
        EXPECT_TRUE(Logged("Upgrade plan: could not be written")) << row.Situation;
        EXPECT_EQ(LinesStartingWith("CreateProcessA \"uninst.exe").size(), 1u) << row.Situation;
        EXPECT_EQ(LinesStartingWith("CreateProcessA \"setup.exe").size(), 1u) << row.Situation;
        EXPECT_EQ(HasPlan(), row.OlderPlanStays) << row.Situation;
    }
}

TEST_F(UpgradePlanRun, AQuietRetryAfterAFailedSetupFinishesTheUpgradeInTheOldFolder) {
    FailTheSetupWithCode("-3");
    UpgradeWorker(&*Run);
    EXPECT_EQ(Run->ExitCode, 1603);
    ASSERT_TRUE(HasPlan());
    const Lines upgradeEntries = ResponseEntries();
    const auto plan = Answers.Keys;

    Arrange(RunMode::Quiet);
    Answers.Registrations.clear();
    Answers.Files.erase("C:\\Orvanta 2001\\drevik.exe");  // whatever the removal left, the plan tells
    Answers.Keys = plan;
    UpgradeWorker(&*Run);
    EXPECT_EQ(Run->ExitCode, 0);
    EXPECT_EQ(Joined(ResponseEntries()), Joined(upgradeEntries));
    EXPECT_EQ(ResponseEntries().size(), 7u);
    EXPECT_TRUE(LinesStartingWith("CreateProcessA \"uninst.exe").empty());
    EXPECT_EQ(
        LinesStartingWith("CreateProcessA \"setup.exe -s -SMS -f1\"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"").size(),
        1u);
    EXPECT_FALSE(HasPlan());
    EXPECT_TRUE(Logged("Upgrade plan: found for \"C:\\Orvanta 2001\", Quorvel"));
    EXPECT_TRUE(Logged("Upgrade plan: used without asking"));
    EXPECT_TRUE(Logged("Upgrade plan: deleted"));
    EXPECT_LT(Position("WriteIniString"), Position("CreateProcessA \"setup.exe"));
}

TEST_F(UpgradePlanRun, AFailedFinishKeepsThePlanForTheNextTry) {
    ArrangeInterrupted(RunMode::Quiet, Plan("C:\\Orvanta 2001", false, true));
    FailTheSetupWithCode("-3");
    UpgradeWorker(&*Run);
    EXPECT_EQ(Run->ExitCode, 1603);
    EXPECT_EQ(Answers.Keys[PlanKey].size(), 4u);
    // Where this run's setup wrote what it came to.
    EXPECT_EQ(Answers.Keys[PlanKey]["SetupLog"].Data, Text("C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log").Data);
    EXPECT_TRUE(LinesStartingWith("RegDeleteKeyExA").empty());
}

TEST_F(UpgradePlanRun, EitherEditionRegisteredSetsThePlanAside) {
    struct Case {
        const char* Situation;
        RunMode Mode;
        const char* Key;
        const char* Value;
        const char* Logged;
        bool Removal;
        int ExitCode;     // unattended
        bool IsPlanKept;  // once the run is over
    };
    const Case cases[] = {
        {"the old edition is back", RunMode::Quiet, Engine::PreviousEditionKey, OldValue,
         "Upgrade plan: set aside, registered: SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2001",
         true, 0, false},
        // Registered, but no folder to upgrade: nothing removed, nothing installed.
        {"the old edition's registration unreadable", RunMode::Quiet, Engine::PreviousEditionKey, nullptr,
         "Failed: Orvanta 2001 is registered, but its folder cannot be read from it (its value is no text)", false,
         1603, true},
        // An unattended run ends at once on the new edition, before any plan is read.
        {"the new edition is there, unattended", RunMode::Quiet, Engine::CurrentEditionKey, NewValue,
         "Orvanta 2002 is already installed in C:\\Orvanta 2002", false, 0, false},
        {"the new edition is there, asked", RunMode::Default, Engine::CurrentEditionKey, NewValue,
         "Upgrade plan: set aside, registered: SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002",
         false, 0, false},
    };
    for (const Case& row : cases) {
        ArrangeInterrupted(row.Mode, Plan("C:\\Elsewhere", true, true));
        Answers.Registrations[row.Key] = row.Value != nullptr
                                             ? Platform::UninstallReading{RegistrationState::Registered, row.Value}
                                             : Platform::UninstallReading{RegistrationState::Unreadable, ""};
        EXPECT_EQ(UpgradeWorker(&*Run), 1u) << row.Situation;
        EXPECT_TRUE(Logged(row.Logged)) << row.Situation << "\n" << Joined(LogLines);
        EXPECT_EQ(LinesStartingWith("CreateProcessA \"uninst.exe").size(), row.Removal ? 1u : 0u) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("MessageBoxA null \"An upgrade").empty()) << row.Situation;
        for (const std::string& entry : ResponseEntries()) {
            EXPECT_EQ(entry.find("Elsewhere"), std::string::npos) << row.Situation << ": " << entry;
        }
        if (row.Mode == RunMode::Quiet) {
            EXPECT_EQ(Run->ExitCode, row.ExitCode) << row.Situation;
        }
        EXPECT_EQ(HasPlan(), row.IsPlanKept) << row.Situation;
        if (row.ExitCode != 0) {
            EXPECT_TRUE(LinesStartingWith("CreateProcessA").empty()) << row.Situation;
        }
    }
}

// The plan's folder is where the users' data is: an unattended run never
// guesses it, nor installs beside it; a user, asked, chooses in the setup.
TEST_F(UpgradePlanRun, ARejectedPlanEndsAnUnattendedRunWith1603AndIsKept_TheDefaultModeDeletesIt) {
    struct Case {
        const char* Situation;
        Values Plan;
        const char* Fault;
    };
    const Case cases[] = {
        {"no folder", {{"Quorvel", Number(1)}}, "empty folder"},
        {"an empty folder", Plan("", true, false), "empty folder"},
        {"a folder of numbers", {{"Folder", Number(7)}}, "empty folder"},
        {"a folder too long", Plan(std::string(LongestUpgradeFolder + 1, 'a'), false, false), "folder too long"},
        {"a line break", Plan("C:\\Orvanta\r\n[moi]\r\nmoi=C:\\", false, false), "control character"},
    };
    for (const Case& row : cases) {
        for (RunMode mode : {RunMode::Quiet, RunMode::Default}) {
            ArrangeInterrupted(mode, row.Plan);
            UpgradeWorker(&*Run);
            EXPECT_TRUE(Logged(std::string("Upgrade plan: rejected, ") + row.Fault)) << row.Situation;
            EXPECT_TRUE(ResponseEntries().empty()) << row.Situation;
            if (mode == RunMode::Quiet) {
                EXPECT_TRUE(HasPlan()) << row.Situation;
                EXPECT_TRUE(LinesStartingWith("RegDeleteKeyExA").empty()) << row.Situation;
                EXPECT_TRUE(LinesStartingWith("CreateProcessA").empty()) << row.Situation;
                EXPECT_TRUE(Logged("Failed: the upgrade plan cannot be used; it is kept")) << row.Situation;
                EXPECT_EQ(Run->ExitCode, 1603) << row.Situation;
            } else {
                EXPECT_FALSE(HasPlan()) << row.Situation;
                EXPECT_LT(Position("RegDeleteKeyExA"), Position("CreateProcessA \"setup.exe -SMS\"")) << row.Situation;
            }
        }
    }
}

TEST_F(UpgradePlanRun, TheDefaultModeAsksAndYesFinishesTheUpgradeSilently) {
    ArrangeInterrupted(RunMode::Default, Plan("C:\\Orvanta 2001", true, false));
    Answers.MessageBoxAnswers = {6};
    EXPECT_EQ(UpgradeWorker(&*Run), 1u);
    const Lines boxes = LinesStartingWith("MessageBoxA");
    ASSERT_EQ(boxes.size(), 2u) << Joined(Transcript);
    EXPECT_EQ(boxes[0],
              "MessageBoxA null " + Quote(BuildResumeQuestion("C:\\Orvanta 2001")) + " \"Orvanta Setup\" 0x1044");
    EXPECT_EQ(boxes[1], "MessageBoxA null \"Orvanta Installation completed.\" \"Orvanta Setup\" 0x1040");
    EXPECT_EQ(Joined(ResponseEntries()),
              Joined({"[moi] moi=C:\\Orvanta 2001", "[AskDestPath-0] szPath=C:\\Orvanta 2001",
                      "[SdComponentDialog-0] szDir=C:\\Orvanta 2001", "[SdSetupType-0] szDir=C:\\Orvanta 2001",
                      "[SdComponentDialog-0] Component-1=Quorvel Technology", "[SdComponentDialog-0] Component-count=2",
                      "[SdComponentDialog-0] Component-0=Orvanta Typing Tutor"}));
    EXPECT_EQ(LinesStartingWith("WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"").size(), 7u);
    EXPECT_EQ(LinesStartingWith("CreateProcessA \"setup.exe -s -SMS -f1").size(), 1u);
    EXPECT_TRUE(LinesStartingWith("CreateProcessA \"uninst.exe").empty());
    EXPECT_TRUE(Logged("Upgrade plan: used"));
    EXPECT_FALSE(HasPlan());
}

TEST_F(UpgradePlanRun, TheDefaultModesFinishFallsBackAsAnUpgradeDoes) {
    ArrangeInterrupted(RunMode::Default, Plan("C:\\Orvanta 2001", false, false));
    Answers.MessageBoxAnswers = {6};
    Answers.ProcessRunsFor.clear();  // ended before the judgement, without the new edition
    SetupRegisters = false;
    UpgradeWorker(&*Run);
    const Lines setups = LinesStartingWith("CreateProcessA \"setup.exe");
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[0].rfind("CreateProcessA \"setup.exe -s -SMS -f1", 0), 0u);
    EXPECT_EQ(setups[1].rfind("CreateProcessA \"setup.exe -sms\"", 0), 0u);
    EXPECT_EQ(LinesStartingWith("MessageBoxA null \"Orvanta 2002 could not be installed automatically").size(), 1u);
    EXPECT_TRUE(HasPlan()) << "the new edition did not arrive";
}

TEST_F(UpgradePlanRun, NoToTheQuestionRunsTheNormalSetupAndTheNewEditionEndsThePlan) {
    for (bool registers : {true, false}) {
        ArrangeInterrupted(RunMode::Default, Plan("C:\\Orvanta 2001", true, true));
        Answers.MessageBoxAnswers = {7};
        SetupRegisters = registers;
        UpgradeWorker(&*Run);
        EXPECT_EQ(Joined(LinesStartingWith("MessageBoxA")),
                  Joined({"MessageBoxA null " + Quote(BuildResumeQuestion("C:\\Orvanta 2001")) +
                          " \"Orvanta Setup\" 0x1044"}));
        EXPECT_EQ(Joined(LinesStartingWith("CreateProcessA")),
                  Joined({"CreateProcessA \"setup.exe -SMS\" 0x204 startup#1 from \"C:\\Setup\\setup.exe\""}));
        EXPECT_TRUE(ResponseEntries().empty());
        EXPECT_TRUE(Logged("Upgrade plan: declined, kept"));
        EXPECT_EQ(HasPlan(), !registers) << registers;
    }
}

TEST_F(UpgradePlanRun, ARunWithoutAPlanLooksForOneAndLogsNoPlanEvent) {
    Arrange(RunMode::Default);
    Answers.Registrations.clear();
    UpgradeWorker(&*Run);
    EXPECT_EQ(Joined(LinesStartingWith("Reg")), Joined({"RegOpenKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"",
                                                        "RegOpenKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"",
                                                        "RegDeleteKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\""}));
    EXPECT_TRUE(LinesStartingWith("MessageBoxA").empty());
    for (const std::string& line : LogLines) EXPECT_EQ(line.find("Upgrade plan"), std::string::npos) << line;
}

}  // namespace

namespace {

// A setup cut short (a power cut, an ended run) after it registered Orvanta
// 2002 in the plan's folder leaves the plan: the next run finishes the
// upgrade, the setup again into that folder; a registration elsewhere is an
// installation of its own, which the plan does not touch.
TEST_F(UpgradePlanRun, ARegistrationInThePlansFolderIsAnUpgradeCutShort_ElsewhereItSetsThePlanAside) {
    struct Case {
        const char* Situation;
        RunMode Mode;
        const char* Registered;  // Orvanta 2002's value
        bool IsFinished;
    };
    const Case cases[] = {
        {"unattended, in the plan's folder", RunMode::Quiet,
         "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"", true},
        {"unattended, in the plan's folder in other case", RunMode::Quiet,
         "C:\\WINDOWS\\IsUninst.exe -f\"c:\\orvanta 2001\\DeIsL1.isu\"", true},
        {"asked, in the plan's folder", RunMode::Default,
         "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"", true},
        {"unattended, elsewhere", RunMode::Quiet, "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2002\\DeIsL1.isu\"",
         false},
        {"unattended, in a folder the plan's begins with", RunMode::Quiet,
         "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001 Old\\DeIsL1.isu\"", false},
    };
    for (const Case& row : cases) {
        ArrangeInterrupted(row.Mode, Plan("C:\\Orvanta 2001", true, false));
        Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, row.Registered};
        Answers.MessageBoxAnswers = {6};
        UpgradeWorker(&*Run);
        const Lines entries = ResponseEntries();
        EXPECT_EQ(!entries.empty() && entries[0] == "[moi] moi=C:\\Orvanta 2001", row.IsFinished)
            << row.Situation << "\n" << Joined(entries);
        EXPECT_EQ(Logged("Upgrade plan: cut short after the setup registered Orvanta 2002 in its folder"), row.IsFinished)
            << row.Situation << "\n" << Joined(LogLines);
        EXPECT_EQ(LinesStartingWith("MessageBoxA null " + Quote(BuildResumeQuestion("C:\\Orvanta 2001"))).size(),
                  row.IsFinished && row.Mode == RunMode::Default ? 1u : 0u)
            << row.Situation;
        EXPECT_TRUE(LinesStartingWith("CreateProcessA \"uninst.exe").empty()) << row.Situation;
        if (row.Mode != RunMode::Default) {
            // Read once for what an earlier run's setup wrote, and once for
            // whether the run is done and for what it installs.
            EXPECT_EQ(LinesStartingWith("RegOpenKeyExA \"SOFTWARE\\Orvanta\\Orvanta 2002 Setup\"").size(), 2u)
                << row.Situation << "\n" << Joined(Transcript);
        }
        if (row.Mode == RunMode::Quiet) {
            EXPECT_EQ(Run->ExitCode, 0) << row.Situation;
            EXPECT_EQ(LinesStartingWith("CreateProcessA \"setup.exe").size(), row.IsFinished ? 1u : 0u) << row.Situation;
        }
        EXPECT_FALSE(HasPlan()) << row.Situation << ": done with, either way";
    }
}

// The network settings are copied before the plan goes: a run cut short
// between the two leaves the plan, and the next one copies them.
TEST_F(UpgradePlanRun, ThePlanIsDeletedOnlyOnceTheNetworkSettingsAreCopied) {
    for (RunMode mode : {RunMode::Quiet, RunMode::Default}) {
        Arrange(mode);
        Answers.MessageBoxAnswers = {6};
        Answers.Files.insert("C:\\Setup\\orvanta7.next");
        Answers.Files.insert("C:\\Setup\\orvanta7.net");
        UpgradeWorker(&*Run);
        EXPECT_LT(Position("CopyToNewFile \"C:\\Setup\\orvanta7.net\""), Position("RegDeleteKeyExA")) << Joined(Transcript);
        EXPECT_LT(Position("RegDeleteKeyExA"), Transcript.size());
    }
}

}  // namespace
