// The helpers of the end-to-end scenarios (EndToEndSupport.h).
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace harness;

namespace endtoend {

const std::string PreviousEditionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2001";
const std::string PreviousFolder = "C:\\Program Files\\Orvanta 2001";
// Where the setup stand-in installs the new edition unless told otherwise.
const std::string NewFolder = "C:\\Program Files\\Orvanta 2002";
const std::string PreviousUninstallString = "C:\\WINDOWS\\IsUninst.exe -f\"" + PreviousFolder + "\\DeIsL1.isu\"";

const std::string RecordedResponseFile =
    "[InstallShield Silent]\r\n"
    "Version=v5.00.000\r\n"
    "File=Response File\r\n"
    "\r\n"
    "[Application]\r\n"
    "Name=Orvanta 2002\r\n"
    "Version=7.00\r\n"
    "Company=Orvanta\r\n"
    "\r\n"
    "[DlgOrder]\r\n"
    "Dlg0=SdWelcome-0\r\n"
    "Count=4\r\n"
    "Dlg1=AskDestPath-0\r\n"
    "Dlg2=SdSetupType-0\r\n"
    "Dlg3=SdComponentDialog-0\r\n"
    "\r\n"
    "[SdWelcome-0]\r\n"
    "Result=1\r\n"
    "\r\n"
    "; recorded on the build machine\r\n"
    "[AskDestPath-0]\r\n"
    "szPath=C:\\Program Files\\Orvanta\r\n"
    "Result=1\r\n"
    "\r\n"
    "[SdSetupType-0]\r\n"
    "szDir=C:\\Program Files\\Orvanta\r\n"
    "Result=303\r\n"
    "\r\n"
    "[SdComponentDialog-0]\r\n"
    "szDir=C:\\Program Files\\Orvanta\r\n"
    "Component-type=string\r\n"
    "Component-count=4\r\n"
    "Component-0=Recorded Tutor\r\n"
    "Component-1=Recorded Lessons\r\n"
    "Component-2=Recorded Teacher Tools\r\n"
    "Component-3=Recorded Games\r\n"
    "Result=1\r\n";

std::string UpgradeQuestion(const std::string& folder) {
    return "Previous Orvanta 2001 installation has been detected in\r" + folder +
           "\r\rDo you want to upgrade the existing installation?\r\r"
           "Selecting Yes is recommended, the existing user data will remain.\r"
           "By choosing No, you can install to another folder.";
}

// ---- Start folder and fixtures ----------------------------------------------

std::string PrepareStartFolder(bool withSetup, bool withUninstaller) {
    std::string folder = MakeStartFolder();
    EXPECT_FALSE(folder.empty());
    EXPECT_TRUE(CopyInto(LauncherPath(), folder, "OrvantaSetup.exe")) << LauncherPath();
    if (withSetup) {
        EXPECT_TRUE(CopyInto(HarnessProgram("setup.exe"), folder));
    }
    // The old edition's uninstaller is the system's, never the medium's.
    if (withUninstaller) {
        EXPECT_TRUE(CopyInto(HarnessProgram("uninst.exe"), WindowsFolder()));
    }
    return folder;
}

void InstallPreviousEdition(const std::vector<std::string>& componentFiles) {
    EXPECT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, PreviousEditionKey, "UninstallString", PreviousUninstallString),
              ERROR_SUCCESS);
    EXPECT_TRUE(MakeFolders(PreviousFolder));
    EXPECT_TRUE(WriteTextFile(PreviousFolder + "\\DeIsL1.isu", "uninstall log\r\n"));
    EXPECT_TRUE(WriteTextFile(PreviousFolder + "\\orvanta.exe", "program\r\n"));
    for (const std::string& file : componentFiles) {
        EXPECT_TRUE(WriteTextFile(PreviousFolder + "\\" + file, "component\r\n")) << file;
    }
}

