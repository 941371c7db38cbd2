// An upgrade that removed the old edition and did not install the new one, on
// the real launcher: a quiet upgrade whose setup fails, a default-mode upgrade
// whose fallback is cancelled, and a power cut stood in by ending the launcher
// and its uninstaller after the removal. The next run finishes the upgrade in
// the old folder with the old components, and nothing of it is left after.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace harness;
using namespace endtoend;

namespace {

const std::string PlanKey = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";

std::string ResumeQuestion(const std::string& folder) {
    return "An upgrade of Orvanta 2001 in\r" + folder +
           "\rhas not been completed.\r\rDo you want to complete it now?\r\rSelecting Yes is recommended, the "
           "existing user data will remain.\rBy choosing No, you can install to another folder.";
}

using Options = std::vector<std::pair<std::string, std::string>>;

// A start folder with the launcher, the stand-ins and a recorded setup.iss,
// Orvanta 2001 installed with the component files given; the uninstaller does
// only what its options say.
std::string PrepareUpgradeDesk(const Options& setupOptions, const Options& uninstallerOptions,
                               const std::vector<std::string>& componentFiles) {
    const std::string folder = PrepareStartFolder(true, true);
    Options options = {{"CleanupSeconds", "2"}};
    options.insert(options.end(), setupOptions.begin(), setupOptions.end());
    EXPECT_TRUE(WriteStandInOptions(folder, "setup", options));
    EXPECT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", uninstallerOptions));
    InstallPreviousEdition(componentFiles);
    EXPECT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));
    return folder;
}

void MakeTheSetupSucceed(const std::string& folder) {
    EXPECT_TRUE(WriteStandInOptions(folder, "setup",
                                    {{"CleanupSeconds", "2"}, {"WriteRegistration", "1"}, {"ResultCode", "0"}}));
}

std::optional<DWORD> RunQuiet(const std::string& folder) {
    Process launcher = StartProgram(folder + "\\OrvantaSetup.exe", "/quiet", folder);
    EXPECT_TRUE(launcher.IsStarted()) << GetLastError();
    return launcher.WaitForExit(Timeout);
}

// The response file a setup was given, as the stand-in kept it.
std::string ResponseFileSeenBy(const RunLog& setup) {
    return ReadTextFile(LogFolder() + "\\setup-" + setup.Value("pid") + ".iss").value_or("(none kept)");
}

bool HasPlan() { return RegistryKeyExists(HKEY_LOCAL_MACHINE, PlanKey, KEY_WOW64_32KEY); }

}  // namespace

TEST(EndToEndUnfinishedUpgrade, Quiet_TheRetryOfAFailedUpgradeFinishesItInTheOldFolder) {
    const std::string folder = PrepareUpgradeDesk({{"ResultCode", "-3"}}, {{"Remove", "1"}, {"RunSeconds", "1"}},
                                                  {"drevik.exe", "lumarc.exe"});
    EXPECT_EQ(RunQuiet(folder), std::optional<DWORD>(1603));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(HasPlan());
    std::vector<RunLog> setups = ReadRunLogs("setup");
    ASSERT_EQ(setups.size(), 1u);
    const std::string upgradeAnswers = ResponseFileSeenBy(setups[0]);

    MakeTheSetupSucceed(folder);
    EXPECT_EQ(RunQuiet(folder), std::optional<DWORD>(0));
    setups = ReadRunLogs("setup");
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[1].Value("command_line").rfind("setup.exe -s -SMS -f1\"", 0), 0u)
        << setups[1].Value("command_line");
    EXPECT_EQ(ResponseFileSeenBy(setups[1]), upgradeAnswers);
    EXPECT_EQ(DescribeProfile(ParseProfile(ResponseFileSeenBy(setups[1]))),
              DescribeProfile(
                  UpgradedResponseFile(PreviousFolder, {{"Component-1", "Quorvel Technology"},
                                                        {"Component-2", "Orvanta Manager and Network Tools"},
                                                        {"Component-count", "3"}})));
    EXPECT_EQ(ReadRunLogs("uninst").size(), 1u) << "the second run removed nothing";
    EXPECT_EQ(ReadTextFile(folder + "\\setup.iss"), std::optional<std::string>(RecordedResponseFile));
    EXPECT_FALSE(HasPlan());

    // The third run finds Orvanta 2002 and does nothing: no setup, no removal.
    EXPECT_EQ(RunQuiet(folder), std::optional<DWORD>(0));
    EXPECT_EQ(ReadRunLogs("setup").size(), 2u);
    EXPECT_EQ(ReadRunLogs("uninst").size(), 1u);
    EXPECT_FALSE(HasPlan());
}

