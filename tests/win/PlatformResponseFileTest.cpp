// WriteResponseFile over the system's own profile functions, on recorded
// response files of the engine's shape; and the INI writer's refused write.
#include "launcher/SharedGlobals.h"
#include "machinery/Children.h"
#include "platform/IniFile.h"
#include "steps/Steps.h"
#include "tests/common/TextSupport.h"
#include "tests/win/harness/Harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace harness;
using Platform::Ansi;
using Platform::AnsiText;
using Platform::Std;

namespace {

const std::string EditionFolder2001 = "C:\\Program Files\\Orvanta 2001";

// The profile as the harness parses it: what the file says, not how it is spelled.
std::string ParsedFile(const std::string& path) {
    const std::optional<std::string> content = ReadTextFile(path);
    return content ? DescribeProfile(ParseProfile(*content)) : "(no file)";
}

// Expected text goes through the same parser as the file, so both sides lose the same detail:
// BaseRecording has blank lines between its sections, the expected texts built from it have none,
// and they must still compare equal.
std::string ParsedText(const std::string& content) { return DescribeProfile(ParseProfile(content)); }

// Line feeds that are not part of a CR LF pair.
int BareLineFeeds(const std::string& content) {
    int count = 0;
    for (std::string::size_type index = 0; index < content.size(); ++index) {
        // The test for index 0 comes first, so content[index - 1] is not evaluated before the
        // start of the string. "a\r\nb\n" counts 1: the first line feed follows a carriage return,
        // the second follows 'b'.
        if (content[index] == '\n' && (index == 0 || content[index - 1] != '\r')) ++count;
    }
    return count;
}

// ---- The recorded response file ---------------------------------------------

// The answers of a recording that differ between a recorded file and the file
// after the launcher's writes.
struct Answers {
    std::string destination;  // AskDestPath-0 szPath
    std::string setupTypeFolder;
    std::string componentFolder;
    // This may be smaller than the number of component keys in the file: the launcher lowers the
    // count and leaves the recorded entries above it in place.
    std::string componentCount;
    std::string components[4];  // Component-0 to Component-3
};

// A response file of the engine's own shape, recorded with four components. The
// answers are parameters, so that each case spells out the whole file it expects;
// the end-to-end scenarios read a shorter recording of their own, whose keys and
// comments stand elsewhere (EndToEndSupport.h).
std::string FullRecording(const Answers& answers) {
    // Keys such as Version, szDir and Result occur in several sections, so a write into the wrong
    // one shows. The text ends with a line end, so a test can append a further section directly.
    return "; Orvanta 2002 setup, recorded response file\r\n"
           "[InstallShield Silent]\r\n"
           "Version=v5.00.000\r\n"
           "File=Response File\r\n"
           "\r\n"
           "[File Transfer]\r\n"
           "OverwrittenReadOnly=NoToAll\r\n"
           "\r\n"
           "[Application]\r\n"
           "Name=Orvanta 2002\r\n"
           "Version=7.00.000\r\n"
           "Company=Orvanta Software\r\n"
           "Lang=0009\r\n"
           "\r\n"
           "[DlgOrder]\r\n"
           "; the dialogs in the order they were answered\r\n"
           "Dlg0=SdWelcome-0\r\n"
           "Dlg1=SdLicense-0\r\n"
           "Dlg2=AskDestPath-0\r\n"
           "Dlg3=SdSetupType-0\r\n"
           "Dlg4=SdComponentDialog-0\r\n"
           "Dlg5=SdFinish-0\r\n"
           "Count=6\r\n"
           "\r\n"
           "[SdWelcome-0]\r\n"
           "Result=1\r\n"
           "\r\n"
           "[SdLicense-0]\r\n"
           "Result=1\r\n"
           "\r\n"
           "[AskDestPath-0]\r\n"
           "szPath=" + answers.destination + "\r\n"
           "Result=1\r\n"
           "\r\n"
           "[SdSetupType-0]\r\n"
           "szDir=" + answers.setupTypeFolder + "\r\n"
           "Result=303\r\n"
           "\r\n"
           "[SdComponentDialog-0]\r\n"
           "; recorded with every component chosen\r\n"
           "szDir=" + answers.componentFolder + "\r\n"
           "Component-type=string\r\n"
           "Component-count=" + answers.componentCount + "\r\n"
           "Component-0=" + answers.components[0] + "\r\n"
           "Component-1=" + answers.components[1] + "\r\n"
           "Component-2=" + answers.components[2] + "\r\n"
           "Component-3=" + answers.components[3] + "\r\n"
           "Result=1\r\n"
           "\r\n"
           "[SdFinish-0]\r\n"
           "Result=1\r\n"
           "bOpt1=0\r\n"
           "bOpt2=0\r\n";
}

// Component-0 is recorded with a name that differs from the one the launcher writes, "Orvanta
// Typing Tutor", so its replacement shows even in the case where neither optional component is
// installed.
const Answers Recorded = {"C:\\Program Files\\Orvanta",
                          "C:\\Program Files\\Orvanta",
                          "C:\\Program Files\\Orvanta",
                          "4",
                          {"Orvanta Typing Tutor Trial", "Orvanta Lesson Packs", "Orvanta Voice Pack",
                           "Orvanta Spell Checker"}};

struct RecordingCase {
    const char* name;
    std::string editionFolder;
    bool quorvelInstalled;
    bool networkToolsInstalled;
    Answers expected;
    std::string status;
};

// A label of this thread in the place of the launcher's, for the status texts.
struct StatusLabelStandIn {
    StatusLabelStandIn() {
        // The text "before" is none of the expected status texts, so a call that leaves the label
        // alone fails the check. WS_POPUP makes a window without a parent, and without WS_VISIBLE
        // it stays off the screen.
        StatusLabel = CreateWindowExA(0, "STATIC", "before", WS_POPUP, 0, 0, 200, 40, nullptr, nullptr, nullptr,
                                      nullptr);
    }
    // DestroyWindow works only on the thread that created the window, so the object must be
    // destroyed where it was made. The global is then cleared, so that nothing running later finds
    // a handle to a destroyed window.
    ~StatusLabelStandIn() {
        DestroyWindow(static_cast<HWND>(StatusLabel));
        StatusLabel = nullptr;
    }
    std::string Text() const { return WindowTitle(static_cast<HWND>(StatusLabel)); }
};

}  // namespace

