// Edition registrations: where an edition is installed, and the upgrade question.
#include "platform/Engine.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

FolderCut ExtractInstallFolder(const AnsiText& uninstallString) {
    FolderCut cut;
    const std::size_t marker = uninstallString.find(Engine::FolderMarker);
    if (marker == AnsiText::npos) return cut;
    cut.Found = true;
    // The marker's characters are single-byte in every ANSI code page, so
    // stepping over it is skipping its three bytes.
    const AnsiText tail = uninstallString.substr(marker + 3);
    const std::size_t stem = tail.find(Engine::UninstallFileStem);
    // The folder ends one character before the stem: that separator is
    // dropped unseen, and a stem at the first or second character leaves none.
    if (stem != AnsiText::npos && stem >= 2) cut.Folder = tail.substr(0, stem - 1);
    return cut;
}

AnsiText BuildUpgradeQuestion(const AnsiText& folder) {
    return UpgradeQuestionHead + folder + UpgradeQuestionAsk + UpgradeChoices;
}

namespace {

// Empties the folder, then fills it from the registration when the marker is
// there; true when it was cut (it may still be empty).
bool CutEditionFolder(const char* key, const UninstallReading& reading, AnsiText& editionFolder) {
    editionFolder.clear();
    if (reading.State == RegistrationState::NotRegistered) {
        WriteRunLog("Registration ", key, ": none");
        return false;
    }
    if (reading.State == RegistrationState::Unreadable) {
        WriteRunLog("Registration ", key, ": its value is no text");
        return false;
    }
    WriteRunLog("Registration ", key, ": \"", reading.Text.c_str(), "\"");
    FolderCut cut = ExtractInstallFolder(reading.Text);
    if (!cut.Found) {
        WriteRunLog("Registration ", key, ": no folder in it");
        return false;
    }
    editionFolder = static_cast<AnsiText&&>(cut.Folder);
    WriteRunLog("Registration ", key, ": folder \"", editionFolder.c_str(), "\"");
    return true;
}

bool CutEditionFolder(const char* key, AnsiText& editionFolder) {
    return CutEditionFolder(key, ReadUninstallString(key), editionFolder);
}

}  // namespace

bool FindPreviousEdition(AnsiText& editionFolder) { return CutEditionFolder(Engine::PreviousEditionKey, editionFolder); }

// Nothing is shown but the question.
bool QueryPreviousEdition(const RunRecord& run, AnsiText& editionFolder) {
    if (!FindPreviousEdition(editionFolder)) return false;
    const AnsiText question = BuildUpgradeQuestion(editionFolder);
    return ShowWorkerBox(run, question.c_str(), MbYesNo | MbIconInformation | MbSystemModal) == IdYes;
}

// The rule that deployment systems detect an installation by.
bool IsRegistered(const UninstallReading& reading) {
    return reading.State != RegistrationState::NotRegistered && !reading.IsValueMissing;
}

Registration ReadRegistration(const char* key) {
    Registration registration;
    registration.Reading = ReadUninstallString(key);
    CutEditionFolder(key, registration.Reading, registration.Folder);
    registration.IsRegistered = IsRegistered(registration.Reading);
    if (registration.IsRegistered) registration.Fault = FindRemovalFault(registration.Reading, registration.Folder);
    return registration;
}

bool IsEditionRegistered(const char* key, AnsiText& editionFolder) {
    Registration registration = ReadRegistration(key);
    editionFolder = static_cast<AnsiText&&>(registration.Folder);
    return registration.IsRegistered;
}
