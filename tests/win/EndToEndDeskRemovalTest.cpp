// The desk's removal of Orvanta 2001 on the real launcher, started without a
// command line as a teacher starts it: an uninstaller that hands its work to a
// second process is waited for until that one has emptied the old folder, and
// only then does the new edition go into it; a program still running from the
// old folder is named in a box until it closes (Retry) or the teacher gives up
// (Cancel: nothing removed, 1602); and a window closed while the silent setup
// works leaves the setup to finish, after which the next run only ends the
// upgrade.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

using namespace harness;
using namespace endtoend;

namespace {

const std::string PlanKey = "SOFTWARE\\Orvanta\\Orvanta 2002 Setup";
const std::string NewEditionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta 2002";
// The new edition in the old folder, as its setup registers it there.
const std::string UpgradedUninstallString = "C:\\WINDOWS\\IsUninst.exe -f\"" + PreviousFolder + "\\DeIsL1.isu\"";
// The old edition's program, a copy of the fixture window standing in for it.
const std::string OldProgram = PreviousFolder + "\\orvanta.exe";
const std::string MediumSettings = "[Network]\r\nServer=ORVSRV01\r\n";
constexpr char StillRunningFlags[] = "0x1035";  // MB_RETRYCANCEL | MB_ICONWARNING | MB_SYSTEMMODAL
constexpr char CancelledLine[] = "Cancelled while in use: nothing removed, no setup started";

std::string StillRunningText(const std::string& program) {
    return "Orvanta 2001 is still running:\r" + program + "\rPlease close it, then click Retry.";
}

// As the launcher logs a box's text: its line breaks spelt \r.
std::string AsLogged(std::string text) {
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 2)) {
        text.replace(at, 1, "\\r");
    }
    return text;
}

bool HasPlan() { return RegistryKeyExists(HKEY_LOCAL_MACHINE, PlanKey, KEY_WOW64_32KEY); }

std::string RegisteredUninstallString(const std::string& key) {
    const std::optional<RegistryValue> value = ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "UninstallString");
    if (!value) return "(none)";
    std::string text = value->bytes;
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// The launcher's logs in the temporary folder (a failed run's evidence beside
// them left out).
std::set<std::string> LauncherLogs() {
    std::set<std::string> logs;
    for (const std::string& entry : TempEntries("OrvantaSetup-*.log", false)) {
        if (entry.find(".log.setup.") == std::string::npos) logs.insert(entry);
    }
    return logs;
}

// The log of the run started after `before` was taken, whole.
std::string LogOfRunAfter(const std::set<std::string>& before) {
    std::vector<std::string> made;
    for (const std::string& log : LauncherLogs()) {
        if (before.count(log) == 0) made.push_back(log);
    }
    if (made.size() != 1) {
        ADD_FAILURE() << made.size() << " new logs of the launcher";
        return "(no log)";
    }
    return ReadTextFile(made[0]).value_or("(unreadable " + made[0] + ")");
}

bool Logged(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// Orvanta 2001 with both parts at the desk, the medium with its recorded
// answers and its network settings; the setup installs where its answers say
// (the old folder, in an upgrade), writes its log and succeeds.
Desk PrepareUpgradeDesk(const StandInOptions& moreSetupOptions = {}) {
    StandInOptions setup = {{"WriteRegistration", "1"}, {"FolderFromAnswers", "1"}, {"ResultCode", "0"}};
    setup.insert(setup.end(), moreSetupOptions.begin(), moreSetupOptions.end());
    Desk desk = PrepareDesk(true, setup);
    EXPECT_TRUE(WriteTextFile(desk.folder + "\\orvanta7.net", MediumSettings));
    EXPECT_TRUE(WriteTextFile(desk.folder + "\\orvanta7.next", ""));
    return desk;
}

// What a whole upgrade leaves: the new edition registered in the old folder
// with its files there, the old edition's gone, the plan and the settings.
void ExpectUpgraded(const std::string& context) {
    EXPECT_EQ(RegisteredUninstallString(NewEditionKey), UpgradedUninstallString) << context;
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey)) << context;
    for (const char* file : {"DeIsL1.isu", "welcome.htm"}) {
        EXPECT_TRUE(IsFile(PreviousFolder + "\\" + file)) << context << ": " << file << " of Orvanta 2002";
    }
    EXPECT_EQ(ReadTextFile(PreviousFolder + "\\orvanta7.net"), std::optional<std::string>(MediumSettings)) << context;
    EXPECT_FALSE(HasPlan()) << context << ": the plan has served";
    EXPECT_TRUE(RunFoldersLeft().empty()) << context;
}