bool NamesFile(const std::string& path, const std::string& folder, const std::string& file) {
    std::string unquoted = path;
    if (unquoted.size() >= 2 && unquoted.front() == '"' && unquoted.back() == '"') {
        unquoted = unquoted.substr(1, unquoted.size() - 2);
    }
    bool isAbsolute = unquoted.find(':') != std::string::npos || unquoted.rfind("\\\\", 0) == 0;
    std::string full = isAbsolute ? unquoted : folder + "\\" + unquoted;
    return SameText(full, folder + "\\" + file);
}

// ---- The launcher -----------------------------------------------------------

namespace {

HWND FindLabel(HWND window) {
    for (HWND child : ChildWindows(window)) {
        if (SameText(ClassName(child), "STATIC")) return child;
    }
    return nullptr;
}

}  // namespace

Launcher StartLauncher(const std::string& folder, const std::string& currentFolder) {
    Launcher launcher;
    launcher.startTick = GetTickCount();
    launcher.process = StartProgram(folder + "\\OrvantaSetup.exe", "", currentFolder.empty() ? folder : currentFolder);
    EXPECT_TRUE(launcher.process.IsStarted()) << "error " << GetLastError();
    if (!launcher.process.IsStarted()) return launcher;
    launcher.window = WaitForWindow(LauncherClass, LauncherTitle, Timeout);
    EXPECT_NE(launcher.window, nullptr) << "no launcher window";
    if (launcher.window == nullptr) return launcher;
    // The window exists while it is being created, and is shown at the end of that.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(launcher.window) != FALSE; }, Timeout)) << "never shown";
    launcher.label = FindLabel(launcher.window);
    EXPECT_NE(launcher.label, nullptr) << "no STATIC child";
    return launcher;
}

// ---- Message boxes ----------------------------------------------------------

HFONT MessageFontAt(int dpi) {
    NONCLIENTMETRICSW metrics;
    return ReadMetricsAtDpi(dpi, metrics) ? CreateFontIndirectW(&metrics.lfMessageFont) : nullptr;
}

int TextHeight(HFONT font, const std::string& text, int width) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    RECT rect = {0, 0, width, 0};
    const int height =
        DrawTextA(screen, text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return height;
}

Box WaitForBox(DWORD timeoutMilliseconds) {
    Box box;
    box.handle = WaitForMessageBox(Caption, timeoutMilliseconds);
    box.tick = GetTickCount();
    if (box.handle == nullptr) return box;
    box.text = MessageBoxText(box.handle);
    box.isTopmost = (ExtendedStyle(box.handle) & WS_EX_TOPMOST) != 0;
    box.hasOk = HasButton(box.handle, IDOK);
    box.hasYes = HasButton(box.handle, IDYES);
    box.hasNo = HasButton(box.handle, IDNO);
    box.hasCancel = HasButton(box.handle, IDCANCEL);
    return box;
}

bool Answer(const Box& box, int buttonId) {
    if (box.handle == nullptr || !PressButton(box.handle, buttonId)) return false;
    return WaitUntil([&] { return !IsWindow(box.handle) || !IsWindowVisible(box.handle); }, Timeout);
}

bool IsOkBox(const Box& box) { return box.hasOk && !box.hasYes && !box.hasNo && !box.hasCancel; }

// ---- States over time --------------------------------------------------------

Sampler::Probe VisibilityOf(HWND window) {
    return [window]() -> std::optional<std::string> {
        if (!IsWindow(window)) return "gone";
        return IsWindowVisible(window) ? "visible" : "hidden";
    };
}

std::string VisibleBoxText() {
    HWND box = FindTopLevelWindow("#32770", Caption);
    if (box == nullptr || !IsWindowVisible(box)) return "";
    return MessageBoxText(box);
}

std::optional<DWORD> FirstTickOf(const std::vector<TextSample>& samples, const std::string& value) {
    for (const TextSample& sample : samples) {
        if (sample.text == value) return sample.tick;
    }
    return std::nullopt;
}

