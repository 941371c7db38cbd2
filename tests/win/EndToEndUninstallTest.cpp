// The removal of Orvanta 2002 on the real launcher, as deployment systems run
// it (/uninstall, quiet alone, passive with its own words), wherever an
// upgrade put it: each outcome as the registration and the machine tell it,
// the uninstaller's exact command line and where it is started from. Then the
// switches administrators add by habit (/norestart changes nothing), the log's
// file as deployment tools write it (/log:FILE, /log=FILE, %NAME% in FILE), and
// an invalid command line's box, which names the fault above the usage and
// whose lines do not wrap; in a quiet or passive run no box, the usage in the
// log.
#include "launcher/Usage.h"
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace harness;
using namespace endtoend;

namespace {

const std::string NewEditionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002";
const std::string PlanKey = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";
const std::string RemovalStem = "Removing Orvanta 2002\rWait";
const StandInOptions Succeeding = {{"WriteRegistration", "1"}, {"ResultCode", "0"}};

bool HasPlan() { return RegistryKeyExists(HKEY_LOCAL_MACHINE, PlanKey, KEY_WOW64_32KEY); }
bool IsRegistered(const std::string& key) {
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "UninstallString").has_value();
}
std::string ReadLog(const std::string& file) { return ReadTextFile(file).value_or("(no log " + file + ")"); }

std::string UninstallStringFor(const std::string& folder) {
    return "C:\\WINDOWS\\IsUninst.exe -f\"" + folder + "\\DeIsL1.isu\"";
}

// Orvanta 2002 as its setup leaves it: the folder with its uninstall file and
// a program, and the registration.
void InstallNewEdition(const std::string& folder, const std::string& uninstallString) {
    EXPECT_TRUE(MakeFolders(folder));
    EXPECT_TRUE(WriteTextFile(folder + "\\DeIsL1.isu", "uninstall log\r\n"));
    EXPECT_TRUE(WriteTextFile(folder + "\\orvanta.exe", "program\r\n"));
    EXPECT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, NewEditionKey, "UninstallString", uninstallString), ERROR_SUCCESS);
}

// The test programs' run logs so far are left out of what a row counts.
void ForgetRunLogs() {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((LogFolder() + "\\*.log").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileA((LogFolder() + "\\" + entry.cFileName).c_str());
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

// ==== The removal ==================================================================

struct RemovalRun;

struct RemovalRow {
    std::string name;
    std::string arguments = "/uninstall";  // a /log into the start folder is added
    // The uninstaller's options beside it; it removes Orvanta 2002's registration.
    StandInOptions uninstaller = {{"Remove", "1"}};
    bool withUninstallerInSystemFolder = false;  // a copy in the system folder too
    std::function<void(RemovalRun&)> prepare;    // Orvanta 2002 and what else the desk holds
    DWORD exitCode = 0;
    // Whole lines of the run's log in order after its first, "{start}" for the
    // start folder; a "*" stands for any text.
    std::vector<std::string> lines;
    std::vector<std::string> absent;  // texts that no line holds
    std::string command;              // the uninstaller's whole command line; empty: it is not started
    std::string removedFolder;        // the folder the uninstaller is to remove
    bool isNewRegistered = false;     // afterwards
    std::string progressStem;         // a passive run's; empty: nothing is seen of a quiet run
    std::function<void(const RemovalRun&)> check;
};

struct RemovalRun {
    explicit RemovalRun(const RemovalRow& runRow) : row(runRow) {}
    const RemovalRow& row;
    Desk desk;
    std::vector<Process> fixtures;  // programs of the test that live through the run
    std::optional<DWORD> exitCode;
    std::vector<std::string> seen;   // what was visible of the launcher, each change
    std::vector<std::string> texts;  // the passive window's label, each change
    std::string log;
};

std::string Substituted(std::string text, const RemovalRun& run) {
    const std::string marker = "{start}";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        text.replace(at, marker.size(), run.desk.folder);
    }
    return text;
}

void CheckRemovalRow(const RemovalRun& run) {
    const RemovalRow& row = run.row;
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(row.exitCode)) << row.name << "\n" << run.log;
    const bool isPassive = !row.progressStem.empty();
    std::vector<std::string> lines = {std::string("OrvantaSetup *, ") + (isPassive ? "passive" : "quiet") +
                                      ", uninstall"};
    for (const std::string& line : row.lines) lines.push_back(Substituted(line, run));
    lines.push_back("End: exit code " + std::to_string(row.exitCode));
    ExpectLogLinesInOrder(run.log, lines, row.name);
    for (const std::string& text : row.absent) {
        EXPECT_EQ(run.log.find(text), std::string::npos) << row.name << ": " << text << "\n" << run.log;
    }

    // What was started: the uninstaller alone, from the system folder or else
    // the Windows folder, with the registration's tail, in the start folder,
    // its TEMP in the run's own folder; never a setup.
    const std::vector<RunLog> uninstallers = ReadRunLogs("uninst");
    EXPECT_EQ(uninstallers.size(), row.command.empty() ? 0u : 1u) << row.name;
    EXPECT_TRUE(ReadRunLogs("setup").empty()) << row.name;
    if (!row.command.empty() && uninstallers.size() == 1) {
        const RunLog& uninstaller = uninstallers.front();
        EXPECT_EQ(uninstaller.Value("command_line"), row.command) << row.name;
        // The system names a program of the 32-bit system folder by the folder
        // it really is in (SysWOW64): either name is that folder's.
        const auto isWhereExpected = [&](const std::string& path) {
            if (row.withUninstallerInSystemFolder)
                return IsInSystemFolder(path) && SameText(path.substr(path.size() - 11), "\\uninst.exe");
            return SameText(path, WindowsFolder() + "\\uninst.exe");
        };
        EXPECT_TRUE(isWhereExpected(uninstaller.Value("module"))) << row.name << ": " << uninstaller.Value("module");
        EXPECT_TRUE(SameText(uninstaller.Value("current_directory"), run.desk.folder))
            << uninstaller.Value("current_directory");
        EXPECT_EQ(uninstaller.Value("temp").rfind(TempFolder() + "OrvantaSetup-", 0), 0u) << uninstaller.Value("temp");
        EXPECT_EQ(uninstaller.Value("tmp"), uninstaller.Value("temp"));
        const std::string started = "Uninstaller: started ";
        const std::string process = ", process id " + uninstaller.Value("pid");
        ExpectLogLinesInOrder(run.log, {"Uninstaller: " + row.command, started + "*" + process}, row.name);
        for (const std::string& line : LogLines(run.log)) {
            if (!MatchesLogLine(line, started + "*" + process)) continue;
            const std::string path = line.substr(started.size(), line.size() - started.size() - process.size());
            EXPECT_TRUE(isWhereExpected(path)) << row.name << ": " << line;
        }
    }
    if (!row.removedFolder.empty()) {
        EXPECT_FALSE(IsFolder(row.removedFolder)) << row.name << ": " << row.removedFolder;
    }
    EXPECT_EQ(IsRegistered(NewEditionKey), row.isNewRegistered) << row.name;

    if (isPassive) {
        EXPECT_NE(std::find(run.seen.begin(), run.seen.end(), "window "), run.seen.end()) << row.name;
        std::vector<int> dots;
        for (const std::string& text : run.texts) {
            const int count = DotsAfter(row.progressStem, text);
            if (count >= 0) dots.push_back(count);
            EXPECT_LT(DotsAfter(ProgressStem, text), 0) << row.name << ": " << text;
            EXPECT_LT(DotsAfter("Installing Orvanta 2002\rWait", text), 0) << row.name << ": " << text;
        }
        ASSERT_GE(dots.size(), 3u) << row.name << ": the dots grew no more than twice";
        EXPECT_EQ(dots.front(), 3) << row.name;
        for (std::size_t index = 1; index < dots.size(); ++index) {
            EXPECT_EQ(dots[index], dots[index - 1] + 1) << row.name << ": after " << dots[index - 1] << " dots";
        }
    } else {
        EXPECT_EQ(run.seen, std::vector<std::string>{"nothing"}) << row.name;
    }
    for (const std::string& text : run.seen) EXPECT_EQ(text.find("box"), std::string::npos) << row.name;
    const std::vector<std::string> left = RunFoldersLeft();
    EXPECT_TRUE(left.empty()) << row.name << ": " << left.front();
    if (row.check) row.check(run);
}

