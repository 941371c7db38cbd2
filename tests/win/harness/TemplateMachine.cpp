// The machine as the template prefix gave it, taken when the test program starts
// and given back before each of its tests (Harness.h, RestoreTemplateMachine).
#include "tests/win/harness/Harness.h"

#include <tlhelp32.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace harness {

namespace {

struct KeyPlace {
    HKEY root;
    const char* subkey;
    REGSAM view;
};

// The keys below which the tests and the programs they start create keys: the
// registrations, the launcher's own key, handlers of the shell.
const KeyPlace KeyPlaces[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_WOW64_32KEY},
    {HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_WOW64_64KEY},
    {HKEY_CLASSES_ROOT, "", 0},
    // A booted prefix has Folder\shell\open (with a DDE command only).
    {HKEY_CLASSES_ROOT, "Folder\\shell\\open", 0},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", KEY_WOW64_32KEY},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", KEY_WOW64_64KEY},
};

// Values that runs add to keys of the system.
struct ValuePlace {
    HKEY root;
    const char* subkey;
    const char* name;
};
const ValuePlace ValuePlaces[] = {
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations"},
};

std::string Upper(std::string text) {
    if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::string Joined(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

std::set<std::string> SubkeysOf(const KeyPlace& place) {
    std::set<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(place.root, place.subkey, 0, KEY_READ | place.view, &key) != ERROR_SUCCESS) return names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.insert(Upper(name));
    }
    RegCloseKey(key);
    return names;
}