std::vector<std::string> ValuesBefore(const std::vector<TextSample>& samples, DWORD tick) {
    std::vector<std::string> values;
    for (const TextSample& sample : samples) {
        if (static_cast<LONG>(sample.tick - tick) < 0) values.push_back(sample.text);
    }
    return values;
}

std::vector<std::string> TextsOf(const std::vector<TextSample>& samples) {
    std::vector<std::string> texts;
    for (const TextSample& sample : samples) {
        if (!sample.text.empty()) texts.push_back(sample.text);
    }
    return texts;
}

// ---- Waiting for the end ------------------------------------------------------

Ending WaitForEndWithoutBoxes(const Process& process, DWORD timeoutMilliseconds) {
    Ending ending;
    WaitUntil(
        [&] {
            if (!process.IsRunning()) return true;
            HWND box = FindTopLevelWindow("#32770", Caption);
            if (box != nullptr && IsWindowVisible(box)) {
                ending.boxes.push_back(MessageBoxText(box));
                Box seen;
                seen.handle = box;
                if (!Answer(seen, IDOK) && !Answer(seen, IDYES)) Answer(seen, IDNO);
            }
            return false;
        },
        timeoutMilliseconds, 10);
    ending.tick = GetTickCount();
    ending.exitCode = process.WaitForExit(0);
    return ending;
}

// ---- Run logs -----------------------------------------------------------------

RunLog WaitForOnlyRun(const std::string& program, const std::string& key, DWORD timeoutMilliseconds) {
    std::optional<std::vector<RunLog>> logs = WaitForRunLog(program, key, timeoutMilliseconds);
    EXPECT_TRUE(logs.has_value()) << program << " never logged " << key;
    if (!logs) return RunLog();
    EXPECT_EQ(logs->size(), 1u) << program << " ran more than once";
    return logs->front();
}

// ---- Response files ------------------------------------------------------------

Profile UpgradedResponseFile(const std::string& folder,
                             const std::vector<std::pair<std::string, std::string>>& componentEntries) {
    Profile expected = ParseProfile(RecordedResponseFile);
    SetProfileValue(expected, "AskDestPath-0", "szPath", folder);
    SetProfileValue(expected, "SdComponentDialog-0", "szDir", folder);
    SetProfileValue(expected, "SdSetupType-0", "szDir", folder);
    for (const auto& [key, value] : componentEntries) SetProfileValue(expected, "SdComponentDialog-0", key, value);
    SetProfileValue(expected, "SdComponentDialog-0", "Component-0", "Orvanta Typing Tutor");
    SetProfileValue(expected, "moi", "moi", folder);
    return expected;
}

// ---- The launcher's own log ------------------------------------------------------

std::vector<std::string> LogLines(const std::string& log) {
    constexpr std::size_t StampLength = 24;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = log.find("\r\n"); end != std::string::npos; end = log.find("\r\n", start)) {
        const std::string line = log.substr(start, end - start);
        const bool isStamped = line.size() >= StampLength && line[4] == '-' && line[10] == ' ' && line[19] == '.' &&
                               line[StampLength - 1] == ' ';
        lines.push_back(isStamped ? line.substr(StampLength) : line);
        start = end + 2;
    }
    return lines;
}

bool MatchesLogLine(const std::string& line, const std::string& expected) {
    const std::size_t star = expected.find('*');
    if (star == std::string::npos) return line == expected;
    const std::size_t rest = expected.size() - star - 1;
    return line.size() >= star + rest && line.compare(0, star, expected, 0, star) == 0 &&
           line.compare(line.size() - rest, rest, expected, star + 1, rest) == 0;
}

void ExpectLogLinesInOrder(const std::string& log, const std::vector<std::string>& expected,
                           const std::string& context) {
    const std::vector<std::string> lines = LogLines(log);
    auto next = lines.begin();
    for (const std::string& wanted : expected) {
        const auto found =
            std::find_if(next, lines.end(), [&](const std::string& line) { return MatchesLogLine(line, wanted); });
        EXPECT_TRUE(found != lines.end())
            << context << ": no line \"" << wanted << "\" after line " << (next - lines.begin()) << "\n"
            << log;
        if (found != lines.end()) next = found + 1;
    }
}

