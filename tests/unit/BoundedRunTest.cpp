// What bounds and decides every run: the deadline's arithmetic, the one rule
// for "registered" as each reader applies it, the start folder beside the
// launcher, programs from known folders only, children as whole process
// trees, and the unattended window that cannot be closed mid-run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

#include "launcher/Launcher.h"
#include "machinery/Children.h"
#include "machinery/Deadline.h"
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "tests/unit/support/LauncherRun.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "tests/unit/support/UnattendedDesk.h"

using namespace Scripted;
using Platform::RegistrationState;
using Platform::UninstallReading;

namespace {

using Lines = std::vector<std::string>;

const char* const OldValue = DeskOldValue;
const char* const NewValue = DeskNewValue;
const char PlanKey[] = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";
constexpr std::uint64_t Minute = 60000;

bool Logged(const std::string& line) { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); }

// ---- The deadline's arithmetic ------------------------------------------------

TEST(RunDeadline, CountsTheMinutesFromTheStartAndGivesEachWaitWhatIsLeft) {
    EXPECT_EQ(ComputeRunDeadline(0, 1), Minute);
    EXPECT_EQ(ComputeRunDeadline(5000, 45), 5000 + 45 * Minute);
    // A tick count of a machine up for years, and the longest run there is.
    EXPECT_EQ(ComputeRunDeadline(0xFFFFFFFF00ull, 1440), 0xFFFFFFFF00ull + 1440 * Minute);
    struct Case {
        std::uint32_t Wanted;
        std::uint64_t Now;
        std::uint64_t Deadline;
        std::uint32_t Left;
    };
    const std::uint32_t infinite = Platform::Infinite;
    const Case cases[] = {
        {1000, 0, 0, 1000},                      // no deadline: the default mode waits as it always has
        {infinite, 123456, 0, infinite},         // ... as long as it takes
        {1000, 0, Minute, 1000},                 // well before it
        {1000, Minute - 400, Minute, 400},       // cut short
        {1000, Minute - 1000, Minute, 1000},     // exactly what is left
        {1000, Minute, Minute, 0},               // at it
        {1000, Minute + 1, Minute, 0},           // past it
        {infinite, 0, Minute, 60000},            // an endless wait gets what is left
        {infinite, 0, 1440 * Minute, 86400000},  // the longest run fits a wait
        // Never the value that would mean "for ever".
        {infinite, 0, 0x200000000ull, infinite - 1},
        {0, 10, Minute, 0},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(LimitToDeadline(row.Wanted, row.Now, row.Deadline), row.Left)
            << row.Wanted << " ms wanted at " << row.Now << ", deadline " << row.Deadline;
    }
}

// ---- The start folder ------------------------------------------------------------

TEST(FolderOfFile, IsTheFileNameWithoutItsLastPart_ADrivesRootKeepsItsBackslash) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Setup\\OrvantaSetup.exe", "C:\\Setup"},
        {"D:\\OrvantaSetup.exe", "D:\\"},
        {"\\\\server\\share\\Orvanta\\OrvantaSetup.exe", "\\\\server\\share\\Orvanta"},
        {"\\\\server\\share\\OrvantaSetup.exe", "\\\\server\\share"},
        {"C:\\with.dot\\and space\\OrvantaSetup.exe", "C:\\with.dot\\and space"},
        {"OrvantaSetup.exe", ""},
        {"", ""},
    };
    for (const auto& [file, folder] : cases) EXPECT_EQ(FolderOfFile(file), folder) << file;
}

class BoundedRun : public ::testing::Test {
protected:
    void SetUp() override { Arrange(RunMode::Quiet); }

    // Each row's run is a new one.
    void Arrange(RunMode mode) {
        Acts = EngineActs();
        Run.emplace();
        ArrangeDesk(*Run, mode, Acts);
        Answers.ProcessRunsFor["setup.exe"] = 20000;
    }

    int RunWorker() {
        EXPECT_EQ(UpgradeWorker(&*Run), 1u);
        return Run->ExitCode;
    }
    static Lines Started(const char* program) {
        return LinesStartingWith(std::string("CreateProcessA \"") + program);
    }

    EngineActs Acts;
    std::optional<RunRecord> Run;
};

