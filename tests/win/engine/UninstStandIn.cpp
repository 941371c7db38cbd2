// The uninst.exe stand-in: records how it was started, then does what its
// standin.ini section [uninst] asks: wait for a file that the test makes when
// the uninstaller may go on, work for a while on its primary thread, remove
// the previous edition (its registration and the folder named by the
// -f"<folder>\DeIsL1.isu" argument) as an uninstaller would, leave a file to
// be deleted at the next start of the machine, optionally go on working after
// the removal, and optionally end its primary thread early while a second
// thread goes on. Without options it does nothing and exits with 0.
//
// Remove=registration deletes the registration alone: the launcher then sees
// the previous edition gone, and a test's drive keeps the old folder's files
// as they were, so that whatever else changes there is the launcher's doing.
//
// With HandOffSeconds it hands the removal to a second process, as uninstallers
// do that copy themselves away from the files they delete: once it has recorded
// its start, it starts a copy of itself (same file, same command line, marked
// by ORVANTA_STANDIN_ROLE=remover, logging as "uninst-remover") and exits with
// 0 at once. The remover waits that many seconds (negative: until it is ended),
// then does everything the other options say, the exit code included; a
// WaitForFile is then the remover's.
#include "tests/win/common/ProgramSupport.h"

#include <cstdlib>
#include <string>

namespace {

constexpr const char Section[] = "uninst";
constexpr const char RemoverRole[] = "remover";

struct Options {
    long runSeconds;           // the primary thread's work before it removes or ends
    long secondThreadSeconds;  // > 0: the primary thread ends early, a second goes on this long
    bool isRemoving;           // remove the registration and, unless isKeepingFolder, the folder
    bool isKeepingFolder;      // Remove=registration: the folder stays as it was
    bool isRemovedBySecond;    // the removal happens at the end of the second thread
    long exitCode;
};

const program::RunLog* Log = nullptr;
Options Settings = {};

// The folder of the -f"<folder>\<file>" argument, or "" when there is none.
std::string FolderOfUninstallFile(const std::string& commandLine) {
    std::string::size_type start = commandLine.find("-f\"");
    if (start == std::string::npos) return "";
    start += 3;
    std::string::size_type end = commandLine.find('"', start);
    std::string file = commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string::size_type cut = file.find_last_of('\\');
    return cut == std::string::npos ? "" : file.substr(0, cut);
}

bool RemoveFolderTree(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolderTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    return RemoveDirectoryA(folder.c_str()) != FALSE;
}

// The value as it was when the uninstaller came to remove it, so that a test
// can tell that nobody wrote it before; "" when there is none or it is no text.
std::string RegisteredUninstallString(const std::string& key) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), "UninstallString", RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                     &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return "";
    }
    std::string value(size, '\0');
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), "UninstallString", RRF_RT_ANY | RRF_NOEXPAND, &type,
                     value.data(), &size) != ERROR_SUCCESS) {
        return "";
    }
    value.resize(size);
    while (!value.empty() && value.back() == '\0') value.pop_back();
    return value;
}

void RemovePreviousEdition() {
    std::string name = program::ConfigText(Section, "RegistrationName", "Orvanta 2001");
    const std::string key = program::UninstallKeyPrefix + name;
    const std::string registered = RegisteredUninstallString(key);
    LONG result = RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    Log->Write(result == ERROR_SUCCESS ? "removed_registration" : "registration_removal_error",
               result == ERROR_SUCCESS ? name : std::to_string(result));
    if (result == ERROR_SUCCESS) Log->Write("removed_uninstall_string", registered);
    if (Settings.isKeepingFolder) return;

    std::string folder = FolderOfUninstallFile(GetCommandLineA());
    if (folder.empty()) {
        Log->Write("folder_removal_error", "no -f\"...\" argument");
    } else if (RemoveFolderTree(folder)) {
        Log->Write("removed_folder", folder);
    } else {
        Log->Write("folder_removal_error", std::to_string(GetLastError()) + " " + folder);
    }
}

DWORD WINAPI SecondThread(LPVOID) {
    Sleep(static_cast<DWORD>(Settings.secondThreadSeconds * 1000));
    if (Settings.isRemoving && Settings.isRemovedBySecond) RemovePreviousEdition();
    Log->Event("second_thread_end");
    Log->Write("exit_code", std::to_string(Settings.exitCode));
    ExitProcess(static_cast<UINT>(Settings.exitCode));
}

}  // namespace

int main() {
    const bool isRemover = program::HasRole(RemoverRole);
    program::RunLog log(isRemover ? "uninst-remover" : "uninst");
    Log = &log;
    // A removal handed off is held in its remover.
    const long handOffSeconds = program::ConfigNumber(Section, "HandOffSeconds", 0);
    const std::string heldUntil = program::ConfigText(Section, "WaitForFile", "");
    if (!heldUntil.empty() && (handOffSeconds == 0 || isRemover)) program::WaitForFile(log, heldUntil);
    if (handOffSeconds != 0 && !isRemover) {
        const int exitCode = program::StartCopyOfItself(log, RemoverRole) ? 0 : 3;
        log.Event("primary_thread_end");
        log.Write("exit_code", std::to_string(exitCode));
        return exitCode;
    }
    if (isRemover) {
        log.Event("remover_wait_start");
        program::WaitSeconds(handOffSeconds);
        log.Event("remover_wait_end");
    }
    Settings.runSeconds = program::ConfigNumber(Section, "RunSeconds", 0);
    Settings.secondThreadSeconds = program::ConfigNumber(Section, "SecondThreadSeconds", 0);
    const std::string removal = program::ConfigText(Section, "Remove", "0");
    Settings.isKeepingFolder = removal == "registration";
    Settings.isRemoving = Settings.isKeepingFolder || std::strtol(removal.c_str(), nullptr, 0) != 0;
    Settings.isRemovedBySecond = program::ConfigText(Section, "RemoveBy", "primary") == "second";
    Settings.exitCode = program::ConfigNumber(Section, "ExitCode", 0);

    if (Settings.runSeconds != 0) program::WaitSeconds(Settings.runSeconds);
    bool hasSecondThread = Settings.secondThreadSeconds > 0;
    if (Settings.isRemoving && !(hasSecondThread && Settings.isRemovedBySecond)) RemovePreviousEdition();
    // As an uninstaller does with a file in use: it goes at the next start.
    const std::string deletedAtRestart = program::ConfigText(Section, "DeleteAtRestart", "");
    if (!deletedAtRestart.empty()) program::ScheduleDeletionAtRestart(log, deletedAtRestart);
    const long lingerSeconds = program::ConfigNumber(Section, "LingerSeconds", 0);
    if (lingerSeconds > 0) {
        log.Event("linger_start");
        program::WaitSeconds(lingerSeconds);
    }
    if (hasSecondThread) {
        HANDLE thread = CreateThread(nullptr, 0, SecondThread, nullptr, 0, nullptr);
        if (thread == nullptr) {
            log.Write("second_thread_error", std::to_string(GetLastError()));
        } else {
            CloseHandle(thread);
            log.Event("primary_thread_end");
            // The process goes on with the second thread; returning from main would end it.
            ExitThread(0);
        }
    }
    log.Event("primary_thread_end");
    log.Write("exit_code", std::to_string(Settings.exitCode));
    return static_cast<int>(Settings.exitCode);
}
