// The launcher's start on a machine that others share: the lock that one
// launcher at a time holds and nobody else can take first, and the window
// station that tells whether anybody can see a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "launcher/Launcher.h"
#include "platform/Isolation.h"
#include "tests/unit/support/LauncherRun.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;

namespace {

using Lines = std::vector<std::string>;

const char Namespace[] = "CreatePrivateNamespaceW \"Orvanta2002\" D:P(A;;GA;;;SY)(A;;GA;;;BA)";
const char PrivateMutex[] = "CreateMutexA \"Orvanta2002\\SetupLauncher\" D:P(A;;GA;;;SY)(A;;GA;;;BA)";
const char GlobalMutex[] = "CreateMutexA \"Global\\Orvanta 2002 SetupLauncher\" D:P(A;;GA;;;SY)(A;;GA;;;BA)";
const char Users[] = "S-1-5-32-545";
const char NoNamespace[] = "No private namespace: Global\\Orvanta 2002 SetupLauncher";
const char AUser[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

bool Logged(const std::string& line) { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); }

TEST(IsLauncherOwner, SystemAdministratorsAndTheRunsOwnOwnerOnly) {
    struct Case {
        const char* Owner;
        const char* OwnOwner;
        bool IsLauncher;
    };
    const Case cases[] = {
        {"S-1-5-18", "S-1-5-32-544", true},
        {"S-1-5-32-544", "S-1-5-18", true},
        {AUser, AUser, true},  // an administrator whose objects are his own
        {"", "S-1-5-32-544", true},  // unreadable: as before, another launcher's
        {Users, "S-1-5-32-544", false},
        {"S-1-5-32-545", Users, true},
        {AUser, "S-1-5-32-544", false},
        {"S-1-5-11", "S-1-5-32-544", false},       // Authenticated Users
        {"S-1-5-1", "S-1-5-32-544", false},        // a start of S-1-5-18
        {"S-1-5-32-5440", "S-1-5-32-544", false},  // S-1-5-32-544 and more
        {"S-1-5-32-54", "S-1-5-32-544", false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(IsLauncherOwner(row.Owner, row.OwnOwner), row.IsLauncher) << row.Owner << " / " << row.OwnOwner;
    }
}

class LauncherLock : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        LogName = Answers.RunLogName;
    }
};

// The global mutex first, which lives as long as any process of a run; then
// the private namespace's, which nobody but an administrator can take first.
TEST_F(LauncherLock, BothMutexesWhereTheSystemHasNamespaces_AGlobalOneJudgedByItsOwner) {
    using Platform::NamespaceResult;
    struct Case {
        const char* Situation;
        NamespaceResult Namespaces;
        std::set<std::string> Existing;  // the mutexes that exist, owned by Owner
        bool Refused;
        const char* Owner;
        const char* TokenOwner;
        bool IsTaken;
        Lines Calls;
        Lines Log;
    };
    const std::string global = "Global\\Orvanta 2002 SetupLauncher";
    const std::string inside = "Orvanta2002\\SetupLauncher";
    const char Admins[] = "S-1-5-32-544";
    const std::string squatter = "Its owner S-1-5-32-545 is not a launcher's: passed by";
    const char Unreachable[] = "The private namespace cannot be opened: another launcher's";
    const Case cases[] = {
        {"both free", NamespaceResult::Made, {}, false, "", Admins, true, {GlobalMutex, Namespace, PrivateMutex}, {}},
        {"both held by a launcher", NamespaceResult::Made, {global, inside}, false, Admins, AUser, false,
         {GlobalMutex, "GetTokenOwner"}, {}},
        // Its launcher has ended; its children hold the global mutex.
        {"the global one held by an ended launcher's children", NamespaceResult::Unreachable, {global}, false, Admins,
         AUser, false, {GlobalMutex, "GetTokenOwner"}, {}},
        {"the namespace there but closed", NamespaceResult::Unreachable, {}, false, "", Admins, false,
         {GlobalMutex, Namespace}, {Unreachable}},
        // Only administrators can enter the namespace: whatever is there is a launcher's.
        {"the private one taken", NamespaceResult::Made, {inside}, false, Users, Admins, false,
         {GlobalMutex, Namespace, PrivateMutex}, {}},
        {"the global one SYSTEM's", NamespaceResult::Made, {global}, false, "S-1-5-18", Admins, false,
         {GlobalMutex, "GetTokenOwner"}, {}},
        {"the global one this run's owner's", NamespaceResult::Made, {global}, false, AUser, AUser, false,
         {GlobalMutex, "GetTokenOwner"}, {}},
        {"the global one a squatter's, the namespace free", NamespaceResult::Made, {global}, false, Users, Admins, true,
         {GlobalMutex, "GetTokenOwner", Namespace, PrivateMutex}, {squatter}},
        {"the global one a squatter's, the private one taken", NamespaceResult::Made, {global, inside}, false, Users,
         Admins, false, {GlobalMutex, "GetTokenOwner", Namespace, PrivateMutex}, {squatter}},
        {"no namespaces, the global one free", NamespaceResult::Missing, {}, false, "", Admins, true,
         {GlobalMutex, Namespace}, {NoNamespace}},
        {"no namespaces, the global one an administrator's", NamespaceResult::Missing, {global}, false, Admins, AUser,
         false, {GlobalMutex, "GetTokenOwner"}, {}},
        {"no namespaces, the global one another user's", NamespaceResult::Missing, {global}, false, AUser, Admins, true,
         {GlobalMutex, "GetTokenOwner", Namespace},
         {"Its owner S-1-5-21-1004336348-1177238915-682003330-1001 is not a launcher's: passed by", NoNamespace}},
        {"refused", NamespaceResult::Made, {}, true, "", Admins, false, {GlobalMutex}, {}},
    };
    for (const Case& row : cases) {
        SetUp();
        Answers.Namespace = row.Namespaces;
        Answers.ExistingMutexes = row.Existing;
        Answers.LockRefused = row.Refused;
        Answers.LockOwner = row.Owner;
        Answers.TokenOwner = row.TokenOwner;
        EXPECT_EQ(TakeLauncherLock(), row.IsTaken) << row.Situation;
        EXPECT_EQ(Joined(Transcript), Joined(row.Calls)) << row.Situation;
        EXPECT_EQ(Joined(LogLines), Joined(row.Log)) << row.Situation;
    }
}

