// An upgrade that cannot go silent falls back to the setup's usual mode: no
// uninstaller to be found, no response file, or a response file that cannot be
// written. The launcher says so, starts "setup.exe -sms", hides itself, reports no
// completion and still opens the new edition's welcome page.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace harness;
using namespace endtoend;

namespace {

struct ExpectedBox {
    std::string text;
    bool isTopmost;  // MB_SYSTEMMODAL
};

struct FallbackRun {
    std::string folder;
    RunLog setup;
    std::vector<std::string> labelTexts;
};

// Answers Yes to the question, then OK to each expected box in turn, and follows
// the usual-mode setup to the launcher's end.
FallbackRun RunFallback(bool withUninstaller, const std::function<void(const std::string& folder)>& prepare,
                        const std::function<std::vector<ExpectedBox>(const std::string& folder)>& expectedBoxes) {
    FallbackRun run;
    run.folder = PrepareStartFolder(true, withUninstaller);
    EXPECT_TRUE(WriteStandInOptions(run.folder, "setup", {{"WriteRegistration", "1"}, {"CleanupSeconds", "3"}}));
    EXPECT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}, {"RunSeconds", "1"}}));
    InstallPreviousEdition({"drevik.exe", "lumarc.exe"});
    prepare(run.folder);

    Launcher launcher = StartLauncher(run.folder);
    if (launcher.label == nullptr) return run;
    TextSampler label(launcher.label, 20);
    HWND window = launcher.window;
    Sampler visibility(VisibilityOf(window), 20);

    Box question = WaitForBox();
    EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
    EXPECT_TRUE(Answer(question, IDYES));

    DWORD lastAnswerTick = 0;
    for (const ExpectedBox& expected : expectedBoxes(run.folder)) {
        Box box = WaitForBox();
        EXPECT_NE(box.handle, nullptr) << "no box saying: " << expected.text;
        if (box.handle == nullptr) return run;
        EXPECT_EQ(box.text, expected.text);
        EXPECT_TRUE(IsOkBox(box)) << box.text;
        EXPECT_EQ(box.isTopmost, expected.isTopmost) << box.text;
        EXPECT_TRUE(ReadRunLogs("setup").empty()) << "the setup started while this was up: " << box.text;
        EXPECT_EQ(ControlText(launcher.label), UninstallingText);
        EXPECT_TRUE(Answer(box, IDOK));
        lastAnswerTick = GetTickCount();
    }

    run.setup = WaitForOnlyRun("setup", "response_file_present");
    EXPECT_EQ(run.setup.Value("command_line"), "setup.exe -sms");
    EXPECT_TRUE(SameText(run.setup.Value("current_directory"), run.folder)) << run.setup.Value("current_directory");

    // Hidden about three seconds after the start, as in the usual mode; nothing more
    // is said, and the launcher ends.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }, Timeout)) << "never hidden";
    DWORD hiddenTick = GetTickCount();
    EXPECT_GE(hiddenTick, lastAnswerTick + 2000);
    EXPECT_LE(hiddenTick, lastAnswerTick + 8000);
    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(ending.boxes.empty()) << "unexpected box: " << ending.boxes.front();
    run.labelTexts = TextsOf(label.Stop());
    std::vector<std::string> states = ValuesBefore(visibility.Stop(), hiddenTick - 100);
    EXPECT_EQ(std::count(states.begin(), states.end(), "hidden"), 0) << "hidden before its time";

    // No progress text ever: the label kept the uninstaller's text.
    std::vector<std::string> texts = run.labelTexts;
    if (!texts.empty() && texts.front() == PreparingText) texts.erase(texts.begin());
    if (!texts.empty() && texts.front() == StoppingText) texts.erase(texts.begin());
    EXPECT_EQ(texts, std::vector<std::string>{UninstallingText});

    RunLog catcher = WaitForOnlyRun("catcher", "exit_code");
    EXPECT_TRUE(SameText(catcher.Value("current_directory"), NewFolder)) << catcher.Value("current_directory");
    EXPECT_EQ(catcher.Value("show_command"), std::to_string(SW_SHOWMAXIMIZED));
    return run;
}

}  // namespace

TEST(EndToEndUpgradeFallback, NoUninstallerToBeFound_SaysBothMessagesAndRunsTheSetupInTheUsualMode) {
    FallbackRun run = RunFallback(
        false, [](const std::string& folder) { ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile)); },
        [](const std::string&) {
            return std::vector<ExpectedBox>{
                {"Setup cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might remain.",
                 false},
                {UpgradeFailedText, true}};
        });
    EXPECT_TRUE(ReadRunLogs("uninst").empty());
    // The previous edition stays, and the response file is not touched.
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(IsFile(PreviousFolder + "\\drevik.exe"));
    EXPECT_EQ(ReadTextFile(run.folder + "\\setup.iss"), std::optional<std::string>(RecordedResponseFile));
}

TEST(EndToEndUpgradeFallback, ResponseFileMissing_SaysSoAfterTheRemovalAndRunsTheSetupInTheUsualMode) {
    FallbackRun run = RunFallback(
        true, [](const std::string&) {},
        [](const std::string&) {
            // The removal is over by the time the message comes.
            RunLog uninstaller = WaitForOnlyRun("uninst", "exit_code");
            EXPECT_EQ(uninstaller.Value("command_line"),
                      "uninst.exe -y -a -f\"C:\\Program Files\\Orvanta 2001\\DeIsL1.isu\"");
            return std::vector<ExpectedBox>{{ResponseFileMissingText, true}};
        });
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_FALSE(IsFile(run.folder + "\\setup.iss"));
    EXPECT_EQ(run.setup.Value("response_file_present"), "0");
}

// Wine ignores the read-only attribute for root: the file is held open without
// sharing instead, as another program on Windows would, so that every write fails.
TEST(EndToEndUpgradeFallback, ResponseFileThatCannotBeWritten_SaysSoAndRunsTheSetupInTheUsualMode) {
    HANDLE held = INVALID_HANDLE_VALUE;
    FallbackRun run = RunFallback(
        true,
        [&held](const std::string& folder) {
            ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));
            held = CreateFileA((folder + "\\setup.iss").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
            ASSERT_FALSE(WritePrivateProfileStringA("moi", "moi", "probe", (folder + "\\setup.iss").c_str()));
        },
        [](const std::string& folder) {
            WaitForOnlyRun("uninst", "exit_code");
            return std::vector<ExpectedBox>{{"Unable to write to " + folder + "\\setup.iss", true},
                                            {UpgradeFailedText, true}};
        });
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_EQ(ReadTextFile(run.folder + "\\setup.iss"), std::optional<std::string>(RecordedResponseFile));
}
