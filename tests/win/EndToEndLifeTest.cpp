// A run's life on the real launcher, from the lock it takes to what it
// leaves: a launcher ended while its uninstaller or its setup works leaves the
// machine's lock to them, so that a launcher started meanwhile starts nothing
// and the next one after their end finishes the work; the folders that ended
// runs left go with the next run that holds the lock; the log that /log names
// is made where it is asked for, kept across runs and moved aside once large;
// logs in the temporary folder named for a later time take no real log's
// place; and the passive window says what its run does.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace harness;
using namespace endtoend;

namespace {

const std::string NewEditionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002";
const std::string NewUninstallString = "C:\\WINDOWS\\IsUninst.exe -f\"" + NewFolder + "\\DeIsL1.isu\"";
const std::string PlanKey = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";
constexpr char AlreadyRunningText[] = "Orvanta 2002 Setup is already running.";
const StandInOptions Succeeding = {{"WriteRegistration", "1"}, {"ResultCode", "0"}};
// The launcher, its command line, its account: then how the log was opened.
constexpr std::size_t LogOpeningLine = 3;

bool HasPlan() { return RegistryKeyExists(HKEY_LOCAL_MACHINE, PlanKey, KEY_WOW64_32KEY); }
bool IsRegistered(const std::string& key) {
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "UninstallString").has_value();
}

std::string ReadLog(const std::string& file) { return ReadTextFile(file).value_or("(no log " + file + ")"); }

// The mode's switches followed by a /log into the desk's folder.
std::string WithLog(const std::string& mode, const Desk& desk, const std::string& name) {
    return (mode.empty() ? "" : mode + " ") + "/log \"" + desk.folder + "\\" + name + "\"";
}

std::string Substituted(std::string text, const std::string& marker, const std::string& value) {
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
    return text;
}

// Starts the desk's launcher and waits for its end, answering any box with OK.
Ending RunToItsEnd(const Desk& desk, const std::string& arguments) {
    Process launcher = StartProgram(desk.folder + "\\OrvantaSetup.exe", arguments, desk.folder);
    EXPECT_TRUE(launcher.IsStarted()) << arguments << ": error " << GetLastError();
    if (!launcher.IsStarted()) return Ending();
    return WaitForEndWithoutBoxes(launcher, Timeout * 2);
}

// The names (without the folder) of the launcher's logs in the temporary folder.
std::set<std::string> TemporaryLogNames() {
    std::set<std::string> names;
    const std::size_t folder = TempFolder().size();
    for (const std::string& entry : TempEntries("OrvantaSetup-*.log", false)) {
        if (entry.find(".log.setup.") == std::string::npos) names.insert(entry.substr(folder));
    }
    return names;
}

// ==== A launcher ended while its child works ========================================

// The uninstaller's copy: the uninstaller hands the removal to a copy of itself,
// which inherited nothing of the launcher's, and ends.
enum class Held { Uninstaller, UninstallerCopy, Setup };

// A launcher ended (its process alone, as a deployment system ends a command
// it gave up on) while the child held by the test works; a launcher started
// meanwhile; and, once the child has ended, the next run.
struct EndedRunRow {
    std::string name;
    bool withPrevious = true;  // Orvanta 2001 installed: an upgrade
    std::string endedMode;     // "" for the default mode
    Held held = Held::Setup;
    std::string meanwhileMode;  // "" for the default mode
    // The result code in the log of the setup that the ended run started ("":
    // it writes none); a setup started after it succeeds.
    std::string endedSetupResult = "0";
    // The next run's lines before its removal of the ended run's folder, and
    // after it, in order; "{start}" stands for the start folder, "{run folder}"
    // for the ended run's.
    std::vector<std::string> readLines;
    std::vector<std::string> nextLines;
    std::size_t setupRuns = 1;  // in all
    bool isOnlyEnded = false;   // the next run starts nothing and asks nothing to close
};