// The question answered Yes; then the boxes until the launcher ends, each
// given to `answer` (which presses a button, or returns false to leave it).
// A box as it was seen while it was up.
struct SeenBox : Box {
    bool hasRetry = false;
    bool hasIcon = false;
};

struct DeskRun {
    std::optional<DWORD> exitCode;
    std::vector<SeenBox> boxes;  // after the question, in their order
    std::string log;
};

DeskRun RunDeskUpgrade(const Desk& desk, const std::function<int(const Box&, std::size_t index)>& answer) {
    DeskRun run;
    const std::set<std::string> logsBefore = LauncherLogs();
    Launcher launcher = StartLauncher(desk.folder);
    if (launcher.label == nullptr) return run;
    Box question = WaitForBox();
    EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
    EXPECT_TRUE(Answer(question, IDYES));
    const DWORD until = GetTickCount() + 4 * Timeout;
    while (launcher.process.IsRunning() && GetTickCount() < until) {
        SeenBox box;
        static_cast<Box&>(box) = WaitForBox(500);
        if (box.handle == nullptr) continue;
        box.hasRetry = HasButton(box.handle, IDRETRY);
        box.hasIcon = HasIcon(box.handle);
        run.boxes.push_back(box);
        const int button = answer(box, run.boxes.size() - 1);
        EXPECT_TRUE(Answer(box, button)) << box.text;
    }
    run.exitCode = launcher.process.WaitForExit(Timeout);
    run.log = LogOfRunAfter(logsBefore);
    return run;
}

// Starts the copy of the fixture window in the old folder, titled as the old
// edition's window, which ignores the close requests (a lesson in progress)
// and goes once `release` exists.
Process StartOldProgram(const std::string& release) {
    EXPECT_TRUE(CopyInto(HarnessProgram("fixture-window.exe"), PreviousFolder, "orvanta.exe"));
    Process program =
        StartProgram(OldProgram, "--ignore-close --until-file \"" + release + "\" \"Orvanta 2001\"", PreviousFolder);
    EXPECT_TRUE(program.IsStarted()) << GetLastError();
    EXPECT_TRUE(WaitForRunLog("fixture-window", "window_created", Timeout).has_value());
    return program;
}

// The box that names the program: its text, its buttons, system-modal.
void ExpectStillRunningBox(const SeenBox& box, const std::string& context) {
    EXPECT_EQ(box.text, StillRunningText(OldProgram)) << context;
    EXPECT_TRUE(box.hasRetry) << context;
    EXPECT_TRUE(box.hasCancel) << context;
    EXPECT_FALSE(box.hasOk || box.hasYes || box.hasNo) << context;
    EXPECT_TRUE(box.hasIcon) << context;
    EXPECT_TRUE(box.isTopmost) << context;
}

}  // namespace

