// Faults a real machine throws at the launcher, end to end: the user closes it
// while it waits for the setup's clean-up window, an uninstaller that never ends,
// a clean-up window that never goes, two launchers started at once in one start
// folder, a "setup.iss" that is a folder, and a network settings file in the new
// folder that cannot be overwritten.
#include "tests/win/HardeningSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace harness;
using namespace endtoend;
using namespace hardening;

namespace {

const std::string PreviousUninstallerCommand = "uninst.exe -y -a -f\"" + PreviousFolder + "\\DeIsL1.isu\"";

// Whatever a run that was cut short might still start: none of these programs.
void ExpectNothingStartedAfterwards(const std::vector<std::string>& programs) {
    Sleep(3000);
    for (const std::string& program : programs) {
        for (const RunLog& log : ReadRunLogs(program)) {
            ADD_FAILURE() << program << " started: " << log.Value("command_line");
        }
    }
}

// The user closes the launcher while the worker looks for the clean-up window once
// a second. The clean-up window outlives the close by far: the launcher ends before
// it goes, the setup finishes by itself, and nothing of the launcher's end follows.
void CloseDuringTheCleanUpWait(bool isSilentUpgrade) {
    std::string folder = PrepareStartFolder(true, isSilentUpgrade);
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"WriteRegistration", "1"}, {"CleanupSeconds", "40"}}));
    if (isSilentUpgrade) {
        ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}}));
        InstallPreviousEdition({});
        ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));
    }

    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    if (isSilentUpgrade) {
        Box question = WaitForBox();
        ASSERT_NE(question.handle, nullptr) << "no upgrade question";
        ASSERT_TRUE(Answer(question, IDYES));
    }
    RunLog setup = WaitForOnlyRun("setup", "cleanup_window_shown");
    EXPECT_EQ(NameRunFolders(setup.Value("command_line")), isSilentUpgrade ? SilentSetupCommand : "setup.exe -SMS");
    const DWORD setupId = ProcessIdOf(setup);
    ASSERT_NE(setupId, 0u);

    // Two looks into the wait for the clean-up window.
    SleepUntil(TickOf(setup, "start_tick") + PauseBeforeTheFirstLook + 2000);
    ASSERT_TRUE(launcher.process.IsRunning()) << "the launcher did not wait for the clean-up window";
    EXPECT_NE(FindTopLevelWindow(CleanUpTitle), nullptr);
    // Hidden in the normal mode; showing the progress text in a silent upgrade.
    EXPECT_EQ(IsWindowVisible(launcher.window) != FALSE, isSilentUpgrade);
    if (isSilentUpgrade) {
        EXPECT_EQ(ControlText(launcher.label).rfind(ProgressStem, 0), 0u) << ControlText(launcher.label);
    }
    EXPECT_TRUE(VisibleBoxes(Caption).empty());
    EXPECT_TRUE(ReadRunLogs("catcher").empty());

    ASSERT_TRUE(PostMessageA(launcher.window, WM_CLOSE, 0, 0));
    EXPECT_EQ(launcher.process.WaitForExit(Timeout), std::optional<DWORD>(0));
    const DWORD endTick = GetTickCount();
    EXPECT_NE(FindTopLevelWindow(CleanUpTitle), nullptr) << "the launcher ended only once the clean-up window went";
    EXPECT_TRUE(IsProcessRunning(setupId)) << "the setup did not go on";

    // The setup goes on to its own end; the launcher's worker went with its process.
    setup = WaitForOnlyRun("setup", "exit_code", Timeout);
    EXPECT_GT(static_cast<LONG>(TickOf(setup, "cleanup_window_destroyed") - endTick), 0);
    ExpectNothingStartedAfterwards({"catcher"});
    EXPECT_TRUE(VisibleBoxes(Caption).empty()) << "a box after the launcher's end";
}

}  // namespace

TEST(HardeningFaults, ClosedWhileWaitingForTheCleanUpWindow_EndsAtOnceAndTheSetupGoesOn) {
    CloseDuringTheCleanUpWait(false);
}

