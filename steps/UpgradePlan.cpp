// Upgrade plan: the old edition's folder and components, kept in the registry
// from just before its removal until the new edition is there, so that a run
// after an upgrade that failed or was cut short finishes it in the old folder
// rather than making a fresh install beside the users' data.
#include "platform/Engine.h"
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

bool SetFlag(RegistryKey key, const char* name, bool flag) {
    const std::uint32_t number = flag ? 1 : 0;
    return RegSetValueExA(key, name, RegDword, &number, sizeof number);
}

bool ReadFlag(RegistryKey key, const char* name) {
    std::uint32_t type = 0;
    AnsiText data;
    return RegQueryValueExA(key, name, type, data) && type == RegDword && data.size() == 4 && data[0] != 0;
}

void LogPlan(const char* event, const char* detail = nullptr, const char* more = nullptr,
             const char* evenMore = nullptr) {
    WriteRunLog("Upgrade plan: ", event, detail, more, evenMore);
}

// Either edition's registration is the newer word: the previous edition's
// normal upgrade writes a plan of its own, and the current edition's ends it,
// unless it names the plan's folder: then the setup that wrote it was cut
// short (a power cut, an ended run) before the launcher was done, and the
// upgrade is finished, the setup run again into that folder.
bool IsSetAsideBy(const char* key, const AnsiText& planFolder) {
    const UninstallReading reading = ReadUninstallString(key);
    if (!IsRegistered(reading)) return false;
    const FolderCut cut = reading.State == RegistrationState::Registered ? ExtractInstallFolder(reading.Text) : FolderCut();
    if (key == Engine::CurrentEditionKey && cut.Found && cut.Folder.size() == planFolder.size() &&
        !planFolder.empty() && CompareStringOrdinal(cut.Folder.c_str(), planFolder.c_str(), planFolder.size())) {
        LogPlan("cut short after the setup registered Orvanta 2002 in its folder");
        return false;
    }
    LogPlan("set aside, registered: ", key);
    return true;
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
void KeepUpgradePlan() {
    const RegistryKey key = RegCreateKeyExA(PlanKey);
    bool isKept = false;
    if (key != nullptr) {
        isKept = RegSetValueExA(key, FolderValue, RegSz, EditionFolder.c_str(),
                                static_cast<std::uint32_t>(EditionFolder.size() + 1)) &&
                 SetFlag(key, QuorvelValue, QuorvelInstalled) &&
                 SetFlag(key, NetworkToolsValue, NetworkToolsInstalled) && RegFlushKey(key);
        RegCloseKey(key);
    }
    if (isKept) {
        LogPlan("written");
        return;
    }
    LogPlan("could not be written");
    DeleteUpgradePlan();
}

PlanState FindUnfinishedUpgrade(AnsiText& editionFolder) {
    const RegistryKey key = RegOpenKeyExA(PlanKey);
    if (key == nullptr) return PlanState::None;
    std::uint32_t type = 0;
    AnsiText data;
    const AnsiText folder =
        RegQueryValueExA(key, FolderValue, type, data)
            ? DecodeUninstallValue(type, reinterpret_cast<const unsigned char*>(data.c_str()), data.size()).Text
            : AnsiText();
    const bool quorvel = ReadFlag(key, QuorvelValue);
    const bool networkTools = ReadFlag(key, NetworkToolsValue);
    RegCloseKey(key);
    LogPlan("found for \"", folder.c_str(), quorvel ? "\", Quorvel" : "\"", networkTools ? ", network tools" : nullptr);
    if (IsSetAsideBy(Engine::PreviousEditionKey, folder) || IsSetAsideBy(Engine::CurrentEditionKey, folder)) {
        return PlanState::SetAside;
    }
    if (const char* fault = FindUpgradePlanFault(folder)) {
        LogPlan("rejected, ", fault);
        return PlanState::Rejected;
    }
    editionFolder = folder;
    QuorvelInstalled = quorvel;
    NetworkToolsInstalled = networkTools;
    return PlanState::Usable;
}

// Here the user chooses the folder, in the setup's usual mode.
bool QueryUnfinishedUpgrade(const RunRecord& run, AnsiText& editionFolder) {
    const PlanState plan = FindUnfinishedUpgrade(editionFolder);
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
