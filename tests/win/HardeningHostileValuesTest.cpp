// Hostile registrations of the previous edition, end to end on the real launcher:
// an UninstallString of 64 KiB, a folder of 300 characters, uninstaller tails at
// the edge of the 1,024-character command line, characters of the ANSI code page
// above 127, and a value with two markers and a stem inside a folder name. Each
// run is answered Yes and followed to the launcher's end: the folder cut by the
// first marker and the first "DeIsL" after it, the question that shows it, the
// uninstaller started with exactly the tail when the tail fits and not at all when
// it does not, the response file or the usual setup, exit code 0, and no file
// written on C: outside the start folder and the new edition's folder.
#include "tests/win/HardeningSupport.h"

#include <gtest/gtest.h>

using namespace harness;
using namespace endtoend;
using namespace hardening;

namespace {

constexpr char UninstallerPrefix[] = "uninst.exe -y -a ";
constexpr char CannotUninstall[] =
    "Cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might remain.";
constexpr char RegisteredUninstaller[] = "C:\\WINDOWS\\IsUninst.exe ";
// The most a tail can hold: 1,024 characters of command line less the prefix.
constexpr size_t LongestTail = 1024 - (sizeof UninstallerPrefix - 1);

struct HostileCase {
    std::string beforeMarker;  // the registered uninstaller and whatever precedes the first marker
    std::string tail;          // from the first marker to the end of the value
    std::string folder;        // what the rules cut out of the value
    bool isTailFitting = true;
    // Files made before the run (their folders too), as an installation would have them.
    std::vector<std::string> files;
    // The component entries the silent upgrade writes besides "Component-0".
    std::vector<std::pair<std::string, std::string>> componentEntries = {{"Component-count", "1"}};
};

std::string ValueOf(const HostileCase& hostile) { return hostile.beforeMarker + hostile.tail; }

// A folder of exactly this many characters, of names that hold neither the marker
// nor the stem.
std::string FolderOfLength(size_t length) {
    std::string folder = "C:\\Orvanta 2001";
    for (int level = 1; folder.size() < length; ++level) folder += "\\Typing lessons, level " + std::to_string(level);
    folder.resize(length);
    if (folder.back() == ' ' || folder.back() == '\\') folder.back() = 'x';
    return folder;
}

// The tail of a registration for the folder, with an option after the file that
// brings it to exactly the given length.
std::string TailOfLength(const std::string& folder, size_t length) {
    std::string tail = "-f\"" + folder + "\\DeIsL1.isu\" -c\"C:\\WINDOWS\\";
    const std::string end = "\\_ISRES.DLL\"";
    if (tail.size() + end.size() < length) tail.append(length - tail.size() - end.size(), 'r');
    return tail + end;
}

// A registered uninstaller followed by options up to 64 KiB less the tail: near
// misses of the marker (a capital F, a single quote) and stems before the marker,
// none of which may count.
std::string PaddedBeforeMarker(size_t valueLength, size_t tailLength) {
    std::string padding = RegisteredUninstaller;
    const std::string option = "-F\"C:\\Old Tutor\\DeIsL0.isu\" -f'C:\\Old Tutor' ";
    while (padding.size() + option.size() + tailLength <= valueLength) padding += option;
    padding.append(valueLength - tailLength - padding.size(), ' ');
    return padding;
}

bool MakeFileWithFolders(const std::string& path) {
    return MakeFolders(path.substr(0, path.find_last_of('\\'))) && WriteTextFile(path, "installed\r\n");
}

// Registers the value, answers Yes and follows the run to the launcher's end.
void RunHostileUpgrade(const HostileCase& hostile) {
    ASSERT_EQ(hostile.tail.compare(0, 3, "-f\""), 0) << "a tail begins with the marker";
    ASSERT_EQ(hostile.beforeMarker.find("-f\""), std::string::npos) << "the first marker is the tail's";
    ASSERT_EQ(hostile.isTailFitting, hostile.tail.size() <= LongestTail) << "tail of " << hostile.tail.size();

    std::string folder = PrepareStartFolder(true, true);
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"WriteRegistration", "1"}, {"CleanupSeconds", "3"}}));
    // The uninstaller records how it was started and removes the registration
    // alone, as the launcher checks before its setup: the old folder's files
    // stay, so that what the launcher writes is all that may change on the drive.
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"RunSeconds", "1"}, {"Remove", "registration"}}));
    const std::string value = ValueOf(hostile);
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, PreviousEditionKey, "UninstallString", value), ERROR_SUCCESS);
    std::optional<RegistryValue> stored = ReadRegistryValue(HKEY_LOCAL_MACHINE, PreviousEditionKey, "UninstallString");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    ASSERT_EQ(stored->bytes, value + '\0') << "the registry did not keep the value as written";
    for (const std::string& file : hostile.files) ASSERT_TRUE(MakeFileWithFolders(file)) << file;
    const std::string responseFile = folder + "\\setup.iss";
    ASSERT_TRUE(WriteTextFile(responseFile, RecordedResponseFile));
    // The setup stand-in installs the new edition: its folder is the stand-in's.
    const DriveSnapshot before = SnapshotDrive({NewFolder});

    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    Box question = WaitForBox();
    ASSERT_NE(question.handle, nullptr) << "no upgrade question";
    EXPECT_EQ(question.text, UpgradeQuestion(hostile.folder));
    EXPECT_TRUE(question.hasYes && question.hasNo && !question.hasOk);
    ASSERT_TRUE(Answer(question, IDYES));

    if (hostile.isTailFitting) {
        RunLog uninstaller = WaitForOnlyRun("uninst", "exit_code");
        EXPECT_EQ(uninstaller.Value("command_line"), UninstallerPrefix + hostile.tail);
        // The registration is read, never written: the uninstaller found it as registered.
        EXPECT_EQ(uninstaller.Value("removed_registration"), "Orvanta 2001");
        EXPECT_EQ(uninstaller.Value("removed_uninstall_string"), value);
        EXPECT_FALSE(uninstaller.Has("removed_folder"));

        RunLog setup = WaitForOnlyRun("setup", "response_file_present");
        EXPECT_EQ(NameRunFolders(setup.Value("command_line")), SilentSetupCommand);
        std::optional<std::string> given = ResponseFileGiven(setup);
        ASSERT_TRUE(given.has_value());
        EXPECT_EQ(DescribeProfile(ParseProfile(*given)),
                  DescribeProfile(UpgradedResponseFile(hostile.folder, hostile.componentEntries)));
        EXPECT_EQ(ReadTextFile(responseFile), std::optional<std::string>(RecordedResponseFile)) << "the medium's";

        Box done = WaitForBox();
        ASSERT_NE(done.handle, nullptr) << "no completion message";
        EXPECT_EQ(done.text, CompletedText);
        EXPECT_TRUE(IsOkBox(done));
        ASSERT_TRUE(Answer(done, IDOK));
    } else {
        // The command would not fit: the error, then the usual setup; no uninstaller.
        Box error = WaitForBox();
        ASSERT_NE(error.handle, nullptr) << "no removal error";
        EXPECT_EQ(error.text, CannotUninstall);
        EXPECT_TRUE(IsOkBox(error));
        EXPECT_FALSE(error.isTopmost) << "the removal's messages are not system-modal";
        ASSERT_TRUE(Answer(error, IDOK));
        Box failed = WaitForBox();
        ASSERT_NE(failed.handle, nullptr) << "no fallback message";
        EXPECT_EQ(failed.text, UpgradeFailedText);
        EXPECT_TRUE(IsOkBox(failed));
        ASSERT_TRUE(Answer(failed, IDOK));

        RunLog setup = WaitForOnlyRun("setup", "response_file_present");
        EXPECT_EQ(setup.Value("command_line"), "setup.exe -sms");
    }

    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    for (const std::string& box : ending.boxes) ADD_FAILURE() << "unexpected box: " << box;
    RunLog catcher = WaitForOnlyRun("catcher", "exit_code");
    EXPECT_TRUE(SameText(catcher.Value("current_directory"), NewFolder)) << catcher.Value("current_directory");
    WaitForOnlyRun("setup", "exit_code");

    if (!hostile.isTailFitting) {
        EXPECT_TRUE(ReadRunLogs("uninst").empty()) << "the uninstaller was started";
        EXPECT_EQ(ReadTextFile(responseFile), std::optional<std::string>(RecordedResponseFile));
    }
    // The medium is never written: its setup.iss is copied into the run's own folder.
    EXPECT_EQ(ChangesBetween(before, SnapshotDrive({NewFolder})), std::vector<std::string>{});
    if (hostile.isTailFitting) {
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey)) << "the uninstaller removed it";
        return;
    }
    // The registration is read, never written.
    stored = ReadRegistryValue(HKEY_LOCAL_MACHINE, PreviousEditionKey, "UninstallString");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->bytes, value + '\0');
}

