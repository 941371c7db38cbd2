// The uninstaller's command line and the removal's failure table.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;
using Platform::RegistrationState;

namespace {

TEST(BuildUninstallCommand, TakesTheValueFromTheFirstMarkerOn) {
    struct Case {
        std::string Value;
        std::string Command;  // empty: none
    };
    const std::string longFolder(1007 - 3 - 12, 'x');  // marker + folder + "\DeIsL1.isu\"" is 1,007 characters
    const Case cases[] = {
        {"-f\"C:\\Apps\\Tutor\\DeIsL1\"", "uninst.exe -y -a -f\"C:\\Apps\\Tutor\\DeIsL1\""},
        {"C:\\WINDOWS\\IsUninst.exe -a -x -f\"C:\\Orvanta\\DeIsL1.isu\"", "uninst.exe -y -a -f\"C:\\Orvanta\\DeIsL1.isu\""},
        {"IsUninst.exe -f\"C:\\O\\DeIsL1.isu\" -c\"C:\\O\\_ISREG32.DLL\"",
         "uninst.exe -y -a -f\"C:\\O\\DeIsL1.isu\" -c\"C:\\O\\_ISREG32.DLL\""},
        {"IsUninst.exe -f\"C:\\One\\DeIsL1.isu\" -f\"C:\\Two\"", "uninst.exe -y -a -f\"C:\\One\\DeIsL1.isu\" -f\"C:\\Two\""},
        {"C:\\WINDOWS\\IsUninst.exe C:\\O\\DeIsL1.isu", ""},  // no marker: no command at all
        {"", ""},
        {"IsUninst.exe -f\"" + longFolder + "\\DeIsL1.isu\"", "uninst.exe -y -a -f\"" + longFolder + "\\DeIsL1.isu\""},
        {"IsUninst.exe -f\"" + longFolder + "x\\DeIsL1.isu\"", ""},  // 1,008: never cut short
    };
    for (const Case& row : cases) {
        EXPECT_EQ(BuildUninstallCommand(Platform::Ansi(row.Value)), row.Command) << row.Value;
    }
    EXPECT_EQ(BuildUninstallCommand(Platform::Ansi("IsUninst.exe -f\"" + longFolder + "\\DeIsL1.isu\"")).size(), 1024u);
}

class PreviousEditionRemoval : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
};

const char Value[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";
const char CannotBox[] =
    "MessageBoxA null \"Cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might remain.\" "
    "\"Orvanta Setup\" 0x10";
const char SetupCannotBox[] =
    "MessageBoxA null \"Setup cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might "
    "remain.\" \"Orvanta Setup\" 0x10";

// The engine's uninstaller hands its work to a second process and ends: the
// removal is over when that one has ended too, not when the first one's
// primary thread has.
TEST_F(PreviousEditionRemoval, RunsTheUninstallerAndWaitsForEveryProcessOfItsJob) {
    Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, Value};
    Answers.ThreadRunsFor["uninst.exe"] = 1000;
    Answers.ProcessRunsFor["uninst.exe"] = 2000;
    Answers.TreeRunsFor["uninst.exe"] = 42000;
    RunRecord run;
    EXPECT_TRUE(RemovePreviousEdition(run));
    EXPECT_EQ(Joined(Transcript),
              Joined({"ReadUninstallString " + Quote(Engine::PreviousEditionKey),
                      "FileExists \"C:\\WINDOWS\\system32\\uninst.exe\"", "FileExists \"C:\\WINDOWS\\uninst.exe\"",
                      "GetStartupInfoA", "CreateJobObjectA",
                      "CreateProcessA \"uninst.exe -y -a -f\"C:\\Orvanta 2001\\DeIsL1.isu\"\" 0x204 startup#1 from \"C:\\WINDOWS\\uninst.exe\"",
                      "AssignProcessToJobObject job#1 process#1", "ResumeThread thread#1",
                      "WaitForJobObject job#1 0xffffffff", "WaitForJobObject job#1 0x0",
                      "WaitForSingleObject process#1 0x0", "WaitForJobObject job#1 0x0", "CloseHandle thread#1",
                      "CloseHandle process#1", "CloseJobObject job#1"}));
    EXPECT_EQ(Clock, 42000u);
}

// Its program is named in full, and how it ended; without a job of its own
// its process alone is waited for.
TEST_F(PreviousEditionRemoval, LogsTheUninstallersProgramAndHowItEnded) {
    struct Case {
        std::uint32_t JobsFail;
        const char* Ended;
    };
    const Case cases[] = {{0, "Uninstaller: every process of its job has ended"}, {5, "Uninstaller: ended"}};
    for (const Case& row : cases) {
        SetUp();
        LogName = Answers.RunLogName;
        Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, Value};
        Answers.JobsFail = row.JobsFail;
        Answers.ThreadRunsFor["uninst.exe"] = 30000;
        Answers.ProcessRunsFor["uninst.exe"] = 42000;
        Answers.ExitCodes["uninst.exe"] = static_cast<std::uint32_t>(-3);
        RunRecord run;
        EXPECT_TRUE(RemovePreviousEdition(run));
        EXPECT_EQ(Joined(std::vector<std::string>(LogLines.end() - 3, LogLines.end())),
                  Joined({"Uninstaller: started C:\\WINDOWS\\uninst.exe, process id 1001", row.Ended,
                          "Uninstaller: exit code -3"}));
        EXPECT_EQ(Clock, 42000u) << row.Ended;
    }
}

TEST_F(PreviousEditionRemoval, FollowsTheFailureTable) {
    struct Case {
        const char* Situation;
        bool Registered;
        Platform::UninstallReading Reading;
        bool UninstallerMissing;
        bool Result;
        const char* Box;  // or null
        bool Started;
    };
    const std::string tooLong = "-f\"" + std::string(1005, 'x') + "\"";
    const Case cases[] = {
        {"not registered", false, {}, false, true, nullptr, false},
        {"uninstaller cannot start", true, {RegistrationState::Registered, Value}, true, false, SetupCannotBox, true},
        {"unreadable value", true, {RegistrationState::Unreadable, ""}, false, false, CannotBox, false},
        {"marker gone since the question", true, {RegistrationState::Registered, "C:\\x\\DeIsL1.isu"}, false, false,
         CannotBox, false},
        {"tail longer than the buffer", true, {RegistrationState::Registered, Platform::Ansi(tooLong)}, false, false,
         CannotBox, false},
    };
    for (const Case& row : cases) {
        Reset();
        if (row.Registered) Answers.Registrations[Engine::PreviousEditionKey] = row.Reading;
        if (row.UninstallerMissing) Answers.MissingPrograms.insert("uninst.exe");
        RunRecord run;
        EXPECT_EQ(RemovePreviousEdition(run), row.Result) << row.Situation;
        const std::vector<std::string> boxes = LinesStartingWith("MessageBoxA");
        EXPECT_EQ(Joined(boxes), row.Box ? Joined({row.Box}) : "") << row.Situation;
        EXPECT_EQ(LinesStartingWith("CreateProcessA").size(), row.Started ? 1u : 0u) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("WaitForJobObject").empty()) << row.Situation;
    }
}

}  // namespace
