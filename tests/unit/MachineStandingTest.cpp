// What the log tells of the machine a run leaves: where it stands after a
// failure and what the next run will do, an earlier failure's evidence after a
// success, the plan that /uninstall keeps, the setup's exit code against its
// ResultCode, whose program is in use, and where SYSTEM's log lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "launcher/Launcher.h"
#include "machinery/Deadline.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "tests/unit/support/LauncherRun.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "tests/unit/support/UnattendedDesk.h"

using namespace Scripted;
using Platform::RegistrationState;

namespace {

using Lines = std::vector<std::string>;

const char PlanKey[] = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";
// After an upgrade Orvanta 2002 is registered in the old edition's folder.
const char NewValueInOldFolder[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";
const char NamedLog[] = "C:\\Logs\\Orvanta.log";

bool Logged(const std::string& line) { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); }

// The log's lines that begin so, in order.
Lines LoggedStartingWith(const std::string& prefix) {
    Lines found;
    for (const std::string& line : LogLines) {
        if (StartsWith(line, prefix)) found.push_back(line);
    }
    return found;
}

RegistryValue Text(const std::string& text) { return {Platform::RegSz, text + '\0'}; }
RegistryValue Number(std::uint32_t number) {
    return {Platform::RegDword, std::string(reinterpret_cast<const char*>(&number), sizeof number)};
}
std::map<std::string, RegistryValue> Plan(const std::string& folder, bool quorvel, bool networkTools) {
    return {{"Folder", Text(folder)}, {"Quorvel", Number(quorvel ? 1 : 0)}, {"NetworkTools", Number(networkTools ? 1 : 0)}};
}

// An unattended upgrade of Orvanta 2001 (with Quorvel) as ArrangeDesk makes
// it; the engine acts as the acts say.
class MachineStanding : public ::testing::Test {
protected:
    void SetUp() override { Arrange(RunMode::Quiet); }
    void Arrange(RunMode mode) {
        Acts = EngineActs();
        Run.emplace();
        ArrangeDesk(*Run, mode, Acts);
    }
    int RunWorker() {
        EXPECT_EQ(UpgradeWorker(&*Run), 1u);
        return Run->ExitCode;
    }

