// A plain installation on the real launcher: nothing to upgrade (nothing registered,
// or the user answers No), the setup in its normal mode, the launcher hidden, the
// welcome page of the new edition, the network settings file, and a setup that
// cannot be started.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

using namespace harness;
using namespace endtoend;

namespace {

const std::string NetworkSettings = "[Network]\r\nServer=\\\\school\\orvanta\r\n";
const std::string OldNetworkSettings = "[Network]\r\nServer=\\\\old\\server\r\n";
const std::string NewEditionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002";

struct PlainRun {
    std::string folder;
    Launcher launcher;
    RunLog setup;
    Ending ending;
    std::vector<std::string> labelTexts;
    std::vector<TextSample> visibility;
    DWORD startingSetupTick = 0;  // when the label first showed "Starting Setup.."
};

struct PlainOptions {
    bool isPreviousRegistered = false;  // then the question is answered No
    long progressSeconds = 0;           // how long its dialogs take before the clean-up window
    long cleanUpSeconds = 3;            // how long the setup shows its clean-up window
    bool writesWelcomePage = true;
    bool registers = true;  // else the person cancels it: Orvanta 2002 is not registered after it
    std::function<void(const std::string& folder)> prepare;  // more fixtures in the start folder
    std::string currentFolder;  // the launcher's current folder at its start; empty: the start folder
};

// Runs the launcher to its end, answering No when the question comes, and checks
// what every plain installation does.
PlainRun RunPlainInstall(const PlainOptions& options) {
    PlainRun run;
    run.folder = PrepareStartFolder(true, true);
    EXPECT_TRUE(WriteStandInOptions(run.folder, "setup",
                                    {{"ProgressSeconds", std::to_string(options.progressSeconds)},
                                     {"WriteRegistration", options.registers ? "1" : "0"},
                                     {"CleanupSeconds", std::to_string(options.cleanUpSeconds)},
                                     {"WelcomePage", options.writesWelcomePage ? "1" : "0"}}));
    // An uninstaller the launcher could find, should it wrongly go for an upgrade.
    EXPECT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}}));
    if (options.isPreviousRegistered) InstallPreviousEdition({"drevik.exe", "lumarc.exe"});
    if (options.prepare) options.prepare(run.folder);

    run.launcher = StartLauncher(run.folder, options.currentFolder);
    if (run.launcher.label == nullptr) return run;
    TextSampler label(run.launcher.label, 20);
    Sampler visibility(VisibilityOf(run.launcher.window), 20);

    if (options.isPreviousRegistered) {
        Box question = WaitForBox();
        EXPECT_NE(question.handle, nullptr) << "no upgrade question";
        EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
        EXPECT_TRUE(question.hasYes && question.hasNo && !question.hasOk && !question.hasCancel);
        EXPECT_TRUE(question.isTopmost);
        EXPECT_EQ(ControlText(run.launcher.label), PreparingText);
        EXPECT_TRUE(ReadRunLogs("setup").empty()) << "the setup started before the answer";
        EXPECT_TRUE(Answer(question, IDNO));
    }

    run.setup = WaitForOnlyRun("setup", "response_file_present");
    EXPECT_EQ(run.setup.Value("command_line"), "setup.exe -SMS");
    EXPECT_TRUE(SameText(run.setup.Value("current_directory"), run.folder)) << run.setup.Value("current_directory");
    EXPECT_TRUE(SameText(run.setup.Value("module"), run.folder + "\\setup.exe")) << run.setup.Value("module");

    run.ending = WaitForEndWithoutBoxes(run.launcher.process);
    EXPECT_EQ(run.ending.exitCode, std::optional<DWORD>(options.registers ? 0 : 1603));
    EXPECT_TRUE(run.ending.boxes.empty()) << "unexpected box: " << run.ending.boxes.front();
    std::vector<TextSample> labelSamples = label.Stop();
    run.labelTexts = TextsOf(labelSamples);
    run.startingSetupTick = FirstTickOf(labelSamples, StartingSetupText).value_or(0);
    run.visibility = visibility.Stop();
    run.setup = WaitForOnlyRun("setup", "exit_code");  // the whole run of the setup now

    // Nothing of an upgrade.
    EXPECT_TRUE(ReadRunLogs("uninst").empty());
    EXPECT_FALSE(IsFile(run.folder + "\\setup.iss"));
    EXPECT_EQ(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey), options.isPreviousRegistered);
    // The label: the first text (maybe too quick to be seen), then "Starting Setup.."
    // until the end.
    std::vector<std::string> expected = {PreparingText, StartingSetupText};
    if (!run.labelTexts.empty() && run.labelTexts.front() == StartingSetupText) expected.erase(expected.begin());
    EXPECT_EQ(run.labelTexts, expected);
    EXPECT_NE(run.startingSetupTick, 0u);
    // The outcome is the registration's word at the end, and so is the exit code.
    const std::vector<std::string> logs = TempEntries("OrvantaSetup-*.log", false);
    EXPECT_EQ(logs.size(), 1u);
    if (!logs.empty()) {
        ExpectLogLinesInOrder(ReadTextFile(logs[0]).value_or(""),
                              {"Setup: every process of its job has ended",
                               options.registers ? "Outcome: the installation succeeded"
                                                 : "Outcome: the installation failed (Orvanta 2002 is not registered "
                                                   "after the setup)",
                               options.registers ? "End: exit code 0" : "End: exit code 1603"},
                              "the plain installation");
    }
    return run;
}