TEST(HardeningFaults, ClosedWhileWaitingForTheCleanUpWindowOfASilentUpgrade_EndsAtOnceAndTheSetupGoesOn) {
    CloseDuringTheCleanUpWait(true);
}

// The uninstaller works for an hour: the launcher waits for it with the
// uninstaller's status text and nothing else, until the user closes it; the
// uninstaller goes on, and no setup is started.
TEST(HardeningFaults, AnUninstallerThatNeverEnds_IsWaitedForUntilTheLauncherIsClosed) {
    std::string folder = PrepareStartFolder(true, true);
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"WriteRegistration", "1"}, {"CleanupSeconds", "3"}}));
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"RunSeconds", "3600"}, {"Remove", "1"}}));
    InstallPreviousEdition({"drevik.exe"});
    ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));

    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    Box question = WaitForBox();
    ASSERT_NE(question.handle, nullptr) << "no upgrade question";
    ASSERT_TRUE(Answer(question, IDYES));
    RunLog uninstaller = WaitForOnlyRun("uninst", "module");
    EXPECT_EQ(uninstaller.Value("command_line"), PreviousUninstallerCommand);
    const DWORD uninstallerId = ProcessIdOf(uninstaller);
    ASSERT_NE(uninstallerId, 0u);

    Sampler boxes([] { return std::optional<std::string>(VisibleBoxText()); }, 100);
    std::vector<TextSample> label = SampleText(launcher.label, 20000, 100);
    std::vector<TextSample> boxTexts = boxes.Stop();
    EXPECT_TRUE(launcher.process.IsRunning()) << "the launcher did not wait";
    EXPECT_TRUE(IsProcessRunning(uninstallerId));
    ASSERT_FALSE(label.empty());
    for (const TextSample& sample : label) EXPECT_EQ(sample.text, UninstallingText);
    for (const TextSample& sample : boxTexts) EXPECT_EQ(sample.text, "") << "a box while the uninstaller ran";
    EXPECT_TRUE(ReadRunLogs("setup").empty()) << "the setup started before the removal was over";
    EXPECT_TRUE(IsWindowVisible(launcher.window));

    ASSERT_TRUE(PostMessageA(launcher.window, WM_CLOSE, 0, 0));
    EXPECT_EQ(launcher.process.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_TRUE(IsProcessRunning(uninstallerId)) << "the uninstaller did not go on";
    ExpectNothingStartedAfterwards({"setup", "catcher"});
    EXPECT_EQ(ReadTextFile(folder + "\\setup.iss"), std::optional<std::string>(RecordedResponseFile));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_TRUE(EndProcess(uninstallerId));
}

// The clean-up window stays: a minute later the launcher still runs, hidden, and
// still looks, for once the window goes it finishes within a few looks.
TEST(HardeningFaults, ACleanUpWindowThatNeverGoes_KeepsTheLauncherHiddenAndLooking) {
    std::string folder = PrepareStartFolder(true, false);
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"WriteRegistration", "1"}, {"CleanupSeconds", "-1"}}));

    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    Sampler visibility(VisibilityOf(launcher.window), 50);
    RunLog setup = WaitForOnlyRun("setup", "cleanup_window_shown");
    EXPECT_EQ(setup.Value("command_line"), "setup.exe -SMS");
    const DWORD shownTick = TickOf(setup, "cleanup_window_shown");

    SleepUntil(shownTick + 60000);
    ASSERT_TRUE(launcher.process.IsRunning()) << "the launcher stopped waiting";
    HWND cleanUp = FindTopLevelWindow(CleanUpTitle);
    ASSERT_NE(cleanUp, nullptr);
    EXPECT_FALSE(IsWindowVisible(launcher.window));
    EXPECT_TRUE(ReadRunLogs("catcher").empty()) << "the welcome page opened while the clean-up window was there";
    EXPECT_TRUE(VisibleBoxes(Caption).empty());

    ASSERT_TRUE(PostMessageA(cleanUp, WM_CLOSE, 0, 0));
    setup = WaitForOnlyRun("setup", "cleanup_window_destroyed");
    const DWORD goneTick = TickOf(setup, "cleanup_window_destroyed");
    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    for (const std::string& box : ending.boxes) ADD_FAILURE() << "unexpected box: " << box;
    EXPECT_GE(static_cast<LONG>(ending.tick - goneTick), 0);

    // Hidden once, about three seconds after the start, and never shown again.
    std::vector<TextSample> states = visibility.Stop();
    std::vector<std::string> values = ValuesBefore(states, goneTick);
    EXPECT_EQ(values, (std::vector<std::string>{"visible", "hidden"}));
    std::optional<DWORD> hiddenTick = FirstTickOf(states, "hidden");
    ASSERT_TRUE(hiddenTick.has_value());
    EXPECT_LT(static_cast<LONG>(*hiddenTick - shownTick), 15000) << "hidden only during the wait";

    RunLog catcher = WaitForOnlyRun("catcher", "exit_code");
    EXPECT_TRUE(SameText(catcher.Value("current_directory"), NewFolder)) << catcher.Value("current_directory");
    EXPECT_GE(static_cast<LONG>(TickOf(catcher, "start_tick") - goneTick), 0);
}