    EngineActs Acts;
    std::optional<RunRecord> Run;
};

// The standing, just before the launcher ends: the editions, the plan, the
// next run; then nothing but the end.
TEST_F(MachineStanding, AFailedUpgradesLogEndsWithWhereTheMachineStandsAndWhatTheNextRunDoes) {
    const std::string nothingChanged[] = {"Now: Orvanta 2001 is installed in C:\\Orvanta 2001",
                                          "Now: Orvanta 2002 is not installed", "Now: no upgrade plan is kept",
                                          "Next run: upgrades Orvanta 2001 in C:\\Orvanta 2001"};
    const std::string removedNothingInstalled[] = {
        "Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is not installed",
        "Now: an upgrade plan is kept for C:\\Orvanta 2001",
        "Next run: installs Orvanta 2002 into C:\\Orvanta 2001 with Quorvel"};
    struct Case {
        const char* Situation;
        std::function<void(EngineActs& acts, RunRecord& run)> Arrange;
        int ExitCode;
        const char* Failure;  // the line before the standing, or null
        Lines Standing;
    };
    const Case cases[] = {
        {"no setup.iss on the medium", [](EngineActs&, RunRecord&) { Answers.Files.erase(DeskMedium); }, 1603,
         "Failed: no response file C:\\Setup\\setup.iss", Lines(std::begin(nothingChanged), std::end(nothingChanged))},
        {"a program of the old folder in use",
         [](EngineActs&, RunRecord&) { Answers.Processes = {{77, "C:\\Orvanta 2001\\orvanta.exe"}}; }, 1618,
         "Still in use", Lines(std::begin(nothingChanged), std::end(nothingChanged))},
        {"the uninstaller leaves the registration", [](EngineActs& acts, RunRecord&) { acts.UninstallerRemoves = false; },
         1603, "Failed: Orvanta 2001 is still registered",
         {"Now: Orvanta 2001 is installed in C:\\Orvanta 2001", "Now: Orvanta 2002 is not installed",
          "Now: an upgrade plan is kept for C:\\Orvanta 2001", "Next run: upgrades Orvanta 2001 in C:\\Orvanta 2001"}},
        {"the setup cannot start",
         [](EngineActs& acts, RunRecord&) {
             Answers.MissingPrograms = {"setup.exe"};
             acts.SetupRegisters = false;
         },
         1603,
         "Failed: setup.exe could not be started",
         Lines(std::begin(removedNothingInstalled), std::end(removedNothingInstalled))},
        {"the setup fails and registers nothing",
         [](EngineActs& acts, RunRecord&) {
             acts.SetupRegisters = false;
             acts.SetupResult = "-3";
         },
         1603, "Failed: setup result -3: required data not found in setup.iss",
         Lines(std::begin(removedNothingInstalled), std::end(removedNothingInstalled))},
        // Cut short after its registration, the setup runs again into the plan's folder.
        {"the setup registers in the old folder, its log says -3",
         [](EngineActs& acts, RunRecord&) {
             acts.SetupResult = "-3";
             acts.SetupRegisters = false;
             const auto engine = Answers.Observer;
             Answers.Observer = [engine](const std::string& line) {
                 engine(line);
                 if (StartsWith(line, "CreateProcessA \"setup.exe")) {
                     Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, NewValueInOldFolder};
                 }
             };
         },
         1603, "Failed: setup result -3: required data not found in setup.iss",
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is installed in C:\\Orvanta 2001",
          "Now: an upgrade plan is kept for C:\\Orvanta 2001",
          "Next run: installs Orvanta 2002 into C:\\Orvanta 2001 with Quorvel"}},
        // Elsewhere it is an installation that a re-run leaves as it is.
        {"the setup registers in another folder, its log says -3",
         [](EngineActs& acts, RunRecord&) { acts.SetupResult = "-3"; }, 1603,
         "Failed: setup result -3: required data not found in setup.iss",
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is installed in C:\\Orvanta 2002",
          "Now: an upgrade plan is kept for C:\\Orvanta 2001", "Next run: nothing: Orvanta 2002 is installed"}},
        {"the setup runs past the deadline",
         [](EngineActs& acts, RunRecord& run) {
             run.Deadline = ComputeRunDeadline(0, 1);
             Answers.ProcessRunsFor["setup.exe"] = 10 * 60000;
             acts.SetupRegisters = false;
             acts.SetupResult = nullptr;
         },
         1603, "Failed: time-out in the setup",
         Lines(std::begin(removedNothingInstalled), std::end(removedNothingInstalled))},
    };
    for (const Case& row : cases) {
        SetUp();
        row.Arrange(Acts, *Run);
        EXPECT_EQ(RunWorker(), row.ExitCode) << row.Situation;
        Lines expected = row.Standing;
        expected.push_back("Ending the launcher");
        ASSERT_GE(LogLines.size(), expected.size()) << row.Situation;
        EXPECT_EQ(Joined(Lines(LogLines.end() - static_cast<std::ptrdiff_t>(expected.size()), LogLines.end())),
                  Joined(expected))
            << row.Situation << "\n" << Joined(LogLines);
        // After the failure and the run folder's removal: the machine as the run leaves it.
        const auto failure = std::find(LogLines.begin(), LogLines.end(), row.Failure);
        const auto removal = std::find(LogLines.begin(), LogLines.end(), "Removed C:\\Temp\\OrvantaSetup-4242-1234567");
        const auto standing = std::find(LogLines.begin(), LogLines.end(), expected[0]);
        EXPECT_LT(failure, standing) << row.Situation;
        if (removal != LogLines.end()) {
            EXPECT_LT(removal, standing) << row.Situation;
        }
    }
}