// Started from anywhere, the launcher installs from its own folder: the
// setup, its response file and the network settings all come from there.
TEST_F(BoundedRun, TheStartFolderIsTheLaunchersOwnWhateverTheCurrentFolder) {
    for (RunMode mode : {RunMode::Quiet, RunMode::Default}) {
        Arrange(mode);
        Answers.CurrentDirectory = "C:\\windows";
        Answers.ModuleFileName = "\\\\server\\medium\\Orvanta\\OrvantaSetup.exe";
        const std::string start = "\\\\server\\medium\\Orvanta";
        Answers.Programs = {start + "\\setup.exe", "C:\\WINDOWS\\uninst.exe"};
        Answers.Files = {start + "\\setup.iss", start + "\\orvanta7.next", start + "\\orvanta7.net"};
        Answers.MessageBoxAnswers = {6};
        const char* modeName = mode == RunMode::Quiet ? "quiet" : "default";
        EXPECT_EQ(RunWorker(), 0) << modeName << "\n" << Joined(LogLines);
        EXPECT_EQ(StartFolder, start.c_str()) << modeName;
        EXPECT_TRUE(Logged("Start folder: " + start)) << modeName;
        const auto entered = std::find(Transcript.begin(), Transcript.end(), "SetCurrentDir " + Quote(start));
        const auto removal = std::find_if(Transcript.begin(), Transcript.end(),
                                          [](const std::string& line) { return StartsWith(line, "CreateProcessA"); });
        EXPECT_LT(entered, removal) << modeName << ": the children run in it\n" << Joined(Transcript);
        const Lines setups = Started("setup.exe");
        ASSERT_EQ(setups.size(), 1u) << modeName;
        EXPECT_NE(setups[0].find(" from " + Quote(start + "\\setup.exe")), std::string::npos) << setups[0];
        EXPECT_EQ(LinesStartingWith("GetCurrentDirectoryA").size(), 0u) << modeName;
        EXPECT_EQ(LinesStartingWith("CopyToNewFile " + Quote(start + "\\orvanta7.net")).size(), 1u) << modeName;
        // Every mode copies the medium's setup.iss into its run folder and writes only there.
        EXPECT_EQ(LinesStartingWith("CopyToNewFile " + Quote(start + "\\setup.iss")).size(), 1u) << modeName;
        EXPECT_TRUE(LinesStartingWith("WriteIniString " + Quote(start)).empty()) << modeName;
        EXPECT_EQ(LinesStartingWith("WriteIniString \"C:\\Temp\\OrvantaSetup-4242-1234567\\setup.iss\"").size(),
                  6u)
            << modeName;
    }
}

TEST(UncNameOf, TheNetworkRedirectorsNamesGiveTheShare_AnyOtherDeviceNone) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\Device\\Mup\\server\\medium\\Orvanta\\OrvantaSetup.exe", "\\\\server\\medium\\Orvanta\\OrvantaSetup.exe"},
        {"\\Device\\LanmanRedirector\\;Z:00000000000123ab\\server\\medium\\OrvantaSetup.exe",
         "\\\\server\\medium\\OrvantaSetup.exe"},
        {"\\Device\\Mup\\;LanmanRedirector\\;Z:00000000000123ab\\server\\medium\\OrvantaSetup.exe",
         "\\\\server\\medium\\OrvantaSetup.exe"},
        {"\\device\\mup\\server\\medium\\OrvantaSetup.exe", "\\\\server\\medium\\OrvantaSetup.exe"},
        // A local disk, a CD, a name without its share or file, none at all.
        {"\\Device\\HarddiskVolume2\\Setup\\OrvantaSetup.exe", ""},
        {"\\Device\\CdRom0\\OrvantaSetup.exe", ""},
        {"\\Device\\Mup\\server", ""},
        {"\\Device\\Mup\\", ""},
        {"\\Device\\LanmanRedirector\\;Z:00000000000123ab", ""},
        {"\\Device\\Mupper\\server\\medium\\OrvantaSetup.exe", ""},
        {"", ""},
    };
    for (const auto& [native, unc] : cases) EXPECT_EQ(UncNameOf(native), unc) << native;
}

