// The helpers of the hardening scenarios (HardeningSupport.h).
#include "tests/win/HardeningSupport.h"

#include <algorithm>
#include <set>

using namespace harness;

namespace hardening {

// ---- Files on C: ------------------------------------------------------------

namespace {

ULONGLONG Combine(DWORD high, DWORD low) { return (static_cast<ULONGLONG>(high) << 32) | low; }

void Walk(const std::string& folder, const std::vector<std::string>& excluded, DriveSnapshot& snapshot) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && std::any_of(excluded.begin(), excluded.end(),
                                    [&](const std::string& left) { return SameText(left, path); })) {
            continue;
        }
        FileFact fact;
        fact.isFolder = isFolder;
        if (!isFolder) {
            fact.size = Combine(entry.nFileSizeHigh, entry.nFileSizeLow);
            fact.writeTime = Combine(entry.ftLastWriteTime.dwHighDateTime, entry.ftLastWriteTime.dwLowDateTime);
        }
        snapshot[path] = fact;
        if (isFolder) Walk(path, excluded, snapshot);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

}  // namespace

DriveSnapshot SnapshotDrive(const std::vector<std::string>& excludedFolders) {
    std::vector<std::string> excluded = {"C:\\windows", "C:\\users", "C:\\ProgramData", LogFolder()};
    excluded.insert(excluded.end(), excludedFolders.begin(), excludedFolders.end());
    DriveSnapshot snapshot;
    Walk("C:", excluded, snapshot);
    return snapshot;
}

std::vector<std::string> ChangesBetween(const DriveSnapshot& before, const DriveSnapshot& after) {
    std::set<std::string> paths;
    for (const auto& entry : before) paths.insert(entry.first);
    for (const auto& entry : after) paths.insert(entry.first);
    std::vector<std::string> changes;
    for (const std::string& path : paths) {
        auto old = before.find(path);
        auto now = after.find(path);
        if (old == before.end()) {
            changes.push_back("added " + path);
        } else if (now == after.end()) {
            changes.push_back("removed " + path);
        } else if (old->second.isFolder != now->second.isFolder || old->second.size != now->second.size ||
                   old->second.writeTime != now->second.writeTime) {
            changes.push_back("changed " + path);
        }
    }
    return changes;
}

// ---- Time ----------------------------------------------------------------------

void SleepUntil(DWORD tick) {
    const LONG left = static_cast<LONG>(tick - GetTickCount());
    if (left > 0) Sleep(static_cast<DWORD>(left));
}

// ---- Processes of the run logs ----------------------------------------------

DWORD ProcessIdOf(const RunLog& log) {
    const std::string pid = log.Value("pid");
    return pid.empty() ? 0 : static_cast<DWORD>(std::stoul(pid));
}

bool IsProcessRunning(DWORD processId) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) return false;
    const bool isRunning = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return isRunning;
}

bool EndProcess(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) return false;
    const bool isEnded = TerminateProcess(process, 1) && WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return isEnded;
}

// ---- Windows of a process ----------------------------------------------------

DWORD ProcessOfWindow(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

namespace {

BOOL CALLBACK CollectWindow(HWND window, LPARAM found) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

}  // namespace

std::vector<HWND> VisibleBoxes(const std::string& caption) {
    std::vector<HWND> boxes;
    for (HWND window : TopLevelWindows()) {
        if (ClassName(window) == "#32770" && WindowTitle(window) == caption && IsWindowVisible(window)) {
            boxes.push_back(window);
        }
    }
    return boxes;
}

std::vector<HWND> WindowsOfProcess(DWORD processId) {
    std::vector<HWND> windows;
    for (HWND window : TopLevelWindows()) {
        if (ProcessOfWindow(window) != processId) continue;
        windows.push_back(window);
        // EnumChildWindows reaches every descendant, not only the direct children.
        EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&windows));
    }
    return windows;
}

}  // namespace hardening