void RunRemovalRow(const RemovalRow& row) {
    RemovalRun run(row);
    run.desk = PrepareDesk(false, Succeeding);
    if (row.prepare) row.prepare(run);
    if (::testing::Test::HasFatalFailure()) return;
    StandInOptions uninstaller = {{"RegistrationName", "Orvanta 2002"}};
    uninstaller.insert(uninstaller.end(), row.uninstaller.begin(), row.uninstaller.end());
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", uninstaller));
    if (row.withUninstallerInSystemFolder) {
        ASSERT_TRUE(CopyInto(HarnessProgram("uninst.exe"), SystemFolder()));
        ASSERT_TRUE(WriteStandInOptions(SystemFolder(), "uninst", uninstaller));
    }

    const std::string logFile = run.desk.folder + "\\run.log";
    Sampler visible(WhatIsVisible, 20);
    Process launcher = StartProgram(run.desk.folder + "\\OrvantaSetup.exe", row.arguments + " /log \"" + logFile + "\"",
                                    run.desk.folder);
    ASSERT_TRUE(launcher.IsStarted()) << row.name << ": error " << GetLastError();
    std::unique_ptr<TextSampler> label;
    if (!row.progressStem.empty()) {
        const HWND window = WaitForWindow(LauncherClass, LauncherTitle, Timeout);
        ASSERT_NE(window, nullptr) << row.name;
        HWND child = nullptr;
        ASSERT_TRUE(
            WaitUntil([&] { return (child = FindWindowExA(window, nullptr, "STATIC", nullptr)) != nullptr; }, Timeout));
        label = std::make_unique<TextSampler>(child, 20);
    }
    // Against hangs only; a row that meets its deadline of a minute has a margin beyond it.
    run.exitCode = launcher.WaitForExit(Timeout * 3);
    for (const TextSample& sample : visible.Stop()) run.seen.push_back(sample.text);
    if (label) run.texts = TextsOf(label->Stop());
    run.log = ReadLog(logFile);
    CheckRemovalRow(run);
}

// The old edition's uninstaller command as the launcher makes it of an uninstall string.
std::string CommandFor(const std::string& uninstallString) {
    return "uninst.exe -y -a " + uninstallString.substr(uninstallString.find("-f\""));
}