// Two launchers in one start folder know nothing of each other: each asks the
// question in a box of its own, each starts its own setup, and each ends.
// One launcher at a time: of two started at once, one finds the other holding
// the machine's launcher mutex and ends without a step of the flow, having
// brought the other's window to the front or, when that window was not up yet,
// said that setup is already running.
TEST(HardeningFaults, TwoLaunchersStartedAtOnce_OnlyOneRunsTheFlow) {
    std::string folder = PrepareStartFolder(true, true);
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"WriteRegistration", "1"}, {"CleanupSeconds", "3"}}));
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}}));
    InstallPreviousEdition({"drevik.exe"});
    ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));

    Process first = StartProgram(folder + "\\OrvantaSetup.exe", "", folder);
    Process second = StartProgram(folder + "\\OrvantaSetup.exe", "", folder);
    ASSERT_TRUE(first.IsStarted() && second.IsStarted());

    const Process* ended = nullptr;
    const Process* running = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (HWND box : VisibleBoxes(Caption)) {
                if (MessageBoxText(box) != "Orvanta 2002 Setup is already running.") continue;
                Box notice;
                notice.handle = box;
                EXPECT_TRUE(Answer(notice, IDOK));
            }
            if (!first.IsRunning()) ended = &first, running = &second;
            if (!second.IsRunning()) ended = &second, running = &first;
            return ended != nullptr;
        },
        Timeout));
    ASSERT_NE(ended, nullptr) << "both launchers went on";
    EXPECT_EQ(ended->WaitForExit(0), std::optional<DWORD>(0));
    EXPECT_TRUE(running->IsRunning());

    Box question = WaitForBox();
    EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
    EXPECT_EQ(ProcessOfWindow(question.handle), running->Id());
    EXPECT_TRUE(Answer(question, IDNO));
    Ending ending = WaitForEndWithoutBoxes(*running);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    for (const std::string& box : ending.boxes) ADD_FAILURE() << "unexpected box: " << box;
    EXPECT_EQ(ReadRunLogs("setup").size(), 1u) << "one setup in all";
    EXPECT_TRUE(WaitUntil([] { return !ReadRunLogs("catcher").empty(); }, Timeout));
    EXPECT_EQ(ReadRunLogs("catcher").size(), 1u) << "one welcome page in all";
    EXPECT_TRUE(ReadRunLogs("uninst").empty());
    EXPECT_EQ(ReadTextFile(folder + "\\setup.iss"), std::optional<std::string>(RecordedResponseFile));
}