// An elevated run does not see a drive letter that its user mapped unelevated,
// though its own file name keeps it: the kernel's name of its image tells the
// share, and the run goes on from there.
TEST_F(BoundedRun, ALaunchersFolderOnADriveTheRunCannotOpen_IsFoundByItsImagesNetworkName) {
    for (RunMode mode : {RunMode::Quiet, RunMode::Default}) {
        Arrange(mode);
        Answers.ModuleFileName = "Z:\\Orvanta\\OrvantaSetup.exe";
        Answers.UnreachableFolders = {"Z:\\Orvanta"};
        Answers.NativeImageName = "\\Device\\LanmanRedirector\\;Z:00000000000123ab\\server\\medium\\Orvanta\\OrvantaSetup.exe";
        const std::string start = "\\\\server\\medium\\Orvanta";
        Answers.Programs = {start + "\\setup.exe", "C:\\WINDOWS\\uninst.exe"};
        Answers.Files = {start + "\\setup.iss"};
        Answers.MessageBoxAnswers = {6};
        const char* modeName = mode == RunMode::Quiet ? "quiet" : "default";
        EXPECT_EQ(RunWorker(), 0) << modeName << "\n" << Joined(LogLines);
        EXPECT_EQ(StartFolder, start.c_str()) << modeName;
        Lines entering;
        std::copy_if(Transcript.begin(), Transcript.end(), std::back_inserter(entering), [](const std::string& line) {
            return StartsWith(line, "SetCurrentDir") || StartsWith(line, "QueryNativeImageNameA");
        });
        entering.resize(std::min<std::size_t>(entering.size(), 3));
        EXPECT_EQ(Joined(entering),
                  Joined({"SetCurrentDir \"Z:\\Orvanta\"", "QueryNativeImageNameA", "SetCurrentDir " + Quote(start)}))
            << modeName;
        EXPECT_TRUE(Logged("Start folder: Z:\\Orvanta cannot be entered (error 3: The system cannot find the path specified)"))
            << modeName << "\n" << Joined(LogLines);
        EXPECT_TRUE(Logged("Start folder: " + start)) << modeName;
        const Lines setups = Started("setup.exe");
        ASSERT_EQ(setups.size(), 1u) << modeName;
        EXPECT_NE(setups[0].find(" from " + Quote(start + "\\setup.exe")), std::string::npos) << setups[0];
    }
}

// Where neither the folder nor the image's network name can be entered, the
// run says so before anything is asked to close: the desk as for a setup that
// cannot start (the window stays), unattended 1603.
TEST_F(BoundedRun, ALaunchersFolderThatCannotBeEnteredAtAll_EndsTheRunBeforeAnyCloseRequest) {
    struct Case {
        const char* Situation;
        const char* NativeName;
        const char* Logged;
    };
    const Case cases[] = {
        {"a local disk", "\\Device\\HarddiskVolume2\\Orvanta\\OrvantaSetup.exe",
         "Start folder: the launcher's image is on no network share: \\Device\\HarddiskVolume2\\Orvanta\\OrvantaSetup.exe"},
        {"no native name", "", "Start folder: the launcher's image is on no network share: "},
        {"the share unreachable too", "\\Device\\Mup\\server\\medium\\Orvanta\\OrvantaSetup.exe",
         "Start folder: \\\\server\\medium\\Orvanta cannot be entered (error 3: The system cannot find the path specified)"},
    };
    for (RunMode mode : {RunMode::Quiet, RunMode::Default}) {
        for (const Case& row : cases) {
            Arrange(mode);
            Answers.Windows = {{"Orvanta 2001"}};
            Answers.ModuleFileName = "Z:\\Orvanta\\OrvantaSetup.exe";
            Answers.UnreachableFolders = {"Z:\\Orvanta", "\\\\server\\medium\\Orvanta"};
            Answers.NativeImageName = row.NativeName;
            const std::string name = std::string(mode == RunMode::Quiet ? "quiet, " : "default, ") + row.Situation;
            const std::uint32_t result = UpgradeWorker(&*Run);
            EXPECT_TRUE(Logged("Start folder: Z:\\Orvanta cannot be entered (error 3: The system cannot find the path specified)"))
                << name;
            EXPECT_TRUE(Logged(row.Logged)) << name << "\n" << Joined(LogLines);
            EXPECT_TRUE(LinesStartingWith("FindWindowA").empty()) << name << "\n" << Joined(Transcript);
            EXPECT_TRUE(LinesStartingWith("PostMessageA").empty()) << name;
            EXPECT_TRUE(LinesStartingWith("CreateProcessA").empty()) << name;
            const Lines boxes = LinesStartingWith("MessageBoxA");
            if (mode == RunMode::Quiet) {
                EXPECT_EQ(result, 1u) << name;
                EXPECT_EQ(Run->ExitCode, 1603) << name;
                EXPECT_TRUE(Logged("Failed: the launcher's own folder cannot be entered")) << name;
                EXPECT_TRUE(boxes.empty()) << name;
            } else {
                EXPECT_EQ(result, 0u) << name << ": the window stays";
                EXPECT_TRUE(LinesStartingWith("SendMessageA").empty()) << name;
                EXPECT_EQ(Joined(boxes),
                          Joined({"MessageBoxA null \"Setup was not able to start SETUP.EXE. Please run it manually.\" "
                                  "\"Orvanta Setup\" 0x1010"}))
                    << name;
            }
        }
    }
}