std::vector<RemovalRow> RemovalRows() {
    std::vector<RemovalRow> rows;
    const std::string newString = UninstallStringFor(NewFolder);
    const std::vector<std::string> removed = {"Uninstaller: every process of its job has ended",
                                              "Uninstaller: exit code 0"};

    // (a) After an upgrade by the stand-ins, Orvanta 2002 lives in the old
    // edition's folder, and its registration says so.
    {
        RemovalRow row;
        row.name = "Orvanta 2002 in the old folder after an upgrade";
        const std::string oldString = UninstallStringFor(PreviousFolder);
        row.prepare = [oldString](RemovalRun& run) {
            InstallPreviousEdition({"drevik.exe"});
            ASSERT_TRUE(WriteStandInOptions(run.desk.folder, "setup",
                                            {{"CleanupSeconds", "1"},
                                             {"WriteRegistration", "1"},
                                             {"ResultCode", "0"},
                                             {"NewFolder", PreviousFolder}}));
            Process upgrade = StartProgram(run.desk.folder + "\\OrvantaSetup.exe", "/quiet", run.desk.folder);
            ASSERT_EQ(upgrade.WaitForExit(Timeout), std::optional<DWORD>(0));
            ASSERT_FALSE(IsRegistered(PreviousEditionKey));
            const std::optional<RegistryValue> value =
                ReadRegistryValue(HKEY_LOCAL_MACHINE, NewEditionKey, "UninstallString");
            ASSERT_TRUE(value.has_value());
            ASSERT_EQ(value->bytes, oldString + '\0');
            ForgetRunLogs();
        };
        row.command = CommandFor(oldString);
        row.lines = {"Start folder: {start}"};
        row.lines.insert(row.lines.end(), removed.begin(), removed.end());
        row.removedFolder = PreviousFolder;
        row.absent = {"Failed", "Pending "};
        rows.push_back(row);
    }
    // (b) The whole tail from -f" on, and the system folder's uninstaller
    // before the Windows folder's. Orvanta 2001 beside it is never touched.
    {
        RemovalRow row;
        row.name = "a registration with more after its file, an uninstaller in the system folder, Orvanta 2001 beside";
        row.arguments = "/uninstall /quiet /norestart";
        const std::string longString =
            "\"C:\\WINDOWS\\IsUninst.exe\" -f\"" + NewFolder + "\\DeIsL1.isu\" -c\"" + NewFolder + "\\_ISRES.DLL\"";
        row.prepare = [longString](RemovalRun&) {
            InstallNewEdition(NewFolder, longString);
            InstallPreviousEdition({"drevik.exe"});
        };
        row.withUninstallerInSystemFolder = true;
        row.command = "uninst.exe -y -a -f\"" + NewFolder + "\\DeIsL1.isu\" -c\"" + NewFolder + "\\_ISRES.DLL\"";
        row.lines = removed;
        row.removedFolder = NewFolder;
        row.check = [](const RemovalRun& run) {
            EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, PreviousEditionKey, "UninstallString")->bytes,
                      PreviousUninstallString + '\0')
                << run.row.name;
            EXPECT_TRUE(IsFile(PreviousFolder + "\\drevik.exe")) << run.row.name;
        };
        rows.push_back(row);
    }
    // (c) Nothing to remove: nothing started, nothing asked to close, and a
    // leftover plan deleted; Orvanta 2001 as it was.
    {
        RemovalRow row;
        row.name = "Orvanta 2002 not installed";
        row.prepare = [](RemovalRun& run) {
            InstallPreviousEdition({"drevik.exe"});
            ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, PlanKey, "Folder", PreviousFolder), ERROR_SUCCESS);
            run.fixtures.push_back(
                StartProgram(HarnessProgram("fixture-window.exe"), "\"Orvanta 2001\"", HarnessFolder()));
            ASSERT_NE(WaitForWindow("Orvanta 2001", Timeout), nullptr);
        };
        row.lines = {"Orvanta 2002 is not installed: nothing to remove"};
        row.absent = {"Uninstaller", "Start folder", "Upgrading"};
        row.check = [](const RemovalRun& run) {
            EXPECT_FALSE(HasPlan()) << run.row.name;
            EXPECT_TRUE(IsRegistered(PreviousEditionKey)) << run.row.name;
            EXPECT_TRUE(IsFile(PreviousFolder + "\\drevik.exe")) << run.row.name;
            const std::vector<RunLog> windows = ReadRunLogs("fixture-window");
            ASSERT_EQ(windows.size(), 1u);
            EXPECT_FALSE(windows[0].Has("wm_close")) << run.row.name << ": asked to close";
            EXPECT_TRUE(run.fixtures.front().IsRunning());
        };
        rows.push_back(row);
    }
    // (c2) Nothing to remove and neither edition: the plan is the one record
    // of where the users' data is, kept and named; exit 0 all the same.
    {
        RemovalRow row;
        row.name = "neither edition, a plan kept";
        row.prepare = [](RemovalRun&) {
            ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, PlanKey, "Folder", PreviousFolder), ERROR_SUCCESS);
        };
        row.lines = {"Orvanta 2002 is not installed: nothing to remove",
                     "An upgrade plan for " + PreviousFolder + " is kept: the users' data is there"};
        row.absent = {"Uninstaller", "Start folder", "Upgrade plan: deleted"};
        row.check = [](const RemovalRun& run) {
            const std::optional<RegistryValue> folder = ReadRegistryValue(HKEY_LOCAL_MACHINE, PlanKey, "Folder");
            ASSERT_TRUE(folder.has_value()) << run.row.name << ": the plan is gone";
            EXPECT_EQ(folder->bytes, PreviousFolder + '\0') << run.row.name;
        };
        rows.push_back(row);
    }
    // (d) The uninstaller's end says nothing; the registration does.
    {
        RemovalRow row;
        row.name = "an uninstaller that leaves the registration";
        row.uninstaller = {{"Remove", "0"}};
        row.prepare = [newString](RemovalRun&) { InstallNewEdition(NewFolder, newString); };
        row.command = CommandFor(newString);
        row.exitCode = 1603;
        row.lines = {"Uninstaller: exit code 0", "Failed: Orvanta 2002 is still registered"};
        row.isNewRegistered = true;
        rows.push_back(row);
    }
    // (e) A program of its folder that stays open: asked to close, looked for
    // again, and nothing removed.
    {
        RemovalRow row;
        row.name = "a program running from its folder";
        row.prepare = [newString](RemovalRun& run) {
            InstallNewEdition(NewFolder, newString);
            ASSERT_TRUE(CopyInto(HarnessProgram("fixture-window.exe"), NewFolder, "orvanta.exe"));
            run.fixtures.push_back(
                StartProgram(NewFolder + "\\orvanta.exe", "--ignore-close \"Orvanta 2002\"", NewFolder));
            ASSERT_NE(WaitForWindow("Orvanta 2002", Timeout), nullptr);
        };
        row.exitCode = 1618;
        row.lines = {"In use: " + NewFolder + "\\orvanta.exe, process *", "Still in use"};
        row.absent = {"Uninstaller"};
        row.isNewRegistered = true;
        row.check = [](const RemovalRun& run) {
            ASSERT_FALSE(run.fixtures.empty());
            EXPECT_TRUE(run.fixtures.front().IsRunning()) << run.row.name;
            EXPECT_NE(run.log.find(InUseLine(run.log, NewFolder + "\\orvanta.exe", run.fixtures.front().Id()) + "\r\n"),
                      std::string::npos)
                << run.log;
            const std::vector<RunLog> windows = ReadRunLogs("fixture-window");
            ASSERT_EQ(windows.size(), 1u);
            EXPECT_TRUE(windows[0].Has("wm_close")) << run.row.name << ": asked to close first";
            EXPECT_TRUE(IsFile(NewFolder + "\\DeIsL1.isu")) << run.row.name;
        };
        rows.push_back(row);
    }
    // (f) Registrations that give the uninstaller no folder: nothing started.
    struct Unusable {
        const char* name;
        DWORD type;
        std::string bytes;
        const char* why;
    };
    for (const Unusable& unusable : std::vector<Unusable>{
             {"Orvanta 2002 registered without a -f\" marker", REG_SZ,
              Bytes("MsiExec.exe /X{5E2C8A4B-7D1F-4C3E-9A6B-0F1E2D3C4B5A}\0"), "no -f\" marker"},
             {"Orvanta 2002 registered with a number", REG_DWORD, Bytes("\x07\0\0\0"), "its value is no text"},
         }) {
        RemovalRow row;
        row.name = unusable.name;
        row.prepare = [unusable](RemovalRun&) {
            ASSERT_EQ(SetRegistryValue(HKEY_LOCAL_MACHINE, NewEditionKey, "UninstallString", unusable.type,
                                       unusable.bytes),
                      ERROR_SUCCESS);
        };
        row.exitCode = 1603;
        row.lines = {std::string("Failed: Orvanta 2002's uninstaller cannot be given its folder (") + unusable.why +
                     ")"};
        row.absent = {"Uninstaller"};
        row.isNewRegistered = true;
        row.check = [unusable](const RemovalRun& run) {
            EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, NewEditionKey, "UninstallString")->bytes, unusable.bytes)
                << run.row.name;
        };
        rows.push_back(row);
    }
    // (g) A file left for the next start of the machine: the deployment system
    // is told that a restart is due.
    {
        RemovalRow row;
        row.name = "an uninstaller that leaves a file for the next start";
        const std::string file = WindowsFolder() + "\\orvanta-shared.dll";
        row.uninstaller = {{"Remove", "1"}, {"DeleteAtRestart", file}};
        row.prepare = [newString](RemovalRun&) { InstallNewEdition(NewFolder, newString); };
        row.command = CommandFor(newString);
        row.exitCode = 3010;
        row.lines = removed;
        row.lines.insert(row.lines.end(), {"Pending deletion: \\??\\" + file, "Restart needed"});
        row.removedFolder = NewFolder;
        rows.push_back(row);
    }
    // (h) Passive: the window's own words, with the dots.
    {
        RemovalRow row;
        row.name = "a passive removal";
        row.arguments = "/passive /uninstall";
        row.uninstaller = {{"Remove", "1"}, {"RunSeconds", "8"}};
        row.prepare = [newString](RemovalRun&) { InstallNewEdition(NewFolder, newString); };
        row.command = CommandFor(newString);
        row.lines = removed;
        row.removedFolder = NewFolder;
        row.progressStem = RemovalStem;
        rows.push_back(row);
    }
    // (i) An uninstaller that never ends is ended with what it started at the
    // run's deadline.
    {
        RemovalRow row;
        row.name = "an uninstaller that never ends";
        row.arguments = "/uninstall /timeout 1";
        row.uninstaller = {{"Remove", "1"}, {"RunSeconds", "-1"}};
        row.prepare = [newString](RemovalRun&) { InstallNewEdition(NewFolder, newString); };
        row.command = CommandFor(newString);
        row.exitCode = 1603;
        row.lines = {"Deadline: 1 minute from the launcher's start",
                     "Uninstaller: ended at the deadline with everything it started",
                     "Failed: time-out in the uninstaller"};
        row.isNewRegistered = true;
        row.check = [](const RemovalRun& run) {
            const std::vector<RunLog> uninstallers = ReadRunLogs("uninst");
            ASSERT_EQ(uninstallers.size(), 1u);
            EXPECT_FALSE(uninstallers[0].Has("removed_registration")) << run.row.name;
            EXPECT_TRUE(IsFile(NewFolder + "\\DeIsL1.isu")) << run.row.name;
        };
        rows.push_back(row);
    }
    return rows;
}

