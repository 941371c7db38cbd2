// The run's own folder under the system's temporary folder: made new with
// rights for SYSTEM and Administrators alone, and removed with all that the
// run's children put there, as are the folders that earlier runs left.
#include "platform/Ownership.h"
#include "platform/RunLog.h"
#include "upgrade/Upgrade.h"

using namespace Platform;

namespace {

// SYSTEM and Administrators, full control, nothing inherited from the folder
// above, which as SYSTEM is C:\Windows\Temp, where every user may write.
constexpr char RunFolderAccess[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr int RunFolderAttempts = 3;
constexpr char RunFolderStem[] = "OrvantaSetup-";
// Deeper than any engine unpacks: a tree beyond it is left, and logged.
constexpr int DeepestRemoval = 16;

// SYSTEM's own temporary folder where the system has one.
AnsiText RunFolderRoot() {
    const AnsiText systemTemp = GetTempPath2A();
    return systemTemp.empty() ? GetTempPathA() : systemTemp;
}

bool IsDigits(const char*& position) {
    const char* start = position;
    while (*position >= '0' && *position <= '9') ++position;
    return position != start && position - start <= 10;
}

// A link (a junction, a symbolic link) is removed itself, never entered: what
// it points to is nobody's to delete here.
bool RemoveTree(const AnsiText& folder, int depth) {
    FolderEntry entry;
    KernelHandle search = depth < DeepestRemoval ? FindFirstFileA(folder + "\\*", entry) : nullptr;
    for (bool more = search != nullptr; more; more = FindNextFileA(search, entry)) {
        const AnsiText name = folder + "\\" + entry.Name;
        if ((entry.Attributes & FileAttributeReparsePoint) != 0) {
            if ((entry.Attributes & FileAttributeDirectory) != 0 ? RemoveDirectoryA(name) : DeleteFileA(name)) continue;
        } else if ((entry.Attributes & FileAttributeDirectory) != 0) {
            if (RemoveTree(name, depth + 1)) continue;
        } else {
            SetFileAttributesA(name, FileAttributeNormal);
            if (DeleteFileA(name)) continue;
        }
        WriteRunLog("Could not remove ", name.c_str());
    }
    if (search != nullptr) FindClose(search);
    return RemoveDirectoryA(folder);
}

}  // namespace

bool IsRunFolderName(const char* name) {
    for (const char* stem = RunFolderStem; *stem != '\0'; ++stem, ++name) {
        if (*name != *stem) return false;
    }
    if (!IsDigits(name) || *name++ != '-' || !IsDigits(name)) return false;
    return *name == '\0';
}

// A name that nobody can guess: nobody else can have made it first or reach
// into it.
bool MakeRunFolder(AnsiText& folder) {
    const AnsiText root = RunFolderRoot();
    if (root.empty()) return false;
    const AnsiText stem = root + RunFolderStem + DecimalText(static_cast<std::int32_t>(GetCurrentProcessId())) + "-";
    for (int attempt = 1; attempt <= RunFolderAttempts; ++attempt) {
        folder = stem + DecimalText(static_cast<std::int32_t>(RtlGenRandom() & 0x7FFFFFFF));
        if (CreateDirectoryA(folder, RunFolderAccess)) return true;
    }
    return false;
}

// Engines unpack their own programs into %TEMP% and start them: here nobody
// else can replace them first.
void PointTemporaryFolderInto(const AnsiText& runFolder) {
    SetEnvironmentVariableA("TEMP", runFolder);
    SetEnvironmentVariableA("TMP", runFolder);
}

bool RemoveFolderTree(const AnsiText& folder) {
    // The folder itself may be a link, or empty.
    return RemoveDirectoryA(folder) || RemoveTree(folder, 0);
}

// A setup left to finish may still use its folder.
void RemoveRunFolder(const AnsiText& folder) {
    if (IsChildLeftRunning) {
        WriteRunLog("Kept ", folder.c_str(), ": processes of the run still use it");
        return;
    }
    WriteRunLog(RemoveFolderTree(folder) ? "Removed " : "Could not remove ", folder.c_str());
}

// Only a run that holds the lock calls this: no process of an earlier run
// can still use its folder. Only folders of the launcher's naming and of a
// launcher's owner are touched.
void RemoveEarlierRunFolders() {
    const AnsiText root = RunFolderRoot();
    if (root.empty()) return;
    const AnsiText tokenOwner = GetTokenOwner();
    const AnsiText tokenUser = GetTokenUser();
    FolderEntry entry;
    KernelHandle search = FindFirstFileA(root + RunFolderStem + "*", entry);
    for (bool more = search != nullptr; more; more = FindNextFileA(search, entry)) {
        if ((entry.Attributes & FileAttributeDirectory) == 0 || !IsRunFolderName(entry.Name.c_str())) continue;
        const AnsiText folder = root + entry.Name;
        if (!IsLaunchersOwner(GetFileOwner(folder), tokenOwner, tokenUser)) continue;
        WriteRunLog(RemoveFolderTree(folder) ? "Removed an earlier run's " : "Could not remove an earlier run's ",
                    folder.c_str());
    }
    if (search != nullptr) FindClose(search);
}