TEST(WriteResponseFile, ReplacesTheLaunchersKeysInARecordingAndAddsMoiAtTheEnd) {
    const std::string network = "Orvanta Manager and Network Tools";
    const std::string quorvel = "Quorvel Technology";
    const std::string base = "Orvanta Typing Tutor";
    const std::string& folder = EditionFolder2001;
    // The base component is Component-0 in every row, and the installed optional ones follow
    // without a gap: Quorvel takes 1, the network tools take 2 after it or 1 without it. With
    // both, the count is 3 and the recorded Component-3 stays. The status text follows the network
    // tools flag alone.
    const std::vector<RecordingCase> cases = {
        {"both components", folder, true, true,
         {folder, folder, folder, "3", {base, quorvel, network, "Orvanta Spell Checker"}},
         "Upgrading Network installation.."},
        {"network tools only", folder, false, true,
         {folder, folder, folder, "2", {base, network, "Orvanta Voice Pack", "Orvanta Spell Checker"}},
         "Upgrading Network installation.."},
        {"Quorvel only", folder, true, false,
         {folder, folder, folder, "2", {base, quorvel, "Orvanta Voice Pack", "Orvanta Spell Checker"}},
         "Installing.."},
        {"neither component", folder, false, false,
         {folder, folder, folder, "1", {base, "Orvanta Lesson Packs", "Orvanta Voice Pack", "Orvanta Spell Checker"}},
         "Installing.."},
        {"an empty edition folder", "", false, true,
         {"", "", "", "2", {base, network, "Orvanta Voice Pack", "Orvanta Spell Checker"}},
         "Upgrading Network installation.."},
    };

    for (const RecordingCase& row : cases) {
        const std::string startFolder = MakeStartFolder();
        const std::string file = startFolder + "\\setup.iss";
        ASSERT_TRUE(WriteTextFile(file, FullRecording(Recorded))) << row.name;
        // The label has to exist before the call, which writes its status there. It is created
        // anew for each row, so the text of an earlier row cannot satisfy a later one.
        StatusLabelStandIn label;
        ASSERT_NE(StatusLabel, nullptr);

        // The path is given in full, because the Windows profile functions look for a bare file
        // name in the Windows folder.
        EXPECT_TRUE(WriteResponseFile(Ansi(startFolder + "\\setup.iss"), Ansi(row.editionFolder), row.quorvelInstalled,
                                      row.networkToolsInstalled))
            << row.name;

        // The recording has no [moi] section, so the profile functions append it at the end of the
        // file. With an empty edition folder the line "moi=" is still expected, not a missing key.
        const std::string expected = FullRecording(row.expected) + "[moi]\r\nmoi=" + row.editionFolder + "\r\n";
        EXPECT_EQ(ParsedFile(file), ParsedText(expected)) << row.name;
        // Counted on the raw content. A missing file would give 0 here, but the comparison above
        // reports it.
        EXPECT_EQ(BareLineFeeds(ReadTextFile(file).value_or("")), 0) << row.name;
        EXPECT_EQ(label.Text(), row.status) << row.name;
    }
}