void RunRemovalRowNamed(const std::string& name) {
    const std::vector<RemovalRow> rows = RemovalRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const RemovalRow& each) { return each.name == name; });
    ASSERT_NE(row, rows.end()) << "no row " << name;
    RunRemovalRow(*row);
}

// ==== Switches given by habit ==========================================================

// /norestart in each mode: the run is the one without it.
struct HabitRow {
    std::string name;
    std::string arguments;
    bool withPrevious;
    std::string setupCommandStart;  // the setup's command line begins so
    std::string firstLine;          // the log's first line, a "*" for any text
};

void RunHabitRow(const HabitRow& row) {
    const Desk desk = PrepareDesk(row.withPrevious, Succeeding);
    const std::string logFile = desk.folder + "\\run.log";
    Process launcher =
        StartProgram(desk.folder + "\\OrvantaSetup.exe", row.arguments + " /log \"" + logFile + "\"", desk.folder);
    ASSERT_TRUE(launcher.IsStarted()) << GetLastError();
    const Ending ending = WaitForEndWithoutBoxes(launcher, Timeout * 2);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0)) << row.name;
    EXPECT_TRUE(ending.boxes.empty()) << row.name << ": " << (ending.boxes.empty() ? "" : ending.boxes.front());
    const std::vector<RunLog> setups = ReadRunLogs("setup");
    ASSERT_EQ(setups.size(), 1u) << row.name;
    EXPECT_EQ(setups[0].Value("command_line").rfind(row.setupCommandStart, 0), 0u) << setups[0].Value("command_line");
    EXPECT_TRUE(IsRegistered(NewEditionKey)) << row.name;
    EXPECT_FALSE(IsRegistered(PreviousEditionKey)) << row.name;
    const std::string log = ReadLog(logFile);
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(MatchesLogLine(lines[0], row.firstLine)) << row.name << "\n" << log;
    EXPECT_EQ(log.find("Invalid command line"), std::string::npos) << row.name << "\n" << log;
    ExpectLogLinesInOrder(log, {"End: exit code 0"}, row.name);
}