// The removal needs nothing of the medium: it goes on where the folder cannot
// be entered, from the current folder as it was.
TEST_F(BoundedRun, ARemovalGoesOnWhereTheLaunchersFolderCannotBeEntered) {
    Arrange(RunMode::Quiet);
    Run->Taken = Road::Removal;
    Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, NewValue};
    Answers.UninstallerUnregisters = true;
    Answers.ModuleFileName = "Z:\\Orvanta\\OrvantaSetup.exe";
    Answers.UnreachableFolders = {"Z:\\Orvanta"};
    EXPECT_EQ(RunWorker(), 0) << Joined(LogLines);
    EXPECT_EQ(Started("uninst.exe").size(), 1u);
    const auto entered = std::find(Transcript.begin(), Transcript.end(), "SetCurrentDir \"Z:\\Orvanta\"");
    const auto asked = std::find(Transcript.begin(), Transcript.end(), "FindWindowA \"Orvanta 2001\"");
    EXPECT_LT(entered, asked) << Joined(Transcript);
}

// ---- Programs from known folders only --------------------------------------------

TEST_F(BoundedRun, TheUninstallerComesFromTheSystemFolderElseTheWindowsFolderNeverFromElsewhere) {
    struct Case {
        const char* Situation;
        std::set<std::string> Programs;
        const char* StartedFrom;  // null: not started
    };
    const Case cases[] = {
        {"in the system folder", {"C:\\WINDOWS\\system32\\uninst.exe"}, "C:\\WINDOWS\\system32\\uninst.exe"},
        {"in the Windows folder", {"C:\\WINDOWS\\uninst.exe"}, "C:\\WINDOWS\\uninst.exe"},
        {"in both: the system folder first, as the system's search has it",
         {"C:\\WINDOWS\\uninst.exe", "C:\\WINDOWS\\system32\\uninst.exe"}, "C:\\WINDOWS\\system32\\uninst.exe"},
        // The start folder, the current folder and PATH may hold a planted one.
        {"beside the launcher only", {"C:\\Setup\\uninst.exe"}, nullptr},
        {"on PATH only", {"C:\\Tools\\uninst.exe"}, nullptr},
    };
    for (const Case& row : cases) {
        for (RunMode mode : {RunMode::Default, RunMode::Quiet}) {
            Arrange(mode);
            Answers.MessageBoxAnswers = {6};
            Answers.Programs = row.Programs;
            Answers.Programs.insert("C:\\Setup\\setup.exe");
            RunWorker();
            const Lines removals = Started("uninst.exe");
            if (row.StartedFrom == nullptr) {
                EXPECT_TRUE(removals.empty()) << row.Situation;
                EXPECT_TRUE(Logged("uninst.exe is in neither C:\\WINDOWS\\system32 nor C:\\WINDOWS")) << row.Situation;
                EXPECT_EQ(LinesStartingWith("MessageBoxA null \"Setup cannot completely uninstall").size(),
                          mode == RunMode::Default ? 1u : 0u)
                    << row.Situation;
                if (mode == RunMode::Quiet) {
                    EXPECT_EQ(Run->ExitCode, 1603) << row.Situation;
                    EXPECT_TRUE(Started("setup.exe").empty()) << row.Situation;
                }
                continue;
            }
            ASSERT_EQ(removals.size(), 1u) << row.Situation;
            // The command line the uninstaller sees is the same wherever it is.
            EXPECT_EQ(removals[0].rfind("CreateProcessA \"uninst.exe -y -a -f\"C:\\Orvanta 2001\\DeIsL1.isu\"\"", 0), 0u);
            EXPECT_NE(removals[0].find(std::string(" from ") + Quote(row.StartedFrom)), std::string::npos)
                << row.Situation << ": " << removals[0];
        }
    }
}

// ---- One rule for "registered", every reader ---------------------------------------

// A reading of either key: absent, the key alone, a value that is no text, a
// value without the folder's marker (as Windows Installer writes it), one whose
// tail does not fit the uninstaller's command, an InstallShield one.
struct Registration {
    const char* Name;
    bool IsThere;
    UninstallReading Reading;
};