std::set<std::string> EntriesOf(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(Joined(folder, "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.insert(Upper(name));
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

// Removes a file or a folder with all it holds, read-only entries too.
void RemoveEntry(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileA(path.c_str());
        return;
    }
    for (const std::string& name : EntriesOf(path)) RemoveEntry(Joined(path, name));
    RemoveDirectoryA(path.c_str());
}

std::string WithoutTrailingBackslash(std::string folder) {
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    return folder;
}

// The folders in which the tests and their programs create files and folders;
// the launcher starts the uninstaller from the Windows and system folders only,
// so tests put theirs there.
std::vector<std::string> FolderPlaces() {
    char temp[MAX_PATH + 1] = "";
    GetTempPathA(sizeof temp, temp);
    return {"C:\\",          "C:\\Program Files", "C:\\Program Files (x86)", WindowsFolder(),
            SystemFolder(), WithoutTrailingBackslash(temp), LogFolder()};
}

struct Snapshot {
    bool isTaken = false;
    std::vector<std::set<std::string>> subkeys;
    std::vector<std::optional<RegistryValue>> values;
    std::vector<std::string> folders;
    std::vector<std::set<std::string>> entries;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string currentDirectory;
};

Snapshot& TakenSnapshot() {
    static Snapshot snapshot;
    return snapshot;
}

std::vector<std::pair<std::string, std::string>> Environment() {
    std::vector<std::pair<std::string, std::string>> variables;
    char* block = GetEnvironmentStringsA();
    for (const char* entry = block; *entry != '\0'; entry += std::char_traits<char>::length(entry) + 1) {
        const std::string text = entry;
        // Names starting with "=" hold the current folder of each drive, which is
        // given back by its own call.
        const std::size_t equals = text.find('=', 1);
        if (text[0] != '=' && equals != std::string::npos) variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
    FreeEnvironmentStringsA(block);
    return variables;
}

// Whether a program's file is the system's own: below the Windows folder, and
// not a file that a test put into one of the folders noted (the uninstaller
// stand-in in the Windows or the system folder).
bool IsSystemProgram(const std::string& image, const Snapshot& snapshot) {
    const std::string path = Upper(image);
    if (path.rfind(Upper(WindowsFolder() + "\\"), 0) != 0) return false;
    const std::string::size_type cut = path.find_last_of('\\');
    std::string folder = path.substr(0, cut);
    // A 32-bit program sees the 32-bit system folder as the system folder, while
    // the image names of its processes give it as it is (SysWOW64).
    char wow64[MAX_PATH] = "";
    const UINT length = GetSystemWow64DirectoryA(wow64, sizeof wow64);
    if (length > 0 && length < sizeof wow64 && folder == Upper(wow64)) folder = Upper(SystemFolder());
    for (std::size_t index = 0; index < snapshot.folders.size(); ++index) {
        if (Upper(snapshot.folders[index]) == folder) return snapshot.entries[index].count(path.substr(cut + 1)) != 0;
    }
    return true;
}

// Ends every program of the prefix but this one and the system's own.
void EndOtherPrograms(const Snapshot& machine) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    std::vector<HANDLE> ended;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
        if (process == nullptr) continue;
        char image[MAX_PATH * 2] = "";
        DWORD length = sizeof image;
        if (QueryFullProcessImageNameA(process, 0, image, &length) && !IsSystemProgram(image, machine) &&
            TerminateProcess(process, 1)) {
            ended.push_back(process);
        } else {
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    for (HANDLE process : ended) {
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
}

}  // namespace

void TakeTemplateMachine() {
    Snapshot& snapshot = TakenSnapshot();
    snapshot = Snapshot();
    for (const KeyPlace& place : KeyPlaces) snapshot.subkeys.push_back(SubkeysOf(place));
    for (const ValuePlace& place : ValuePlaces) {
        snapshot.values.push_back(ReadRegistryValue(place.root, place.subkey, place.name));
    }
    snapshot.folders = FolderPlaces();
    for (const std::string& folder : snapshot.folders) snapshot.entries.push_back(EntriesOf(folder));
    snapshot.environment = Environment();
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof current, current);
    snapshot.currentDirectory = current;
    snapshot.isTaken = true;
}

void RestoreTemplateMachine() {
    const Snapshot& snapshot = TakenSnapshot();
    if (!snapshot.isTaken) return;
    EndOtherPrograms(snapshot);
    // The environment and the current folder first: a folder in use as the
    // current one cannot be removed.
    for (const auto& [name, value] : Environment()) {
        const bool isKept = std::any_of(snapshot.environment.begin(), snapshot.environment.end(),
                                        [&](const auto& kept) { return SameText(kept.first, name); });
        if (!isKept) SetEnvironmentVariableA(name.c_str(), nullptr);
    }
    for (const auto& [name, value] : snapshot.environment) SetEnvironmentVariableA(name.c_str(), value.c_str());
    SetCurrentDirectoryA(snapshot.currentDirectory.c_str());
    for (std::size_t index = 0; index < std::size(KeyPlaces); ++index) {
        const KeyPlace& place = KeyPlaces[index];
        for (const std::string& name : SubkeysOf(place)) {
            if (snapshot.subkeys[index].count(name) != 0) continue;
            HKEY key = nullptr;
            if (RegOpenKeyExA(place.root, place.subkey, 0, KEY_ALL_ACCESS | place.view, &key) != ERROR_SUCCESS) continue;
            RegDeleteTreeA(key, name.c_str());
            RegCloseKey(key);
        }
    }
    for (std::size_t index = 0; index < std::size(ValuePlaces); ++index) {
        const ValuePlace& place = ValuePlaces[index];
        const std::optional<RegistryValue>& before = snapshot.values[index];
        if (before) {
            SetRegistryValue(place.root, place.subkey, place.name, before->type, before->bytes);
        } else {
            HKEY key = nullptr;
            if (RegOpenKeyExA(place.root, place.subkey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueA(key, place.name);
                RegCloseKey(key);
            }
        }
    }
    for (std::size_t index = 0; index < snapshot.folders.size(); ++index) {
        const std::string& folder = snapshot.folders[index];
        for (const std::string& name : EntriesOf(folder)) {
            if (snapshot.entries[index].count(name) == 0) RemoveEntry(Joined(folder, name));
        }
    }
}

}  // namespace harness