TEST(EndToEndUnfinishedUpgrade, DefaultMode_AfterTheCancelledFallbackTheNextRunAsksAndYesFinishesIt) {
    const std::string folder =
        PrepareUpgradeDesk({{"ResultCode", "-3"}}, {{"Remove", "1"}, {"RunSeconds", "1"}}, {"drevik.exe"});
    {
        Launcher launcher = StartLauncher(folder);
        ASSERT_NE(launcher.label, nullptr);
        Box question = WaitForBox();
        EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
        EXPECT_TRUE(Answer(question, IDYES));
        Box failure = WaitForBox();
        EXPECT_EQ(failure.text.rfind("Orvanta 2002 could not be installed automatically (setup result -3", 0), 0u)
            << failure.text;
        EXPECT_TRUE(Answer(failure, IDOK));
        // The usual-mode setup registers nothing: cancelled, neither edition there.
        Ending ending = WaitForEndWithoutBoxes(launcher.process);
        EXPECT_EQ(ending.exitCode, std::optional<DWORD>(1603));
        EXPECT_TRUE(ending.boxes.empty()) << ending.boxes.front();
    }
    std::vector<RunLog> setups = ReadRunLogs("setup");
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[1].Value("command_line"), "setup.exe -sms");
    EXPECT_TRUE(HasPlan());

    MakeTheSetupSucceed(folder);
    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    TextSampler label(launcher.label, 20);
    Box question = WaitForBox();
    EXPECT_EQ(question.text, ResumeQuestion(PreviousFolder));
    EXPECT_TRUE(question.hasYes && question.hasNo && !question.hasOk);
    EXPECT_TRUE(question.isTopmost);
    EXPECT_TRUE(Answer(question, IDYES));
    Box completion = WaitForBox();
    EXPECT_EQ(completion.text, CompletedText);
    EXPECT_TRUE(Answer(completion, IDOK));
    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(ending.boxes.empty()) << ending.boxes.front();
    int mostDots = -1;
    for (const std::string& text : TextsOf(label.Stop())) mostDots = std::max(mostDots, DotsOf(text));
    EXPECT_GE(mostDots, 4) << "the progress dots grew while the setup ran";

    setups = ReadRunLogs("setup");
    ASSERT_EQ(setups.size(), 3u);
    EXPECT_EQ(NameRunFolders(setups[2].Value("command_line")), SilentSetupCommand);
    EXPECT_EQ(DescribeProfile(ParseProfile(ResponseFileSeenBy(setups[2]))),
              DescribeProfile(UpgradedResponseFile(PreviousFolder,
                                                   {{"Component-1", "Quorvel Technology"}, {"Component-count", "2"}})));
    EXPECT_EQ(ReadRunLogs("uninst").size(), 1u) << "the second run removed nothing";
    EXPECT_FALSE(HasPlan());
}

TEST(EndToEndUnfinishedUpgrade, DefaultMode_NoToTheQuestionGivesTheUsualSetup) {
    const std::string folder = PrepareUpgradeDesk({}, {}, {});
    // As a quiet upgrade whose setup failed leaves the machine.
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, PreviousEditionKey);
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, PlanKey, "Folder", PreviousFolder), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryDword(HKEY_LOCAL_MACHINE, PlanKey, "Quorvel", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryDword(HKEY_LOCAL_MACHINE, PlanKey, "NetworkTools", 0), ERROR_SUCCESS);

    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    Box question = WaitForBox();
    EXPECT_EQ(question.text, ResumeQuestion(PreviousFolder));
    EXPECT_TRUE(Answer(question, IDNO));
    // The usual setup here registers nothing, as a cancelled one.
    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(1603));
    EXPECT_TRUE(ending.boxes.empty()) << ending.boxes.front();
    const std::vector<RunLog> setups = ReadRunLogs("setup");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].Value("command_line"), "setup.exe -SMS");
    EXPECT_EQ(ReadTextFile(folder + "\\setup.iss"), std::optional<std::string>(RecordedResponseFile));
    EXPECT_TRUE(HasPlan()) << "no new edition yet: the plan is still the old folder's";
}

TEST(EndToEndUnfinishedUpgrade, APowerCutAfterTheRemoval_TheNextRunFinishesTheUpgrade) {
    const std::string folder = PrepareUpgradeDesk({{"WriteRegistration", "1"}, {"ResultCode", "0"}},
                                                  {{"Remove", "1"}, {"LingerSeconds", "120"}}, {"lumarc.exe"});
    {
        Process launcher = StartProgram(folder + "\\OrvantaSetup.exe", "/quiet", folder);
        ASSERT_TRUE(launcher.IsStarted());
        const std::optional<std::vector<RunLog>> removal = WaitForRunLog("uninst", "linger_start", Timeout);
        ASSERT_TRUE(removal.has_value() && removal->size() == 1u);
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
        // The power goes: both end where they are.
        const DWORD uninstallerId = static_cast<DWORD>(std::stoul(removal->front().Value("pid")));
        HANDLE uninstaller = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, uninstallerId);
        ASSERT_NE(uninstaller, nullptr) << GetLastError();
        EXPECT_TRUE(launcher.IsRunning()) << "waiting for its uninstaller";
        launcher.Terminate();
        EXPECT_TRUE(TerminateProcess(uninstaller, 1));
        EXPECT_EQ(WaitForSingleObject(uninstaller, Timeout), WAIT_OBJECT_0);
        CloseHandle(uninstaller);
    }
    EXPECT_TRUE(ReadRunLogs("setup").empty());
    EXPECT_TRUE(HasPlan());

    EXPECT_EQ(RunQuiet(folder), std::optional<DWORD>(0));
    const std::vector<RunLog> setups = ReadRunLogs("setup");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(DescribeProfile(ParseProfile(ResponseFileSeenBy(setups[0]))),
              DescribeProfile(UpgradedResponseFile(
                  PreviousFolder, {{"Component-1", "Orvanta Manager and Network Tools"}, {"Component-count", "2"}})));
    EXPECT_EQ(ReadRunLogs("uninst").size(), 1u) << "the second run removed nothing";
    EXPECT_FALSE(HasPlan());
}
