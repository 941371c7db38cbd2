// A silent upgrade of the previous edition on the real launcher, for each
// combination of its optional components: the question answered Yes, the old
// edition's uninstaller, the response file, the silent setup with the growing
// progress text, the completion message after the clean-up window, the welcome page.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

using namespace harness;
using namespace endtoend;

namespace {

struct UpgradeCase {
    const char* name;
    std::vector<std::string> componentFiles;  // in the previous installation's folder
    // The component entries the launcher writes besides "Component-0".
    std::vector<std::pair<std::string, std::string>> componentEntries;
    long cleanUpSeconds;                 // of the setup's clean-up window
    bool isResponseFileDated1975 = false;
};

WORD WriteYearOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    SYSTEMTIME time = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    FileTimeToSystemTime(&data.ftLastWriteTime, &time);
    return time.wYear;
}

// The label's texts as sampled: the status texts of the case, each at most once and
// in their order (quick ones may be missed), then the progress text from three
// dots on, one dot more at each change, about one change per two seconds.
void ExpectLabelSequence(const std::vector<TextSample>& samples, const std::vector<std::string>& statuses) {
    size_t nextStatus = 0;
    std::vector<TextSample> progress;
    bool hasUninstalling = false;
    for (const TextSample& sample : samples) {
        if (sample.text.empty()) continue;  // read once the launcher was gone
        if (DotsOf(sample.text) >= 0) {
            progress.push_back(sample);
            continue;
        }
        EXPECT_TRUE(progress.empty()) << "status text after the progress text: " << sample.text;
        auto found = std::find(statuses.begin() + static_cast<std::ptrdiff_t>(nextStatus), statuses.end(), sample.text);
        EXPECT_NE(found, statuses.end()) << "unexpected or out of order: " << sample.text;
        if (found != statuses.end()) nextStatus = static_cast<size_t>(found - statuses.begin()) + 1;
        hasUninstalling = hasUninstalling || sample.text == UninstallingText;
    }
    EXPECT_TRUE(hasUninstalling) << "the uninstaller's text was not seen";
    ASSERT_GE(progress.size(), 4u) << "too few progress texts";
    EXPECT_EQ(DotsOf(progress.front().text), 3);
    for (size_t index = 1; index < progress.size(); ++index) {
        EXPECT_EQ(DotsOf(progress[index].text), DotsOf(progress[index - 1].text) + 1) << "change " << index;
    }
    DWORD meanInterval = (progress.back().tick - progress.front().tick) / static_cast<DWORD>(progress.size() - 1);
    EXPECT_GE(meanInterval, 1500u);
    EXPECT_LE(meanInterval, 3000u);
}

