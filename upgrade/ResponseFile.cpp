// Response file: the old folder and components, written into setup.iss.
#include "launcher/Launcher.h"
#include "platform/Engine.h"
#include "platform/IniFile.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

std::vector<ResponseEntry> BuildResponseEntries(const std::string& editionFolder, bool quorvelInstalled,
                                                bool networkToolsInstalled) {
    std::vector<ResponseEntry> entries = {
        {Engine::MoiSection, Engine::MoiKey, editionFolder, nullptr},
        {Engine::DestinationSection, Engine::DestinationKey, editionFolder, nullptr},
        {Engine::ComponentSection, Engine::FolderKey, editionFolder, nullptr},
        {Engine::SetupTypeSection, Engine::FolderKey, editionFolder, "Installing.."},
    };
    int counter = 1;
    if (quorvelInstalled) {
        entries.push_back({Engine::ComponentSection, Engine::ComponentKeyPrefix + std::to_string(counter),
                           Engine::QuorvelComponent, nullptr});
        ++counter;
    }
    if (networkToolsInstalled) {
        entries.push_back({Engine::ComponentSection, Engine::ComponentKeyPrefix + std::to_string(counter),
                           Engine::NetworkToolsComponent, "Upgrading Network installation.."});
        ++counter;
    }
    entries.push_back({Engine::ComponentSection, Engine::ComponentCountKey, std::to_string(counter), nullptr});
    entries.push_back({Engine::ComponentSection, Engine::BaseComponentKey, Engine::BaseComponent, nullptr});
    return entries;
}

// A refused write raises IniFileError: the entries after it are not written.
void WriteResponseFile(const std::string& startFolder, const std::string& editionFolder, bool quorvelInstalled,
                       bool networkToolsInstalled) {
    const std::string fileName = startFolder + Engine::ResponseFileName;
    for (const ResponseEntry& entry : BuildResponseEntries(editionFolder, quorvelInstalled, networkToolsInstalled)) {
        WriteIniString(fileName, entry.Section, entry.Key, entry.Value);
        if (entry.StatusAfter != nullptr) SetWindowTextA(StatusLabel, entry.StatusAfter);
    }
    FlushIniFile(fileName);
}