std::vector<Registration> Registrations() {
    UninstallReading keyAlone;
    keyAlone.State = RegistrationState::Registered;  // as the system reads a key without the value
    keyAlone.IsValueMissing = true;
    const std::string tooLong = "IsUninst.exe -f\"C:\\" + std::string(Engine::UninstallCommandCapacity, 'x') + "\\DeIsL1.isu\"";
    return {
        {"absent", false, {}},
        {"the key alone", true, keyAlone},
        {"a value of no text", true, {RegistrationState::Unreadable, ""}},
        {"no marker", true, {RegistrationState::Registered, "MsiExec.exe /X{6B3E1F0A-0000-4000-8000-000000002001}"}},
        {"a tail too long", true, {RegistrationState::Registered, tooLong.c_str()}},
        {"InstallShield's", true, {RegistrationState::Registered, OldValue}},
    };
}

TEST_F(BoundedRun, EveryReaderAppliesTheOneRuleForRegistered) {
    struct Expected {
        bool Registered;     // IsRegistered
        bool ReRunEnds;      // an unattended run on Orvanta 2002 of this reading ends at once with 0
        int UpgradeOutcome;  // an unattended run on Orvanta 2001 of this reading: -1 fresh install (0), else the code
        bool PlanSetAside;   // a plan beside Orvanta 2001 of this reading is not used
        bool SetupSucceeds;  // a setup that leaves Orvanta 2002 so is a success
    };
    const std::map<std::string, Expected> expected = {
        {"absent", {false, false, -1, false, false}},
        {"the key alone", {false, false, -1, false, false}},
        {"a value of no text", {true, true, 1603, true, true}},
        {"no marker", {true, true, 1603, true, true}},
        {"a tail too long", {true, true, 1603, true, true}},
        {"InstallShield's", {true, true, 0, true, true}},
    };
    for (const Registration& registration : Registrations()) {
        const Expected& row = expected.at(registration.Name);
        const std::string name = registration.Name;
        EXPECT_EQ(IsRegistered(registration.Reading), row.Registered) << name;

        // The re-run rule.
        Arrange(RunMode::Quiet);
        Answers.Registrations.clear();
        if (registration.IsThere) Answers.Registrations[Engine::CurrentEditionKey] = registration.Reading;
        Acts.SetupRegisters = false;
        RunWorker();
        EXPECT_EQ(Started("setup.exe").empty(), row.ReRunEnds) << name << ": the re-run rule";
        if (row.ReRunEnds) {
            EXPECT_EQ(Run->ExitCode, 0) << name;
        }

        // The upgrade's choice: nothing removed or installed beside an Orvanta
        // 2001 whose folder is not known.
        Arrange(RunMode::Quiet);
        Answers.Registrations.clear();
        if (registration.IsThere) Answers.Registrations[Engine::PreviousEditionKey] = registration.Reading;
        RunWorker();
        EXPECT_EQ(Run->ExitCode, row.UpgradeOutcome < 0 ? 0 : row.UpgradeOutcome) << name << ": the upgrade's choice";
        EXPECT_EQ(Logged("No previous edition: a fresh install"), row.UpgradeOutcome < 0) << name;
        if (row.UpgradeOutcome > 0) {
            EXPECT_TRUE(LinesStartingWith("CreateProcessA").empty()) << name;
            EXPECT_EQ(Answers.Registrations.count(Engine::PreviousEditionKey), 1u) << name;
            const auto fault = std::find_if(LogLines.begin(), LogLines.end(), [](const std::string& line) {
                return StartsWith(line, "Failed: Orvanta 2001 is registered, but its folder cannot be read from it (");
            });
            EXPECT_NE(fault, LogLines.end()) << name << "\n" << Joined(LogLines);
        }

        // The plan's set-aside: the plan's folder is used only where Orvanta
        // 2001 is not registered; where it is, its own rule decides.
        Arrange(RunMode::Quiet);
        Answers.Registrations.clear();
        if (registration.IsThere) Answers.Registrations[Engine::PreviousEditionKey] = registration.Reading;
        const std::string folder = "C:\\Planned";
        Answers.Keys[PlanKey] = {{"Folder", {Platform::RegSz, folder + std::string(1, '\0')}}};
        RunWorker();
        EXPECT_EQ(Logged("Upgrade plan: used without asking"), !row.PlanSetAside) << name << ": the plan's set-aside";
        EXPECT_FALSE(Logged("No previous edition: a fresh install")) << name << ": never beside a plan";
        EXPECT_EQ(Run->ExitCode, row.UpgradeOutcome > 0 ? row.UpgradeOutcome : 0) << name << "\n" << Joined(LogLines);

        // The outcome.
        Arrange(RunMode::Quiet);
        Answers.Registrations.erase(Engine::PreviousEditionKey);
        Acts.SetupRegisters = false;
        const UninstallReading left = registration.Reading;
        const bool isThere = registration.IsThere;
        Answers.Observer = [&](const std::string& line) {
            if (!StartsWith(line, "CreateProcessA \"setup.exe")) return;
            if (isThere) Answers.Registrations[Engine::CurrentEditionKey] = left;
            WriteNamedSetupLog(line, "0");
        };
        RunWorker();
        EXPECT_EQ(Run->ExitCode, row.SetupSucceeds ? 0 : 1603) << name << ": the outcome";
    }
}

