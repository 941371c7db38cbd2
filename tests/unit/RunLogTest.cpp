// The run's log: its lines, the names of the logs that a folder keeps, and the
// start of a run that opens one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Ownership.h"
#include "platform/RunLog.h"
#include "tests/common/TextSupport.h"
#include "tests/unit/support/LauncherRun.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Platform;

namespace {

constexpr char Time[] = "2026-12-18 10:15:00.042";

std::vector<std::string> Parts;
void KeepPart(const char* bytes, std::size_t length) { Parts.emplace_back(bytes, length); }

std::string Compose(const std::vector<const char*>& pieces) {
    Parts.clear();
    ComposeRunLogLine(Time, pieces.data(), static_cast<int>(pieces.size()), KeepPart);
    std::string line;
    for (const std::string& part : Parts) line += part;
    return line;
}

TEST(ComposeRunLogLine, WritesTheTimeThePiecesAndOneLineEnd) {
    struct Case {
        std::vector<const char*> Pieces;
        const char* Line;
    };
    const Case cases[] = {
        {{"Start folder: ", "C:\\Setup"}, "2026-12-18 10:15:00.042 Start folder: C:\\Setup\r\n"},
        {{"a", nullptr, "b", nullptr, nullptr}, "2026-12-18 10:15:00.042 ab\r\n"},
        {{}, "2026-12-18 10:15:00.042 \r\n"},
        {{"Message box: ", "one\rtwo\r\nthree\n"}, "2026-12-18 10:15:00.042 Message box: one\\rtwo\\r\\nthree\\n\r\n"},
        {{"\\r stays"}, "2026-12-18 10:15:00.042 \\r stays\r\n"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(Compose(row.Pieces), row.Line) << row.Line;
        EXPECT_EQ(Parts.size(), 1u) << row.Line;
    }
}

// The parts are handed over in order and each fills its room, so that the
// caller writes them one after the other while the other thread waits.
TEST(ComposeRunLogLine, HandsALongLineOverInPartsOfItsRoom) {
    struct Case {
        std::size_t Length;  // of the one piece
        char Character;      // it repeats
        std::size_t PartCount;
    };
    const std::size_t room = RunLogPart;
    const std::size_t lead = sizeof Time + sizeof "Registration: " - 1;  // with the time's space
    const Case cases[] = {
        {room - lead - 2, 'x', 1},   // just fits with its CRLF
        {room - lead - 1, 'x', 2},   // the CRLF goes into a part of its own
        {room - lead, 'x', 2},       //
        {5000, 'x', 5},              //
        {room - lead - 1, '\n', 2},  // each escaped in two bytes
        {70000, '\r', 137},          // a hostile registry value's length, all breaks
    };
    for (const Case& row : cases) {
        const std::string piece(row.Length, row.Character);
        std::string escaped;
        for (char character : piece)
            escaped += character == '\r' ? "\\r" : character == '\n' ? "\\n" : std::string(1, character);
        const std::string line = Compose({"Registration: ", piece.c_str()});
        EXPECT_EQ(line, std::string(Time) + " Registration: " + escaped + "\r\n") << row.Length;
        EXPECT_EQ(Parts.size(), row.PartCount) << row.Length;
        for (std::size_t index = 0; index < Parts.size(); ++index) {
            EXPECT_LE(Parts[index].size(), room) << row.Length << " part " << index;
            EXPECT_FALSE(Parts[index].empty()) << row.Length << " part " << index;
            // An escape is never split between two parts.
            if (index + 1 < Parts.size()) {
                EXPECT_NE(Parts[index].back(), '\\') << row.Length << " part " << index;
            }
        }
    }
}

TEST(ReadRunLogName, TakesOnlyNamesOfTheLaunchersOwnMaking) {
    struct Case {
        const char* Name;
        bool Taken;
        std::uint32_t Date;
        std::uint32_t Time;
        std::int32_t Attempt;
    };
    const Case cases[] = {
        {"OrvantaSetup-20261218-101500.log", true, 20261218u, 101500u, 1},
        {"OrvantaSetup-20261218-101500-2.log", true, 20261218u, 101500u, 2},
        {"OrvantaSetup-20261218-101500-100.log", true, 20261218u, 101500u, 100},
        {"OrvantaSetup-20261218-101500-999999999.log", true, 20261218u, 101500u, 999999999},
        {"OrvantaSetup-00010101-000000.log", true, 10101u, 0u, 1},
        {"OrvantaSetup-99991231-235959.log", true, 99991231u, 235959u, 1},
        {"OrvantaSetup-20261218-101500-1000000000.log", false, 0, 0, 0},  // ten digits
        {"OrvantaSetup-20261218-101500-1.log", false, 0, 0, 0},           // the first attempt has no number
        {"OrvantaSetup-20261218-101500-0.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101500-02.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101500-.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101500--2.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101500-2x.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101500.log.txt", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101500.LOG", false, 0, 0, 0},
        {"orvantasetup-20261218-101500.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101500.lo", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101500", false, 0, 0, 0},
        {"OrvantaSetup-20261218101500.log", false, 0, 0, 0},
        {"OrvantaSetup-2026121-1015000.log", false, 0, 0, 0},
        {"OrvantaSetup-2026121a-101500.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-1015.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101500 .log", false, 0, 0, 0},
        {" OrvantaSetup-20261218-101500.log", false, 0, 0, 0},
        {"XOrvantaSetup-20261218-101500.log", false, 0, 0, 0},
        {"OrvantaSetup-20261318-101500.log", false, 0, 0, 0},  // month 13
        {"OrvantaSetup-20261200-101500.log", false, 0, 0, 0},  // day 0
        {"OrvantaSetup-20261232-101500.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-241500.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-106000.log", false, 0, 0, 0},
        {"OrvantaSetup-20261218-101560.log", false, 0, 0, 0},
        {"OrvantaSetup-4242", false, 0, 0, 0},  // a run's folder
        {"OrvantaSetup-.log", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& row : cases) {
        RunLogStamp stamp;
        ASSERT_EQ(ReadRunLogName(row.Name, stamp), row.Taken) << row.Name;
        if (!row.Taken) continue;
        EXPECT_EQ(stamp.Date, row.Date) << row.Name;
        EXPECT_EQ(stamp.Time, row.Time) << row.Name;
        EXPECT_EQ(stamp.Attempt, row.Attempt) << row.Name;
    }
}

std::string LogOf(int day, int second, int attempt = 1) {
    LocalTime time;
    time.Year = 2026;
    time.Month = 12;
    time.Day = day;
    time.Hour = 10;
    time.Minute = 15;
    time.Second = second;
    return Std(FormatRunLogName(AnsiText(), time, attempt));
}

// The names deleted from a folder of these names: the first look notes the
// latest, the second finds those earlier than each of them.
std::vector<std::string> Dropped(const std::vector<std::string>& names) {
    LatestRunLogs latest;
    for (const std::string& name : names) {
        RunLogStamp stamp;
        if (ReadRunLogName(name.c_str(), stamp)) NoteRunLog(latest, stamp);
    }
    std::vector<std::string> dropped;
    for (const std::string& name : names) {
        RunLogStamp stamp;
        if (ReadRunLogName(name.c_str(), stamp) && IsBeyondLatest(latest, stamp)) dropped.push_back(name);
    }
    std::sort(dropped.begin(), dropped.end());
    return dropped;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LatestRunLogs, DropsAllButTheLatestNineteenByTheTimeInTheirNames) {
    std::vector<std::string> folder;
    for (int day = 1; day <= 25; ++day) folder.push_back(LogOf(day, 0));
    std::vector<std::string> earliest(folder.begin(), folder.begin() + 6);
    const std::vector<std::string> orders[] = {
        folder,
        std::vector<std::string>(folder.rbegin(), folder.rend()),
        {folder[12], folder[3],  folder[24], folder[0],  folder[18], folder[7],  folder[5], folder[21], folder[1],
         folder[15], folder[9],  folder[23], folder[2],  folder[11], folder[20], folder[4], folder[17], folder[13],
         folder[6],  folder[22], folder[10], folder[19], folder[8],  folder[16], folder[14]},
    };
    for (const std::vector<std::string>& order : orders) {
        EXPECT_EQ(Dropped(order), Sorted(earliest)) << order[0];
    }
    EXPECT_TRUE(Dropped(std::vector<std::string>(folder.begin(), folder.begin() + 19)).empty());
    EXPECT_EQ(Dropped(std::vector<std::string>(folder.begin(), folder.begin() + 20)),
              std::vector<std::string>{folder[0]});
}

TEST(LatestRunLogs, WithinOneSecondANameWithoutNumberIsTheEarliestThenByTheNumber) {
    // Seventeen later logs, then four of one second: -10 comes after -9, not
    // before -2 as the text would sort it.
    std::vector<std::string> folder;
    for (int day = 2; day <= 18; ++day) folder.push_back(LogOf(day, 30));
    const std::vector<std::string> sameSecond = {LogOf(1, 5, 10), LogOf(1, 5), LogOf(1, 5, 9), LogOf(1, 5, 2)};
    std::vector<std::string> offered = folder;
    offered.insert(offered.end(), sameSecond.begin(), sameSecond.end());
    EXPECT_EQ(Dropped(offered), Sorted({LogOf(1, 5), LogOf(1, 5, 2)}));
    // A later second beats every number of an earlier one.
    offered = folder;
    offered.insert(offered.end(), {LogOf(1, 5, 999), LogOf(1, 6), LogOf(1, 4, 3)});
    EXPECT_EQ(Dropped(offered), std::vector<std::string>{LogOf(1, 4, 3)});
}

TEST(LatestRunLogs, NeverDropsANameOfNoLogOfOurs) {
    std::vector<std::string> folder;
    for (int day = 1; day <= 19; ++day) folder.push_back(LogOf(day, 0));
    const std::vector<std::string> foreign = {"OrvantaSetup-20001218-101500.log.bak",
                                              "OrvantaSetup-20001218-101500-01.log",
                                              "orvantasetup-20001218-101500.log",
                                              "OrvantaSetup-4242",
                                              "OrvantaSetup-20001318-101500.log",
                                              "setup.log"};
    std::vector<std::string> offered = foreign;
    offered.insert(offered.end(), folder.begin(), folder.end());
    offered.insert(offered.end(), foreign.begin(), foreign.end());
    EXPECT_TRUE(Dropped(offered).empty());
    offered.push_back(LogOf(20, 0));
    EXPECT_EQ(Dropped(offered), std::vector<std::string>{folder[0]});
}

// ---- The start of a run that opens a log -------------------------------------

using namespace Scripted;

class RunLogStart : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        Answers.Messages.push_back(QuitMessage(0));
    }

    // The calls before the lock.
    std::vector<std::string> Opening() {
        const auto mutex = std::find_if(Transcript.begin(), Transcript.end(),
                                        [](const std::string& line) { return line.rfind("CreateMutexA", 0) == 0; });
        return std::vector<std::string>(Transcript.begin(), mutex);
    }
};

// What every log opens with: the launcher, its command line as given, who
// runs it where; then the log's own name.
constexpr std::size_t HeaderLines = 3;

TEST_F(RunLogStart, OpensWithTheRunsFirstLinesAndPrunesNothingBeforeTheWindow) {
    Answers.Arguments = {"/passive", "/timeout", "30"};
    Answers.AccountName = "SYSTEM";
    EXPECT_EQ(RunLauncherMain(), 0);
    // The older ones go once the window shows: the worker prunes them.
    EXPECT_EQ(Joined(Opening()), Joined({"GetProcessWindowStationFlags", "HideErrorReportBox", "GetTempPath2A",
                                         "GetTempPathA", "OpenRunLog \"\" \"C:\\Temp\\\""}));
    ASSERT_GE(LogLines.size(), HeaderLines + 1);
    EXPECT_EQ(Joined(std::vector<std::string>(LogLines.begin(), LogLines.begin() + HeaderLines + 1)),
              Joined({"OrvantaSetup 7.0.0.0, elevated, passive", "Command line: OrvantaSetup.exe /passive /timeout 30",
                      "Account: SYSTEM on DESK-12, Windows 10.0 build 19045", "Log: " + Answers.RunLogName}));
}

// How the named log was opened follows the first lines; a file that could
// not be used leaves the log in the temporary folder, which says why first.
TEST_F(RunLogStart, TheLineAfterTheFirstTellsHowTheNamedLogWasOpened) {
    const std::string given = "C:\\Windows\\Logs\\Software\\Orvanta.log";
    struct Case {
        Platform::LogOpening Opening;
        const char* Problem;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {Platform::LogOpening::Made, "", {"Log: " + given}},
        {Platform::LogOpening::Appended, "", {"Log: " + given + ", appended to"}},
        {Platform::LogOpening::Moved, "", {"Log: " + given + ", made anew, its older part moved to " + given + ".old"}},
        {Platform::LogOpening::Replaced, "", {"Log: " + given + ", made anew"}},
        {Platform::LogOpening::Made, "C:\\Windows\\Logs\\Software\\Orvanta.log: error 32: The process cannot access the file",
         {"Log: could not use C:\\Windows\\Logs\\Software\\Orvanta.log: error 32: The process cannot access the file; this one instead",
          "Log: C:\\Temp\\OrvantaSetup-20261218-101500.log"}},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.Messages.push_back(QuitMessage(0));
        Answers.Arguments = {"/log", given};
        Answers.RunLogOpening = row.Opening;
        Answers.RunLogProblem = row.Problem;
        EXPECT_EQ(RunLauncherMain(), 0);
        EXPECT_EQ(Joined(Opening()),
                  Joined({"GetProcessWindowStationFlags", "GetTempPath2A", "GetTempPathA",
                          "OpenRunLog " + Quote(given) + " \"C:\\Temp\\\""}));
        ASSERT_GE(LogLines.size(), HeaderLines + row.Expected.size());
        EXPECT_EQ(Joined(std::vector<std::string>(LogLines.begin() + HeaderLines,
                                                  LogLines.begin() + HeaderLines + row.Expected.size())),
                  Joined(row.Expected));
    }
}

TEST(ChooseLogFile, AppendsToALaunchersOrdinaryFileOnly_MovingItAsideOnceItIsPastItsRoom) {
    using Platform::LogOpening;
    struct Case {
        const char* Situation;
        Platform::LogFileFacts Facts;
        LogOpening Choice;
    };
    const std::uint64_t room = Platform::LongestAppendedLog;
    const Case cases[] = {
        {"none there", {false, false, false, 0}, LogOpening::Made},
        {"a launcher's log", {true, true, true, 4000}, LogOpening::Appended},
        {"a launcher's log, just at its room", {true, true, true, room}, LogOpening::Appended},
        {"a launcher's log past its room", {true, true, true, room + 1}, LogOpening::Moved},
        {"a standard user's file", {true, true, false, 10}, LogOpening::Replaced},
        {"a standard user's big file", {true, true, false, room * 4}, LogOpening::Replaced},
        {"a link, a folder, or what cannot be opened", {true, false, true, 0}, LogOpening::Replaced},
        // A hard link writes another file with it: that file is left as it was.
        {"a launcher's log with a second name", {true, true, true, 4000, 2}, LogOpening::Unlinked},
        {"a launcher's big log with a second name", {true, true, true, room + 1, 2}, LogOpening::Unlinked},
        {"a standard user's file with a second name", {true, true, false, 10, 3}, LogOpening::Replaced},
    };
    for (const Case& row : cases) EXPECT_EQ(Platform::ChooseLogFile(row.Facts), row.Choice) << row.Situation;
}

TEST(IsCountedRunLog, CountsALaunchersLogsOfNoLaterTimeThanTheRunsOwn) {
    const Platform::RunLogStamp own{20261218, 101500, 2};
    struct Case {
        const char* Situation;
        Platform::RunLogStamp Stamp;
        bool IsLaunchersOwner;
        bool IsCounted;
    };
    const Case cases[] = {
        {"a day before", {20261217, 235959, 1}, true, true},
        {"the same second, an earlier attempt", {20261218, 101500, 1}, true, true},
        {"the same second, a later attempt", {20261218, 101500, 3}, true, false},
        {"a second later", {20261218, 101501, 1}, true, false},
        {"a planted future date", {20991231, 235959, 1}, true, false},
        {"a standard user's, dated before", {20261201, 80000, 1}, false, false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(Platform::IsCountedRunLog(row.Stamp, own, row.IsLaunchersOwner), row.IsCounted) << row.Situation;
    }
}

TEST(IsLaunchersOwner, IsSystemTheAdministratorsOrTheRunsOwnOwnerOrUser) {
    const char tokenOwner[] = "S-1-5-32-544";
    const char tokenUser[] = "S-1-5-21-1-2-3-1001";
    const std::pair<const char*, bool> cases[] = {
        {"S-1-5-18", true},          {"S-1-5-32-544", true},         {"S-1-5-21-1-2-3-1001", true},
        {"S-1-5-21-1-2-3-1005", false}, {"S-1-5-32-545", false}, {"", false},  // unreadable: nobody's
    };
    for (const auto& [owner, isOurs] : cases) {
        EXPECT_EQ(Platform::IsLaunchersOwner(owner, tokenOwner, tokenUser), isOurs) << owner;
    }
}

TEST_F(RunLogStart, WithoutALogTheRunGoesOnAsItWould) {
    Answers.RunLogFails = true;
    EXPECT_EQ(RunLauncherMain(), 0);
    EXPECT_EQ(Joined(Opening()), Joined({"GetProcessWindowStationFlags", "GetTempPath2A", "GetTempPathA",
                                         "OpenRunLog \"\" \"C:\\Temp\\\""}));
    EXPECT_TRUE(LogLines.empty());
    EXPECT_FALSE(LinesStartingWith("RegisterClassExA").empty());
}

}  // namespace