// ==== The log's file as deployment tools write it ======================================

// /log:FILE and /log=FILE are /log FILE; %NAME% in FILE is the run's variable
// (deployment tools hand the command line on unexpanded), and a name that the
// run lacks stays as it stands.
struct LogFormRow {
    std::string name;
    std::string arguments;  // "{folder}" for the start folder
    std::string file;       // the log's file: "{folder}" as above, "{computer}" the computer's name
};

void RunLogFormRow(const LogFormRow& row) {
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD length = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &length));
    const Desk desk = PrepareDesk(false, Succeeding);
    const auto fill = [&](std::string text) {
        for (const auto& [marker, value] : {std::pair<std::string, std::string>{"{folder}", desk.folder},
                                            std::pair<std::string, std::string>{"{computer}", computer}}) {
            for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
                text.replace(at, marker.size(), value);
            }
        }
        return text;
    };
    Process launcher = StartProgram(desk.folder + "\\OrvantaSetup.exe", fill(row.arguments), desk.folder);
    ASSERT_TRUE(launcher.IsStarted()) << GetLastError();
    const Ending ending = WaitForEndWithoutBoxes(launcher, Timeout * 2);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0)) << row.name;
    EXPECT_TRUE(ending.boxes.empty()) << row.name << ": " << (ending.boxes.empty() ? "" : ending.boxes.front());
    const std::string file = fill(row.file);
    ExpectLogLinesInOrder(ReadLog(file), {"Log: " + file + "*", "End: exit code 0"}, row.name);
    const std::vector<std::string> temporaryLogs = TempEntries("OrvantaSetup-*.log", false);
    EXPECT_TRUE(temporaryLogs.empty()) << row.name << ": " << temporaryLogs.front();
    EXPECT_TRUE(IsRegistered(NewEditionKey)) << row.name;
}

std::vector<LogFormRow> LogFormRows() {
    return {
        {"after a colon", "/quiet /log:\"{folder}\\run.log\"", "{folder}\\run.log"},
        {"after an equals sign", "/LOG=\"{folder}\\run.log\" /quiet", "{folder}\\run.log"},
        {"with the computer's name", "/quiet /log \"{folder}\\Orvanta-%COMPUTERNAME%.log\"",
         "{folder}\\Orvanta-{computer}.log"},
        {"with a name the run lacks", "/passive /log \"{folder}\\Orvanta-%NoSuchName%.log\"",
         "{folder}\\Orvanta-%NoSuchName%.log"},
    };
}

void RunLogFormRowNamed(const std::string& name) {
    const std::vector<LogFormRow> rows = LogFormRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const LogFormRow& each) { return each.name == name; });
    ASSERT_NE(row, rows.end()) << "no row " << name;
    RunLogFormRow(*row);
}

// ==== An invalid command line's box ====================================================