// A run that succeeds says nothing of the kind.
TEST_F(MachineStanding, ASuccessNamesNoStanding) {
    for (const bool isRestartDue : {false, true}) {
        SetUp();
        if (isRestartDue) Acts.RenameAdded = std::string("\\??\\C:\\Orvanta 2002\\x.dll\0\0", 27);
        EXPECT_EQ(RunWorker(), isRestartDue ? 3010 : 0);
        EXPECT_TRUE(LoggedStartingWith("Now: ").empty()) << Joined(LogLines);
        EXPECT_TRUE(LoggedStartingWith("Next run: ").empty()) << Joined(LogLines);
    }
}

// Each road's next run as it would decide, from the registrations and the
// plan alone.
TEST_F(MachineStanding, TheNextRunIsWhatTheSameRoadWouldDoWithWhatIsThere) {
    struct Case {
        const char* Situation;
        RunMode Mode;
        Road Taken;
        const char* Previous;  // Orvanta 2001's value, or null
        const char* Current;   // Orvanta 2002's, or null
        std::optional<std::map<std::string, RegistryValue>> KeptPlan;
        bool HasEarlierSetupSucceeded;
        Lines Standing;
    };
    const auto plan = Plan("C:\\Orvanta 2001", true, true);
    const Case cases[] = {
        {"the desk, Orvanta 2001 there", RunMode::Default, Road::Desk, DeskOldValue, nullptr, std::nullopt, false,
         {"Now: Orvanta 2001 is installed in C:\\Orvanta 2001", "Now: Orvanta 2002 is not installed",
          "Now: no upgrade plan is kept", "Next run: asks, then upgrades Orvanta 2001 in C:\\Orvanta 2001"}},
        {"the desk, a plan and neither edition", RunMode::Default, Road::Desk, nullptr, nullptr, plan, false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is not installed",
          "Now: an upgrade plan is kept for C:\\Orvanta 2001",
          "Next run: asks, then installs Orvanta 2002 into C:\\Orvanta 2001 with Quorvel and the network tools"}},
        {"the desk, nothing there", RunMode::Default, Road::Desk, nullptr, nullptr, std::nullopt, false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is not installed", "Now: no upgrade plan is kept",
          "Next run: runs the usual setup"}},
        {"the desk, Orvanta 2002 there", RunMode::Default, Road::Desk, nullptr, DeskNewValue, std::nullopt, false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is installed in C:\\Orvanta 2002",
          "Now: no upgrade plan is kept", "Next run: runs the usual setup"}},
        {"quiet, nothing there", RunMode::Quiet, Road::UnattendedInstall, nullptr, nullptr, std::nullopt, false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is not installed", "Now: no upgrade plan is kept",
          "Next run: installs Orvanta 2002 afresh"}},
        {"passive, a plan with the network tools", RunMode::Passive, Road::UnattendedInstall, nullptr, nullptr,
         Plan("D:\\Typing", false, true), false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is not installed",
          "Now: an upgrade plan is kept for D:\\Typing", "Next run: installs Orvanta 2002 into D:\\Typing with the network tools"}},
        {"quiet, a plan without its parts", RunMode::Quiet, Road::UnattendedInstall, nullptr, nullptr,
         Plan("D:\\Typing", false, false), false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is not installed",
          "Now: an upgrade plan is kept for D:\\Typing", "Next run: installs Orvanta 2002 into D:\\Typing"}},
        {"quiet, a plan that cannot be used", RunMode::Quiet, Road::UnattendedInstall, nullptr, nullptr,
         Plan("C:\\Orvanta\t2001", true, false), false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is not installed",
          "Now: an upgrade plan is kept for C:\\Orvanta\t2001", "Next run: fails again: the plan cannot be used"}},
        {"quiet, a plan without a folder", RunMode::Quiet, Road::UnattendedInstall, nullptr, nullptr,
         std::map<std::string, RegistryValue>{}, false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is not installed",
          "Now: an upgrade plan without a folder is kept", "Next run: fails again: the plan cannot be used"}},
        {"quiet, Orvanta 2001 without a folder", RunMode::Quiet, Road::UnattendedInstall, "MsiExec.exe /X{1}", nullptr,
         std::nullopt, false,
         {"Now: Orvanta 2001 is installed", "Now: Orvanta 2002 is not installed", "Now: no upgrade plan is kept",
          "Next run: fails again: Orvanta 2001's folder cannot be read"}},
        {"quiet, both editions", RunMode::Quiet, Road::UnattendedInstall, DeskOldValue, DeskNewValue, std::nullopt, false,
         {"Now: Orvanta 2001 is installed in C:\\Orvanta 2001", "Now: Orvanta 2002 is installed in C:\\Orvanta 2002",
          "Now: no upgrade plan is kept", "Next run: nothing: Orvanta 2002 is installed"}},
        {"quiet, the plan's setup succeeded after its run", RunMode::Quiet, Road::UnattendedInstall, nullptr,
         NewValueInOldFolder, plan, true,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is installed in C:\\Orvanta 2001",
          "Now: an upgrade plan is kept for C:\\Orvanta 2001", "Next run: finishes the upgrade in C:\\Orvanta 2001"}},
        {"a removal, Orvanta 2002 there", RunMode::Passive, Road::Removal, nullptr, NewValueInOldFolder, std::nullopt,
         false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is installed in C:\\Orvanta 2001",
          "Now: no upgrade plan is kept", "Next run: removes Orvanta 2002 from C:\\Orvanta 2001"}},
        {"a removal, nothing there", RunMode::Quiet, Road::Removal, nullptr, nullptr, std::nullopt, false,
         {"Now: Orvanta 2001 is not installed", "Now: Orvanta 2002 is not installed", "Now: no upgrade plan is kept",
          "Next run: nothing to remove"}},
    };
    for (const Case& row : cases) {
        Reset();
        LogName = Answers.RunLogName;
        RunRecord run;
        ArrangeRun(run, row.Mode, row.Taken);
        run.HasEarlierSetupSucceeded = row.HasEarlierSetupSucceeded;
        if (row.Previous != nullptr) {
            Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, row.Previous};
        }
        if (row.Current != nullptr) {
            Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, row.Current};
        }
        if (row.KeptPlan) Answers.Keys[PlanKey] = *row.KeptPlan;
        LogWhereMachineStands(run);
        Lines standing = LoggedStartingWith("Now: ");
        const Lines next = LoggedStartingWith("Next run: ");
        standing.insert(standing.end(), next.begin(), next.end());
        EXPECT_EQ(Joined(standing), Joined(row.Standing)) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("RegDeleteKeyExA").empty()) << row.Situation << ": the plan is only read";
        EXPECT_TRUE(LinesStartingWith("RegSetValueExA").empty()) << row.Situation << ": the plan is only read";
    }
}