const std::string PreviousTail = "-f\"" + PreviousFolder + "\\DeIsL1.isu\"";

}  // namespace

// The marker 45 characters before the end of 64 KiB: a short tail, a whole upgrade.
TEST(HardeningHostileValues, AValueOf64KiBWithTheMarkerNearItsEnd_UpgradesWithTheShortTail) {
    HostileCase hostile;
    hostile.tail = PreviousTail;
    hostile.beforeMarker = PaddedBeforeMarker(65536, hostile.tail.size());
    hostile.folder = PreviousFolder;
    hostile.files = {PreviousFolder + "\\DeIsL1.isu", PreviousFolder + "\\drevik.exe"};
    hostile.componentEntries = {{"Component-1", "Quorvel Technology"}, {"Component-count", "2"}};
    ASSERT_EQ(ValueOf(hostile).size(), 65536u);
    RunHostileUpgrade(hostile);
}

// The marker 2 KiB before the end of 64 KiB: the folder is still found and asked
// about, but the tail does not fit the uninstaller's command line.
TEST(HardeningHostileValues, AValueOf64KiBWithATailOf2KiB_GivesTheRemovalErrorAndTheUsualSetup) {
    HostileCase hostile;
    hostile.tail = TailOfLength(PreviousFolder, 2048);
    hostile.beforeMarker = PaddedBeforeMarker(65536, hostile.tail.size());
    hostile.folder = PreviousFolder;
    hostile.isTailFitting = false;
    hostile.files = {PreviousFolder + "\\DeIsL1.isu", PreviousFolder + "\\drevik.exe"};
    ASSERT_EQ(ValueOf(hostile).size(), 65536u);
    ASSERT_EQ(hostile.tail.size(), 2048u);
    RunHostileUpgrade(hostile);
}