// ---- Nothing removed before the setup can start ----------------------------------

TEST_F(BoundedRun, AMediumWithoutSetupExeFailsBeforeAnythingIsRemoved) {
    for (const char* missing : {"a medium without setup.exe", "a folder named setup.exe"}) {
        Arrange(RunMode::Quiet);
        Answers.Programs.erase("C:\\Setup\\setup.exe");
        if (std::string(missing) == "a folder named setup.exe") Answers.Folders.insert("C:\\Setup\\setup.exe");
        EXPECT_EQ(RunWorker(), 1603) << missing;
        EXPECT_TRUE(Logged("Failed: no setup program C:\\Setup\\setup.exe")) << missing << "\n" << Joined(LogLines);
        EXPECT_TRUE(LinesStartingWith("CreateProcessA").empty()) << missing;
        EXPECT_TRUE(LinesStartingWith("RegCreateKeyExA").empty()) << missing << ": no plan either";
        EXPECT_EQ(Answers.Registrations.count(Engine::PreviousEditionKey), 1u) << missing;
    }
}

// ---- One deadline for the whole run ------------------------------------------------

TEST_F(BoundedRun, TheDeadlineEndsTheStepItComesInAndTheLogNamesIt) {
    struct Case {
        const char* Step;
        std::function<void()> Arrange;
        bool UninstallerStarted;
    };
    const Case cases[] = {
        {"the close requests",
         [this] {
             Window sibling{"Skerrow 1999"};  // it never goes
             Answers.Windows = {sibling};
             Run->Deadline = 3500;
         },
         false},
        {"the look for programs in use",
         [this] {
             Answers.Processes = {{77, "C:\\Orvanta 2001\\orvanta.exe"}};
             Run->Deadline = 4500;
         },
         false},
        {"the uninstaller",
         [this] {
             Answers.ProcessRunsFor["uninst.exe"] = 2 * 60 * Minute;  // its question, in session 0, waits for ever
             Run->Deadline = Minute;
         },
         true},
        {"the uninstaller",
         [this] {
             // It hands its work to a copy of itself, which never ends.
             Answers.TreeRunsFor["uninst.exe"] = 2 * 60 * Minute;
             Run->Deadline = Minute;
         },
         true},
    };
    for (const Case& row : cases) {
        Arrange(RunMode::Quiet);
        Acts.UninstallerRemoves = false;
        row.Arrange();
        const std::uint64_t deadline = Run->Deadline;
        EXPECT_EQ(RunWorker(), 1603) << row.Step;
        EXPECT_TRUE(Logged(std::string("Failed: time-out in ") + row.Step)) << row.Step << "\n" << Joined(LogLines);
        EXPECT_GE(Clock, deadline) << row.Step;
        EXPECT_LE(Clock, deadline + 1000) << row.Step << ": no wait beyond the deadline\n" << Joined(Transcript);
        EXPECT_EQ(Started("uninst.exe").size(), row.UninstallerStarted ? 1u : 0u) << row.Step;
        EXPECT_TRUE(Started("setup.exe").empty()) << row.Step;
        if (row.UninstallerStarted) {
            EXPECT_EQ(LinesStartingWith("TerminateJobObject job#1 1603").size(), 1u) << row.Step;
            EXPECT_TRUE(Logged("Uninstaller: ended at the deadline with everything it started")) << row.Step;
            EXPECT_TRUE(Logged("Removed C:\\Temp\\OrvantaSetup-4242-1234567")) << row.Step;
        }
    }
}