// ---- An earlier failure's evidence -------------------------------------------------

TEST_F(MachineStanding, ASuccessToTheNamedLogRemovesAnEarlierFailuresEvidenceBesideIt) {
    const std::string iss = std::string(NamedLog) + ".setup.iss";
    const std::string log = std::string(NamedLog) + ".setup.log";
    struct Case {
        const char* Situation;
        bool IsLogNamed;
        std::vector<std::string> Earlier;  // the evidence there before the run
        std::function<void(EngineActs& acts)> Arrange;
        int ExitCode;
        Lines Removals;                // logged
        std::vector<std::string> Left;  // of the evidence's names, afterwards
    };
    const Case cases[] = {
        {"an upgrade that succeeds", true, {iss, log}, [](EngineActs&) {}, 0,
         {"Removed " + iss + " (an earlier failure's)", "Removed " + log + " (an earlier failure's)"}, {}},
        {"a re-run with Orvanta 2002 installed",
         true,
         {iss, log},
         [](EngineActs&) {
             Answers.Registrations.clear();
             Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, DeskNewValue};
         },
         0,
         {"Removed " + iss + " (an earlier failure's)", "Removed " + log + " (an earlier failure's)"},
         {}},
        {"a success that leaves a restart due", true, {log},
         [](EngineActs& acts) { acts.RenameAdded = std::string("\\??\\C:\\Orvanta 2002\\x.dll\0\0", 27); }, 3010,
         {"Removed " + log + " (an earlier failure's)"}, {}},
        {"evidence that cannot be removed", true, {iss},
         [](EngineActs&) { Answers.UndeletableFiles.insert(std::string(NamedLog) + ".setup.iss"); }, 0,
         {"Could not remove " + iss + " (an earlier failure's)"}, {iss}},
        {"a success with no evidence there", true, {}, [](EngineActs&) {}, 0, {}, {}},
        // A log of the run's own name has nothing of another run beside it.
        {"a success to a log of the run's own", false, {iss, log}, [](EngineActs&) {}, 0, {}, {iss, log}},
        // The run's own failure puts its evidence in the place of the earlier one's,
        // which goes first.
        {"a failure", true, {iss, log}, [](EngineActs& acts) { acts.SetupResult = "-3"; }, 1603,
         {"Removed " + iss + " (an earlier failure's)", "Removed " + log + " (an earlier failure's)"}, {iss, log}},
    };
    for (const Case& row : cases) {
        SetUp();
        LogName = NamedLog;
        Run->IsLogNamed = row.IsLogNamed;
        for (const std::string& name : row.Earlier) Answers.Files.insert(name);
        row.Arrange(Acts);
        EXPECT_EQ(RunWorker(), row.ExitCode) << row.Situation;
        Lines removals;
        for (const std::string& line : LogLines) {
            if (line.find("(an earlier failure's)") != std::string::npos) removals.push_back(line);
        }
        EXPECT_EQ(Joined(removals), Joined(row.Removals)) << row.Situation;
        std::vector<std::string> left;
        for (const std::string& name : {iss, log}) {
            if (Answers.Files.count(name) != 0) left.push_back(name);
        }
        EXPECT_EQ(Joined(left), Joined(row.Left)) << row.Situation;
        if (!row.Removals.empty()) {
            // A success's right before the end; a failure's right before its own are kept.
            const auto last = std::find(LogLines.begin(), LogLines.end(), row.Removals.back());
            const auto kept = std::find(LogLines.begin(), LogLines.end(), "Kept for reading: " + iss);
            EXPECT_EQ(last + 1, row.ExitCode == 1603 ? kept : LogLines.end() - 1)
                << row.Situation << ": right before the end or the run's own\n" << Joined(LogLines);
        }
    }
}