// Longer than MAX_PATH: no such folder can be made with the ANSI functions, so
// neither component is found, but the question and the response file carry it whole.
TEST(HardeningHostileValues, AFolderOf300Characters_IsAskedAboutRemovedAndWrittenWhole) {
    HostileCase hostile;
    hostile.folder = FolderOfLength(300);
    hostile.beforeMarker = RegisteredUninstaller;
    hostile.tail = "-f\"" + hostile.folder + "\\DeIsL1.isu\"";
    ASSERT_EQ(hostile.folder.size(), 300u);
    ASSERT_EQ(hostile.tail.size(), 315u);
    RunHostileUpgrade(hostile);
}

// 1,007 characters of tail: the command line is exactly 1,024 characters long.
TEST(HardeningHostileValues, ATailThatFillsTheCommandLineExactly_StartsTheUninstallerWithIt) {
    HostileCase hostile;
    hostile.folder = FolderOfLength(300);
    hostile.beforeMarker = RegisteredUninstaller;
    hostile.tail = TailOfLength(hostile.folder, LongestTail);
    ASSERT_EQ(hostile.tail.size(), 1007u);
    RunHostileUpgrade(hostile);
}

// One character more: nothing is started, the command is never cut short.
TEST(HardeningHostileValues, ATailOneCharacterTooLong_GivesTheRemovalErrorAndTheUsualSetup) {
    HostileCase hostile;
    hostile.folder = FolderOfLength(300);
    hostile.beforeMarker = RegisteredUninstaller;
    hostile.tail = TailOfLength(hostile.folder, LongestTail + 1);
    hostile.isTailFitting = false;
    ASSERT_EQ(hostile.tail.size(), 1008u);
    RunHostileUpgrade(hostile);
}

