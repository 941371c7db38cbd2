// Upgrade plan: the old edition's folder and components, kept in the registry
// from just before its removal until the new edition is there, so that a run
// after an upgrade that failed or was cut short finishes it in the old folder
// rather than making a fresh install beside the users' data.
#include "platform/Engine.h"
#include "platform/IniFile.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

// Only administrators can write there: a plan is trusted as far as the
// uninstall registrations are.
constexpr char PlanKey[] = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";
constexpr char FolderValue[] = "Folder";
constexpr char QuorvelValue[] = "Quorvel";
constexpr char NetworkToolsValue[] = "NetworkTools";
// The log that the plan's silent setup writes (in its run's folder): what it
// came to, should its run end before it.
constexpr char SetupLogValue[] = "SetupLog";

bool SetFlag(RegistryKey key, const char* name, bool flag) {
    const std::uint32_t number = flag ? 1 : 0;
    return RegSetValueExA(key, name, RegDword, &number, sizeof number);
}

bool ReadFlag(RegistryKey key, const char* name) {
    std::uint32_t type = 0;
    AnsiText data;
    return RegQueryValueExA(key, name, type, data) && type == RegDword && data.size() == 4 && data[0] != 0;
}

AnsiText ReadPlanText(RegistryKey key, const char* name) {
    std::uint32_t type = 0;
    AnsiText data;
    return RegQueryValueExA(key, name, type, data)
               ? DecodeUninstallValue(type, reinterpret_cast<const unsigned char*>(data.c_str()), data.size()).Text
               : AnsiText();
}

bool SetText(RegistryKey key, const char* name, const AnsiText& text) {
    return RegSetValueExA(key, name, RegSz, text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
}

// Where the run's silent setup writes its log; none without a run folder.
AnsiText PlannedSetupLog(const RunRecord& run) {
    return run.Folder.empty() ? AnsiText() : run.Folder + Engine::SetupLogName;
}

void LogPlan(const char* event, const char* detail = nullptr, const char* more = nullptr,
             const char* evenMore = nullptr) {
    WriteRunLog("Upgrade plan: ", event, detail, more, evenMore);
}

// Either edition's registration is the newer word: the previous edition's
// normal upgrade writes a plan of its own, and the current edition's ends it,
// unless it names the plan's folder: then the setup that wrote it was cut
// short (a power cut, an ended run, a closed window) before the launcher was
// done. Where that setup wrote that it succeeded, only the end is left to do;
// else the setup is run again into that folder. None: not set aside.
PlanState JudgeByRegistration(const char* key, const AnsiText& planFolder, bool hasSetupSucceeded) {
    const UninstallReading reading = ReadUninstallString(key);
    if (!IsRegistered(reading)) return PlanState::None;
    const FolderCut cut = reading.State == RegistrationState::Registered ? ExtractInstallFolder(reading.Text) : FolderCut();
    if (key == Engine::CurrentEditionKey && cut.Found && cut.Folder.size() == planFolder.size() &&
        !planFolder.empty() && CompareStringOrdinal(cut.Folder.c_str(), planFolder.c_str(), planFolder.size())) {
        if (hasSetupSucceeded) {
            LogPlan("finished by its setup, which registered Orvanta 2002 in its folder after its run ended");
            return PlanState::Finished;
        }
        LogPlan("cut short after the setup registered Orvanta 2002 in its folder");
        return PlanState::None;
    }
    LogPlan("set aside, registered: ", key);
    return PlanState::SetAside;
}

}  // namespace

const char* FindUpgradePlanFault(const AnsiText& folder) {
    if (folder.empty()) return "empty folder";
    if (folder.size() > LongestUpgradeFolder) return "folder too long";
    for (std::size_t position = 0; position < folder.size(); ++position) {
        const unsigned char character = static_cast<unsigned char>(folder[position]);
        if (character < 0x20 || character == 0x7F) return "control character";
    }
    return nullptr;
}

AnsiText BuildResumeQuestion(const AnsiText& folder) {
    return ResumeQuestionHead + folder + ResumeQuestionAsk + UpgradeChoices;
}