std::vector<EndedRunRow> EndedRunRows() {
    const std::vector<std::string> upgradeFinished = {"Upgrade plan: used without asking",
                                                      "Setup: started {start}\\setup.exe, process id *",
                                                      "Outcome: the upgrade succeeded"};
    std::vector<EndedRunRow> rows;
    {
        EndedRunRow row;
        row.name = "a quiet upgrade ended while its uninstaller works";
        row.endedMode = "/quiet";
        row.held = Held::Uninstaller;
        row.meanwhileMode = "/quiet";
        row.nextLines = upgradeFinished;
        rows.push_back(row);
    }
    {
        EndedRunRow row;
        row.name = "a quiet upgrade ended while its uninstaller's copy works";
        row.endedMode = "/quiet";
        row.held = Held::UninstallerCopy;
        row.meanwhileMode = "/quiet";
        row.nextLines = upgradeFinished;
        rows.push_back(row);
    }
    {
        // Its setup went on to succeed: the next run only ends the upgrade.
        EndedRunRow row;
        row.name = "a quiet upgrade ended while its setup works";
        row.endedMode = "/quiet";
        row.meanwhileMode = "/quiet";
        row.readLines = {"Upgrade plan: its setup's log {run folder}\\setup.log: ResultCode=0"};
        row.nextLines = {
            "Upgrade plan: finished by its setup, which registered Orvanta 2002 in its folder after its run ended",
            "Outcome: the upgrade succeeded"};
        row.isOnlyEnded = true;
        rows.push_back(row);
    }
    // Its setup registered the new edition, but what it came to is not known
    // (no log) or was a failure: the next run runs the setup again.
    for (const auto& [result, told] : {std::pair<std::string, std::string>{"", "no result code"},
                                       std::pair<std::string, std::string>{"-3", "ResultCode=-3"}}) {
        EndedRunRow row;
        row.name = std::string("a quiet upgrade ended while its setup works, which ") +
                   (result.empty() ? "writes no log" : "fails");
        row.endedMode = "/quiet";
        row.meanwhileMode = "/quiet";
        row.endedSetupResult = result;
        row.readLines = {"Upgrade plan: its setup's log {run folder}\\setup.log: " + told};
        row.nextLines = {"Upgrade plan: cut short after the setup registered Orvanta 2002 in its folder"};
        row.nextLines.insert(row.nextLines.end(), upgradeFinished.begin(), upgradeFinished.end());
        row.setupRuns = 2;
        rows.push_back(row);
    }
    {
        EndedRunRow row;
        row.name = "a quiet fresh install ended while its setup works";
        row.withPrevious = false;
        row.endedMode = "/quiet";
        row.meanwhileMode = "/passive";
        row.nextLines = {"Orvanta 2002 is already installed in " + NewFolder};
        rows.push_back(row);
    }
    {
        EndedRunRow row;
        row.name = "a passive upgrade ended while its uninstaller works, the default mode meanwhile";
        row.endedMode = "/passive";
        row.held = Held::Uninstaller;
        row.meanwhileMode = "";
        row.nextLines = upgradeFinished;
        rows.push_back(row);
    }
    {
        EndedRunRow row;
        row.name = "a plain install in the default mode ended while its setup works";
        row.withPrevious = false;
        row.endedMode = "";
        row.meanwhileMode = "/quiet";
        row.nextLines = {"Orvanta 2002 is already installed in " + NewFolder};
        rows.push_back(row);
    }
    return rows;
}