// The desk's failed upgrade keeps its evidence, whatever the usual setup
// after it comes to.
TEST_F(MachineStanding, AFallenBackDeskKeepsItsOwnEvidence) {
    Arrange(RunMode::Default);
    Answers.MessageBoxAnswers = {6};
    Acts.SetupResult = "-3";
    Acts.SetupRegisters = false;
    // The usual setup after the box installs Orvanta 2002.
    Answers.Observer = [this](const std::string& line) {
        ActAsTheEngine(Acts, line);
        if (StartsWith(line, "CreateProcessA \"setup.exe -sms\"")) {
            Answers.Registrations[Engine::CurrentEditionKey] = {RegistrationState::Registered, DeskNewValue};
        }
    };
    LogName = NamedLog;
    Run->IsLogNamed = true;
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_TRUE(Logged(std::string("Kept for reading: ") + NamedLog + ".setup.iss")) << Joined(LogLines);
    EXPECT_EQ(Answers.Files.count(std::string(NamedLog) + ".setup.iss"), 1u);
    for (const std::string& line : LogLines) {
        EXPECT_EQ(line.find("(an earlier failure's)"), std::string::npos) << line;
    }
}

// Only the file that /log named can hold an earlier run's evidence beside it.
TEST(LogNaming, TheRunKnowsWhetherItsLogIsTheNamedFile) {
    struct Case {
        const char* Situation;
        std::vector<std::string> Words;
        std::function<void()> Arrange;
        bool IsLogNamed;
    };
    const Case cases[] = {
        {"no /log", {"/quiet"}, [] {}, false},
        {"the named log, made", {"/quiet", "/log", NamedLog}, [] {}, true},
        {"the named log, appended to",
         {"/quiet", "/log", NamedLog},
         [] { Answers.RunLogOpening = Platform::LogOpening::Appended; },
         true},
        {"a named log that cannot be used",
         {"/quiet", "/log", NamedLog},
         [] { Answers.RunLogProblem = "C:\\Logs\\Orvanta.log: error 5: Access is denied"; },
         false},
        {"no log at all", {"/quiet", "/log", NamedLog}, [] { Answers.RunLogFails = true; }, false},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.Arguments = row.Words;
        Answers.Messages.push_back(QuitMessage(0));
        row.Arrange();
        std::optional<bool> isNamed;
        Answers.ThreadStarted = [&](void* run) { isNamed = static_cast<const RunRecord*>(run)->IsLogNamed; };
        RunLauncherMain();
        ASSERT_TRUE(isNamed.has_value()) << row.Situation;
        EXPECT_EQ(*isNamed, row.IsLogNamed) << row.Situation;
    }
}