// The catcher's one run, once the launcher has opened the welcome page.
RunLog WelcomePageRun() {
    RunLog catcher = WaitForOnlyRun("catcher", "exit_code");
    EXPECT_TRUE(NamesFile(catcher.Value("file"), catcher.Value("current_directory"), "welcome.htm"))
        << catcher.Value("file") << " in " << catcher.Value("current_directory");
    EXPECT_TRUE(SameText(catcher.Value("current_directory"), NewFolder)) << catcher.Value("current_directory");
    EXPECT_EQ(catcher.Value("show_command"), std::to_string(SW_SHOWMAXIMIZED));
    return catcher;
}

// No document is opened: the catcher does not run, also a while after the end.
void ExpectNoWelcomePage() {
    Sleep(3000);
    for (const RunLog& catcher : ReadRunLogs("catcher")) ADD_FAILURE() << "opened " << catcher.Value("file");
}

}  // namespace

// A person takes 37 s over the setup's dialogs, and its clean-up window comes
// only at its end: long after the launcher's first look, which finds none. The
// launcher waits for the setup all the same, and then opens the welcome page and
// copies the network settings.
TEST(EndToEndPlainInstall, ASetupOfFortySecondsWithItsCleanUpWindowAtItsEnd_GetsItsPageAndSettings) {
    PlainOptions options;
    options.progressSeconds = 37;
    options.cleanUpSeconds = 3;
    options.prepare = [](const std::string& folder) {
        ASSERT_TRUE(WriteTextFile(folder + "\\orvanta7.next", ""));
        ASSERT_TRUE(WriteTextFile(folder + "\\orvanta7.net", NetworkSettings));
    };
    PlainRun run = RunPlainInstall(options);
    const DWORD setupEnd = TickOf(run.setup, "cleanup_window_destroyed");
    EXPECT_GE(run.ending.tick + 100, setupEnd) << "the launcher ended before the setup";
    EXPECT_GE(setupEnd, TickOf(run.setup, "start_tick") + 39000) << "the setup was shorter than meant";
    RunLog catcher = WelcomePageRun();
    EXPECT_GE(TickOf(catcher, "start_tick") + 100, setupEnd);
    EXPECT_EQ(ReadTextFile(NewFolder + "\\orvanta7.net"), std::optional<std::string>(NetworkSettings));
}