// Waits of the default mode keep no deadline: its pauses are as they always
// were, and the uninstaller's job and the setup's as long as they take.
TEST_F(BoundedRun, TheDefaultModeKeepsItsWaitsWhateverTheTime) {
    Arrange(RunMode::Default);
    Answers.ThreadRunsFor["uninst.exe"] = Minute;
    Answers.TreeRunsFor["uninst.exe"] = 3 * 60 * 60 * Minute;
    Answers.TreeRunsFor["setup.exe"] = 3 * 60 * 60 * Minute;
    Answers.MessageBoxAnswers = {6};
    Clock = 0;
    RunWorker();
    EXPECT_EQ(Joined(LinesStartingWith("CreateJobObjectA")), Joined({"CreateJobObjectA", "CreateJobObjectA"}))
        << "the uninstaller's and the setup's";
    EXPECT_EQ(LinesStartingWith("WaitForJobObject job#1 0xffffffff").size(), 1u) << Joined(Transcript);
    EXPECT_EQ(LinesStartingWith("WaitForJobObject job#2 0xffffffff").size(), 1u) << Joined(Transcript);
    EXPECT_TRUE(LinesStartingWith("TerminateJobObject").empty());
    EXPECT_EQ(Started("setup.exe").size(), 1u);
    EXPECT_GE(Clock, 2 * 3 * 60 * 60 * Minute) << "the setup starts once the uninstaller's job has ended";
}

// ---- A child is its whole process tree -----------------------------------------------

TEST_F(BoundedRun, AnUnattendedChildHasEndedOnlyWhenNothingOfItsJobRuns) {
    // The uninstaller's copy removes the registration 30 s after the first
    // process ended; the setup's engine finishes 50 s after setup.exe.
    Answers.ProcessRunsFor["uninst.exe"] = 0;
    Answers.TreeRunsFor["uninst.exe"] = 30000;
    Answers.ProcessRunsFor["setup.exe"] = 0;
    Answers.TreeRunsFor["setup.exe"] = 50000;
    Acts.UninstallerRemoves = false;
    Acts.SetupRegisters = false;
    Acts.SetupResult = nullptr;
    std::string setupLine;
    Answers.Observer = [&](const std::string& line) {
        if (StartsWith(line, "CreateProcessA \"setup.exe")) setupLine = line;
        // What each tree leaves is there once its job is empty.
        if (line == "WaitForJobObject job#1 0x2932e0") Answers.Registrations.erase(Engine::PreviousEditionKey);
        if (StartsWith(line, "WaitForJobObject job#2 ")) {
            Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, NewValue};
            WriteNamedSetupLog(setupLine, "0");
        }
    };
    EXPECT_EQ(RunWorker(), 0) << Joined(LogLines);
    EXPECT_EQ(Clock, 80000u) << "both trees waited for to their ends";
    const Lines expected = {"Uninstaller: every process of its job has ended", "Uninstaller: exit code 0",
                            "Setup: every process of its job has ended", "Outcome: the upgrade succeeded",
                            "Setup: exit code 0"};
    auto from = LogLines.begin();
    for (const std::string& line : expected) {
        const auto found = std::find(from, LogLines.end(), line);
        EXPECT_NE(found, LogLines.end()) << line << "\nin order in\n" << Joined(LogLines);
        if (found != LogLines.end()) from = found + 1;
    }
    EXPECT_TRUE(Logged("Removed C:\\Temp\\OrvantaSetup-4242-1234567"));
}

TEST_F(BoundedRun, WithoutAJobTheRunGoesOnWithTheProcessAloneAndSaysWhy) {
    struct Case {
        const char* Situation;
        std::uint32_t JobsFail;
        std::uint32_t AssignmentsFail;
        const char* Logged;
    };
    const Case cases[] = {
        {"no job can be made", 1455, 0, "Setup: no job of its own (error 1455), waited for alone"},
        {"the child cannot be placed in it", 0, 5, "Setup: not placed in its job (error 5: Access is denied), waited for alone"},
    };
    for (const Case& row : cases) {
        Arrange(RunMode::Quiet);
        Answers.JobsFail = row.JobsFail;
        Answers.AssignmentsFail = row.AssignmentsFail;
        EXPECT_EQ(RunWorker(), 0) << row.Situation;
        EXPECT_TRUE(Logged(row.Logged)) << row.Situation << "\n" << Joined(LogLines);
        EXPECT_TRUE(Logged("Setup: ended")) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("WaitForJobObject").empty()) << row.Situation;
        EXPECT_EQ(LinesStartingWith("WaitForSingleObject process#2 0x2932e0").size(), 1u)
            << row.Situation << ": the process, within the deadline\n" << Joined(Transcript);
        // Only a child in its job is started suspended; one left out is resumed.
        const Lines setups = Started("setup.exe");
        ASSERT_EQ(setups.size(), 1u);
        EXPECT_NE(setups[0].find(row.JobsFail != 0 ? "\" 0x200 " : "\" 0x204 "), std::string::npos) << setups[0];
        EXPECT_EQ(LinesStartingWith("ResumeThread thread#2").size(), row.JobsFail != 0 ? 0u : 1u) << row.Situation;
    }
}