// ---- /uninstall with nothing to remove ---------------------------------------------

TEST_F(MachineStanding, AnUninstallWithNeitherEditionKeepsAPlanThatNamesAFolder) {
    struct Case {
        const char* Situation;
        const char* Previous;  // Orvanta 2001's value, or null
        std::optional<std::map<std::string, RegistryValue>> KeptPlan;
        std::string Logged;  // empty: none
        bool IsPlanKept;
    };
    const std::string tooLong(LongestUpgradeFolder + 1, 'a');
    const Case cases[] = {
        {"a plan and neither edition", nullptr, Plan("C:\\Orvanta 2001", true, false),
         "An upgrade plan for C:\\Orvanta 2001 is kept: the users' data is there", true},
        // Only an administrator can tell where the data is then: the plan's folder is the best word there is.
        {"a plan whose folder an upgrade cannot use", nullptr, Plan(tooLong, false, false),
         "An upgrade plan for " + tooLong + " is kept: the users' data is there", true},
        {"a plan without a folder", nullptr, std::map<std::string, RegistryValue>{}, "", false},
        {"a plan set aside by Orvanta 2001's registration", DeskOldValue, Plan("C:\\Orvanta 2001", true, false), "",
         false},
        {"no plan", nullptr, std::nullopt, "", false},
    };
    for (const Case& row : cases) {
        SetUp();
        Run->Taken = Road::Removal;
        Answers.Registrations.clear();
        if (row.Previous != nullptr) {
            Answers.Registrations[Engine::PreviousEditionKey] = {RegistrationState::Registered, row.Previous};
        }
        if (row.KeptPlan) Answers.Keys[PlanKey] = *row.KeptPlan;
        EXPECT_EQ(RunWorker(), 0) << row.Situation;
        EXPECT_TRUE(Logged("Orvanta 2002 is not installed: nothing to remove")) << row.Situation;
        if (!row.Logged.empty()) {
            EXPECT_TRUE(Logged(row.Logged)) << row.Situation << "\n" << Joined(LogLines);
        }
        EXPECT_EQ(Answers.Keys.count(PlanKey), row.IsPlanKept ? 1u : 0u) << row.Situation;
        EXPECT_EQ(LoggedStartingWith("An upgrade plan for ").size(), row.IsPlanKept ? 1u : 0u) << row.Situation;
        EXPECT_TRUE(LinesStartingWith("CreateProcessA").empty()) << row.Situation << ": nothing started";
        EXPECT_TRUE(LinesStartingWith("FindWindowA").empty()) << row.Situation << ": nothing asked to close";
    }
}