void RunEndedRow(const EndedRunRow& row) {
    const std::string release = "C:\\the child may go on";
    StandInOptions setup = {{"WriteRegistration", "1"}};
    if (!row.endedSetupResult.empty()) setup.push_back({"ResultCode", row.endedSetupResult});
    // An upgrade's setup installs into the old folder, as the answers the
    // launcher wrote tell it.
    if (row.withPrevious) setup.push_back({"NewFolder", PreviousFolder});
    if (row.held == Held::Setup) setup.push_back({"WaitForFile", release});
    const Desk desk = PrepareDesk(row.withPrevious, setup);
    StandInOptions uninstaller = {{"Remove", "1"}};
    if (row.held != Held::Setup) uninstaller.push_back({"WaitForFile", release});
    if (row.held == Held::UninstallerCopy) uninstaller.push_back({"HandOffSeconds", "1"});
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", uninstaller));

    Process ended =
        StartProgram(desk.folder + "\\OrvantaSetup.exe", WithLog(row.endedMode, desk, "ended.log"), desk.folder);
    ASSERT_TRUE(ended.IsStarted()) << GetLastError();
    const std::string heldProgram =
        row.held == Held::Setup ? "setup" : row.held == Held::Uninstaller ? "uninst" : "uninst-remover";
    const RunLog child = WaitForOnlyRun(heldProgram, "file_wait_start");
    if (row.held == Held::UninstallerCopy) {
        // The copy has the lock once the launcher has handed it over.
        EXPECT_EQ(WaitForOnlyRun("uninst", "exit_code").Value("exit_code"), "0") << row.name;
        const std::string endedLog = desk.folder + "\\ended.log";
        EXPECT_TRUE(WaitUntil(
            [&] {
                return ReadLog(endedLog).find("Lock: shared with process id " + child.Value("pid") + " ") !=
                       std::string::npos;
            },
            Timeout))
            << ReadLog(endedLog);
    }
    ASSERT_TRUE(child.Has("pid")) << row.name;
    HANDLE childProcess = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(child.Value("pid"))));
    ASSERT_NE(childProcess, nullptr) << row.name << ": error " << GetLastError();
    // An unattended run gives its children its own folder as TEMP; the default mode has none.
    const bool hasRunFolder = !row.endedMode.empty();
    const std::string runFolder = child.Value("temp");
    if (hasRunFolder) {
        EXPECT_EQ(runFolder.rfind(TempFolder() + "OrvantaSetup-", 0), 0u) << runFolder;
        EXPECT_TRUE(IsFolder(runFolder)) << runFolder;
    }
    ASSERT_TRUE(TerminateProcess(ended.Handle(), 1)) << GetLastError();
    EXPECT_EQ(ended.WaitForExit(Timeout), std::optional<DWORD>(1));
    EXPECT_EQ(WaitForSingleObject(childProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << row.name << ": the child went";

    // Meanwhile: the lock is the child's now.
    const std::size_t setupRuns = ReadRunLogs("setup").size();
    const std::size_t uninstallerRuns = ReadRunLogs("uninst").size();
    const Ending meanwhile = RunToItsEnd(desk, WithLog(row.meanwhileMode, desk, "meanwhile.log"));
    const bool isDefaultMode = row.meanwhileMode.empty();
    const DWORD meanwhileCode = isDefaultMode ? 0 : 1618;
    EXPECT_EQ(meanwhile.exitCode, std::optional<DWORD>(meanwhileCode)) << row.name;
    EXPECT_EQ(meanwhile.boxes,
              isDefaultMode ? std::vector<std::string>{AlreadyRunningText} : std::vector<std::string>{})
        << row.name;
    const std::string meanwhileLog = ReadLog(desk.folder + "\\meanwhile.log");
    ExpectLogLinesInOrder(meanwhileLog,
                          {"Another launcher runs: nothing done", "End: exit code " + std::to_string(meanwhileCode)},
                          row.name + ", meanwhile");
    EXPECT_EQ(meanwhileLog.find("Removed"), std::string::npos) << row.name << "\n" << meanwhileLog;
    EXPECT_EQ(ReadRunLogs("setup").size(), setupRuns) << row.name << ": a setup started meanwhile";
    EXPECT_EQ(ReadRunLogs("uninst").size(), uninstallerRuns) << row.name << ": an uninstaller started meanwhile";
    if (hasRunFolder) {
        EXPECT_TRUE(IsFolder(runFolder)) << row.name << ": the folder its child works in went";
    }
    EXPECT_EQ(WaitForSingleObject(childProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << row.name;

    ASSERT_TRUE(WriteTextFile(release, ""));
    EXPECT_EQ(WaitForSingleObject(childProcess, Timeout), static_cast<DWORD>(WAIT_OBJECT_0)) << row.name;
    CloseHandle(childProcess);
    const std::vector<RunLog> heldRuns = ReadRunLogs(heldProgram);
    ASSERT_FALSE(heldRuns.empty());
    EXPECT_EQ(heldRuns.front().Value("exit_code"), "0") << row.name << ": the child ended by itself";

    // A setup that the next run starts succeeds.
    if (row.endedSetupResult != "0") {
        StandInOptions succeeding = Succeeding;
        if (row.withPrevious) succeeding.push_back({"NewFolder", PreviousFolder});
        ASSERT_TRUE(WriteStandInOptions(desk.folder, "setup", succeeding));
    }

    // The next run holds the lock, clears what the ended run left and finishes its work.
    const Ending next = RunToItsEnd(desk, WithLog("/quiet", desk, "next.log"));
    EXPECT_EQ(next.exitCode, std::optional<DWORD>(0)) << row.name;
    EXPECT_TRUE(next.boxes.empty()) << row.name;
    const auto substituted = [&](const std::string& line) {
        return Substituted(Substituted(line, "{start}", desk.folder), "{run folder}", runFolder);
    };
    std::vector<std::string> lines;
    for (const std::string& line : row.readLines) lines.push_back(substituted(line));
    // Wine reads every owner back as the prefix's user (Windows gives an
    // elevated run's folder to Administrators): the folder is taken for one
    // that the user's own programs may have made, and left; the removal of a
    // run's folder is shown by the host tests.
    if (hasRunFolder) lines.push_back("Left " + runFolder + ", owned by *: no run's");
    for (const std::string& line : row.nextLines) lines.push_back(substituted(line));
    lines.push_back("End: exit code 0");
    const std::string nextLog = ReadLog(desk.folder + "\\next.log");
    ExpectLogLinesInOrder(nextLog, lines, row.name + ", the next run");
    if (row.isOnlyEnded) {
        // Nothing started, nothing asked to close: the upgrade was only ended.
        for (const char* started : {"Setup: ", "Uninstaller: ", "Running: "}) {
            EXPECT_EQ(nextLog.find(started), std::string::npos) << row.name << ": " << started << "\n" << nextLog;
        }
    }
    const std::vector<std::string> left = RunFoldersLeft();
    EXPECT_EQ(left, hasRunFolder ? std::vector<std::string>{runFolder} : std::vector<std::string>{}) << row.name;
    EXPECT_EQ(ReadRunLogs("setup").size(), row.setupRuns) << row.name;
    EXPECT_EQ(ReadRunLogs("uninst").size(), row.withPrevious ? 1u : 0u) << row.name;
    EXPECT_EQ(ReadRunLogs("uninst-remover").size(), row.held == Held::UninstallerCopy ? 1u : 0u) << row.name;
    EXPECT_TRUE(IsRegistered(NewEditionKey)) << row.name;
    EXPECT_FALSE(IsRegistered(PreviousEditionKey)) << row.name;
    EXPECT_FALSE(HasPlan()) << row.name;
    EXPECT_TRUE(IsFile((row.withPrevious ? PreviousFolder : NewFolder) + "\\DeIsL1.isu")) << row.name;
}

void RunEndedRowNamed(const std::string& name) {
    const std::vector<EndedRunRow> rows = EndedRunRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const EndedRunRow& each) { return each.name == name; });
    ASSERT_NE(row, rows.end()) << "no row " << name;
    RunEndedRow(*row);
}

// ==== The folders that ended runs left ==============================================

// What an ended run's folder holds: the copy of the response file, the
// setup's log, and what an engine unpacks, a read-only file and a deep tree
// among it.
const std::vector<std::string> UnpackedFiles = {
    "setup.iss",
    "setup.log",
    "unpacked\\engine.dll",
    "unpacked\\data\\disk1\\lessons.cab",
    "unpacked\\a\\b\\c\\d\\e\\f\\g\\h\\leaf.txt",
};
constexpr char ReadOnlyFile[] = "unpacked\\engine.ini";

// Folders of the launcher's naming that ended runs left, as the temporary
// folder's names.
const std::vector<std::string> EndedRunFolders = {"OrvantaSetup-4242-1804289383", "OrvantaSetup-7-1"};
// Names that only look like the launcher's: never a run's folder.
const std::vector<std::string> OtherFolders = {
    "OrvantaSetup-4242",  "OrvantaSetup-4242-",         "OrvantaSetup-x-1",
    "OrvantaSetup-4-2-1", "OrvantaSetup-12345678901-1", "OrvantaSetup-4242-1.old",
};
// A file of the naming, and a folder of it outside the temporary folder.
constexpr char FileOfTheNaming[] = "OrvantaSetup-5-5";
constexpr char FolderElsewhere[] = "C:\\OrvantaSetup-1-1";

void PlantLeftFolders() {
    const std::string temp = TempFolder();
    const std::string full = temp + EndedRunFolders[0];
    for (const std::string& file : UnpackedFiles) {
        const std::string path = full + "\\" + file;
        ASSERT_TRUE(MakeFolders(path.substr(0, path.find_last_of('\\')))) << path;
        ASSERT_TRUE(WriteTextFile(path, "unpacked\r\n")) << path;
    }
    ASSERT_TRUE(WriteTextFile(full + "\\" + ReadOnlyFile, "[engine]\r\n"));
    ASSERT_TRUE(SetFileAttributesA((full + "\\" + ReadOnlyFile).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFolders(temp + EndedRunFolders[1]));
    for (const std::string& name : OtherFolders) {
        ASSERT_TRUE(MakeFolders(temp + name)) << name;
        ASSERT_TRUE(WriteTextFile(temp + name + "\\keep.txt", "kept\r\n")) << name;
    }
    ASSERT_TRUE(WriteTextFile(temp + FileOfTheNaming, "kept\r\n"));
    ASSERT_TRUE(MakeFolders(FolderElsewhere));
    ASSERT_TRUE(WriteTextFile(std::string(FolderElsewhere) + "\\keep.txt", "kept\r\n"));
}

struct LeftFoldersRow {
    std::string name;
    bool withNewEdition = false;  // Orvanta 2002 installed before the run
    std::string arguments;        // a /log into the start folder is added
    DWORD exitCode = 0;
    std::size_t boxes = 0;     // answered with OK
    bool holdsTheLock = true;  // and so looks at the folders
};

std::vector<LeftFoldersRow> LeftFoldersRows() {
    std::vector<LeftFoldersRow> rows;
    rows.push_back({"a quiet fresh install", false, "/quiet", 0, 0, true});
    rows.push_back({"a quiet run that finds Orvanta 2002 installed", true, "/quiet", 0, 0, true});
    rows.push_back({"a removal of Orvanta 2002 that is not installed", false, "/uninstall", 0, 0, true});
    rows.push_back({"a plain install in the default mode", false, "", 0, 0, true});
    rows.push_back({"an invalid command line", false, "/quiet /bogus", 1639, 0, false});
    rows.push_back({"the usage box", false, "/?", 0, 1, false});
    return rows;
}

void RunLeftFoldersRow(const LeftFoldersRow& row) {
    const Desk desk = PrepareDesk(false, Succeeding);
    if (row.withNewEdition) {
        ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, NewEditionKey, "UninstallString", NewUninstallString),
                  ERROR_SUCCESS);
    }
    PlantLeftFolders();
    if (::testing::Test::HasFatalFailure()) return;

    const Ending ending = RunToItsEnd(desk, WithLog(row.arguments, desk, "run.log"));
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(row.exitCode)) << row.name;
    EXPECT_EQ(ending.boxes.size(), row.boxes) << row.name;
    const std::string log = ReadLog(desk.folder + "\\run.log");
    const std::string temp = TempFolder();
    // Wine reads every owner back as the prefix's user, whom Windows never
    // takes for a run's folder's owner (an elevated run's is Administrators'):
    // the folders of the naming are looked at, said to be left, and left
    // whole. Their removal, when SYSTEM or Administrators own them, is shown
    // by the host tests.
    std::set<std::string> expectedLeft(OtherFolders.begin(), OtherFolders.end());
    expectedLeft.insert(EndedRunFolders.begin(), EndedRunFolders.end());
    for (const std::string& file : UnpackedFiles) {
        EXPECT_TRUE(IsFile(temp + EndedRunFolders[0] + "\\" + file)) << row.name << ": " << file;
    }
    EXPECT_EQ(log.find("earlier run's"), std::string::npos) << row.name << "\n" << log;
    const std::vector<std::string> lines = LogLines(log);
    for (const std::string& name : EndedRunFolders) {
        const bool isLookedAt = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return MatchesLogLine(line, "Left " + temp + name + ", owned by *: no run's");
        });
        EXPECT_EQ(isLookedAt, row.holdsTheLock) << row.name << ": " << name << "\n" << log;
    }
    std::set<std::string> left;
    for (const std::string& folder : RunFoldersLeft()) left.insert(folder.substr(temp.size()));
    EXPECT_EQ(left, expectedLeft) << row.name << "\n" << log;
    for (const std::string& name : OtherFolders) {
        EXPECT_EQ(ReadTextFile(temp + name + "\\keep.txt"), std::optional<std::string>("kept\r\n"))
            << row.name << ": " << name;
    }
    EXPECT_TRUE(IsFile(temp + FileOfTheNaming)) << row.name;
    EXPECT_TRUE(IsFile(std::string(FolderElsewhere) + "\\keep.txt")) << row.name;
}