namespace {

// A recording made with the base component only, its setup-type section and
// folder key spelled in other case, without a destination dialog.
const std::string BaseRecording =
    "[InstallShield Silent]\r\n"
    "Version=v5.00.000\r\n"
    "File=Response File\r\n"
    "\r\n"
    "[Application]\r\n"
    "Name=Orvanta 2002\r\n"
    "Version=7.00.000\r\n"
    "Company=Orvanta Software\r\n"
    "Lang=0009\r\n"
    "\r\n"
    "[DlgOrder]\r\n"
    "Dlg0=SdWelcome-0\r\n"
    "Dlg1=SdSetupType-0\r\n"
    "Dlg2=SdComponentDialog-0\r\n"
    "Count=3\r\n"
    "\r\n"
    "[SdWelcome-0]\r\n"
    "Result=1\r\n"
    "\r\n"
    "[sdsetuptype-0]\r\n"
    "SZDIR=C:\\ORVANTA\r\n"
    "Result=301\r\n"
    "\r\n"
    "[SdComponentDialog-0]\r\n"
    "; the base component alone\r\n"
    "szDir=C:\\ORVANTA\r\n"
    "Component-type=string\r\n"
    "Component-count=1\r\n"
    "Component-0=Orvanta Typing Tutor\r\n"
    "Result=1\r\n";

struct FileCase {
    const char* name;
    // Points at BaseRecording, which outlives the table; in the rows with null the call has to
    // create the file itself.
    const std::string* recorded;  // null: no setup.iss before the call
    bool quorvelInstalled;
    bool networkToolsInstalled;
    std::string expected;
};

}  // namespace

TEST(WriteResponseFile, AppendsMissingKeysToTheirSectionsAndMissingSectionsToTheFile) {
    const std::string folder = "C:\\Program Files\\Orvanta 2001";
    // The part of the expected file that both recorded rows share. Section and key names match
    // regardless of case, so [sdsetuptype-0] and SZDIR keep their recorded spelling and take just
    // the new folder; no second [SdSetupType-0] is expected.
    const std::string recordedHead =
        "[InstallShield Silent]\r\nVersion=v5.00.000\r\nFile=Response File\r\n"
        "[Application]\r\nName=Orvanta 2002\r\nVersion=7.00.000\r\nCompany=Orvanta Software\r\nLang=0009\r\n"
        "[DlgOrder]\r\nDlg0=SdWelcome-0\r\nDlg1=SdSetupType-0\r\nDlg2=SdComponentDialog-0\r\nCount=3\r\n"
        "[SdWelcome-0]\r\nResult=1\r\n"
        "[sdsetuptype-0]\r\nSZDIR=" + folder + "\r\nResult=301\r\n";
    // New keys go to the end of their section: Component-1 comes after Result=1 in the recorded
    // rows, while szDir, Component-count and Component-0 are replaced where they stand. Without a
    // file, the expected order is that of the writes, so with both components Component-1 and
    // Component-2 precede the count and Component-0.
    const std::vector<FileCase> cases = {
        {"base recording, Quorvel only", &BaseRecording, true, false,
         recordedHead +
             "[SdComponentDialog-0]\r\n; the base component alone\r\nszDir=" + folder +
             "\r\nComponent-type=string\r\nComponent-count=2\r\nComponent-0=Orvanta Typing Tutor\r\nResult=1\r\n"
             "Component-1=Quorvel Technology\r\n"
             "[moi]\r\nmoi=" + folder + "\r\n"
             "[AskDestPath-0]\r\nszPath=" + folder + "\r\n"},
        {"base recording, both components", &BaseRecording, true, true,
         recordedHead +
             "[SdComponentDialog-0]\r\n; the base component alone\r\nszDir=" + folder +
             "\r\nComponent-type=string\r\nComponent-count=3\r\nComponent-0=Orvanta Typing Tutor\r\nResult=1\r\n"
             "Component-1=Quorvel Technology\r\nComponent-2=Orvanta Manager and Network Tools\r\n"
             "[moi]\r\nmoi=" + folder + "\r\n"
             "[AskDestPath-0]\r\nszPath=" + folder + "\r\n"},
        {"no file, neither component", nullptr, false, false,
         "[moi]\r\nmoi=" + folder + "\r\n"
             "[AskDestPath-0]\r\nszPath=" + folder + "\r\n"
             "[SdComponentDialog-0]\r\nszDir=" + folder +
             "\r\nComponent-count=1\r\nComponent-0=Orvanta Typing Tutor\r\n"
             "[SdSetupType-0]\r\nszDir=" + folder + "\r\n"},
        {"no file, both components", nullptr, true, true,
         "[moi]\r\nmoi=" + folder + "\r\n"
             "[AskDestPath-0]\r\nszPath=" + folder + "\r\n"
             "[SdComponentDialog-0]\r\nszDir=" + folder +
             "\r\nComponent-1=Quorvel Technology\r\nComponent-2=Orvanta Manager and Network Tools\r\n"
             "Component-count=3\r\nComponent-0=Orvanta Typing Tutor\r\n"
             "[SdSetupType-0]\r\nszDir=" + folder + "\r\n"},
    };

    for (const FileCase& row : cases) {
        const std::string startFolder = MakeStartFolder();
        const std::string file = startFolder + "\\setup.iss";
        if (row.recorded != nullptr) {
            ASSERT_TRUE(WriteTextFile(file, *row.recorded)) << row.name;
        }

        EXPECT_TRUE(WriteResponseFile(Ansi(startFolder + "\\setup.iss"), Ansi(folder), row.quorvelInstalled, row.networkToolsInstalled))
            << row.name;

        EXPECT_EQ(ParsedFile(file), ParsedText(row.expected)) << row.name;
        EXPECT_EQ(BareLineFeeds(ReadTextFile(file).value_or("")), 0) << row.name;
    }
}

