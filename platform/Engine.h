// Everything the launcher assumes about the InstallShield engine and about the
// product's installations, in one place: programs and their options, window
// titles, registration keys, response-file sections and keys, file names.
#pragma once

namespace Engine {

// Uninstall registrations under HKEY_LOCAL_MACHINE; their value and the
// marker that introduces the installation folder's "DeIsL" file.
constexpr const char PreviousEditionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2001";
constexpr const char CurrentEditionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002";
constexpr const char UninstallValueName[] = "UninstallString";
constexpr const char FolderMarker[] = "-f\"";
constexpr const char UninstallFileStem[] = "DeIsL";

// The setup program, started by its full name from the start folder, with
// command lines that name it as ever.
constexpr const char SetupProgram[] = "\\setup.exe";
// setup.exe command lines.
constexpr const char SetupCommandUsualMode[] = "setup.exe -sms";    // set first; kept when an upgrade falls back
constexpr const char SetupCommandPlainInstall[] = "setup.exe -SMS";  // no upgrade offered, or declined
constexpr const char SetupCommandSilent[] = "setup.exe -s -SMS";     // an upgrade, driven by setup.iss

// The uninstaller, started by its full name from the system folder or the
// Windows folder, with this prefix, then the registration's tail.
constexpr const char UninstallProgram[] = "\\uninst.exe";
constexpr const char UninstallCommandPrefix[] = "uninst.exe -y -a ";
constexpr unsigned UninstallCommandCapacity = 1024;  // characters, without the terminator

// The window that exists while the setup finishes.
constexpr const char CleanUpWindowTitle[] = "InstallSHIELD Delete";

// Windows of running programs asked to close before anything else.
constexpr const char PreviousEditionTitle[] = "Orvanta 2001";
constexpr const char CurrentEditionTitle[] = "Orvanta 2002";
constexpr const char SiblingProductTitle[] = "Skerrow 1999";

// Response file and its entries.
constexpr const char ResponseFileName[] = "\\setup.iss";
constexpr const char MoiSection[] = "moi";
constexpr const char MoiKey[] = "moi";
constexpr const char DestinationSection[] = "AskDestPath-0";
constexpr const char DestinationKey[] = "szPath";
constexpr const char ComponentSection[] = "SdComponentDialog-0";
constexpr const char SetupTypeSection[] = "SdSetupType-0";
constexpr const char FolderKey[] = "szDir";
constexpr const char ComponentKeyPrefix[] = "Component-";
constexpr const char ComponentCountKey[] = "Component-count";
constexpr const char BaseComponentKey[] = "Component-0";
constexpr const char BaseComponent[] = "Orvanta Typing Tutor";
constexpr const char QuorvelComponent[] = "Quorvel Technology";
constexpr const char NetworkToolsComponent[] = "Orvanta Manager and Network Tools";

// The log that the silent setup writes beside its response file: a profile
// file whose [ResponseResult] ResultCode tells how the setup ended.
constexpr const char SetupLogName[] = "\\setup.log";
constexpr const char SetupLogResultSection[] = "ResponseResult";
constexpr const char SetupLogResultKey[] = "ResultCode";

// The silent setup's documented result codes; any other is unknown.
struct SetupResult {
    int Code;
    const char* Meaning;
};
constexpr SetupResult SetupResults[] = {
    {0, "success"},
    {-1, "general error"},
    {-2, "invalid mode"},
    {-3, "required data not found in setup.iss"},
    {-4, "not enough memory"},
    {-5, "file does not exist"},
    {-6, "cannot write to the response file"},
    {-7, "unable to write to the log file"},
    {-8, "invalid path to the response file"},
    {-9, "not a valid list type"},
    {-10, "data type is not valid"},
    {-11, "unknown error during setup"},
    {-12, "dialogs are out of order"},
    {-51, "cannot create the specified folder"},
    {-52, "cannot access the specified file or folder"},
    {-53, "invalid option selected"},
};
constexpr const char UnknownSetupResult[] = "unknown code";

// Files probed in the previous installation folder, one per optional component.
constexpr const char QuorvelProbe[] = "\\drevik.exe";
constexpr const char NetworkToolsProbe[] = "\\lumarc.exe";

// Files of the new installation and of the start folder.
constexpr const char WelcomePage[] = "welcome.htm";
constexpr const char WelcomePagePath[] = "\\welcome.htm";
constexpr const char NetworkSettingsMarker[] = "\\orvanta7.next";
constexpr const char NetworkSettingsFile[] = "\\orvanta7.net";

}  // namespace Engine