void RunLeftFoldersRowNamed(const std::string& name) {
    const std::vector<LeftFoldersRow> rows = LeftFoldersRows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const LeftFoldersRow& each) { return each.name == name; });
    ASSERT_NE(row, rows.end()) << "no row " << name;
    RunLeftFoldersRow(*row);
}

// ==== The log that /log names ========================================================

// A launcher's log as it reads after runs that ended: whole lines, each with its moment.
std::string EarlierRunLines(std::size_t size) {
    const std::string line = "2020-01-01 00:00:00.000 OrvantaSetup 7.0.0.0, elevated, quiet\r\n";
    std::string content;
    while (content.size() + line.size() <= size) content += line;
    // The rest as one line of its own, so that the content is exactly that long.
    if (content.size() < size) content += std::string(size - content.size() - 2, '.') + "\r\n";
    return content;
}

// A log past its room of 1 MiB is moved aside, one older generation kept; up
// to its room it is appended to.
struct LogSizeRow {
    std::string name;
    std::size_t size;
    bool isMoved;
};

void RunLogSizeRow(const LogSizeRow& row) {
    const Desk desk = PrepareDesk(false, Succeeding);
    const std::string file = desk.folder + "\\setup.log.txt";
    const std::string planted = EarlierRunLines(row.size);
    ASSERT_EQ(planted.size(), row.size);
    ASSERT_TRUE(WriteTextFile(file, planted));
    const std::string olderGeneration = "an older generation\r\n";
    ASSERT_TRUE(WriteTextFile(file + ".old", olderGeneration));

    const Ending ending = RunToItsEnd(desk, "/quiet /log \"" + file + "\"");
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0)) << row.name;
    const std::string log = ReadLog(file);
    const std::string old = ReadLog(file + ".old");
    if (row.isMoved) {
        EXPECT_EQ(old.size(), planted.size()) << row.name;
        EXPECT_TRUE(old == planted) << row.name << ": the older part, moved whole";
        EXPECT_EQ(log.find(planted.substr(0, 64)), std::string::npos) << row.name;
        const std::vector<std::string> lines = LogLines(log);
        ASSERT_GE(lines.size(), LogOpeningLine + 1) << log;
        EXPECT_TRUE(MatchesLogLine(lines[0], "OrvantaSetup *")) << lines[0];
        EXPECT_EQ(lines[LogOpeningLine], "Log: " + file + ", made anew, its older part moved to " + file + ".old");
    } else {
        EXPECT_EQ(old, olderGeneration) << row.name;
        ASSERT_GT(log.size(), planted.size()) << row.name;
        EXPECT_TRUE(log.compare(0, planted.size(), planted) == 0) << row.name << ": the earlier runs' lines kept";
        const std::vector<std::string> lines = LogLines(log.substr(planted.size()));
        ASSERT_GE(lines.size(), LogOpeningLine + 1);
        EXPECT_TRUE(MatchesLogLine(lines[0], "OrvantaSetup *")) << lines[0];
        EXPECT_EQ(lines[LogOpeningLine], "Log: " + file + ", appended to");
    }
    ExpectLogLinesInOrder(log, {"No previous edition: a fresh install", "End: exit code 0"}, row.name);
    EXPECT_TRUE(TemporaryLogNames().empty()) << row.name;
}