// ---- The temporary folder --------------------------------------------------------

std::string TempFolder() {
    char folder[MAX_PATH + 1] = "";
    GetTempPathA(sizeof folder, folder);
    return folder;
}

std::vector<std::string> TempEntries(const std::string& pattern, bool areFolders) {
    const std::string folder = TempFolder();
    std::vector<std::string> entries;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        if (((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == areFolders) {
            entries.push_back(folder + entry.cFileName);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return entries;
}

// ---- Unattended runs --------------------------------------------------------------

Desk PrepareDesk(bool withPrevious, const StandInOptions& setupOptions, bool withUninstaller, bool withResponseFile) {
    Desk desk;
    desk.folder = PrepareStartFolder(true, withUninstaller);
    StandInOptions options = {{"CleanupSeconds", "2"}};
    options.insert(options.end(), setupOptions.begin(), setupOptions.end());
    EXPECT_TRUE(WriteStandInOptions(desk.folder, "setup", options));
    EXPECT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}, {"RunSeconds", "1"}}));
    if (withPrevious) InstallPreviousEdition({"drevik.exe", "lumarc.exe"});
    if (withResponseFile) {
        desk.recorded = RecordedResponseFile;
        EXPECT_TRUE(WriteTextFile(desk.folder + "\\setup.iss", desk.recorded));
    }
    return desk;
}

std::optional<std::string> WhatIsVisible() {
    HWND window = FindTopLevelWindow(LauncherClass, LauncherTitle);
    HWND box = FindTopLevelWindow("#32770", Caption);
    std::string seen;
    if (window != nullptr && IsWindowVisible(window)) seen += "window ";
    if (box != nullptr && IsWindowVisible(box)) seen += "box";
    return seen.empty() ? "nothing" : seen;
}

UnattendedRun RunLauncher(const Desk& desk, const std::string& arguments, DWORD timeoutMilliseconds) {
    UnattendedRun run;
    Process launcher = StartProgram(desk.folder + "\\OrvantaSetup.exe", arguments, desk.folder);
    EXPECT_TRUE(launcher.IsStarted()) << GetLastError();
    Sampler visible(WhatIsVisible, 20);
    run.exitCode = launcher.WaitForExit(timeoutMilliseconds);
    for (const TextSample& sample : visible.Stop()) run.seen.push_back(sample.text);
    run.setups = ReadRunLogs("setup");
    return run;
}

std::string InUseLine(const std::string& log, const std::string& program, DWORD processId) {
    DWORD session = 0;
    EXPECT_TRUE(ProcessIdToSessionId(processId, &session)) << GetLastError();
    const std::string::size_type account = log.find("Account: ");
    const std::string::size_type end = log.find(" on ", account);
    EXPECT_NE(end, std::string::npos) << log;
    const std::string name = end == std::string::npos ? "?" : log.substr(account + 9, end - account - 9);
    return "In use: " + program + ", process " + std::to_string(processId) + ", session " + std::to_string(session) +
           ", account " + name;
}

std::vector<std::string> RunFoldersLeft() { return TempEntries("OrvantaSetup-*", true); }

std::optional<std::string> ResponseFileGiven(const RunLog& setup) {
    return ReadTextFile(LogFolder() + "\\setup-" + setup.Value("pid") + ".iss");
}

std::string NameRunFolders(const std::string& text) {
    const std::string stem = TempFolder() + "OrvantaSetup-";
    std::string named;
    std::string::size_type from = 0;
    for (std::string::size_type at; (at = text.find(stem, from)) != std::string::npos;) {
        std::string::size_type end = at + stem.size();
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        named += text.substr(from, at - from) + "<run folder>";
        from = end;
    }
    return named + text.substr(from);
}

}  // namespace endtoend