// The clean-up window outlives the launcher's fixed pauses, so the end has to
// wait for it.
TEST(EndToEndPlainInstall, NothingRegistered_StartsTheSetupHidesOpensTheWelcomePageAfterTheCleanUpWindow) {
    PlainOptions options;
    options.cleanUpSeconds = 20;
    PlainRun run = RunPlainInstall(options);
    ASSERT_TRUE(run.setup.Has("cleanup_window_destroyed"));

    // Hidden about three seconds after the setup's start, while the setup runs.
    std::optional<DWORD> hiddenTick = FirstTickOf(run.visibility, "hidden");
    ASSERT_TRUE(hiddenTick.has_value()) << "never hidden";
    EXPECT_EQ(run.visibility.front().text, "visible");
    EXPECT_GE(*hiddenTick, run.startingSetupTick + 2000);
    EXPECT_LE(*hiddenTick, run.startingSetupTick + 8000);
    EXPECT_GE(*hiddenTick, TickOf(run.setup, "start_tick"));
    EXPECT_LT(*hiddenTick, TickOf(run.setup, "cleanup_window_destroyed"));
    // Never shown again; the window goes with the process.
    for (const TextSample& state : run.visibility) {
        if (state.tick > *hiddenTick) {
            EXPECT_NE(state.text, "visible") << "shown again " << state.tick - *hiddenTick << " ms after hiding";
        }
    }

    // The end comes shortly after the clean-up window has gone, not before.
    DWORD cleanUpGone = TickOf(run.setup, "cleanup_window_destroyed");
    EXPECT_GE(run.ending.tick + 1000, cleanUpGone);
    EXPECT_LE(run.ending.tick, cleanUpGone + 5000);
    EXPECT_GE(cleanUpGone - TickOf(run.setup, "cleanup_window_shown"), 19000u);

    RunLog catcher = WelcomePageRun();
    EXPECT_GE(TickOf(catcher, "start_tick") + 1000, cleanUpGone);
}

// The start folder is the launcher's own folder, whatever folder it was started
// in: a setup.exe in the Windows folder, the current one, is not the medium's.
TEST(EndToEndPlainInstall, StartedInTheWindowsFolder_InstallsFromItsOwnFolder) {
    ASSERT_TRUE(CopyInto(HarnessProgram("setup.exe"), WindowsFolder()));
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "setup", {{"ExitCode", "1"}}));
    PlainOptions options;
    options.currentFolder = WindowsFolder();
    // RunPlainInstall checks that the one setup run was the start folder's, run there.
    PlainRun run = RunPlainInstall(options);
    EXPECT_EQ(run.setup.Value("exit_code"), "0");
    WelcomePageRun();
}

TEST(EndToEndPlainInstall, AnswerNo_InstallsAsIfNothingWereRegistered) {
    PlainOptions options;
    options.isPreviousRegistered = true;
    options.cleanUpSeconds = 17;
    PlainRun run = RunPlainInstall(options);
    ASSERT_TRUE(run.setup.Has("cleanup_window_destroyed"));
    EXPECT_EQ(run.labelTexts.front(), PreparingText);

    std::optional<DWORD> hiddenTick = FirstTickOf(run.visibility, "hidden");
    ASSERT_TRUE(hiddenTick.has_value()) << "never hidden";
    EXPECT_GE(*hiddenTick, run.startingSetupTick + 2000);
    EXPECT_LE(*hiddenTick, run.startingSetupTick + 8000);

    DWORD cleanUpGone = TickOf(run.setup, "cleanup_window_destroyed");
    EXPECT_GE(run.ending.tick + 1000, cleanUpGone);
    EXPECT_LE(run.ending.tick, cleanUpGone + 5000);
    WelcomePageRun();
    // The old edition is left as it was.
    EXPECT_TRUE(IsFile(PreviousFolder + "\\DeIsL1.isu"));
}

TEST(EndToEndPlainInstall, NetworkSettingsWithTheirMarker_AreCopiedOverTheNewFoldersFile) {
    PlainOptions options;
    options.prepare = [](const std::string& folder) {
        ASSERT_TRUE(WriteTextFile(folder + "\\orvanta7.next", ""));
        ASSERT_TRUE(WriteTextFile(folder + "\\orvanta7.net", NetworkSettings));
        ASSERT_TRUE(MakeFolders(NewFolder));
        ASSERT_TRUE(WriteTextFile(NewFolder + "\\orvanta7.net", OldNetworkSettings));
    };
    PlainRun run = RunPlainInstall(options);

    EXPECT_EQ(ReadTextFile(NewFolder + "\\orvanta7.net"), std::optional<std::string>(NetworkSettings));
    EXPECT_EQ(ReadTextFile(run.folder + "\\orvanta7.net"), std::optional<std::string>(NetworkSettings));
    EXPECT_TRUE(IsFile(run.folder + "\\orvanta7.next"));
    EXPECT_FALSE(IsFile(NewFolder + "\\orvanta7.next"));
    WelcomePageRun();
}

