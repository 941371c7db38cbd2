// The desk's end through the whole launcher: the code the process ends with
// and the road's "Outcome:" line, whatever the person made of the setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "launcher/Launcher.h"
#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "roads/Roads.h"
#include "tests/unit/support/LauncherRun.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "tests/unit/support/UnattendedDesk.h"

using namespace Scripted;

namespace {

using Lines = std::vector<std::string>;

// What one start of setup.exe comes to: whether Orvanta 2002 is registered
// after it, and the result code it writes into the log that the launcher
// named (null: none).
struct SetupAct {
    bool Registers;
    const char* Result;
};

// What the person does besides answering the boxes.
enum class Person : std::uint8_t { Waits, ClosesTheWindowDuringTheSetup, ClosesTheWindowAfterTheBoxes };

struct Case {
    const char* Situation;
    bool HasPreviousEdition;       // Orvanta 2001 registered, its folder and its Quorvel part there
    bool HasCurrentEdition;        // Orvanta 2002 registered before the run
    std::deque<int> BoxAnswers;    // 6 Yes, 7 No, 2 Cancel; then OK
    std::vector<SetupAct> Setups;  // each start of setup.exe in turn
    int ExitCode;
    Lines Outcomes;  // the log's "Outcome:" lines, in order, before the process ends
    Person Does = Person::Waits;
    bool HasSetupProgram = true;
    bool IsOldFolderInUse = false;  // a pupil's program runs from it all along
};

const std::string NotRegistered = " (Orvanta 2002 is not registered after the setup)";
const char UsualSucceeded[] = "Outcome: the installation succeeded";
const std::string UsualFailed = "Outcome: the installation failed" + NotRegistered;
const char SilentFailed[] = "Outcome: the upgrade failed (setup result -3: required data not found in setup.iss)";

class DeskEnd : public ::testing::Test {
protected:
    // Runs the launcher without a command line, its worker on the test thread
    // as the window starts it; the code the process ends with.
    int RunDesk(const Case& row) {
        Reset();
        Answers.MessageBoxAnswers = row.BoxAnswers;
        if (row.HasPreviousEdition) {
            Answers.Registrations[Engine::PreviousEditionKey] = {Platform::RegistrationState::Registered, DeskOldValue};
            Answers.Files = {DeskMedium, "C:\\Orvanta 2001\\drevik.exe"};
        }
        if (row.HasCurrentEdition) {
            Answers.Registrations[Engine::CurrentEditionKey] = {Platform::RegistrationState::Registered, DeskNewValue};
        }
        if (!row.HasSetupProgram) Answers.MissingPrograms = {"setup.exe"};
        if (row.IsOldFolderInUse) Answers.Processes = {{77, "C:\\Orvanta 2001\\orvanta.exe"}};
        const Platform::WindowHandle window = HandleOf("[Orvanta 2002 SetupLauncher]");
        if (row.Does == Person::ClosesTheWindowAfterTheBoxes) {
            // The close, and the destruction that its default processing brings.
            Answers.Messages = {{window, Platform::WmClose}, {window, Platform::WmDestroy}};
        }
        std::size_t started = 0;
        LinesUntilTheEnd = Forever;
        Answers.Observer = [&](const std::string& line) {
            if (StartsWith(line, "CreateProcessA \"uninst.exe")) Answers.Registrations.erase(Engine::PreviousEditionKey);
            if (StartsWith(line, "CreateProcessA \"setup.exe") && started < row.Setups.size()) {
                const SetupAct& act = row.Setups[started++];
                if (act.Registers) {
                    Answers.Registrations[Engine::CurrentEditionKey] = {Platform::RegistrationState::Registered,
                                                                        DeskNewValue};
                }
                if (act.Result != nullptr) WriteNamedSetupLog(line, act.Result);
            }
            // Once the usual setup runs, the person closes the window: the
            // process ends with the code its destruction posts, whatever the
            // worker here still goes on to do.
            if (row.Does == Person::ClosesTheWindowDuringTheSetup && line == "Sleep 3000" &&
                LinesUntilTheEnd == Forever) {
                LinesUntilTheEnd = LogLines.size();
                LauncherWndProc(window, Platform::WmClose, 0, 0);
                LauncherWndProc(window, Platform::WmDestroy, 0, 0);
            }
        };
        Answers.ThreadStarted = [](void* run) { UpgradeWorker(run); };
        return RunLauncherMain();
    }
    // The "Outcome:" lines that the run wrote before its process ended.
    Lines Outcomes() const {
        const std::size_t end = std::min<std::uint64_t>(LinesUntilTheEnd, LogLines.size());
        Lines found;
        std::copy_if(LogLines.begin(), LogLines.begin() + static_cast<std::ptrdiff_t>(end), std::back_inserter(found),
                     [](const std::string& line) { return StartsWith(line, "Outcome: "); });
        return found;
    }

    std::uint64_t LinesUntilTheEnd = Forever;
};

// The code follows the registration at the end: 0 where Orvanta 2002 is
// registered, 1603 where a setup ran and left it unregistered; a Cancel in
// the launcher's own box is 1602; a closed window ends the launcher with 0,
// as it always has.
TEST_F(DeskEnd, TheExitCodeIsTheRegistrationsWordAtTheEndAndTheLogSaysTheOutcome) {
    const Case cases[] = {
        {"nothing registered, the usual setup installs", false, false, {}, {{true, nullptr}}, 0, {UsualSucceeded}},
        {"nothing registered, the person cancels the usual setup", false, false, {}, {{false, nullptr}}, 1603,
         {UsualFailed}},
        {"No to the upgrade, the usual setup cancelled", true, false, {7}, {{false, nullptr}}, 1603, {UsualFailed}},
        {"Orvanta 2002 there before, its setup cancelled: still registered", false, true, {}, {{false, nullptr}}, 0,
         {UsualSucceeded}},
        {"Yes, the silent upgrade succeeds", true, false, {6}, {{true, "0"}}, 0, {"Outcome: the upgrade succeeded"}},
        {"Yes, the silent upgrade fails, the usual setup installs", true, false, {6}, {{false, "-3"}, {true, nullptr}},
         0, {SilentFailed, UsualSucceeded}},
        {"Yes, the silent upgrade fails, the usual setup cancelled", true, false, {6},
         {{false, "-3"}, {false, nullptr}}, 1603, {SilentFailed, UsualFailed}},
        {"Yes, a program of the old folder in use, Cancel", true, false, {6, 2}, {}, 1602, {}, Person::Waits, true,
         true},
        {"the window closed during a usual setup that installs nothing", false, false, {}, {{false, nullptr}}, 0, {},
         Person::ClosesTheWindowDuringTheSetup},
        {"setup.exe cannot be started, the window closed", false, false, {}, {}, 0, {},
         Person::ClosesTheWindowAfterTheBoxes, false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(RunDesk(row), row.ExitCode) << row.Situation << "\n" << Joined(LogLines);
        EXPECT_EQ(Joined(Outcomes()), Joined(row.Outcomes)) << row.Situation;
        if (row.HasSetupProgram) {
            EXPECT_EQ(LinesStartingWith("CreateProcessA \"setup.exe").size(), row.Setups.size()) << row.Situation;
        }
        ASSERT_FALSE(LogLines.empty()) << row.Situation;
        EXPECT_EQ(LogLines.back(), "End: exit code " + std::to_string(row.ExitCode)) << row.Situation;
    }
}

}  // namespace