// The list of switches and exit codes, as the box shows it: the product's own
// text (the host tests hold its words).
const std::string UsageText = BuildUsageText().c_str();

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\r'); end != std::string::npos; end = text.find('\r', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Whether the box's text shows each of its lines on one line of the box. The
// box lays its text out in the system's message font, breaking lines that do
// not fit its width: its text control is as high as the lines it shows. Laid
// out here in the same font and width, the text must come out as high as the
// control (so that the measure is the box's), and that must be its own lines'
// height, each as wide as the control at most.
void ExpectLinesUnbroken(HWND box, const std::string& text, const std::string& context) {
    const HWND control = GetDlgItem(box, MessageBoxTextId);
    ASSERT_NE(control, nullptr) << context;
    const RECT area = ClientRect(control);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96) << "the measure is for 96 DPI";
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);
    ASSERT_NE(font, nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, font);
    const UINT flags = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
    RECT whole = {0, 0, width, 0};
    DrawTextA(memory, text.c_str(), -1, &whole, flags);
    RECT one = {0, 0, width, 0};
    DrawTextA(memory, "X", -1, &one, flags);
    const int lineHeight = one.bottom - one.top;
    int widest = 0;
    std::string widestLine;
    const std::vector<std::string> lines = TextLines(text);
    for (const std::string& line : lines) {
        SIZE size = {};
        GetTextExtentPoint32A(memory, line.c_str(), static_cast<int>(line.size()), &size);
        if (size.cx > widest) {
            widest = size.cx;
            widestLine = line;
        }
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);

    EXPECT_EQ(whole.bottom - whole.top, height) << context << ": laid out in the message font at the box's width "
                                                << width << ", the text is not as high as the box's";
    EXPECT_GT(lineHeight, 0);
    EXPECT_EQ(height, static_cast<int>(lines.size()) * lineHeight)
        << context << ": " << lines.size() << " lines of " << lineHeight << " pixels";
    EXPECT_LE(widest, width) << context << ": \"" << widestLine << "\"";
}

