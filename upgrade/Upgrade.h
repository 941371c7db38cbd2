// The upgrade worker: its state and its steps, each in a file named after it.
#pragma once

#include <optional>
#include <string>
#include <vector>

// --- worker state: the worker thread alone touches it ---------------------
// The process's current directory as the worker found it: the folder that
// holds setup.exe, setup.iss and the network settings files. Written once.
extern std::string StartFolder;
// The command line setup.exe is started with; always one of the three.
extern std::string SetupCommand;
// An installation folder without trailing backslash: the previous edition's,
// then, after the setup, the new edition's; empty when not registered.
extern std::string EditionFolder;
// The previous installation holds the Quorvel component (drevik.exe).
extern bool QuorvelInstalled;
// The previous installation holds the network tools (lumarc.exe).
extern bool NetworkToolsInstalled;

constexpr char WorkerCaption[] = "Orvanta Setup";

// --- edition registrations ------------------------------------------------
struct FolderCut {
    bool Found = false;
    std::string Folder;
};
FolderCut ExtractInstallFolder(const std::string& uninstallString);
std::string BuildUpgradeQuestion(const std::string& folder);
bool QueryPreviousEdition(std::string& editionFolder);
bool QueryCurrentEdition(std::string& editionFolder);

// --- running-edition shutdown ---------------------------------------------
void CloseRunningEditions();

// --- previous-edition removal ---------------------------------------------
// The uninstaller's command line; none when the value holds no marker or the
// command would not fit its 1,024 characters.
std::optional<std::string> BuildUninstallCommand(const std::string& uninstallString);
bool RemovePreviousEdition();

// --- response file --------------------------------------------------------
struct ResponseEntry {
    const char* Section;
    std::string Key;
    std::string Value;
    const char* StatusAfter;  // the label's text once the entry is written, or null
};
std::vector<ResponseEntry> BuildResponseEntries(const std::string& editionFolder, bool quorvelInstalled,
                                                bool networkToolsInstalled);
void WriteResponseFile(const std::string& startFolder, const std::string& editionFolder, bool quorvelInstalled,
                       bool networkToolsInstalled);

// --- upgrade branch -------------------------------------------------------
void PrepareUpgrade();