// The engine's uninstaller hands the removal to a copy of itself and ends; the
// copy empties the old folder five seconds later. The setup goes into that
// folder only once the copy has ended, so nothing of the new edition is
// deleted under it.
TEST(EndToEndDeskRemoval, AnUninstallerThatHandsItsWorkOnIsWaitedForToItsLastProcess) {
    const Desk desk = PrepareUpgradeDesk();
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"HandOffSeconds", "5"}, {"Remove", "1"}}));

    std::vector<RunLog> setupsAtTheBox;
    const DeskRun run = RunDeskUpgrade(desk, [&](const Box&, std::size_t) {
        setupsAtTheBox = ReadRunLogs("setup");
        return IDOK;
    });
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    ASSERT_EQ(run.boxes.size(), 1u) << run.log;
    EXPECT_EQ(run.boxes[0].text, CompletedText);

    const RunLog uninstaller = WaitForOnlyRun("uninst", "exit_code");
    const RunLog remover = WaitForOnlyRun("uninst-remover", "exit_code");
    EXPECT_EQ(uninstaller.Value("remover_started"), remover.Value("pid"));
    EXPECT_FALSE(uninstaller.Has("removed_folder"));
    EXPECT_EQ(remover.Value("removed_folder"), PreviousFolder);
    const RunLog setup = WaitForOnlyRun("setup", "exit_code");
    EXPECT_EQ(NameRunFolders(setup.Value("command_line")), SilentSetupCommand);
    // The remover's last event, after its removal, comes before the setup's start.
    EXPECT_LE(TickOf(uninstaller, "primary_thread_end") + 4000, TickOf(remover, "primary_thread_end"));
    EXPECT_LE(TickOf(remover, "primary_thread_end"), TickOf(setup, "start_tick")) << "the setup started first";
    // The completion comes after the setup, every process of it ended.
    ASSERT_EQ(setupsAtTheBox.size(), 1u);
    EXPECT_TRUE(setupsAtTheBox[0].Has("exit_code")) << "the box came while the setup ran";
    EXPECT_GE(run.boxes[0].tick, TickOf(setup, "cleanup_window_destroyed"));

    ExpectUpgraded("the upgrade");
    for (const char* file : {"orvanta.exe", "drevik.exe", "lumarc.exe"}) {
        EXPECT_FALSE(IsFile(PreviousFolder + "\\" + file)) << file << " of Orvanta 2001";
    }
    ExpectLogLinesInOrder(run.log,
                          {"Uninstaller: started " + WindowsFolder() + "\\uninst.exe, process id " +
                               uninstaller.Value("pid"),
                           "Lock: shared with process id " + remover.Value("pid") + " of a child's job",
                           "Uninstaller: every process of its job has ended",
                           "Registration " + PreviousEditionKey + ": none", "Setup: started *",
                           "Outcome: the upgrade succeeded", "Message box 0x1040: Orvanta Installation completed.",
                           "End: exit code 0"},
                          "the hand-off");
}

// A lesson left open on the old folder's program: the close request is
// ignored, the looks find it, and the box names it. Retry while it still
// runs shows the box again; once it has gone, Retry goes on to the upgrade.
TEST(EndToEndDeskRemoval, AProgramRunningFromTheOldFolderIsNamedUntilItClosesThenRetryUpgrades) {
    const Desk desk = PrepareUpgradeDesk();
    const std::string release = "C:\\the lesson may end";
    Process program = StartOldProgram(release);

    DWORD retryTick = 0;
    const DeskRun run = RunDeskUpgrade(desk, [&](const Box& box, std::size_t index) {
        if (index == 0) {
            // Retry while the program still runs: it is looked for again.
            EXPECT_TRUE(program.IsRunning());
            return IDRETRY;
        }
        if (index == 1) {
            EXPECT_TRUE(WriteTextFile(release, ""));
            EXPECT_EQ(program.WaitForExit(Timeout), std::optional<DWORD>(0));
            retryTick = GetTickCount();
            return IDRETRY;
        }
        return box.hasOk ? IDOK : IDCANCEL;
    });
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    ASSERT_EQ(run.boxes.size(), 3u) << run.log;
    for (std::size_t index = 0; index < 2; ++index) {
        ExpectStillRunningBox(run.boxes[index], "box " + std::to_string(index + 1));
    }
    EXPECT_EQ(run.boxes[2].text, CompletedText);

    const RunLog fixture = WaitForOnlyRun("fixture-window", "exit_code");
    EXPECT_FALSE(fixture.Values("wm_close").empty()) << "the old edition's window was not asked to close";
    EXPECT_LT(TickOf(fixture, "wm_close"), run.boxes[0].tick);
    // Nothing of the old edition is removed while its program runs.
    const RunLog uninstaller = WaitForOnlyRun("uninst", "exit_code");
    EXPECT_GE(TickOf(uninstaller, "start_tick"), retryTick) << "removed while the program ran";
    WaitForOnlyRun("setup", "exit_code");
    ExpectUpgraded("after Retry");
    const std::string box = "Message box " + std::string(StillRunningFlags) + ": " + AsLogged(StillRunningText(OldProgram));
    ExpectLogLinesInOrder(run.log,
                          {"Running: \"Orvanta 2001\", asked to close", "In use: " + OldProgram + ", process *",
                           "Still in use", box, "Message box answered: 4", box, "Message box answered: 4",
                           "Uninstaller: started *", "Outcome: the upgrade succeeded", "End: exit code 0"},
                          "Retry");
}

