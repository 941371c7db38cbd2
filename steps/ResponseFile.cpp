// Response file: the old folder and components, written into setup.iss.
#include "launcher/SharedGlobals.h"
#include "platform/Engine.h"
#include "platform/IniFile.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

void Add(ResponseEntries& entries, const char* section, const AnsiText& key, const AnsiText& value,
         const char* statusAfter = nullptr) {
    ResponseEntry& entry = entries.Entries[entries.Count++];
    entry.Section = section;
    entry.Key = key;
    entry.Value = value;
    entry.StatusAfter = statusAfter;
}

}  // namespace

ResponseEntries BuildResponseEntries(const AnsiText& editionFolder, bool quorvelInstalled, bool networkToolsInstalled) {
    ResponseEntries entries;
    Add(entries, Engine::MoiSection, Engine::MoiKey, editionFolder);
    Add(entries, Engine::DestinationSection, Engine::DestinationKey, editionFolder);
    Add(entries, Engine::ComponentSection, Engine::FolderKey, editionFolder);
    Add(entries, Engine::SetupTypeSection, Engine::FolderKey, editionFolder, InstallingStatus);
    int counter = 1;
    if (quorvelInstalled) {
        Add(entries, Engine::ComponentSection, Engine::ComponentKeyPrefix + DecimalText(counter),
            Engine::QuorvelComponent);
        ++counter;
    }
    if (networkToolsInstalled) {
        Add(entries, Engine::ComponentSection, Engine::ComponentKeyPrefix + DecimalText(counter),
            Engine::NetworkToolsComponent, UpgradingNetworkStatus);
        ++counter;
    }
    Add(entries, Engine::ComponentSection, Engine::ComponentCountKey, DecimalText(counter));
    Add(entries, Engine::ComponentSection, Engine::BaseComponentKey, Engine::BaseComponent);
    return entries;
}

bool WriteResponseFile(const AnsiText& fileName, const AnsiText& editionFolder, bool quorvelInstalled,
                       bool networkToolsInstalled) {
    const ResponseEntries entries = BuildResponseEntries(editionFolder, quorvelInstalled, networkToolsInstalled);
    for (int index = 0; index < entries.Count; ++index) {
        const ResponseEntry& entry = entries.Entries[index];
        const bool written = WriteIniString(fileName, entry.Section, entry.Key, entry.Value);
        WriteRunLog(written ? "Response file: [" : "Response file: refused [", entry.Section, "] ", entry.Key.c_str(),
                    ("=" + entry.Value).c_str());
        if (!written) return false;
        if (entry.StatusAfter != nullptr) SetWindowTextA(StatusLabel, entry.StatusAfter);
    }
    FlushIniFile(fileName);
    WriteRunLog("Response file: ", fileName.c_str(), " written");
    return true;
}
