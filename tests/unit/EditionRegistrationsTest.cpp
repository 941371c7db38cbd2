// Cutting the folder, the upgrade question, and both lookups row by row.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;
using Platform::RegistrationState;
using Platform::UninstallReading;

namespace {

struct CutCase {
    const char* Value;
    bool Found;
    const char* Folder;
};

TEST(ExtractInstallFolder, CutsTheFolderBeforeTheFirstStemAfterTheFirstMarker) {
    const CutCase cases[] = {
        {"-f\"C:\\Apps\\Tutor\\DeIsL1\"", true, "C:\\Apps\\Tutor"},
        {"C:\\WINDOWS\\IsUninst.exe -f\"C:\\Program Files\\Orvanta 2001\\DeIsL1.isu\"", true,
         "C:\\Program Files\\Orvanta 2001"},
        {"C:\\WINDOWS\\IsUninst.exe -f\"C:\\Program Files\\Orvanta 2001\\DeIsL1.isu\" "
         "-c\"C:\\Program Files\\Orvanta 2001\\_ISREG32.DLL\"",
         true, "C:\\Program Files\\Orvanta 2001"},
        {"", false, ""},
        {"C:\\WINDOWS\\IsUninst.exe \"C:\\Orvanta\\DeIsL1.isu\"", false, ""},
        {"IsUninst.exe -F\"C:\\Orvanta\\DeIsL1.isu\"", false, ""},           // capital F is no marker
        {"IsUninst.exe -f\"C:\\Orvanta\\deisl1.isu\"", true, ""},            // the stem's case counts
        {"IsUninst.exe -f\"C:\\Orvanta/DeIsL1.isu\"", true, "C:\\Orvanta"},  // any separator is dropped
        {"IsUninst.exe -f\"C:\\One\\DeIsL1.isu\" -f\"C:\\Two\\DeIsL1.isu\"", true, "C:\\One"},
        {"IsUninst.exe -f\"C:\\DeIsLand\\Tutor\\DeIsL1.isu\"", true, "C:"},  // the first stem counts
        {"-f\"DeIsL1.isu\"", true, ""},                                      // stem at T's first character
        {"-f\"\\DeIsL1.isu\"", true, ""},                                    // ... and at its second
        {"-f\"C\\DeIsL1.isu\"", true, "C"},                                  // ... and at its third
        {"-f\"", true, ""},                                                  // marker at the very end
        {"IsUninst.exe -f\"C:\\Program Files\\Orvanta 2001\\uninst.isu\"", true, ""},
    };
    for (const CutCase& row : cases) {
        const FolderCut cut = ExtractInstallFolder(row.Value);
        EXPECT_EQ(cut.Found, row.Found) << row.Value;
        EXPECT_EQ(cut.Folder, row.Folder) << row.Value;
    }
}

TEST(ExtractInstallFolder, KeepsBytesAboveAsciiAsTheyAre) {
    const std::string value = "-f\"C:\\Programme\\\xC4nderung \xE9t\xE9\\DeIsL1.isu\"";
    EXPECT_EQ(ExtractInstallFolder(Platform::Ansi(value)).Folder, "C:\\Programme\\\xC4nderung \xE9t\xE9");
}

TEST(BuildUpgradeQuestion, ComposesSevenLinesWithTheFolderOnTheSecond) {
    EXPECT_EQ(BuildUpgradeQuestion("C:\\Apps\\Tutor"),
              "Previous Orvanta 2001 installation has been detected in\rC:\\Apps\\Tutor\r\r"
              "Do you want to upgrade the existing installation?\r\r"
              "Selecting Yes is recommended, the existing user data will remain.\r"
              "By choosing No, you can install to another folder.");
    EXPECT_EQ(BuildUpgradeQuestion(""),
              "Previous Orvanta 2001 installation has been detected in\r\r\r"
              "Do you want to upgrade the existing installation?\r\r"
              "Selecting Yes is recommended, the existing user data will remain.\r"
              "By choosing No, you can install to another folder.");
}

class EditionLookups : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    static UninstallReading Text(const char* text) { return {RegistrationState::Registered, text}; }
};