// A program that never closes: the teacher gives up. Nothing of the old
// edition is touched, nothing is installed, no plan is left for a next run.
TEST(EndToEndDeskRemoval, AProgramThatNeverClosesAndCancelLeaveOrvanta2001AsItWas) {
    const Desk desk = PrepareUpgradeDesk();
    Process program = StartOldProgram("C:\\never");

    const DeskRun run = RunDeskUpgrade(desk, [](const Box&, std::size_t) { return IDCANCEL; });
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(1602));
    ASSERT_EQ(run.boxes.size(), 1u) << run.log;
    ExpectStillRunningBox(run.boxes[0], "the box");

    EXPECT_TRUE(program.IsRunning()) << "the program was ended";
    EXPECT_EQ(RegisteredUninstallString(PreviousEditionKey), PreviousUninstallString);
    for (const char* file : {"DeIsL1.isu", "orvanta.exe", "drevik.exe", "lumarc.exe"}) {
        EXPECT_TRUE(IsFile(PreviousFolder + "\\" + file)) << file;
    }
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, NewEditionKey));
    EXPECT_TRUE(ReadRunLogs("uninst").empty()) << "the uninstaller was started";
    EXPECT_TRUE(ReadRunLogs("setup").empty()) << "a setup was started";
    EXPECT_FALSE(HasPlan()) << "a plan was written";
    EXPECT_TRUE(RunFoldersLeft().empty());
    ExpectLogLinesInOrder(run.log,
                          {"Message box " + std::string(StillRunningFlags) + ": *", "Message box answered: 2",
                           CancelledLine, "End: exit code 1602"},
                          "Cancel");
    EXPECT_FALSE(Logged(run.log, "Upgrade plan: ")) << run.log;
}