// ==== The passive window's words ========================================================

const std::string InstallingStem = "Installing Orvanta 2002\rWait";

// What a passive run's progress text grows from, by what the run does.
struct PassiveRow {
    std::string name;
    bool withPrevious = false;
    bool withPlan = false;           // the plan of an upgrade cut short, and no edition
    std::string stem;                // the progress text's, before its dots
    std::vector<std::string> lines;  // the run's log, in order
};

std::vector<PassiveRow> PassiveRows() {
    return {
        {"a passive fresh install", false, false, InstallingStem, {"No previous edition: a fresh install"}},
        {"a passive upgrade", true, false, ProgressStem, {"Upgrading without asking"}},
        {"a passive run that finishes an upgrade cut short",
         false,
         true,
         ProgressStem,
         {"Upgrade plan: used without asking"}},
    };
}

void RunPassiveRow(const PassiveRow& row) {
    // Long enough for the dots to grow a few times, a dot every 2 s.
    const Desk desk =
        PrepareDesk(row.withPrevious, {{"WriteRegistration", "1"}, {"ResultCode", "0"}, {"ProgressSeconds", "8"}});
    if (row.withPlan) {
        ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, PlanKey, "Folder", PreviousFolder), ERROR_SUCCESS);
        ASSERT_EQ(SetRegistryDword(HKEY_LOCAL_MACHINE, PlanKey, "Quorvel", 1), ERROR_SUCCESS);
        ASSERT_EQ(SetRegistryDword(HKEY_LOCAL_MACHINE, PlanKey, "NetworkTools", 0), ERROR_SUCCESS);
    }
    Process launcher =
        StartProgram(desk.folder + "\\OrvantaSetup.exe", WithLog("/passive", desk, "run.log"), desk.folder);
    ASSERT_TRUE(launcher.IsStarted()) << GetLastError();
    const HWND window = WaitForWindow(LauncherClass, LauncherTitle, Timeout);
    ASSERT_NE(window, nullptr) << row.name;
    HWND label = nullptr;
    ASSERT_TRUE(
        WaitUntil([&] { return (label = FindWindowExA(window, nullptr, "STATIC", nullptr)) != nullptr; }, Timeout));
    TextSampler texts(label, 20);
    const Ending ending = WaitForEndWithoutBoxes(launcher);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0)) << row.name;
    EXPECT_TRUE(ending.boxes.empty()) << row.name;

    // Every progress text is the row's stem with its dots, one more each time.
    std::vector<int> dots;
    for (const std::string& text : TextsOf(texts.Stop())) {
        const int count = DotsAfter(row.stem, text);
        if (count >= 0) {
            dots.push_back(count);
            continue;
        }
        for (const std::string& stem :
             {InstallingStem, std::string(ProgressStem), std::string("Removing Orvanta 2002\rWait")}) {
            EXPECT_LT(DotsAfter(stem, text), 0) << row.name << ": \"" << text << "\"";
        }
    }
    ASSERT_GE(dots.size(), 3u) << row.name << ": the dots grew no more than twice";
    EXPECT_EQ(dots.front(), 3) << row.name;
    for (std::size_t index = 1; index < dots.size(); ++index) {
        EXPECT_EQ(dots[index], dots[index - 1] + 1) << row.name << ": after " << dots[index - 1] << " dots";
    }
    std::vector<std::string> lines = {"OrvantaSetup *, passive"};
    lines.insert(lines.end(), row.lines.begin(), row.lines.end());
    lines.push_back("End: exit code 0");
    ExpectLogLinesInOrder(ReadLog(desk.folder + "\\run.log"), lines, row.name);
}