// Any user may make an event, or an object that refuses the run, under the
// lock's global name: nobody's lock, whatever it is; the namespace decides.
TEST_F(LauncherLock, AGlobalNameThatOpensAsNoMutexIsPassedBy_TheNamespaceDecides) {
    using Platform::NamespaceResult;
    struct Case {
        const char* Situation;
        NamespaceResult Namespaces;
        bool IsPrivateTaken;
        bool IsTaken;
        Lines Calls;
        Lines Log;
    };
    const char passed[] = "Global\\Orvanta 2002 SetupLauncher cannot be opened as a mutex: passed by";
    const Case cases[] = {
        {"the namespace free", NamespaceResult::Made, false, true, {GlobalMutex, Namespace, PrivateMutex}, {passed}},
        {"the private one taken", NamespaceResult::Made, true, false, {GlobalMutex, Namespace, PrivateMutex}, {passed}},
        {"the namespace there but closed", NamespaceResult::Unreachable, false, false, {GlobalMutex, Namespace},
         {passed, "The private namespace cannot be opened: another launcher's"}},
        {"no namespaces", NamespaceResult::Missing, false, true, {GlobalMutex, Namespace}, {passed, NoNamespace}},
    };
    for (const Case& row : cases) {
        SetUp();
        Answers.Namespace = row.Namespaces;
        Answers.UnopenableMutexes = {"Global\\Orvanta 2002 SetupLauncher"};
        if (row.IsPrivateTaken) Answers.ExistingMutexes = {"Orvanta2002\\SetupLauncher"};
        EXPECT_EQ(TakeLauncherLock(), row.IsTaken) << row.Situation;
        EXPECT_EQ(Joined(Transcript), Joined(row.Calls)) << row.Situation;
        EXPECT_EQ(Joined(LogLines), Joined(row.Log)) << row.Situation;
    }
}

TEST_F(LauncherLock, ASquattersGlobalMutexDoesNotStopAQuietRun_ALaunchersDoes) {
    for (const char* owner : {Users, "S-1-5-32-544"}) {
        SetUp();
        Answers.Arguments = {"/quiet"};
        Answers.Namespace = Platform::NamespaceResult::Missing;
        Answers.AnotherLauncherRuns = true;
        Answers.LockOwner = owner;
        Answers.Messages.push_back(QuitMessage(0));
        const bool isSquatter = std::string(owner) == Users;
        EXPECT_EQ(RunLauncherMain(), isSquatter ? 0 : 1618) << owner;
        EXPECT_EQ(LinesStartingWith("RegisterClassExA").size(), isSquatter ? 1u : 0u) << owner;
        EXPECT_EQ(Logged("Another launcher runs: nothing done"), !isSquatter) << owner;
    }
    // An event of the lock's name, where there is no namespace.
    SetUp();
    Answers.Arguments = {"/quiet"};
    Answers.Namespace = Platform::NamespaceResult::Missing;
    Answers.UnopenableMutexes = {"Global\\Orvanta 2002 SetupLauncher"};
    Answers.Messages.push_back(QuitMessage(0));
    EXPECT_EQ(RunLauncherMain(), 0);
    EXPECT_EQ(LinesStartingWith("RegisterClassExA").size(), 1u);
    EXPECT_FALSE(Logged("Another launcher runs: nothing done"));
}