// Whether each line of the text fits the box that Windows gives it, where the
// prefix's own layout may differ: since Windows Vista a message box's text is
// as wide as its longest line, but no wider than 278 dialog units of the
// message font nor 5/8 of the work area. Laid out in Windows' message font
// (Segoe UI, 9 points at 96 DPI), or where the prefix lacks it in DejaVu Sans,
// which is wider.
void ExpectLinesFitWindowsBox(const std::string& text, const std::string& context) {
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96) << "the measure is for 96 DPI";
    HDC memory = CreateCompatibleDC(screen);
    std::string face;
    HFONT font = nullptr;
    for (const char* name : {"Segoe UI", "DejaVu Sans"}) {
        LOGFONTA wanted = {};
        wanted.lfHeight = -MulDiv(9, 96, 72);
        lstrcpyA(wanted.lfFaceName, name);
        font = CreateFontIndirectA(&wanted);
        SelectObject(memory, font);
        char chosen[LF_FACESIZE] = {};
        GetTextFaceA(memory, sizeof chosen, chosen);
        if (lstrcmpiA(chosen, name) == 0) {
            face = name;
            break;
        }
        SelectObject(memory, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
        font = nullptr;
    }
    ASSERT_NE(font, nullptr) << "neither Segoe UI nor DejaVu Sans in the prefix";
    // The dialog base unit: the average width of the alphabet's letters.
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE letters = {};
    GetTextExtentPoint32A(memory, alphabet, 52, &letters);
    const int baseUnit = (letters.cx / 26 + 1) / 2;
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int widest = std::min(MulDiv(278, baseUnit, 4), static_cast<int>((work.right - work.left) * 5 / 8));
    for (const std::string& line : TextLines(text)) {
        SIZE size = {};
        GetTextExtentPoint32A(memory, line.c_str(), static_cast<int>(line.size()), &size);
        EXPECT_LE(size.cx, widest) << context << ": \"" << line << "\" in " << face << " is wider than Windows' box";
    }
    SelectObject(memory, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// The usage as the log holds it, its line breaks spelt \r.
std::string LoggedUsage() {
    std::string logged;
    for (const char character : UsageText) logged += character == '\r' ? std::string("\\r") : std::string(1, character);
    return logged;
}

struct CommandLineRow {
    std::string name;
    std::string arguments;  // "{log}" for the run's log file, else a /log of it comes last
    std::string fault;      // the box's first line; empty: the usage alone
    DWORD exitCode;
    bool isBoxShown;         // else the usage is in the log
    bool isLogNamed = true;  // false: no /log comes last
};

void RunCommandLineRow(const CommandLineRow& row) {
    const Desk desk = PrepareDesk(true, Succeeding);
    const std::string logFile = desk.folder + "\\run.log";
    Sampler visible(WhatIsVisible, 20);
    const std::size_t marker = row.arguments.find("{log}");
    std::string arguments = row.arguments;
    for (std::size_t at = marker; at != std::string::npos; at = arguments.find("{log}")) {
        arguments.replace(at, 5, logFile);
    }
    if (marker == std::string::npos && row.isLogNamed) arguments += " /log \"" + logFile + "\"";
    Process launcher = StartProgram(desk.folder + "\\OrvantaSetup.exe", arguments, desk.folder);
    ASSERT_TRUE(launcher.IsStarted()) << GetLastError();
    const std::string text = row.fault.empty() ? UsageText : row.fault + "\r\r" + UsageText;
    if (row.isBoxShown) {
        const Box box = WaitForBox();
        ASSERT_NE(box.handle, nullptr) << row.name;
        EXPECT_EQ(box.text, text) << row.name;
        EXPECT_TRUE(IsOkBox(box)) << row.name;
        EXPECT_TRUE(box.isTopmost) << row.name << ": system-modal";
        EXPECT_TRUE(HasIcon(box.handle)) << row.name;
        EXPECT_EQ(WindowTitle(box.handle), Caption);
        ExpectLinesUnbroken(box.handle, box.text, row.name);
        ExpectLinesFitWindowsBox(box.text, row.name);
        EXPECT_TRUE(launcher.IsRunning()) << row.name << ": ended before the box was answered";
        EXPECT_TRUE(Answer(box, IDOK)) << row.name;
    }
    EXPECT_EQ(launcher.WaitForExit(Timeout), std::optional<DWORD>(row.exitCode)) << row.name;
    const std::vector<TextSample> seen = visible.Stop();
    if (!row.isBoxShown) {
        ASSERT_EQ(seen.size(), 1u) << row.name;
        EXPECT_EQ(seen[0].text, "nothing") << row.name;
    }
    // A rejected command line opens no file it names: its log is the temporary folder's.
    const std::vector<std::string> temporaryLogs = TempEntries("OrvantaSetup-*.log", false);
    if (!row.fault.empty()) {
        WIN32_FIND_DATAA found = {};
        const HANDLE search = FindFirstFileA((logFile + "*").c_str(), &found);
        EXPECT_EQ(search, INVALID_HANDLE_VALUE) << row.name << ": a named log made: " << found.cFileName;
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        EXPECT_EQ(GetFileAttributesA("C:\\Program"), INVALID_FILE_ATTRIBUTES) << row.name << ": a stray file made";
        ASSERT_EQ(temporaryLogs.size(), 1u) << row.name;
    }
    const std::string log = ReadLog(row.fault.empty() ? logFile : temporaryLogs[0]);
    std::vector<std::string> lines;
    if (!row.fault.empty()) lines.push_back("Invalid command line: " + row.fault);
    lines.push_back(row.isBoxShown ? "Message box: *" : LoggedUsage());
    lines.push_back("End: exit code " + std::to_string(row.exitCode));
    ExpectLogLinesInOrder(log, lines, row.name);
    for (const char* text : {"Start folder", "Uninstaller", "Setup:", "earlier run's"}) {
        EXPECT_EQ(log.find(text), std::string::npos) << row.name << ": " << text << "\n" << log;
    }
    EXPECT_TRUE(ReadRunLogs("setup").empty()) << row.name;
    EXPECT_TRUE(ReadRunLogs("uninst").empty()) << row.name;
    EXPECT_TRUE(IsRegistered(PreviousEditionKey)) << row.name;
}

std::vector<CommandLineRow> CommandLineRows() {
    return {
        {"an unknown switch", "/xyz", "Unknown switch: /xyz", 1639, true},
        {"an unknown switch after a known one", "/norestart -Silent", "Unknown switch: -Silent", 1639, true},
        {"a time-out of no minutes", "/timeout 0", "/timeout needs minutes from 1 to 1440", 1639, true},
        {"a time-out of more than a day", "/timeout 1441", "/timeout needs minutes from 1 to 1440", 1639, true},
        {"a stray word", "setup.iss", "Unexpected word: setup.iss", 1639, true},
        {"a log without a file", "/norestart /log", "/log needs a file", 1639, true, false},
        {"a log given twice", "/log \"{log}\" /log \"{log}.other\"", "Given twice: /log", 1639, true},
        {"a log given twice in a quiet run", "/quiet /log \"{log}\" /log \"{log}.other\"", "Given twice: /log", 1639,
         false},
        {"a switch where the log's file should be", "/uninstall /log /quiet {log}", "/log needs a file", 1639, false},
        {"a switch where the time-out's minutes should be", "/timeout /quiet", "/timeout needs minutes from 1 to 1440",
         1639, false},
        {"a time-out at the desk", "/timeout 9", "/timeout needs /quiet or /passive", 1639, true},
        {"an unquoted log path", "/quiet /log C:\\Program Files\\Orvanta\\OrvantaSetup.log",
         "Unexpected word: Files\\Orvanta\\OrvantaSetup.log", 1639, false},
        {"the usage", "/?", "", 0, true},
        {"the usage asked for among other switches", "/norestart /HELP", "", 0, true},
        {"the usage in a quiet run", "/quiet /?", "", 0, false},
        {"the usage in a passive removal", "/help /uninstall /passive", "", 0, false},
        {"the usage after a fault", "/? /xyz", "Unknown switch: /xyz", 1639, true},
        {"an unknown switch in a quiet run", "/quiet /xyz", "Unknown switch: /xyz", 1639, false},
        {"an unknown switch in a passive run", "/passive /xyz", "Unknown switch: /xyz", 1639, false},
        {"an unknown switch in a removal", "/uninstall /xyz", "Unknown switch: /xyz", 1639, false},
    };
}

void RunCommandLineRowNamed(const std::string& name) {
    const std::vector<CommandLineRow> rows = CommandLineRows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const CommandLineRow& each) { return each.name == name; });
    ASSERT_NE(row, rows.end()) << "no row " << name;
    RunCommandLineRow(*row);
}

}  // namespace

// ---- The removal ----