// "C:\Programme\Übungen é" in the ANSI code page (Windows-1252: 0xDC and 0xE9),
// written with the ANSI registry function: the same bytes reach the question, the
// probe of the component, the uninstaller and the response file.
TEST(HardeningHostileValues, AnsiCharactersAbove127InTheFolder_ReachEveryUseAsTheSameBytes) {
    const wchar_t wide[] = L"C:\\Programme\\\u00DCbungen \u00E9";
    char ansi[64] = {};
    BOOL isDefaultUsed = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, sizeof ansi, nullptr,
                                     &isDefaultUsed);
    if (length == 0 || isDefaultUsed) {
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no single characters for the folder's letters";
    }
    HostileCase hostile;
    hostile.folder = ansi;
    ASSERT_EQ(hostile.folder.size(), 22u) << "one byte per character";
    if (GetACP() == 1252) {
        EXPECT_EQ(hostile.folder, "C:\\Programme\\\xDC" "bungen \xE9");
    }
    EXPECT_GT(static_cast<unsigned char>(hostile.folder[13]), 127);
    EXPECT_GT(static_cast<unsigned char>(hostile.folder[21]), 127);
    hostile.beforeMarker = RegisteredUninstaller;
    hostile.tail = "-f\"" + hostile.folder + "\\DeIsL1.isu\"";
    hostile.files = {hostile.folder + "\\DeIsL1.isu", hostile.folder + "\\drevik.exe"};
    hostile.componentEntries = {{"Component-1", "Quorvel Technology"}, {"Component-count", "2"}};
    RunHostileUpgrade(hostile);
}

// Before the first marker: a stem in the uninstaller's own folder and a marker with
// a capital F; after it, a folder whose name begins with the stem, and a second
// marker. The folder is "C:\Kurse": its probe finds the network tools there, not
// the Quorvel files of the deeper folders; the tail runs from the first marker on.
TEST(HardeningHostileValues, TwoMarkersAndAStemInAFolderName_TheFirstOfEachCounts) {
    HostileCase hostile;
    hostile.beforeMarker = "\"C:\\DeIsL Tools\\IsUninst.exe\" -F\"C:\\Wrong\\DeIsL0.isu\" ";
    hostile.tail = "-f\"C:\\Kurse\\DeIsLer Lessons\\Orvanta 2001\\DeIsL1.isu\" -f\"C:\\Other\\DeIsL2.isu\"";
    hostile.folder = "C:\\Kurse";
    hostile.files = {"C:\\Kurse\\lumarc.exe",
                     "C:\\Kurse\\DeIsLer Lessons\\Orvanta 2001\\DeIsL1.isu",
                     "C:\\Kurse\\DeIsLer Lessons\\Orvanta 2001\\drevik.exe",
                     "C:\\Other\\DeIsL2.isu",
                     "C:\\Other\\drevik.exe",
                     "C:\\Wrong\\drevik.exe"};
    hostile.componentEntries = {{"Component-1", "Orvanta Manager and Network Tools"}, {"Component-count", "2"}};
    RunHostileUpgrade(hostile);
}
