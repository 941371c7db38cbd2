// Edition registrations: where an edition is installed, and the upgrade question.
#include "launcher/Launcher.h"
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

FolderCut ExtractInstallFolder(const std::string& uninstallString) {
    FolderCut cut;
    const std::size_t marker = uninstallString.find(Engine::FolderMarker);
    if (marker == std::string::npos) return cut;
    cut.Found = true;
    // The marker's characters are single-byte in every ANSI code page, so
    // stepping over it is skipping its three bytes.
    const std::string tail = uninstallString.substr(marker + 3);
    const std::size_t stem = tail.find(Engine::UninstallFileStem);
    // The folder ends one character before the stem: that separator is
    // dropped unseen, and a stem at the first or second character leaves none.
    if (stem != std::string::npos && stem >= 2) cut.Folder = tail.substr(0, stem - 1);
    return cut;
}

std::string BuildUpgradeQuestion(const std::string& folder) {
    return "Previous Orvanta 2001 installation has been detected in\r" + folder +
           "\r\rDo you want to upgrade the existing installation?\r\r"
           "Selecting Yes is recommended, the existing user data will remain.\r"
           "By choosing No, you can install to another folder.";
}

namespace {

// Empties the folder, then fills it from the registration when the marker is
// there; true when it was cut (it may still be empty).
bool CutEditionFolder(const char* key, std::string& editionFolder) {
    editionFolder.clear();
    const UninstallReading reading = ReadUninstallString(key);
    if (reading.State != RegistrationState::Registered) return false;
    FolderCut cut = ExtractInstallFolder(reading.Text);
    if (!cut.Found) return false;
    editionFolder = std::move(cut.Folder);
    return true;
}

}  // namespace

// Whatever goes wrong inside a lookup ends it with false; nothing is shown.
bool QueryPreviousEdition(std::string& editionFolder) {
    try {
        if (!CutEditionFolder(Engine::PreviousEditionKey, editionFolder)) return false;
        const std::string question = BuildUpgradeQuestion(editionFolder);
        return MessageBoxA(GetFocus(), question.c_str(), WorkerCaption, MbYesNo | MbIconInformation | MbSystemModal) ==
               IdYes;
    } catch (...) {
        return false;
    }
}

bool QueryCurrentEdition(std::string& editionFolder) {
    try {
        return CutEditionFolder(Engine::CurrentEditionKey, editionFolder);
    } catch (...) {
        return false;
    }
}