// A job whose processes cannot be counted tells nothing of their end: never
// "ended" on its word; the child's own process decides.
TEST_F(BoundedRun, AJobWhoseProcessesCannotBeCountedLeavesTheDecisionToTheProcess) {
    for (RunMode mode : {RunMode::Quiet, RunMode::Default}) {
        Arrange(mode);
        Answers.MessageBoxAnswers = {6};
        Answers.JobCountsFail = 5;
        Answers.ProcessRunsFor["setup.exe"] = 70000;
        std::uint64_t judgedAt = 0;
        Answers.Observer = [&, observe = Answers.Observer](const std::string& line) {
            if (StartsWith(line, "ReadUninstallString " + Quote(Engine::CurrentEditionKey)) && judgedAt == 0) {
                judgedAt = Clock;
            }
            if (observe) observe(line);
        };
        const char* modeName = mode == RunMode::Quiet ? "quiet" : "default";
        RunWorker();
        EXPECT_TRUE(Logged("Setup: its job's processes cannot be counted (error 5: Access is denied): its own process decides"))
            << modeName << "\n" << Joined(LogLines);
        const Lines starts = LinesStartingWith("CreateProcessA \"setup.exe");
        ASSERT_FALSE(starts.empty()) << modeName;
        EXPECT_GE(judgedAt, 70000u) << modeName << ": judged before the setup's process ended";
    }
}

// What a process of the job starts outside it (it may ask to: Windows
// Installer's custom actions do) goes on by itself; the log names it.
TEST_F(BoundedRun, AProcessThatLeftItsJobIsNamedInTheLog) {
    Arrange(RunMode::Quiet);
    Answers.LeftJobProcesses["job#2"] = {4321};
    EXPECT_EQ(RunWorker(), 0) << Joined(LogLines);
    EXPECT_TRUE(std::any_of(LogLines.begin(), LogLines.end(), [](const std::string& line) {
        return StartsWith(line, "Setup: left its job and goes on by itself: ") &&
               line.find(", process id 4321") != std::string::npos;
    })) << Joined(LogLines);
}

// ---- The unattended window ------------------------------------------------------------

TEST_F(BoundedRun, ACloseRequestToAnUnattendedWindowIsRefusedAndLogged_TheDefaultModeCloses) {
    for (RunMode mode : {RunMode::Passive, RunMode::Quiet, RunMode::Default}) {
        Arrange(mode);
        RegisterLauncherClass();
        Platform::WindowHandle window = CreateLauncherWindow(*Run);
        Transcript.clear();
        const std::intptr_t result = LauncherWndProc(window, Platform::WmClose, 0, 0);
        if (mode == RunMode::Default) {
            EXPECT_EQ(Joined(Transcript), Joined({"DefWindowProcA [Orvanta 2002 SetupLauncher] 0x10 0 0"}));
            EXPECT_FALSE(Logged("Close request refused: the run goes on"));
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(Transcript.empty()) << Joined(Transcript);
        EXPECT_TRUE(Logged("Close request refused: the run goes on"));
    }
}

TEST_F(BoundedRun, SessionZeroIsNoDesktop_ADefaultRunThereIsQuiet) {
    struct Case {
        std::uint32_t Session;
        std::uint32_t StationFlags;
        bool IsQuiet;
        const char* Logged;
    };
    const Case cases[] = {
        {0, 1, true, "Session 0: quiet"},
        {0, 0, true, "Session 0: quiet"},
        {1, 0, true, "No interactive window station: quiet"},
        {1, 1, false, nullptr},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.SessionId = row.Session;
        Answers.WindowStationFlags = row.StationFlags;
        Answers.Messages.push_back(QuitMessage(0));
        RunLauncherMain();
        ASSERT_FALSE(LogLines.empty());
        EXPECT_EQ(LogLines[0].find(", quiet") != std::string::npos, row.IsQuiet) << row.Session << "," << row.StationFlags;
        EXPECT_EQ(Logged("Deadline: 45 minutes from the launcher's start"), row.IsQuiet)
            << "a quiet run keeps the deadline";
        if (row.Logged != nullptr) {
            EXPECT_TRUE(Logged(row.Logged)) << Joined(LogLines);
        }
        EXPECT_EQ(LinesStartingWith("ShowWindow").empty(), row.IsQuiet);
    }
}

}  // namespace
