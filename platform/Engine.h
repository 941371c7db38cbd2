// Everything the launcher assumes about the InstallShield engine and about the
// product's installations, in one place: programs and their options, window
// titles, registration keys, response-file sections and keys, file names.
#pragma once

namespace Engine {

// Uninstall registrations under HKEY_LOCAL_MACHINE; their value and the
// marker that introduces the installation folder's "DeIsL" file.
inline constexpr char PreviousEditionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2001";
inline constexpr char CurrentEditionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002";
inline constexpr char UninstallValueName[] = "UninstallString";
inline constexpr char FolderMarker[] = "-f\"";
inline constexpr char UninstallFileStem[] = "DeIsL";

// The setup program, started by its full name from the start folder, with
// command lines that name it as ever.
inline constexpr char SetupProgram[] = "\\setup.exe";
// setup.exe command lines.
inline constexpr char SetupCommandUsualMode[] = "setup.exe -sms";    // set first; kept when an upgrade falls back
inline constexpr char SetupCommandPlainInstall[] = "setup.exe -SMS";  // no upgrade offered, or declined
inline constexpr char SetupCommandSilent[] = "setup.exe -s -SMS";     // an upgrade, driven by setup.iss

// The uninstaller, started by its full name from the system folder or the
// Windows folder, with this prefix, then the registration's tail.
inline constexpr char UninstallProgram[] = "\\uninst.exe";
inline constexpr char UninstallCommandPrefix[] = "uninst.exe -y -a ";
constexpr unsigned UninstallCommandCapacity = 1024;  // characters, without the terminator

// The window that exists while the setup finishes.
inline constexpr char CleanUpWindowTitle[] = "InstallSHIELD Delete";

// Windows of running programs asked to close before anything else.
inline constexpr char PreviousEditionTitle[] = "Orvanta 2001";
inline constexpr char CurrentEditionTitle[] = "Orvanta 2002";
inline constexpr char SiblingProductTitle[] = "Skerrow 1999";

// Response file and its entries.
inline constexpr char ResponseFileName[] = "\\setup.iss";
inline constexpr char MoiSection[] = "moi";
inline constexpr char MoiKey[] = "moi";
inline constexpr char DestinationSection[] = "AskDestPath-0";
inline constexpr char DestinationKey[] = "szPath";
inline constexpr char ComponentSection[] = "SdComponentDialog-0";
inline constexpr char SetupTypeSection[] = "SdSetupType-0";
inline constexpr char FolderKey[] = "szDir";
inline constexpr char ComponentKeyPrefix[] = "Component-";
inline constexpr char ComponentCountKey[] = "Component-count";
inline constexpr char BaseComponentKey[] = "Component-0";
inline constexpr char BaseComponent[] = "Orvanta Typing Tutor";
inline constexpr char QuorvelComponent[] = "Quorvel Technology";
inline constexpr char NetworkToolsComponent[] = "Orvanta Manager and Network Tools";

// The log that the silent setup writes beside its response file: a profile
// file whose [ResponseResult] ResultCode tells how the setup ended.
inline constexpr char SetupLogName[] = "\\setup.log";
inline constexpr char SetupLogResultSection[] = "ResponseResult";
inline constexpr char SetupLogResultKey[] = "ResultCode";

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
inline constexpr char UnknownSetupResult[] = "unknown code";

// Files probed in the previous installation folder, one per optional component.
inline constexpr char QuorvelProbe[] = "\\drevik.exe";
inline constexpr char NetworkToolsProbe[] = "\\lumarc.exe";

// Files of the new installation and of the start folder.
inline constexpr char WelcomePage[] = "welcome.htm";
inline constexpr char WelcomePagePath[] = "\\welcome.htm";
inline constexpr char NetworkSettingsMarker[] = "\\orvanta7.next";
inline constexpr char NetworkSettingsFile[] = "\\orvanta7.net";

}  // namespace Engine