namespace {

// refuse has three outcomes: a handle that blocks the file and must be closed later, null when the
// obstacle needs no release, and INVALID_HANDLE_VALUE when the file could not be blocked.
struct RefusalCase {
    const char* name;
    // Makes the write fail; returns what to release afterwards, or null.
    std::function<HANDLE(const std::string& startFolder)> refuse;
};

}  // namespace

TEST(WriteResponseFile, ARefusedWriteIsAFalseResultAndLeavesTheFileAsItWas) {
    const std::vector<RefusalCase> cases = {
        {"setup.iss held open without sharing",
         [](const std::string& startFolder) {
             // A share mode of 0 refuses other opens for reading or writing while this handle
             // lives, so read access is enough to block the writer.
             return CreateFileA((startFolder + "\\setup.iss").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
         }},
        {"setup.iss is a folder",
         [](const std::string& startFolder) {
             DeleteFileA((startFolder + "\\setup.iss").c_str());
             CreateDirectoryA((startFolder + "\\setup.iss").c_str(), nullptr);
             return static_cast<HANDLE>(nullptr);
         }},
        {"the start folder does not exist",
         [](const std::string& startFolder) {
             // RemoveDirectoryA removes only an empty folder, so the recording is deleted first.
             DeleteFileA((startFolder + "\\setup.iss").c_str());
             RemoveDirectoryA(startFolder.c_str());
             return static_cast<HANDLE>(nullptr);
         }},
    };

    for (const RefusalCase& row : cases) {
        const std::string startFolder = MakeStartFolder();
        const std::string file = startFolder + "\\setup.iss";
        const std::string recorded = FullRecording(Recorded);
        ASSERT_TRUE(WriteTextFile(file, recorded)) << row.name;
        const HANDLE held = row.refuse(startFolder);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << row.name << ": " << GetLastError();

        const bool written = WriteResponseFile(Ansi(startFolder + "\\setup.iss"), Ansi(EditionFolder2001), true, true);
        // Closed before the checks, because ReadTextFile could not open the file while the
        // exclusive handle is held.
        if (held != nullptr) CloseHandle(held);

        EXPECT_FALSE(written) << row.name;
        // A handle marks the one row whose file still exists. Its raw bytes are compared, so a
        // changed line end would fail too.
        if (held != nullptr) {
            EXPECT_EQ(ReadTextFile(file).value_or(""), recorded) << row.name;
        }
    }
}

TEST(WriteIniString, CreatesAMissingFileAndAnswersFalseOnlyWhenRefused) {
    const std::string startFolder = MakeStartFolder();
    const AnsiText file = Ansi(startFolder + "\\setup.iss");
    // The first write has to start without a file, or it would not show that one gets created.
    ASSERT_FALSE(IsFile(Std(file)));
    EXPECT_TRUE(Platform::WriteIniString(file, "moi", "moi", "C:\\Old"));
    // The key matches in other case, so this replaces the first value under the first spelling. An
    // empty value leaves "moi=" in place; in the Windows profile functions a null value removes
    // the key.
    EXPECT_TRUE(Platform::WriteIniString(file, "moi", "MOI", ""));
    // Writes may still sit in the system's profile cache; the flush brings them to the file before
    // ParsedFile reads it.
    Platform::FlushIniFile(file);
    EXPECT_EQ(ParsedFile(Std(file)), ParsedText("[moi]\r\nmoi=\r\n"));

    const HANDLE held =
        CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    const bool written = Platform::WriteIniString(file, "moi", "moi", "C:\\New");
    // The flush's answer is of no use (Windows and Wine differ).
    Platform::FlushIniFile(file);
    CloseHandle(held);
    EXPECT_FALSE(written);
    EXPECT_EQ(ParsedFile(Std(file)), ParsedText("[moi]\r\nmoi=\r\n"));
}