// ---- The window station ---------------------------------------------------------

TEST_F(LauncherLock, ADefaultRunOnAStationNobodySeesIsQuietAndSaysWhy) {
    struct Case {
        const char* Situation;
        std::uint32_t Flags;
        std::vector<std::string> Words;
        const char* ModeLogged;  // the end of the log's first line
        bool IsMadeQuiet;
    };
    const Case cases[] = {
        {"interactive", 0x1, {}, "elevated", false},
        {"interactive, with other flags", 0x3, {}, "elevated", false},
        {"not interactive", 0x0, {}, "elevated, quiet", true},
        {"not interactive, other flags", 0xFFFFFFFE, {}, "elevated, quiet", true},
        {"not interactive, passive", 0x0, {"/passive"}, "elevated, passive", false},
        {"not interactive, quiet", 0x0, {"/quiet"}, "elevated, quiet", false},
    };
    for (const Case& row : cases) {
        SetUp();
        Answers.WindowStationFlags = row.Flags;
        Answers.Arguments = row.Words;
        // The window destroyed without the worker's word: the run's first code.
        Platform::Message destroy;
        destroy.Window = HandleOf("[Orvanta 2002 SetupLauncher]");
        destroy.Code = Platform::WmDestroy;
        Answers.Messages.push_back(destroy);
        const int exitCode = RunLauncherMain();
        ASSERT_FALSE(LogLines.empty()) << row.Situation;
        const std::string& first = LogLines[0];
        EXPECT_EQ(first.substr(first.size() - std::string(row.ModeLogged).size()), row.ModeLogged) << row.Situation;
        EXPECT_EQ(Logged("No interactive window station: quiet"), row.IsMadeQuiet) << row.Situation;
        if (row.IsMadeQuiet) {
            EXPECT_EQ(LogLines[3], "No interactive window station: quiet");
            EXPECT_EQ(Transcript[1], "HideErrorReportBox") << Joined(Transcript);
            EXPECT_TRUE(LinesStartingWith("ShowWindow").empty()) << row.Situation;
        }
        EXPECT_EQ(exitCode, row.Flags & 1 && row.Words.empty() ? 0 : 1603) << row.Situation;
    }
}

TEST_F(LauncherLock, OnAStationNobodySees_NoBoxIsEverShown) {
    struct Case {
        std::vector<std::string> Words;
        bool AnotherLauncherRuns;
        int ExitCode;
        const char* Logged;
    };
    const Case cases[] = {
        // Nobody would read the usage box: the log holds the usage.
        {{"/?"}, false, 0, "Usage: OrvantaSetup.exe [switch ...]"},
        {{"/help", "/quiet"}, false, 0, "Usage: OrvantaSetup.exe [switch ...]"},
        {{"/bogus"}, false, 1639, "Invalid command line: Unknown switch: /bogus"},
        // Made quiet by the station, not by its words: the line is judged by its words.
        {{"/timeout", "5"}, false, 1639, "Invalid command line: /timeout needs /quiet or /passive"},
        {{}, true, 1618, "Another launcher runs: nothing done"},
    };
    for (const Case& row : cases) {
        SetUp();
        Answers.WindowStationFlags = 0;
        Answers.Arguments = row.Words;
        Answers.AnotherLauncherRuns = row.AnotherLauncherRuns;
        const std::string name = row.Words.empty() ? "(none)" : row.Words[0];
        EXPECT_EQ(RunLauncherMain(), row.ExitCode) << name;
        EXPECT_TRUE(LinesStartingWith("MessageBoxA").empty()) << name;
        const bool found = std::any_of(LogLines.begin(), LogLines.end(), [&](const std::string& line) {
            return line.rfind(row.Logged, 0) == 0;
        });
        EXPECT_TRUE(found) << name << "\n" << Joined(LogLines);
    }
}

}  // namespace
