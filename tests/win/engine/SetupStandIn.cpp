// The setup.exe stand-in: records how it was started, then does what its
// standin.ini section [setup] asks, in this order: a wait for a file that the
// test makes when the setup may go on, a progress window, the new
// edition's registration (in NewFolder, or with FolderFromAnswers=1 where a
// silent setup's answers say), a file left to be deleted at the next start of the
// machine, the clean-up window, the silent mode's log, a while more of
// running, the exit code. Without options it does nothing and exits with 0.
//
// With BreakawaySeconds it starts, before anything else, a copy of itself
// outside its job (CREATE_BREAKAWAY_FROM_JOB, as Windows Installer's custom
// actions may; logging as "setup-breakaway"), which waits that many seconds
// and exits.
//
// With EngineSeconds it behaves as a setup.exe that only unpacks and starts its
// engine: once it has recorded its start, it starts a copy of itself as the
// engine (same file, same command line, marked by ORVANTA_STANDIN_ROLE=engine,
// logging as "setup-engine") and exits with 0 at once. The engine records its
// start in turn, waits that many seconds (negative: until it is ended), and
// then does everything the other options say, the exit code included; a
// WaitForFile is then the engine's.
#include "tests/win/common/ProgramSupport.h"

#include <string>

namespace {

constexpr const char Section[] = "setup";
constexpr const char CleanUpTitle[] = "InstallSHIELD Delete";
constexpr const char EngineRole[] = "engine";
constexpr const char BreakawayRole[] = "breakaway";

// The file an engine option -f1"<file>" or -f2"<file>" names, or the fallback.
std::string OptionFile(const char* option, const std::string& fallback) {
    const std::string commandLine = GetCommandLineA();
    const std::string quoted = std::string(option) + "\"";
    const std::string::size_type at = commandLine.find(quoted);
    if (at == std::string::npos) return fallback;
    const std::string::size_type start = at + quoted.size();
    return commandLine.substr(start, commandLine.find('"', start) - start);
}

// A silent setup takes its answers from the response file in its own folder, or
// from the one that -f1 names.
std::string ResponseFileName() { return OptionFile("-f1", program::OwnFolder() + "\\setup.iss"); }

// Where the installation goes: NewFolder; with FolderFromAnswers=1, in the
// silent mode, the folder that the response file's setup-type dialog answers.
std::string InstallationFolder() {
    std::string folder = program::ConfigText(Section, "NewFolder", "C:\\Program Files\\Orvanta 2002");
    const std::string commandLine = GetCommandLineA();
    if (program::ConfigNumber(Section, "FolderFromAnswers", 0) == 0 || commandLine.find(" -s ") == std::string::npos) {
        return folder;
    }
    char answered[MAX_PATH] = "";
    GetPrivateProfileStringA("SdSetupType-0", "szDir", "", answered, sizeof answered, ResponseFileName().c_str());
    return answered[0] != '\0' ? answered : folder;
}

// What an installation leaves: the folder with its uninstall file and welcome page,
// and the registration whose UninstallString names that folder.
void WriteRegistration(const program::RunLog& log) {
    std::string name = program::ConfigText(Section, "RegistrationName", "Orvanta 2002");
    std::string folder = InstallationFolder();
    std::string uninstallString = "C:\\WINDOWS\\IsUninst.exe -f\"" + folder + "\\DeIsL1.isu\"";

    if (!program::MakeFolders(folder)) log.Write("new_folder_error", std::to_string(GetLastError()));
    program::WriteTextFile(folder + "\\DeIsL1.isu", "stand-in uninstall log\r\n");
    if (program::ConfigNumber(Section, "WelcomePage", 1) != 0) {
        program::WriteTextFile(folder + "\\welcome.htm", "<html><body>Welcome</body></html>\r\n");
    }

    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, (program::UninstallKeyPrefix + name).c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(key, "UninstallString", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(uninstallString.c_str()),
                                static_cast<DWORD>(uninstallString.size() + 1));
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS) {
        log.Write("registration_error", std::to_string(result));
        return;
    }
    log.Write("new_folder", folder);
    log.Write("registration_written", uninstallString);
}

