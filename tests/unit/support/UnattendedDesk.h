// The desk an unattended worker's test starts from, and what the engine's
// programs do there as the launcher starts them.
#pragma once

#include <string>

#include "launcher/SharedGlobals.h"
#include "machinery/Deadline.h"
#include "platform/Engine.h"
#include "tests/unit/support/ScriptedPlatform.h"
#include "tests/unit/support/TestRun.h"

namespace Scripted {

constexpr char DeskOldValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2001\\DeIsL1.isu\"";
constexpr char DeskNewValue[] = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Orvanta 2002\\DeIsL1.isu\"";
constexpr char DeskMedium[] = "C:\\Setup\\setup.iss";
constexpr char DeskPendingRenames[] =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\PendingFileRenameOperations";

// What the engine's programs do as they start, unless a test says otherwise.
struct EngineActs {
    bool UninstallerRemoves = true;  // the old registration
    bool SetupRegisters = true;      // the new one
    const char* SetupResult = "0";   // into the log the launcher named; null: no log
    std::string RenameAdded;         // appended to the pending renames by the setup
};

inline bool StartsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// Acts on the transcript line that starts one of the engine's programs.
inline void ActAsTheEngine(const EngineActs& acts, const std::string& line) {
    if (StartsWith(line, "CreateProcessA \"uninst.exe") && acts.UninstallerRemoves) {
        Answers.Registrations.erase(Engine::PreviousEditionKey);
    }
    if (!StartsWith(line, "CreateProcessA \"setup.exe")) return;
    if (acts.SetupRegisters) {
        Answers.Registrations[Engine::CurrentEditionKey] = {Platform::RegistrationState::Registered, DeskNewValue};
    }
    if (acts.SetupResult != nullptr) WriteNamedSetupLog(line, acts.SetupResult);
    Answers.RegistryBytes[DeskPendingRenames] += acts.RenameAdded;
}

// Orvanta 2001 with its Quorvel part, the medium at C:\Setup, the launcher's
// window and label, the run's log; unattended, 45 minutes from a start at
// clock 0, as the launcher sets them, for the run. The engine acts as the
// acts say.
inline void ArrangeDesk(RunRecord& run, RunMode mode, const EngineActs& acts) {
    Reset();
    ArrangeRun(run, mode, mode == RunMode::Default ? Road::Desk : Road::UnattendedInstall);
    StatusLabel = HandleOf("[STATIC]");
    LauncherWindow = HandleOf("[launcher]");
    LogName = Answers.RunLogName;
    Answers.Registrations[Engine::PreviousEditionKey] = {Platform::RegistrationState::Registered, DeskOldValue};
    Answers.Files = {DeskMedium, "C:\\Orvanta 2001\\drevik.exe"};
    Answers.Observer = [&acts](const std::string& line) { ActAsTheEngine(acts, line); };
}

}  // namespace Scripted