void RunSilentUpgrade(const UpgradeCase& upgrade) {
    std::string folder = PrepareStartFolder(true, true);
    ASSERT_TRUE(WriteStandInOptions(folder, "setup",
                                    {{"WriteRegistration", "1"},
                                     {"CleanupSeconds", std::to_string(upgrade.cleanUpSeconds)}}));
    // The uninstaller works for a while, so that its status text can be seen.
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}, {"RunSeconds", "2"}}));
    InstallPreviousEdition(upgrade.componentFiles);
    const std::string responseFile = folder + "\\setup.iss";
    ASSERT_TRUE(WriteTextFile(responseFile, RecordedResponseFile));
    if (upgrade.isResponseFileDated1975) {
        ASSERT_TRUE(SetFileTimes(responseFile, 1975));
        ASSERT_EQ(WriteYearOf(responseFile), 1975);
    }

    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    TextSampler label(launcher.label, 20);
    Sampler visibility(VisibilityOf(launcher.window), 20);

    Box question = WaitForBox();
    ASSERT_NE(question.handle, nullptr) << "no upgrade question";
    EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
    EXPECT_TRUE(question.hasYes && question.hasNo && !question.hasOk && !question.hasCancel);
    EXPECT_TRUE(question.isTopmost);
    ASSERT_TRUE(Answer(question, IDYES));

    // The old edition's own uninstaller, the one in the Windows folder, waited for.
    RunLog uninstaller = WaitForOnlyRun("uninst", "exit_code");
    EXPECT_EQ(uninstaller.Value("command_line"), "uninst.exe -y -a -f\"C:\\Program Files\\Orvanta 2001\\DeIsL1.isu\"");
    EXPECT_TRUE(SameText(uninstaller.Value("current_directory"), folder)) << uninstaller.Value("current_directory");
    EXPECT_TRUE(SameText(uninstaller.Value("module"), WindowsFolder() + "\\uninst.exe")) << uninstaller.Value("module");
    EXPECT_EQ(uninstaller.Value("removed_registration"), "Orvanta 2001");

    RunLog setup = WaitForOnlyRun("setup", "response_file_present");
    // The setup is given the run folder's copy and its log there.
    const std::string runCopy = setup.Value("response_file");
    const std::string runFolder = runCopy.substr(0, runCopy.rfind('\\'));
    EXPECT_TRUE(SameText(runFolder.substr(0, runFolder.rfind('\\') + 1), TempFolder())) << runCopy;
    EXPECT_EQ(NameRunFolders(setup.Value("command_line")), SilentSetupCommand);
    EXPECT_TRUE(SameText(setup.Value("current_directory"), folder)) << setup.Value("current_directory");
    EXPECT_EQ(setup.Value("response_file_present"), "1");
    EXPECT_GE(TickOf(setup, "start_tick"), TickOf(uninstaller, "primary_thread_end"));

    // The copy holds the old folder and the components found, before the silent
    // setup reads it; every recorded entry else is kept. The medium's own file
    // stays as it was.
    const Profile expected = UpgradedResponseFile(PreviousFolder, upgrade.componentEntries);
    std::optional<std::string> given = ResponseFileGiven(setup);
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(DescribeProfile(ParseProfile(*given)), DescribeProfile(expected));
    ASSERT_EQ(expected.back().name, "moi");
    EXPECT_EQ(ReadTextFile(responseFile), std::optional<std::string>(RecordedResponseFile));

    // Completion is reported once the clean-up window has gone.
    Box done = WaitForBox();
    ASSERT_NE(done.handle, nullptr) << "no completion message";
    EXPECT_EQ(done.text, CompletedText);
    EXPECT_TRUE(IsOkBox(done));
    EXPECT_TRUE(done.isTopmost);
    setup = WaitForOnlyRun("setup", "cleanup_window_destroyed", 1000);
    DWORD cleanUpGone = TickOf(setup, "cleanup_window_destroyed");
    EXPECT_GE(done.tick + 1000, cleanUpGone);
    EXPECT_EQ(FindTopLevelWindow(CleanUpTitle), nullptr);
    // The setup was started after the uninstaller's end, and the launcher pauses
    // 15 s after that start.
    EXPECT_GE(done.tick + 100, TickOf(uninstaller, "primary_thread_end") + 15000)
        << "before the pause after the setup's start was over";

    // The dots stand still while the message is up.
    std::vector<TextSample> whileDone = SampleText(launcher.label, 5000, 50);
    ASSERT_EQ(whileDone.size(), 1u) << "the progress text changed while the message was up";
    EXPECT_GE(DotsOf(whileDone.front().text), 3) << whileDone.front().text;
    EXPECT_TRUE(IsWindowVisible(launcher.window));
    DWORD okTick = GetTickCount();
    ASSERT_TRUE(Answer(done, IDOK));

    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(ending.boxes.empty()) << "unexpected box: " << ending.boxes.front();
    std::vector<TextSample> labelSamples = label.Stop();
    // Visible all along in a silent upgrade.
    EXPECT_EQ(ValuesBefore(visibility.Stop(), okTick), std::vector<std::string>{"visible"});

    std::vector<std::string> statuses = {PreparingText, StoppingText, UninstallingText, InstallingText};
    bool hasNetworkTools = std::find(upgrade.componentFiles.begin(), upgrade.componentFiles.end(), "lumarc.exe") !=
                           upgrade.componentFiles.end();
    if (hasNetworkTools) statuses.push_back(NetworkText);
    ExpectLabelSequence(labelSamples, statuses);
    // The progress text froze at what the message showed over, and had grown until
    // the launcher stopped waiting for the clean-up window.
    std::vector<std::string> texts = TextsOf(labelSamples);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), whileDone.front().text);
    for (const TextSample& sample : labelSamples) {
        if (!sample.text.empty()) {
            EXPECT_LE(sample.tick, done.tick) << "changed after the message: " << sample.text;
        }
    }
    if (upgrade.cleanUpSeconds > 16) {
        DWORD pauseOver = TickOf(setup, "start_tick") + 15000;
        bool grewDuringTheWait = std::any_of(labelSamples.begin(), labelSamples.end(), [&](const TextSample& s) {
            return DotsOf(s.text) > 3 && s.tick > pauseOver && s.tick <= done.tick;
        });
        EXPECT_TRUE(grewDuringTheWait) << "no dot while the launcher waited for the clean-up window";
    }

    RunLog catcher = WaitForOnlyRun("catcher", "exit_code");
    EXPECT_TRUE(NamesFile(catcher.Value("file"), catcher.Value("current_directory"), "welcome.htm"))
        << catcher.Value("file");
    EXPECT_TRUE(SameText(catcher.Value("current_directory"), NewFolder)) << catcher.Value("current_directory");
    EXPECT_EQ(catcher.Value("show_command"), std::to_string(SW_SHOWMAXIMIZED));
    EXPECT_GE(TickOf(catcher, "start_tick"), okTick);

    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_FALSE(IsFolder(PreviousFolder));
    EXPECT_FALSE(IsFolder(runFolder)) << "the run folder goes with the run";
}