const char Registered[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";

TEST_F(EditionLookups, PreviousEditionFollowsTheFailureTableRowByRow) {
    struct Case {
        const char* Situation;
        bool Registered;
        UninstallReading Reading;
        std::deque<int> Answers;
        bool Result;
        const char* Folder;
        bool Asked;
    };
    const Case cases[] = {
        {"key absent or opening refused", false, {}, {}, false, "", false},
        {"value missing or empty", true, Text(""), {}, false, "", false},
        {"value of another type", true, {RegistrationState::Unreadable, ""}, {}, false, "", false},
        {"value without the marker", true, Text("C:\\WINDOWS\\IsUninst.exe C:\\x"), {}, false, "", false},
        {"marker without stem, answer Yes", true, Text("uninst -f\"C:\\x\\y.isu\""), {6}, true, "", true},
        {"marker without stem, answer No", true, Text("uninst -f\"C:\\x\\y.isu\""), {7}, false, "", true},
        {"answer Yes", true, Text(Registered), {6}, true, "C:\\Orvanta 2001", true},
        {"answer No", true, Text(Registered), {7}, false, "C:\\Orvanta 2001", true},
        {"box cannot be shown", true, Text(Registered), {0}, false, "C:\\Orvanta 2001", true},
        {"box closed some other way", true, Text(Registered), {2}, false, "C:\\Orvanta 2001", true},
    };
    for (const Case& row : cases) {
        Reset();
        if (row.Registered) Answers.Registrations[Engine::PreviousEditionKey] = row.Reading;
        Answers.MessageBoxAnswers = row.Answers;
        Platform::AnsiText folder = "left over";
        RunRecord run;
        EXPECT_EQ(QueryPreviousEdition(run, folder), row.Result) << row.Situation;
        EXPECT_EQ(folder, row.Folder) << row.Situation;
        const std::vector<std::string> boxes = LinesStartingWith("MessageBoxA");
        ASSERT_EQ(boxes.size(), row.Asked ? 1u : 0u) << row.Situation;
        if (row.Asked) {
            EXPECT_EQ(boxes[0], "MessageBoxA null " + Quote(BuildUpgradeQuestion(row.Folder)) +
                                    " \"Orvanta Setup\" 0x1044")
                << row.Situation;
        }
    }
}

TEST_F(EditionLookups, TheQuestionIsOwnedByTheFocusWindow) {
    Answers.Registrations[Engine::PreviousEditionKey] = Text(Registered);
    Answers.Focus = HandleOf("[focus]");
    Platform::AnsiText folder;
    RunRecord run;
    QueryPreviousEdition(run, folder);
    ASSERT_EQ(LinesStartingWith("MessageBoxA [focus] ").size(), 1u) << Joined(Transcript);
}

TEST_F(EditionLookups, CurrentEditionAsksNothingAndEmptiesTheFolderFirst) {
    struct Case {
        const char* Situation;
        bool Registered;
        UninstallReading Reading;
        bool Result;
        const char* Folder;
    };
    UninstallReading keyAlone;
    keyAlone.State = RegistrationState::Registered;  // as the system reads a key without the value
    keyAlone.IsValueMissing = true;
    const Case cases[] = {
        {"not registered", false, {}, false, ""},
        {"a key without its value", true, keyAlone, false, ""},
        {"unreadable", true, {RegistrationState::Unreadable, ""}, true, ""},
        {"no marker", true, Text("C:\\x\\DeIsL1.isu"), true, ""},
        {"marker without stem", true, Text("-f\"C:\\x\\y.isu\""), true, ""},
        {"registered", true, Text("IsUninst.exe -f\"C:\\Orvanta 2002\\DeIsL1.isu\""), true, "C:\\Orvanta 2002"},
    };
    for (const Case& row : cases) {
        Reset();
        if (row.Registered) Answers.Registrations[Engine::CurrentEditionKey] = row.Reading;
        Platform::AnsiText folder = "C:\\Orvanta 2001";  // as the previous lookup left it
        EXPECT_EQ(IsEditionRegistered(Engine::CurrentEditionKey, folder), row.Result) << row.Situation;
        EXPECT_EQ(folder, row.Folder) << row.Situation;
        EXPECT_EQ(Joined(Transcript), Joined({"ReadUninstallString " + Quote(Engine::CurrentEditionKey)}))
            << row.Situation;
    }
}

}  // namespace