// ---- The setup's exit code against its ResultCode ----------------------------------

TEST_F(MachineStanding, WhereTheExitCodeAndTheResultCodeDisagreeTheLogSaysWhichDecides) {
    struct Case {
        std::uint32_t ExitCode;
        const char* ResultCode;  // null: no log
        int RunExitCode;
        const char* Line;  // null: none
    };
    const Case cases[] = {
        {1603, "0", 0, "Setup: exit code 1603 against ResultCode=0: the log and the registration decide"},
        {0, "-3", 1603, "Setup: exit code 0 against ResultCode=-3: the log and the registration decide"},
        {3010, "0", 0, "Setup: exit code 3010 against ResultCode=0: the log and the registration decide"},
        {0, "0", 0, nullptr},
        {1, "-3", 1603, nullptr},
        {1603, nullptr, 1603, nullptr},
    };
    for (const Case& row : cases) {
        SetUp();
        Answers.ExitCodes["setup.exe"] = row.ExitCode;
        Acts.SetupResult = row.ResultCode;
        const std::string situation = std::to_string(row.ExitCode) + " / " + (row.ResultCode ? row.ResultCode : "no log");
        EXPECT_EQ(RunWorker(), row.RunExitCode) << situation;
        const Lines against = LoggedStartingWith("Setup: exit code ");
        Lines said;
        for (const std::string& line : against) {
            if (line.find(" against ") != std::string::npos) said.push_back(line);
        }
        EXPECT_EQ(Joined(said), row.Line != nullptr ? Joined({row.Line}) : "") << situation;
        if (row.Line == nullptr) continue;
        // After the log's code, before the outcome it leads to.
        const auto code = std::find(LogLines.begin(), LogLines.end(),
                                    std::string("Setup log C:\\Temp\\OrvantaSetup-4242-1234567\\setup.log: ResultCode=") +
                                        row.ResultCode);
        const auto line = std::find(LogLines.begin(), LogLines.end(), row.Line);
        const auto outcome = std::find_if(LogLines.begin(), LogLines.end(),
                                          [](const std::string& logged) { return StartsWith(logged, "Outcome: "); });
        EXPECT_EQ(code + 1, line) << situation << "\n" << Joined(LogLines);
        EXPECT_LT(line, outcome) << situation << "\n" << Joined(LogLines);
    }
}

// ---- Whose program is in use -------------------------------------------------------

TEST_F(MachineStanding, TheInUseLineNamesTheSessionAndTheAccountWhereTheyCanBeRead) {
    struct Case {
        const char* Situation;
        std::int64_t Session;
        const char* Account;
        const char* Line;
    };
    const Case cases[] = {
        {"a pupil's lesson in another session", 2, "ORVANTA\\pupil",
         "In use: C:\\Orvanta 2001\\orvanta.exe, process 77, session 2, account ORVANTA\\pupil"},
        {"a service's", 0, "SYSTEM", "In use: C:\\Orvanta 2001\\orvanta.exe, process 77, session 0, account SYSTEM"},
        {"its token unreadable", 1, "", "In use: C:\\Orvanta 2001\\orvanta.exe, process 77, session 1"},
        {"its session unknown", -1, "ORVANTA\\pupil",
         "In use: C:\\Orvanta 2001\\orvanta.exe, process 77, account ORVANTA\\pupil"},
        {"neither to be read", -1, "", "In use: C:\\Orvanta 2001\\orvanta.exe, process 77"},
    };
    for (const Case& row : cases) {
        SetUp();
        RunningProcess lesson{77, "C:\\Orvanta 2001\\orvanta.exe"};
        lesson.Session = row.Session;
        lesson.Account = row.Account;
        Answers.Processes = {lesson, {78, "C:\\Windows\\explorer.exe", Forever, 1, "ORVANTA\\teacher"}};
        EXPECT_EQ(RunWorker(), 1618) << row.Situation;
        EXPECT_EQ(Joined(LoggedStartingWith("In use: ")), Joined({row.Line})) << row.Situation;
    }
}