namespace {

// A run after the one whose window was closed, in the mode given; the
// installation has settings of its own when asked.
struct FinishingRow {
    std::string name;
    std::string arguments;
    bool hasOwnSettings;
};

void RunWindowClosedRow(const FinishingRow& row) {
    const std::string release = "C:\\the engine may go on";
    // setup.exe hands its work to an engine, held until the file is there.
    const Desk desk = PrepareUpgradeDesk({{"EngineSeconds", "1"}, {"WaitForFile", release}});

    const std::set<std::string> logsBefore = LauncherLogs();
    Launcher launcher = StartLauncher(desk.folder);
    ASSERT_NE(launcher.label, nullptr);
    Box question = WaitForBox();
    ASSERT_EQ(question.text, UpgradeQuestion(PreviousFolder));
    ASSERT_TRUE(Answer(question, IDYES));
    const RunLog held = WaitForOnlyRun("setup-engine", "file_wait_start");
    ASSERT_TRUE(held.Has("pid"));
    EXPECT_EQ(WaitForOnlyRun("setup", "exit_code").Value("exit_code"), "0") << "setup.exe handed its work on";
    HANDLE engine = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(held.Value("pid"))));
    ASSERT_NE(engine, nullptr) << GetLastError();

    // As Alt+F4 does.
    ASSERT_TRUE(PostMessageA(launcher.window, WM_CLOSE, 0, 0));
    const std::optional<DWORD> closedCode = launcher.process.WaitForExit(Timeout);
    ASSERT_TRUE(closedCode.has_value()) << "the launcher did not end";
    std::cout << "the launcher whose window was closed ended with " << *closedCode << std::endl;
    EXPECT_EQ(WaitForSingleObject(engine, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the setup went with the window";
    const std::string closedLog = LogOfRunAfter(logsBefore);
    ExpectLogLinesInOrder(closedLog,
                          {"Upgrade plan: written", "Setup: started *",
                           "Close request: the window was closed: the setup goes on",
                           "Setup: still running after the window was closed, left to finish: " + desk.folder +
                               "\\setup.exe, process id " + held.Value("pid")},
                          row.name + ", the closed window");
    // Nothing after the close but the launcher's end: the worker touched nothing more.
    const std::vector<std::string> closedLines = LogLines(closedLog);
    ASSERT_GE(closedLines.size(), 2u);
    EXPECT_EQ(closedLines[closedLines.size() - 2].rfind("Setup: still running after the window was closed", 0), 0u)
        << closedLog;
    EXPECT_EQ(closedLines.back().rfind("End: exit code ", 0), 0u) << closedLog;

    ASSERT_TRUE(WriteTextFile(release, ""));
    EXPECT_EQ(WaitForSingleObject(engine, Timeout), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(engine);
    const RunLog finished = WaitForOnlyRun("setup-engine", "exit_code");
    EXPECT_EQ(finished.Value("exit_code"), "0");
    EXPECT_TRUE(finished.Has("setup_log"));
    ASSERT_EQ(RegisteredUninstallString(NewEditionKey), UpgradedUninstallString);
    ASSERT_TRUE(HasPlan()) << "the closed run's plan";
    const std::string ownSettings = "[Network]\r\nServer=OWNSRV\r\n";
    if (row.hasOwnSettings) {
        ASSERT_TRUE(WriteTextFile(PreviousFolder + "\\orvanta7.net", ownSettings));
    }

    // The windows the launcher asks to close, open now: none may be asked.
    std::vector<Process> windows;
    for (const char* title : {"Orvanta 2001", "Orvanta 2002", "Skerrow 1999"}) {
        windows.push_back(StartProgram(HarnessProgram("fixture-window.exe"), std::string("\"") + title + "\"", "C:\\"));
        ASSERT_NE(WaitForWindow(title, Timeout), nullptr) << title;
    }
    const std::size_t setupRuns = ReadRunLogs("setup").size();
    const std::set<std::string> logsBeforeNext = LauncherLogs();
    Process next = StartProgram(desk.folder + "\\OrvantaSetup.exe", row.arguments, desk.folder);
    ASSERT_TRUE(next.IsStarted()) << GetLastError();
    const Ending ending = WaitForEndWithoutBoxes(next);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0)) << row.name;
    const bool isDesk = row.arguments.empty();
    EXPECT_EQ(ending.boxes, isDesk ? std::vector<std::string>{CompletedText} : std::vector<std::string>{}) << row.name;

    EXPECT_EQ(ReadRunLogs("setup").size(), setupRuns) << row.name << ": the setup ran again";
    EXPECT_EQ(ReadRunLogs("uninst").size(), 1u) << row.name;
    for (const RunLog& window : ReadRunLogs("fixture-window")) {
        EXPECT_FALSE(window.Has("wm_close")) << row.name << ": " << window.Value("title") << " asked to close";
    }
    EXPECT_EQ(RegisteredUninstallString(NewEditionKey), UpgradedUninstallString) << row.name;
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey)) << row.name;
    EXPECT_FALSE(HasPlan()) << row.name << ": the plan has served";
    EXPECT_EQ(ReadTextFile(PreviousFolder + "\\orvanta7.net"),
              std::optional<std::string>(row.hasOwnSettings ? ownSettings : MediumSettings))
        << row.name;
    const std::string nextLog = LogOfRunAfter(logsBeforeNext);
    std::vector<std::string> lines = {
        "Upgrade plan: its setup's log *\\setup.log: ResultCode=0",
        "Upgrade plan: finished by its setup, which registered Orvanta 2002 in its folder after its run ended",
        "Outcome: the upgrade succeeded"};
    if (isDesk) lines.push_back("Message box 0x1040: Orvanta Installation completed.");
    lines.push_back(row.hasOwnSettings ? "Network settings: the installation's own kept, " + PreviousFolder +
                                             "\\orvanta7.net"
                                       : "Network settings: * copied to " + PreviousFolder + "\\orvanta7.net");
    lines.push_back("End: exit code 0");
    ExpectLogLinesInOrder(nextLog, lines, row.name + ", the next run");
    for (const char* started : {"Setup: ", "Uninstaller: ", "Running: "}) {
        EXPECT_FALSE(Logged(nextLog, started)) << row.name << ": " << started << "\n" << nextLog;
    }
    if (isDesk) {
        // The new installation's page, given as a full name or within its folder.
        const RunLog page = WaitForOnlyRun("catcher", "exit_code");
        const std::string file = page.Value("file");
        const bool isFull = file.find(':') != std::string::npos;
        EXPECT_TRUE(SameText(isFull ? file : page.Value("current_directory") + "\\" + file,
                             PreviousFolder + "\\welcome.htm"))
            << file << " in " << page.Value("current_directory");
    }
}

}  // namespace

TEST(EndToEndDeskRemoval, TheWindowClosedDuringTheSetup_TheNextDeskRunOnlyEndsTheUpgrade) {
    RunWindowClosedRow({"the desk next", "", false});
}
TEST(EndToEndDeskRemoval, TheWindowClosedDuringTheSetup_ANextQuietRunOnlyEndsItAndKeepsTheOwnSettings) {
    RunWindowClosedRow({"a quiet run next", "/quiet", true});
}