const UpgradeCase NoComponents = {"no optional component", {}, {{"Component-count", "1"}}, 19};
const UpgradeCase QuorvelOnly = {"Quorvel only",
                                 {"drevik.exe"},
                                 {{"Component-1", "Quorvel Technology"}, {"Component-count", "2"}},
                                 19};
const UpgradeCase NetworkToolsOnly = {"network tools only",
                                      {"lumarc.exe"},
                                      {{"Component-1", "Orvanta Manager and Network Tools"}, {"Component-count", "2"}},
                                      19};
const UpgradeCase BothComponents = {"both components",
                                    {"drevik.exe", "lumarc.exe"},
                                    {{"Component-1", "Quorvel Technology"},
                                     {"Component-2", "Orvanta Manager and Network Tools"},
                                     {"Component-count", "3"}},
                                    19};
// A response file whose date an MS-DOS date cannot hold is found all the same.
const UpgradeCase Dated1975 = {"response file dated 1975",
                               {"drevik.exe"},
                               {{"Component-1", "Quorvel Technology"}, {"Component-count", "2"}},
                               4,
                               true};

}  // namespace

TEST(EndToEndUpgrade, NoOptionalComponent) {
    SCOPED_TRACE(NoComponents.name);
    RunSilentUpgrade(NoComponents);
}

TEST(EndToEndUpgrade, QuorvelOnly) {
    SCOPED_TRACE(QuorvelOnly.name);
    RunSilentUpgrade(QuorvelOnly);
}

TEST(EndToEndUpgrade, NetworkToolsOnly) {
    SCOPED_TRACE(NetworkToolsOnly.name);
    RunSilentUpgrade(NetworkToolsOnly);
}

TEST(EndToEndUpgrade, BothComponents) {
    SCOPED_TRACE(BothComponents.name);
    RunSilentUpgrade(BothComponents);
}

TEST(EndToEndUpgrade, AResponseFileDated1975IsFound) {
    SCOPED_TRACE(Dated1975.name);
    RunSilentUpgrade(Dated1975);
}