void RunPassiveRowNamed(const std::string& name) {
    const std::vector<PassiveRow> rows = PassiveRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const PassiveRow& each) { return each.name == name; });
    ASSERT_NE(row, rows.end()) << "no row " << name;
    RunPassiveRow(*row);
}

}  // namespace

// ---- A launcher ended while its child works ----

TEST(EndToEndLife, AQuietUpgradeEndedWhileItsUninstallerWorks) {
    RunEndedRowNamed("a quiet upgrade ended while its uninstaller works");
}
TEST(EndToEndLife, AQuietUpgradeEndedWhileItsUninstallersCopyWorks) {
    RunEndedRowNamed("a quiet upgrade ended while its uninstaller's copy works");
}
TEST(EndToEndLife, AQuietUpgradeEndedWhileItsSetupWorks) {
    RunEndedRowNamed("a quiet upgrade ended while its setup works");
}
TEST(EndToEndLife, AQuietUpgradeEndedWhileItsSetupWorksWhichWritesNoLog) {
    RunEndedRowNamed("a quiet upgrade ended while its setup works, which writes no log");
}
TEST(EndToEndLife, AQuietUpgradeEndedWhileItsSetupWorksWhichFails) {
    RunEndedRowNamed("a quiet upgrade ended while its setup works, which fails");
}
TEST(EndToEndLife, AQuietFreshInstallEndedWhileItsSetupWorks) {
    RunEndedRowNamed("a quiet fresh install ended while its setup works");
}
TEST(EndToEndLife, APassiveUpgradeEndedWhileItsUninstallerWorksTheDefaultModeMeanwhile) {
    RunEndedRowNamed("a passive upgrade ended while its uninstaller works, the default mode meanwhile");
}
TEST(EndToEndLife, APlainInstallInTheDefaultModeEndedWhileItsSetupWorks) {
    RunEndedRowNamed("a plain install in the default mode ended while its setup works");
}

// ---- The folders that ended runs left ----

TEST(EndToEndLife, LeftFolders_AQuietFreshInstallRemovesThem) { RunLeftFoldersRowNamed("a quiet fresh install"); }
TEST(EndToEndLife, LeftFolders_AQuietRunThatFindsOrvantaTwoThousandTwoRemovesThem) {
    RunLeftFoldersRowNamed("a quiet run that finds Orvanta 2002 installed");
}
TEST(EndToEndLife, LeftFolders_ARemovalOfWhatIsNotInstalledRemovesThem) {
    RunLeftFoldersRowNamed("a removal of Orvanta 2002 that is not installed");
}
TEST(EndToEndLife, LeftFolders_APlainInstallInTheDefaultModeRemovesThem) {
    RunLeftFoldersRowNamed("a plain install in the default mode");
}
TEST(EndToEndLife, LeftFolders_AnInvalidCommandLineLeavesThem) { RunLeftFoldersRowNamed("an invalid command line"); }
TEST(EndToEndLife, LeftFolders_TheUsageBoxLeavesThem) { RunLeftFoldersRowNamed("the usage box"); }

// ---- The log that /log names ----