// The log the engine's silent mode writes when it ends: beside the response
// file, or where -f2 says.
void WriteSetupLog(const program::RunLog& log, long resultCode) {
    const std::string file = OptionFile("-f2", program::OwnFolder() + "\\setup.log");
    const std::string content = "[InstallShield Silent]\r\nVersion=v5.00.000\r\nFile=Log File\r\n"
                                "[ResponseResult]\r\nResultCode=" + std::to_string(resultCode) + "\r\n";
    if (!program::WriteTextFile(file, content)) {
        log.Write("setup_log_error", std::to_string(GetLastError()));
        return;
    }
    log.Write("setup_log", file);
}

// The response file it would take its answers from; a copy of it is kept for
// the test.
void RecordResponseFile(const program::RunLog& log) {
    std::string responseFile = ResponseFileName();
    const DWORD attributes = GetFileAttributesA(responseFile.c_str());
    const bool hasResponseFile = attributes != INVALID_FILE_ATTRIBUTES;
    log.Write("response_file", responseFile);
    char hex[16];
    wsprintfA(hex, "%lx", attributes);
    log.Write("response_file_attributes", hex);
    if (hasResponseFile) CopyFileA(responseFile.c_str(), (program::LogFolder() + "\\setup-" +
                                   std::to_string(GetCurrentProcessId()) + ".iss").c_str(), FALSE);
    log.Write("response_file_present", hasResponseFile ? "1" : "0");
}

}  // namespace

int main() {
    if (program::HasRole(BreakawayRole)) {
        program::RunLog breakaway("setup-breakaway");
        program::WaitSeconds(program::ConfigNumber(Section, "BreakawaySeconds", 0));
        breakaway.Write("exit_code", "0");
        return 0;
    }
    const bool isEngine = program::HasRole(EngineRole);
    program::RunLog log(isEngine ? "setup-engine" : "setup");
    if (!isEngine && program::ConfigNumber(Section, "BreakawaySeconds", 0) != 0) {
        program::StartCopyOfItself(log, BreakawayRole, CREATE_BREAKAWAY_FROM_JOB);
    }
    RecordResponseFile(log);
    // A setup handed off is held in its engine: setup.exe itself is gone by
    // then, and whoever waits for the setup waits for what it started.
    const std::string heldUntil = program::ConfigText(Section, "WaitForFile", "");
    const long engineSeconds = program::ConfigNumber(Section, "EngineSeconds", 0);
    if (!heldUntil.empty() && (engineSeconds == 0 || isEngine)) program::WaitForFile(log, heldUntil);
    if (engineSeconds != 0 && !isEngine) {
        const int exitCode = program::StartCopyOfItself(log, EngineRole) ? 0 : 3;
        log.Write("exit_code", std::to_string(exitCode));
        return exitCode;
    }
    if (isEngine) {
        log.Event("engine_wait_start");
        program::WaitSeconds(engineSeconds);
        log.Event("engine_wait_end");
    }

    // Where its windows appear on the screen.
    int left = static_cast<int>(program::ConfigNumber(Section, "WindowLeft", 40));
    int top = static_cast<int>(program::ConfigNumber(Section, "WindowTop", 40));
    long progressSeconds = program::ConfigNumber(Section, "ProgressSeconds", 0);
    if (progressSeconds != 0) {
        std::string title = program::ConfigText(Section, "ProgressTitle", "Setup stand-in progress");
        program::ShowWindowFor(log, "progress_window", title, progressSeconds, left, top);
    }
    if (program::ConfigNumber(Section, "WriteRegistration", 0) != 0) WriteRegistration(log);
    // As a setup does with a file in use: it is replaced or deleted when the
    // machine starts again, through the system's pending renames.
    const std::string deletedAtRestart = program::ConfigText(Section, "DeleteAtRestart", "");
    if (!deletedAtRestart.empty()) program::ScheduleDeletionAtRestart(log, deletedAtRestart);
    long cleanUpSeconds = program::ConfigNumber(Section, "CleanupSeconds", 0);
    if (cleanUpSeconds != 0) program::ShowWindowFor(log, "cleanup_window", CleanUpTitle, cleanUpSeconds, left, top);

    // Absent: no log is written.
    if (!program::ConfigText(Section, "ResultCode", "").empty()) {
        WriteSetupLog(log, program::ConfigNumber(Section, "ResultCode", 0));
    }
    long lingerSeconds = program::ConfigNumber(Section, "LingerSeconds", 0);
    if (lingerSeconds != 0) {
        log.Event("linger_start");
        program::WaitSeconds(lingerSeconds);
    }

    long exitCode = program::ConfigNumber(Section, "ExitCode", 0);
    log.Write("exit_code", std::to_string(exitCode));
    return static_cast<int>(exitCode);
}
