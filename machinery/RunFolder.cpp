// The run's own folder under the system's temporary folder: made new with
// rights for SYSTEM and Administrators alone, and removed with all that the
// run's children put there, as are the folders that earlier runs left.
#include <cstring>

#include "machinery/Children.h"
#include "machinery/RunFolders.h"
#include "platform/Files.h"
#include "platform/Isolation.h"
#include "platform/Ownership.h"
#include "platform/Processes.h"
#include "platform/RunLog.h"

using namespace Platform;

namespace {

// SYSTEM and Administrators, full control, nothing inherited from the folder
// above, which as SYSTEM is C:\Windows\Temp, where every user may write.
constexpr char RunFolderAccess[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr int RunFolderAttempts = 3;
constexpr char RunFolderStem[] = "OrvantaSetup-";
// Deeper than any engine unpacks: a tree beyond it is left, and logged.
constexpr int DeepestRemoval = 16;

bool IsDigits(const char*& position) {
    const char* start = position;
    while (*position >= '0' && *position <= '9') ++position;
    return position != start && position - start <= 10;
}

bool IsLink(const OpenedEntry& entry) { return (entry.Attributes & FileAttributeReparsePoint) != 0; }
bool IsFolder(const OpenedEntry& entry) { return (entry.Attributes & FileAttributeDirectory) != 0; }

bool EmptyFolder(const AnsiText& folder, KernelHandle held, int depth);

// Removes what is held, its handle then closed: a file or a link itself (a
// junction, a symbolic link: what it points to is nobody's to delete here), a
// folder with all it holds. Each entry is opened as itself and held while it
// is looked at and removed: nobody can swap it for a link meanwhile.
bool RemoveOpened(const AnsiText& name, OpenedEntry& entry, int depth) {
    const bool isEmpty = !IsFolder(entry) || IsLink(entry) || EmptyFolder(name, entry.Handle, depth);
    const bool isRemoved = isEmpty && DeleteOpenedEntry(entry.Handle);
    CloseHandle(entry.Handle);
    return isRemoved;
}

// The folder is held: its names are read through its handle, and its path
// names it while it is emptied.
bool EmptyFolder(const AnsiText& folder, KernelHandle held, int depth) {
    AnsiText names;
    if (depth >= DeepestRemoval || !ReadFolderNames(held, names)) return false;
    bool isEmpty = true;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const AnsiText name = folder + "\\" + (names.c_str() + at);
        OpenedEntry entry;
        if (OpenEntry(name, entry) && RemoveOpened(name, entry, depth + 1)) continue;
        WriteRunLog("Could not remove ", name.c_str());
        isEmpty = false;
    }
    return isEmpty;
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
bool MakeRunFolder(RunRecord& run) {
    const AnsiText root = GetRunTemporaryFolder();
    if (root.empty()) return false;
    const AnsiText stem = root + RunFolderStem + DecimalText(static_cast<std::int32_t>(GetCurrentProcessId())) + "-";
    for (int attempt = 1; attempt <= RunFolderAttempts; ++attempt) {
        const AnsiText folder = stem + DecimalText(static_cast<std::int32_t>(RtlGenRandom() & 0x7FFFFFFF));
        if (CreateDirectoryA(folder, RunFolderAccess)) {
            run.Folder = folder;
            return true;
        }
    }
    return false;
}

// Engines unpack their own programs into %TEMP% and start them: here nobody
// else can replace them first.
void PointTemporaryFolderInto(const AnsiText& runFolder) {
    SetEnvironmentVariableA("TEMP", runFolder);
    SetEnvironmentVariableA("TMP", runFolder);
}

// The folder itself may be a link.
bool RemoveFolderTree(const AnsiText& folder) {
    OpenedEntry entry;
    return OpenEntry(folder, entry) && RemoveOpened(folder, entry, 0);
}

// A setup left to finish may still use its folder.
void RemoveRunFolder(RunRecord& run) {
    if (run.Folder.empty()) return;
    if (run.IsChildLeftRunning) {
        WriteRunLog("Kept ", run.Folder.c_str(), ": processes of the run still use it");
    } else {
        WriteRunLog(RemoveFolderTree(run.Folder) ? "Removed " : "Could not remove ", run.Folder.c_str());
    }
    run.Folder = AnsiText();
}

// Only a run that holds the lock calls this: no process of an earlier run
// can still use its folder. Only folders of the launcher's naming owned by
// SYSTEM or Administrators are touched; the temporary folder of an elevated
// administrator is his own, where his unelevated programs may have planted a
// look-alike, or a junction to a folder of his. A link is removed as itself.
void RemoveEarlierRunFolders() {
    const AnsiText root = GetRunTemporaryFolder();
    if (root.empty()) return;
    WalkFolder(root + RunFolderStem + "*", [&root](const FolderEntry& found) {
        if (!IsRunFolderName(found.Name.c_str())) return true;
        const AnsiText folder = root + found.Name;
        OpenedEntry entry;
        if (!OpenEntry(folder, entry)) return true;
        if (!IsFolder(entry) || !IsRunFolderOwner(entry.Owner)) {
            if (IsFolder(entry)) WriteRunLog("Left ", folder.c_str(), ", owned by ", entry.Owner.c_str(), ": no run's");
            CloseHandle(entry.Handle);
            return true;
        }
        WriteRunLog(RemoveOpened(folder, entry, 0) ? "Removed an earlier run's " : "Could not remove an earlier run's ",
                    folder.c_str());
        return true;
    });
}

// SYSTEM's temporary folder is SYSTEM's alone: nobody could read its logs
// there. Deployment toolkits keep theirs in the Windows folder's Logs.
AnsiText MakeRunLogFolder() {
    AnsiText folder = GetSystemWindowsDirectoryA();
    if (GetTokenUser() == SystemSid && !folder.empty()) {
        folder += "\\Logs";
        CreateDirectoryA(folder, RunFolderAccess);
        folder += "\\Software";
        if (CreateDirectoryA(folder, RunFolderAccess) || IsRunFolderOwner(GetFileOwner(folder))) return folder + "\\";
    }
    return GetRunTemporaryFolder();
}