TEST(EndToEndPlainInstall, NetworkSettingsWithoutTheMarker_AreNotCopied) {
    PlainOptions options;
    options.prepare = [](const std::string& folder) {
        ASSERT_TRUE(WriteTextFile(folder + "\\orvanta7.net", NetworkSettings));
        ASSERT_TRUE(MakeFolders(NewFolder));
        ASSERT_TRUE(WriteTextFile(NewFolder + "\\orvanta7.net", OldNetworkSettings));
    };
    PlainRun run = RunPlainInstall(options);

    EXPECT_EQ(ReadTextFile(NewFolder + "\\orvanta7.net"), std::optional<std::string>(OldNetworkSettings));
    WelcomePageRun();
}

// The person cancels the usual setup: nothing is installed, no page is opened,
// and the run ends with 1603.
TEST(EndToEndPlainInstall, ASetupThePersonCancels_EndsWith1603AndOpensNothing) {
    PlainOptions options;
    options.registers = false;
    PlainRun run = RunPlainInstall(options);
    EXPECT_FALSE(run.setup.Has("registration_written"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, NewEditionKey));
    ExpectNoWelcomePage();
}

// Opening a folder through the shell would run the catcher too: it is made the
// handler of folders here, so that a folder opened by mistake is seen.
TEST(EndToEndPlainInstall, AFolderNamedWelcomeHtm_OpensNothing) {
    const std::string catcher = "\"" + HarnessProgram("catcher.exe") + "\" \"%1\"";
    for (const char* type : {"Folder", "Directory"}) {
        ASSERT_EQ(SetRegistryString(HKEY_CLASSES_ROOT, std::string(type) + "\\shell\\open\\command", "", catcher),
                  ERROR_SUCCESS);
    }
    PlainOptions options;
    options.writesWelcomePage = false;
    options.prepare = [](const std::string&) { ASSERT_TRUE(MakeFolders(NewFolder + "\\welcome.htm")); };
    PlainRun run = RunPlainInstall(options);

    EXPECT_TRUE(run.setup.Has("registration_written"));
    EXPECT_TRUE(IsFolder(NewFolder + "\\welcome.htm"));
    ExpectNoWelcomePage();
}

TEST(EndToEndPlainInstall, SetupMissing_SaysSoAndStaysUntilClosed) {
    std::string folder = PrepareStartFolder(false, true);
    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    Sampler visibility(VisibilityOf(launcher.window), 20);

    Box box = WaitForBox();
    ASSERT_NE(box.handle, nullptr);
    EXPECT_EQ(box.text, "Setup was not able to start SETUP.EXE. Please run it manually.");
    EXPECT_TRUE(IsOkBox(box));
    EXPECT_TRUE(box.isTopmost);
    EXPECT_EQ(ControlText(launcher.label), StartingSetupText);
    ASSERT_TRUE(Answer(box, IDOK));

    // Longer than the pause after which a started setup would have hidden the window.
    Sleep(6000);
    EXPECT_TRUE(launcher.process.IsRunning());
    EXPECT_TRUE(IsWindowVisible(launcher.window));
    EXPECT_EQ(ControlText(launcher.label), StartingSetupText);
    EXPECT_EQ(VisibleBoxText(), "");

    DWORD closeTick = GetTickCount();
    ASSERT_TRUE(PostMessageA(launcher.window, WM_CLOSE, 0, 0));
    EXPECT_EQ(launcher.process.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_EQ(ValuesBefore(visibility.Stop(), closeTick), std::vector<std::string>{"visible"});
    EXPECT_TRUE(ReadRunLogs("uninst").empty());
    ExpectNoWelcomePage();
}