// The file test is true only for a file: a folder named "setup.iss" is a missing
// response file, reported once the old edition is gone; nothing is written into it.
TEST(HardeningFaults, ASetupIssThatIsAFolder_IsTreatedAsMissing) {
    std::string folder = PrepareStartFolder(true, true);
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"WriteRegistration", "1"}, {"CleanupSeconds", "3"}}));
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}, {"RunSeconds", "1"}}));
    InstallPreviousEdition({"drevik.exe", "lumarc.exe"});
    const std::string responseFolder = folder + "\\setup.iss";
    ASSERT_TRUE(MakeFolders(responseFolder));

    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    Box question = WaitForBox();
    ASSERT_NE(question.handle, nullptr) << "no upgrade question";
    EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
    ASSERT_TRUE(Answer(question, IDYES));

    // Said before anything is removed.
    Box missing = WaitForBox();
    ASSERT_NE(missing.handle, nullptr) << "no message about the response file";
    EXPECT_TRUE(ReadRunLogs("uninst").empty()) << "the uninstaller ran";
    EXPECT_EQ(missing.text, ResponseFileMissingText);
    EXPECT_TRUE(IsOkBox(missing));
    EXPECT_TRUE(missing.isTopmost);
    EXPECT_TRUE(ReadRunLogs("setup").empty()) << "the setup started while the message was up";
    ASSERT_TRUE(Answer(missing, IDOK));

    RunLog setup = WaitForOnlyRun("setup", "response_file_present");
    EXPECT_EQ(setup.Value("command_line"), "setup.exe -sms");
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(launcher.window); }, Timeout)) << "never hidden";
    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    for (const std::string& box : ending.boxes) ADD_FAILURE() << "unexpected box: " << box;

    EXPECT_TRUE(IsFolder(responseFolder));
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((responseFolder + "\\*").c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        const std::string name = entry.cFileName;
        EXPECT_TRUE(name == "." || name == "..") << "written into the folder: " << name;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey)) << "Orvanta 2001 was removed";
    EXPECT_TRUE(IsFile(PreviousFolder + "\\drevik.exe"));
}

// The new folder already holds a read-only orvanta7.net, and another program has
// it open without sharing (as root, Wine ignores the read-only attribute; the open
// file makes the copy fail there as well): the copy fails without a word, and
// the launcher ends as usual.
TEST(HardeningFaults, ANetworkSettingsFileThatCannotBeReplaced_IsLeftAndTheLauncherEndsNormally) {
    const std::string settings = "[Network]\r\nServer=\\\\school\\orvanta\r\n";
    const std::string oldSettings = "[Network]\r\nServer=\\\\old\\server\r\n";
    std::string folder = PrepareStartFolder(true, false);
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"WriteRegistration", "1"}, {"CleanupSeconds", "3"}}));
    ASSERT_TRUE(WriteTextFile(folder + "\\orvanta7.next", ""));
    ASSERT_TRUE(WriteTextFile(folder + "\\orvanta7.net", settings));
    const std::string target = NewFolder + "\\orvanta7.net";
    ASSERT_TRUE(MakeFolders(NewFolder));
    ASSERT_TRUE(WriteTextFile(target, oldSettings));
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    // The copy the launcher will make fails here too.
    EXPECT_FALSE(CopyFileA((folder + "\\orvanta7.net").c_str(), target.c_str(), FALSE));

    Launcher launcher = StartLauncher(folder);
    EXPECT_NE(launcher.label, nullptr);
    RunLog setup = WaitForOnlyRun("setup", "response_file_present");
    EXPECT_EQ(setup.Value("command_line"), "setup.exe -SMS");
    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    for (const std::string& box : ending.boxes) ADD_FAILURE() << "unexpected box: " << box;
    RunLog catcher = WaitForOnlyRun("catcher", "exit_code");
    EXPECT_TRUE(SameText(catcher.Value("current_directory"), NewFolder)) << catcher.Value("current_directory");
    CloseHandle(held);

    EXPECT_EQ(ReadTextFile(target), std::optional<std::string>(oldSettings));
    EXPECT_NE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ReadTextFile(folder + "\\orvanta7.net"), std::optional<std::string>(settings));
}