// ---- SYSTEM's log ------------------------------------------------------------------

// SYSTEM's temporary folder is SYSTEM's alone: its log goes where
// administrators read it, with the same names.
TEST(SystemLog, ASystemRunWithoutLogWritesItsLogInTheWindowsFoldersLogs) {
    const std::string access = " D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    const std::string logs = "C:\\WINDOWS\\Logs";
    const std::string software = "C:\\WINDOWS\\Logs\\Software";
    struct Case {
        const char* Situation;
        const char* TokenUser;
        std::vector<std::string> Words;
        std::function<void()> Arrange;
        Lines Made;  // the folders asked for
        std::string Folder;  // the one the log of the start time is opened in
    };
    const Case cases[] = {
        {"a user", "S-1-5-21-1-2-3-1001", {"/quiet"}, [] {}, {}, "C:\\Temp\\"},
        {"SYSTEM, neither folder there", "S-1-5-18", {"/quiet"}, [] {},
         {logs, software}, software + "\\"},
        {"SYSTEM, the Logs folder there", "S-1-5-18", {"/quiet"}, [logs] { Answers.Folders.insert(logs); },
         {logs, software}, software + "\\"},
        {"SYSTEM, both there, an administrator's", "S-1-5-18", {"/quiet"},
         [logs, software] {
             Answers.Folders.insert(logs);
             Answers.Folders.insert(software);
         },
         {logs, software}, software + "\\"},
        {"SYSTEM, both there, SYSTEM's", "S-1-5-18", {},
         [logs, software] {
             Answers.Folders = {logs, software};
             Answers.Owners[software] = "S-1-5-18";
         },
         {logs, software}, software + "\\"},
        // Somebody else's folder there is not written: SYSTEM's own temporary folder is.
        {"SYSTEM, a user's folder there", "S-1-5-18", {"/quiet"},
         [logs, software] {
             Answers.Folders = {logs, software};
             Answers.Owners[software] = "S-1-5-21-1-2-3-1001";
             Answers.SystemTempFolder = "C:\\WINDOWS\\SystemTemp\\";
         },
         {logs, software}, "C:\\WINDOWS\\SystemTemp\\"},
        {"SYSTEM, the folder cannot be made", "S-1-5-18", {"/quiet"},
         [] {
             Answers.UnwritableFolders = {"C:\\WINDOWS\\"};
             Answers.SystemTempFolder = "C:\\WINDOWS\\SystemTemp\\";
         },
         {logs, software}, "C:\\WINDOWS\\SystemTemp\\"},
        // A rejected command line's log goes there too.
        {"SYSTEM, a rejected command line", "S-1-5-18", {"/quiet", "/norestrat"}, [] {}, {logs, software},
         software + "\\"},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.TokenUser = row.TokenUser;
        Answers.Arguments = row.Words;
        Answers.Messages.push_back(QuitMessage(0));
        row.Arrange();
        RunLauncherMain();
        Lines made;
        for (const std::string& folder : row.Made) made.push_back("CreateDirectoryA " + Quote(folder) + access);
        const Lines opening(Transcript.begin(), std::find(Transcript.begin(), Transcript.end(),
                                                          "OpenRunLog \"\" " + Quote(row.Folder)));
        Lines madeBefore;
        for (const std::string& line : opening) {
            if (StartsWith(line, "CreateDirectoryA")) madeBefore.push_back(line);
        }
        EXPECT_EQ(Joined(madeBefore), Joined(made)) << row.Situation << "\n" << Joined(Transcript);
        EXPECT_EQ(LogName, row.Folder + "OrvantaSetup-20261218-101500.log") << row.Situation;
        ASSERT_GE(LogLines.size(), 4u) << row.Situation;
        EXPECT_EQ(LogLines[3], "Log: " + row.Folder + "OrvantaSetup-20261218-101500.log") << row.Situation;
    }
}

}  // namespace