TEST(EndToEndUninstall, OrvantaTwoThousandTwoInTheOldFolderAfterAnUpgrade) {
    RunRemovalRowNamed("Orvanta 2002 in the old folder after an upgrade");
}
TEST(EndToEndUninstall, TheWholeTailTheSystemFoldersUninstallerAndOrvantaTwoThousandOneUntouched) {
    RunRemovalRowNamed(
        "a registration with more after its file, an uninstaller in the system folder, Orvanta 2001 beside");
}
TEST(EndToEndUninstall, OrvantaTwoThousandTwoNotInstalled) { RunRemovalRowNamed("Orvanta 2002 not installed"); }
TEST(EndToEndUninstall, NeitherEditionAndAPlan) { RunRemovalRowNamed("neither edition, a plan kept"); }
TEST(EndToEndUninstall, AnUninstallerThatLeavesTheRegistration) {
    RunRemovalRowNamed("an uninstaller that leaves the registration");
}
TEST(EndToEndUninstall, AProgramRunningFromItsFolder) { RunRemovalRowNamed("a program running from its folder"); }
TEST(EndToEndUninstall, ARegistrationWithoutAFolderMarker) {
    RunRemovalRowNamed("Orvanta 2002 registered without a -f\" marker");
}
TEST(EndToEndUninstall, ARegistrationThatIsANumber) { RunRemovalRowNamed("Orvanta 2002 registered with a number"); }
TEST(EndToEndUninstall, AnUninstallerThatLeavesAFileForTheNextStart) {
    RunRemovalRowNamed("an uninstaller that leaves a file for the next start");
}
TEST(EndToEndUninstall, APassiveRemoval) { RunRemovalRowNamed("a passive removal"); }
TEST(EndToEndUninstall, AnUninstallerThatNeverEnds) { RunRemovalRowNamed("an uninstaller that never ends"); }

// ---- Switches given by habit ----

TEST(EndToEndUninstall, NoRestartInAQuietFreshInstall) {
    RunHabitRow({"/quiet /norestart", "/quiet /norestart", false, "setup.exe -s -SMS -f1\"", "OrvantaSetup *, quiet"});
}
TEST(EndToEndUninstall, NoRestartInAPassiveUpgrade) {
    RunHabitRow(
        {"-NoRestart /passive", "-NoRestart /passive", true, "setup.exe -s -SMS -f1\"", "OrvantaSetup *, passive"});
}
TEST(EndToEndUninstall, NoRestartInTheDefaultModesPlainInstall) {
    RunHabitRow({"/norestart in the default mode", "/norestart", false, "setup.exe -SMS", "OrvantaSetup *, elevated"});
}

// ---- The log's file as deployment tools write it ----

TEST(EndToEndUninstall, LogFile_AfterAColon) { RunLogFormRowNamed("after a colon"); }
TEST(EndToEndUninstall, LogFile_AfterAnEqualsSign) { RunLogFormRowNamed("after an equals sign"); }
TEST(EndToEndUninstall, LogFile_WithTheComputersName) { RunLogFormRowNamed("with the computer's name"); }
TEST(EndToEndUninstall, LogFile_WithANameTheRunLacks) { RunLogFormRowNamed("with a name the run lacks"); }

// ---- An invalid command line's box ----

TEST(EndToEndUninstall, Box_AnUnknownSwitch) { RunCommandLineRowNamed("an unknown switch"); }
TEST(EndToEndUninstall, Box_AnUnknownSwitchAfterAKnownOne) {
    RunCommandLineRowNamed("an unknown switch after a known one");
}
TEST(EndToEndUninstall, Box_ATimeOutOfNoMinutes) { RunCommandLineRowNamed("a time-out of no minutes"); }
TEST(EndToEndUninstall, Box_ATimeOutOfMoreThanADay) { RunCommandLineRowNamed("a time-out of more than a day"); }
TEST(EndToEndUninstall, Box_AStrayWord) { RunCommandLineRowNamed("a stray word"); }
TEST(EndToEndUninstall, Box_ALogWithoutAFile) { RunCommandLineRowNamed("a log without a file"); }
TEST(EndToEndUninstall, Box_TheUsage) { RunCommandLineRowNamed("the usage"); }
TEST(EndToEndUninstall, NoBox_ASwitchWhereTheLogsFileShouldBe) {
    RunCommandLineRowNamed("a switch where the log's file should be");
}
TEST(EndToEndUninstall, NoBox_AnUnquotedLogPathMakesNoStrayFile) { RunCommandLineRowNamed("an unquoted log path"); }
TEST(EndToEndUninstall, Box_TheUsageAmongOtherSwitches) {
    RunCommandLineRowNamed("the usage asked for among other switches");
}
TEST(EndToEndUninstall, NoBox_AnUnknownSwitchInAQuietRun) {
    RunCommandLineRowNamed("an unknown switch in a quiet run");
}
TEST(EndToEndUninstall, NoBox_AnUnknownSwitchInAPassiveRun) {
    RunCommandLineRowNamed("an unknown switch in a passive run");
}
TEST(EndToEndUninstall, NoBox_AnUnknownSwitchInARemoval) { RunCommandLineRowNamed("an unknown switch in a removal"); }
TEST(EndToEndUninstall, Box_ALogGivenTwice) { RunCommandLineRowNamed("a log given twice"); }
TEST(EndToEndUninstall, NoBox_ALogGivenTwiceInAQuietRunMakesNeitherFile) {
    RunCommandLineRowNamed("a log given twice in a quiet run");
}
TEST(EndToEndUninstall, NoBox_ASwitchWhereTheTimeOutsMinutesShouldBe) {
    RunCommandLineRowNamed("a switch where the time-out's minutes should be");
}
TEST(EndToEndUninstall, Box_ATimeOutAtTheDesk) { RunCommandLineRowNamed("a time-out at the desk"); }
TEST(EndToEndUninstall, NoBox_TheUsageInAQuietRunGoesIntoItsLog) { RunCommandLineRowNamed("the usage in a quiet run"); }
TEST(EndToEndUninstall, NoBox_TheUsageInAPassiveRemoval) { RunCommandLineRowNamed("the usage in a passive removal"); }
TEST(EndToEndUninstall, Box_TheFaultBeforeTheUsageAskedFor) { RunCommandLineRowNamed("the usage after a fault"); }