// A plan that is only partly written could send the next run into a wrong
// folder: it is not left behind.
void KeepUpgradePlan(const RunRecord& run) {
    const RegistryKey key = RegCreateKeyExA(PlanKey);
    bool isKept = false;
    if (key != nullptr) {
        isKept = SetText(key, FolderValue, EditionFolder) && SetFlag(key, QuorvelValue, QuorvelInstalled) &&
                 SetFlag(key, NetworkToolsValue, NetworkToolsInstalled) &&
                 SetText(key, SetupLogValue, PlannedSetupLog(run)) && RegFlushKey(key);
        RegCloseKey(key);
    }
    if (isKept) {
        LogPlan("written");
        return;
    }
    LogPlan("could not be written");
    DeleteUpgradePlan();
}

// An earlier run's log left in the plan would tell of that run's setup.
void NotePlanSetupLog(const RunRecord& run) {
    const RegistryKey key = RegCreateKeyExA(PlanKey);
    const AnsiText log = PlannedSetupLog(run);
    const bool isNoted = key != nullptr && SetText(key, SetupLogValue, log) && RegFlushKey(key);
    if (key != nullptr) RegCloseKey(key);
    LogPlan(isNoted ? "its setup's log " : "its setup's log could not be noted: ", log.c_str());
}

// The earlier run's folder, where its setup wrote, is pruned once the run has
// the lock, which that setup held for as long as it ran: it is read first.
void ReadEarlierSetupResult(RunRecord& run) {
    const RegistryKey key = RegOpenKeyExA(PlanKey);
    if (key == nullptr) return;
    const AnsiText log = ReadPlanText(key, SetupLogValue);
    RegCloseKey(key);
    if (log.empty()) return;
    AnsiText value;
    int code = 0;
    if (!ReadIniString(log, Engine::SetupLogResultSection, Engine::SetupLogResultKey, value) ||
        !ParseResultCode(value, code)) {
        LogPlan("its setup's log ", log.c_str(), ": no result code");
        return;
    }
    LogPlan("its setup's log ", log.c_str(), ": ResultCode=", DecimalText(code).c_str());
    run.HasEarlierSetupSucceeded = code == 0;
}

PlanState FindUnfinishedUpgrade(const RunRecord& run, AnsiText& editionFolder) {
    const RegistryKey key = RegOpenKeyExA(PlanKey);
    if (key == nullptr) return PlanState::None;
    const AnsiText folder = ReadPlanText(key, FolderValue);
    const bool quorvel = ReadFlag(key, QuorvelValue);
    const bool networkTools = ReadFlag(key, NetworkToolsValue);
    RegCloseKey(key);
    LogPlan("found for \"", folder.c_str(), quorvel ? "\", Quorvel" : "\"", networkTools ? ", network tools" : nullptr);
    editionFolder = folder;
    PlanState state = JudgeByRegistration(Engine::PreviousEditionKey, folder, false);
    if (state == PlanState::None) state = JudgeByRegistration(Engine::CurrentEditionKey, folder, run.HasEarlierSetupSucceeded);
    if (state == PlanState::SetAside) return state;
    if (const char* fault = FindUpgradePlanFault(folder)) {
        LogPlan("rejected, ", fault);
        return PlanState::Rejected;
    }
    QuorvelInstalled = quorvel;
    NetworkToolsInstalled = networkTools;
    return state == PlanState::Finished ? state : PlanState::Usable;
}

// Here the user chooses the folder, in the setup's usual mode.
bool QueryUnfinishedUpgrade(const RunRecord& run, AnsiText& editionFolder) {
    const PlanState plan = FindUnfinishedUpgrade(run, editionFolder);
    if (plan == PlanState::Rejected) DeleteUpgradePlan();
    if (plan != PlanState::Usable) return false;
    const AnsiText question = BuildResumeQuestion(editionFolder);
    const bool isFinished = ShowWorkerBox(run, question.c_str(), MbYesNo | MbIconInformation | MbSystemModal) == IdYes;
    LogPlan(isFinished ? "used" : "declined, kept");
    return isFinished;
}

void DeleteUpgradePlan() {
    if (RegDeleteKeyExA(PlanKey)) LogPlan("deleted");
}