TEST(EndToEndLife, ALogInFoldersThatAreMissing_IsWrittenThereAndTheFoldersMade) {
    const Desk desk = PrepareDesk(false, Succeeding);
    const std::string folder = "C:\\Logs\\Orvanta Deployment\\2002";
    const std::string file = folder + "\\setup run.log";
    ASSERT_FALSE(IsFolder("C:\\Logs"));
    const Ending ending = RunToItsEnd(desk, "/quiet /log \"" + file + "\"");
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(IsFolder(folder));
    const std::string log = ReadLog(file);
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_GE(lines.size(), LogOpeningLine + 1) << log;
    EXPECT_TRUE(MatchesLogLine(lines[0], "OrvantaSetup *, quiet")) << log;
    // The command line as given, and who ran it where.
    EXPECT_EQ(lines[1], "Command line: \"" + desk.folder + "\\OrvantaSetup.exe\" /quiet /log \"" + file + "\"") << log;
    EXPECT_EQ(lines[2].rfind("Account: ", 0), 0u) << log;
    for (const char* part : {"\\", " on ", ", Windows ", " build "}) EXPECT_NE(lines[2].find(part), std::string::npos) << log;
    EXPECT_EQ(lines[LogOpeningLine], "Log: " + file) << log;
    ExpectLogLinesInOrder(log, {"No previous edition: a fresh install", "End: exit code 0"}, "the log in new folders");
    EXPECT_TRUE(TemporaryLogNames().empty());
}

TEST(EndToEndLife, TwoRunsIntoOneLog_KeepBothRunsLines) {
    const Desk desk = PrepareDesk(false, Succeeding);
    const std::string file = desk.folder + "\\deployment.log";
    const Ending first = RunToItsEnd(desk, "/quiet /log \"" + file + "\"");
    EXPECT_EQ(first.exitCode, std::optional<DWORD>(0));
    const std::string firstLog = ReadLog(file);
    ExpectLogLinesInOrder(firstLog, {"Log: " + file, "No previous edition: a fresh install", "End: exit code 0"},
                          "the first run");

    const Ending second = RunToItsEnd(desk, "/passive /log \"" + file + "\"");
    EXPECT_EQ(second.exitCode, std::optional<DWORD>(0));
    const std::string log = ReadLog(file);
    ASSERT_GT(log.size(), firstLog.size());
    EXPECT_TRUE(log.compare(0, firstLog.size(), firstLog) == 0) << "the first run's lines as they were\n" << log;
    const std::vector<std::string> added = LogLines(log.substr(firstLog.size()));
    ASSERT_GE(added.size(), LogOpeningLine + 1) << log;
    EXPECT_TRUE(MatchesLogLine(added[0], "OrvantaSetup *, passive")) << log;
    EXPECT_EQ(added[LogOpeningLine], "Log: " + file + ", appended to") << log;
    ExpectLogLinesInOrder(log.substr(firstLog.size()),
                          {"Orvanta 2002 is already installed in " + NewFolder, "End: exit code 0"}, "the second run");
    EXPECT_EQ(ReadRunLogs("setup").size(), 1u);
    EXPECT_TRUE(TemporaryLogNames().empty());
}

// A /log file that is a second name of another file (a hard link that someone
// planted towards a file of the administrator's) is never written through:
// its name is made anew, and the other file keeps what it held.
TEST(EndToEndLife, ALogHardLinkedToAnotherFile_LeavesThatFileAsItWas) {
    const Desk desk = PrepareDesk(false, Succeeding);
    const std::string other = desk.folder + "\\precious.txt";
    const std::string file = desk.folder + "\\deployment.log";
    const std::string held = "[Precious]\r\nKept=1\r\n";
    ASSERT_TRUE(WriteTextFile(other, held));
    ASSERT_TRUE(CreateHardLinkA(file.c_str(), other.c_str(), nullptr)) << GetLastError();
    ASSERT_EQ(ReadTextFile(file), std::optional<std::string>(held)) << "no hard link";
    const Ending ending = RunToItsEnd(desk, "/quiet /log \"" + file + "\"");
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(ReadTextFile(other), std::optional<std::string>(held));
    const std::string log = ReadLog(file);
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_GE(lines.size(), LogOpeningLine + 1) << log;
    EXPECT_EQ(lines[LogOpeningLine], "Log: " + file + ", made anew: the file had other names, which were left as they were") << log;
    EXPECT_EQ(log.find("Precious"), std::string::npos) << log;
}

TEST(EndToEndLife, ALogOfExactlyOneMebibyte_IsAppendedTo) {
    RunLogSizeRow({"a log of exactly 1 MiB", 1024 * 1024, false});
}
TEST(EndToEndLife, ALogPastOneMebibyte_IsMovedToOldAndMadeAnew) {
    RunLogSizeRow({"a log one byte past 1 MiB", 1024 * 1024 + 1, true});
}

