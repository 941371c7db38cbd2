// An upgrade that cannot go silent falls back to the setup's usual mode: no
// uninstaller to be found, no response file, or one that cannot be read. The
// launcher says so, starts "setup.exe -sms", hides itself, reports no completion
// and still opens the new edition's welcome page. What it finds missing on the
// medium it finds before anything of Orvanta 2001 is touched: a setup.exe that
// is not there leaves the old edition as it was and the window up.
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

// Answers Yes to the question, then OK to each expected box in turn (the label
// showing the text given while they are up), and follows the usual-mode setup
// to the launcher's end.
FallbackRun RunFallback(bool withUninstaller, const std::function<void(const std::string& folder)>& prepare,
                        const std::function<std::vector<ExpectedBox>(const std::string& folder)>& expectedBoxes,
                        const std::string& labelDuringBoxes = UninstallingText) {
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
        EXPECT_EQ(ControlText(launcher.label), labelDuringBoxes);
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
    // The usual setup installed Orvanta 2002: the registration says so at the end.
    const std::vector<std::string> logs = TempEntries("OrvantaSetup-*.log", false);
    EXPECT_EQ(logs.size(), 1u);
    if (!logs.empty()) {
        ExpectLogLinesInOrder(ReadTextFile(logs[0]).value_or(""),
                              {"Setup: setup.exe -sms", "Outcome: the installation succeeded", "End: exit code 0"},
                              "the usual setup after the fallback");
    }
    run.labelTexts = TextsOf(label.Stop());
    std::vector<std::string> states = ValuesBefore(visibility.Stop(), hiddenTick - 100);
    EXPECT_EQ(std::count(states.begin(), states.end(), "hidden"), 0) << "hidden before its time";

    // No progress text ever: the label kept the text it had during the boxes.
    std::vector<std::string> texts = run.labelTexts;
    if (labelDuringBoxes != PreparingText && !texts.empty() && texts.front() == PreparingText) {
        texts.erase(texts.begin());
    }
    if (!texts.empty() && texts.front() == StoppingText) texts.erase(texts.begin());
    EXPECT_EQ(texts, std::vector<std::string>{labelDuringBoxes});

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

// Nothing is removed before the silent setup can run: the medium is looked at
// first, Orvanta 2001 stays registered and in place.
TEST(EndToEndUpgradeFallback, ResponseFileMissing_SaysSoBeforeAnyRemovalAndRunsTheSetupInTheUsualMode) {
    FallbackRun run = RunFallback(
        true, [](const std::string&) {},
        [](const std::string&) { return std::vector<ExpectedBox>{{ResponseFileMissingText, true}}; }, PreparingText);
    EXPECT_TRUE(ReadRunLogs("uninst").empty()) << "the uninstaller ran";
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(IsFile(PreviousFolder + "\\drevik.exe"));
    EXPECT_FALSE(IsFile(run.folder + "\\setup.iss"));
    EXPECT_EQ(run.setup.Value("response_file_present"), "0");
    EXPECT_TRUE(RunFoldersLeft().empty());
}

// A setup.iss that another program holds open without sharing cannot be read
// (Wine ignores the read-only attribute for root, so this is how a file that
// cannot be had is made here): as missing, before any removal.
TEST(EndToEndUpgradeFallback, ResponseFileThatCannotBeRead_SaysSoBeforeAnyRemovalAndRunsTheSetupInTheUsualMode) {
    HANDLE held = INVALID_HANDLE_VALUE;
    FallbackRun run = RunFallback(
        true,
        [&held](const std::string& folder) {
            ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));
            held = CreateFileA((folder + "\\setup.iss").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
        },
        [](const std::string&) { return std::vector<ExpectedBox>{{ResponseFileMissingText, true}}; }, PreparingText);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_TRUE(ReadRunLogs("uninst").empty()) << "the uninstaller ran";
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(IsFile(PreviousFolder + "\\drevik.exe"));
    EXPECT_EQ(ReadTextFile(run.folder + "\\setup.iss"), std::optional<std::string>(RecordedResponseFile));
    EXPECT_TRUE(RunFoldersLeft().empty());
}

// No setup.exe on the medium: said at once, Orvanta 2001 left as it was, the
// window up until the user closes it.
TEST(EndToEndUpgradeFallback, SetupMissing_SaysSoBeforeAnyRemovalAndStaysUntilClosed) {
    std::string folder = PrepareStartFolder(false, true);
    ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}, {"RunSeconds", "1"}}));
    InstallPreviousEdition({"drevik.exe", "lumarc.exe"});
    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    Box question = WaitForBox();
    EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
    ASSERT_TRUE(Answer(question, IDYES));

    Box box = WaitForBox();
    ASSERT_NE(box.handle, nullptr);
    EXPECT_EQ(box.text, "Setup was not able to start SETUP.EXE. Please run it manually.");
    EXPECT_TRUE(IsOkBox(box));
    EXPECT_TRUE(box.isTopmost);
    ASSERT_TRUE(Answer(box, IDOK));
    Sleep(4000);
    EXPECT_TRUE(launcher.process.IsRunning());
    EXPECT_TRUE(IsWindowVisible(launcher.window));
    EXPECT_EQ(VisibleBoxText(), "");
    ASSERT_TRUE(PostMessageA(launcher.window, WM_CLOSE, 0, 0));
    EXPECT_EQ(launcher.process.WaitForExit(Timeout), std::optional<DWORD>(0));

    EXPECT_TRUE(ReadRunLogs("uninst").empty()) << "the uninstaller ran";
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    for (const char* file : {"\\DeIsL1.isu", "\\drevik.exe", "\\lumarc.exe"}) {
        EXPECT_TRUE(IsFile(PreviousFolder + file)) << file;
    }
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Orvanta 2002 Setup", KEY_WOW64_32KEY))
        << "no plan";
    EXPECT_EQ(ReadTextFile(folder + "\\setup.iss"), std::optional<std::string>(RecordedResponseFile));
    EXPECT_TRUE(RunFoldersLeft().empty());
}