// A name that is a folder cannot be the log: the log lies in the temporary
// folder, and says so first.
TEST(EndToEndLife, ALogNamedLikeAFolder_GoesToTheTemporaryFolderThatSaysWhy) {
    const Desk desk = PrepareDesk(false, Succeeding);
    const std::string file = "C:\\Logs\\run.log";
    ASSERT_TRUE(MakeFolders(file));
    const Ending ending = RunToItsEnd(desk, "/quiet /log " + file);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(IsFolder(file));
    const std::set<std::string> logs = TemporaryLogNames();
    ASSERT_EQ(logs.size(), 1u);
    const std::string name = TempFolder() + *logs.begin();
    const std::string log = ReadLog(name);
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_GE(lines.size(), LogOpeningLine + 2) << log;
    EXPECT_TRUE(MatchesLogLine(lines[0], "OrvantaSetup *")) << log;
    const std::string why = "Log: could not use " + file + ": error ";
    EXPECT_EQ(lines[LogOpeningLine].rfind(why, 0), 0u) << log;
    const std::string end = "; this one instead";
    EXPECT_TRUE(lines[LogOpeningLine].size() > why.size() + end.size() &&
                lines[LogOpeningLine].compare(lines[LogOpeningLine].size() - end.size(), end.size(), end) == 0)
        << log;
    EXPECT_EQ(lines[LogOpeningLine + 1], "Log: " + name) << log;
    ExpectLogLinesInOrder(log, {"End: exit code 0"}, "the log in the temporary folder");
}

// Logs named for a later time than the run's (a clock set back, names
// planted) are no launcher's of the past: they never count among the 20, and
// none of them is deleted.
TEST(EndToEndLife, LogsNamedForALaterTime_TakeNoRealLogsPlace) {
    const Desk desk = PrepareDesk(false, Succeeding);
    const std::string temp = TempFolder();
    std::vector<std::string> older;  // oldest first
    for (int second = 10; second < 31; ++second) {
        older.push_back("OrvantaSetup-20200101-0000" + std::to_string(second) + ".log");
    }
    // Tomorrow's, as a clock set back leaves them, and some far ahead.
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME time;
    ASSERT_TRUE(SystemTimeToFileTime(&now, &time));
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    value.QuadPart += 24ULL * 3600 * 10000000;
    time.dwLowDateTime = value.LowPart;
    time.dwHighDateTime = value.HighPart;
    SYSTEMTIME tomorrow;
    ASSERT_TRUE(FileTimeToSystemTime(&time, &tomorrow));
    char name[64];
    wsprintfA(name, "OrvantaSetup-%04u%02u%02u-%02u%02u%02u.log", tomorrow.wYear, tomorrow.wMonth, tomorrow.wDay,
              tomorrow.wHour, tomorrow.wMinute, tomorrow.wSecond);
    const std::vector<std::string> later = {name, "OrvantaSetup-20991231-235959.log",
                                            "OrvantaSetup-20991231-235959-2.log", "OrvantaSetup-20990101-000000.log"};
    const std::string earlierContent = "2020-01-01 00:00:00.000 OrvantaSetup 7.0.0.0, elevated, quiet\r\n";
    for (const std::string& log : older) ASSERT_TRUE(WriteTextFile(temp + log, earlierContent)) << log;
    for (const std::string& log : later) ASSERT_TRUE(WriteTextFile(temp + log, earlierContent)) << log;

    // With its own log the run has 22 of the past: the two oldest go.
    const std::set<std::string> before = TemporaryLogNames();
    const Ending first = RunToItsEnd(desk, "/quiet");
    EXPECT_EQ(first.exitCode, std::optional<DWORD>(0));
    std::set<std::string> after = TemporaryLogNames();
    std::vector<std::string> own;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(own));
    ASSERT_EQ(own.size(), 1u);
    std::set<std::string> expected(older.begin() + 2, older.end());
    expected.insert(later.begin(), later.end());
    expected.insert(own[0]);
    EXPECT_EQ(after, expected);
    const std::string log = ReadLog(temp + own[0]);
    ExpectLogLinesInOrder(log,
                          {"Older log " + temp + older[0] + " deleted", "Older log " + temp + older[1] + " deleted"},
                          "the first run");
    for (const std::string& name : later) {
        EXPECT_EQ(log.find(name), std::string::npos) << name << "\n" << log;
        EXPECT_EQ(ReadTextFile(temp + name), std::optional<std::string>(earlierContent)) << name;
    }

    // The next run has its own and the first run's: one more of the past goes, and only that.
    const Ending second = RunToItsEnd(desk, "/quiet");
    EXPECT_EQ(second.exitCode, std::optional<DWORD>(0));
    const std::set<std::string> last = TemporaryLogNames();
    std::vector<std::string> secondOwn;
    std::set_difference(last.begin(), last.end(), after.begin(), after.end(), std::back_inserter(secondOwn));
    ASSERT_EQ(secondOwn.size(), 1u);
    expected.erase(older[2]);
    expected.insert(secondOwn[0]);
    EXPECT_EQ(last, expected);
    ExpectLogLinesInOrder(ReadLog(temp + secondOwn[0]), {"Older log " + temp + older[2] + " deleted"},
                          "the second run");
}

// ---- The passive window's words ----

TEST(EndToEndLife, APassiveFreshInstallSaysItInstallsOrvantaTwoThousandTwo) {
    RunPassiveRowNamed("a passive fresh install");
}
TEST(EndToEndLife, APassiveUpgradeSaysItUpgrades) { RunPassiveRowNamed("a passive upgrade"); }
TEST(EndToEndLife, APassiveRunThatFinishesAnUpgradeSaysItUpgrades) {
    RunPassiveRowNamed("a passive run that finishes an upgrade cut short");
}
