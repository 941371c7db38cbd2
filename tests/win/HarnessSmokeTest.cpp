// The harness, the test programs and the template prefix, checked against each
// other under Wine before any test of the launcher relies on them.
#include "tests/win/harness/Harness.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace harness;

namespace {

constexpr DWORD Timeout = 30000;  // only against hangs
const std::string UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string SmokeKey = "SOFTWARE\\OrvantaHarnessSmoke";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A start folder holding a copy of one test program.
std::string FolderWith(const std::string& program) {
    std::string folder = MakeStartFolder();
    EXPECT_TRUE(CopyInto(HarnessProgram(program), folder)) << program << " into " << folder;
    return folder;
}

// Handles this thread's messages for a while, as a UI thread would.
void PumpMessagesFor(DWORD milliseconds) {
    DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
}

}  // namespace

TEST(TemplatePrefix, HoldsTheTestProgramsAndNoRunLogs) {
    for (const char* program : {"setup.exe", "uninst.exe", "catcher.exe", "fixture-window.exe"}) {
        EXPECT_TRUE(IsFile(HarnessProgram(program))) << program;
    }
    EXPECT_TRUE(IsFolder(LogFolder()));
    for (const char* program : {"setup", "uninst", "catcher", "fixture-window"}) {
        EXPECT_TRUE(ReadRunLogs(program).empty()) << program;
    }
}

// What a test leaves is gone before the next one starts, in a prefix that runs
// several tests (a test program started by hand), and what the template holds stays.
TEST(TemplatePrefix, WhatATestLeftIsGoneWhileTheTemplatesOwnStays) {
    const std::string folder = FolderWith("fixture-window.exe");
    Process fixture = StartProgram(folder + "\\fixture-window.exe", Quoted("Smoke Leftover"), folder);
    ASSERT_TRUE(fixture.IsStarted()) << GetLastError();
    ASSERT_NE(WaitForWindow("Smoke Leftover", Timeout), nullptr);
    const std::string pending = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    ASSERT_EQ(SetRegistryValue(HKEY_LOCAL_MACHINE, pending, "PendingFileRenameOperations", REG_MULTI_SZ,
                               Bytes("\\??\\C:\\x\0\0\0")),
              ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001", "UninstallString", "x"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryStringInView(HKEY_LOCAL_MACHINE, SmokeKey + "\\Deeper", "Name", "x", KEY_WOW64_64KEY),
              ERROR_SUCCESS);
    for (const char* type : {"Folder", "Directory"}) {
        ASSERT_EQ(SetRegistryString(HKEY_CLASSES_ROOT, std::string(type) + "\\shell\\open\\command", "", "x"),
                  ERROR_SUCCESS);
    }
    ASSERT_TRUE(MakeFolders("C:\\Program Files\\Orvanta 2001\\Lessons"));
    ASSERT_TRUE(WriteTextFile("C:\\Program Files\\Orvanta 2001\\Lessons\\one.txt", "x"));
    ASSERT_TRUE(SetFileAttributesA("C:\\Program Files\\Orvanta 2001\\Lessons\\one.txt", FILE_ATTRIBUTE_READONLY));
    char windows[MAX_PATH] = "";
    ASSERT_NE(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    const std::string inWindows = std::string(windows) + "\\uninst.exe";
    ASSERT_TRUE(WriteTextFile(inWindows, "x"));
    char temp[MAX_PATH + 1] = "";
    ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
    const std::string inTemp = std::string(temp) + "OrvantaSetup-20261218-120000.log";
    ASSERT_TRUE(WriteTextFile(inTemp, "x"));
    ASSERT_TRUE(WriteTextFile(LogFolder() + "\\setup-1.log", "start_tick=1\r\n"));
    // Test programs copied where the launcher looks for the uninstaller, running.
    std::vector<Process> fromSystemFolders;
    std::vector<std::string> systemFolderCopies;
    for (const std::string& place : {WindowsFolder(), SystemFolder()}) {
        ASSERT_TRUE(CopyInto(HarnessProgram("fixture-window.exe"), place, "smoke-leftover.exe")) << place;
        systemFolderCopies.push_back(place + "\\smoke-leftover.exe");
        const std::string title = "Smoke Leftover in " + place;
        fromSystemFolders.push_back(StartProgram(systemFolderCopies.back(), Quoted(title), folder));
        ASSERT_TRUE(fromSystemFolders.back().IsStarted()) << GetLastError();
        ASSERT_NE(WaitForWindow(title, Timeout), nullptr) << place;
    }
    ASSERT_TRUE(SetEnvironmentVariableA("TEMP", "C:\\no such folder\\"));
    ASSERT_TRUE(SetEnvironmentVariableA("ORVANTA_SMOKE_LEFTOVER", "x"));
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));

    RestoreTemplateMachine();

    EXPECT_EQ(fixture.WaitForExit(0), std::optional<DWORD>(1)) << "still running";
    for (std::size_t index = 0; index < fromSystemFolders.size(); ++index) {
        EXPECT_EQ(fromSystemFolders[index].WaitForExit(0), std::optional<DWORD>(1)) << systemFolderCopies[index];
        EXPECT_FALSE(IsFile(systemFolderCopies[index])) << systemFolderCopies[index];
    }
    // The system's own programs there stay.
    EXPECT_TRUE(IsFile(SystemFolder() + "\\kernel32.dll"));
    EXPECT_TRUE(IsFile(WindowsFolder() + "\\explorer.exe"));
    EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, pending, "PendingFileRenameOperations").has_value());
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, SmokeKey, KEY_WOW64_64KEY));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "Folder\\shell\\open\\command"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, "Folder\\shell\\open\\ddeexec"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "Directory"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, ".htm"));
    EXPECT_FALSE(IsFolder(folder));
    EXPECT_FALSE(IsFolder("C:\\Program Files\\Orvanta 2001"));
    EXPECT_TRUE(IsFolder("C:\\Program Files"));
    EXPECT_FALSE(IsFile(inWindows));
    EXPECT_FALSE(IsFile(inTemp));
    EXPECT_TRUE(IsFolder(temp));
    EXPECT_TRUE(ReadRunLogs("setup").empty());
    EXPECT_TRUE(IsFolder(LogFolder()));
    EXPECT_TRUE(IsFile(HarnessProgram("setup.exe")));
    char value[MAX_PATH] = "";
    EXPECT_EQ(GetEnvironmentVariableA("TEMP", value, sizeof value), std::string(temp).size() - 1) << value;
    EXPECT_EQ(GetEnvironmentVariableA("ORVANTA_SMOKE_LEFTOVER", value, sizeof value), 0u);
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_FALSE(SameText(current, folder)) << current;
}

TEST(Paths, TheLauncherIsReachableAsAWindowsPath) {
    EXPECT_EQ(WindowsPathOf("/build/windows/OrvantaSetup.exe"), "Z:\\build\\windows\\OrvantaSetup.exe");
    EXPECT_EQ(WindowsPathOf("C:\\start-1"), "C:\\start-1");
    std::string launcher = LauncherPath();
    ASSERT_FALSE(launcher.empty()) << "ORVANTA_SETUP_EXE is not set";
    EXPECT_EQ(launcher.rfind("Z:\\", 0), 0u) << launcher;
    EXPECT_TRUE(IsFile(launcher)) << launcher;
}

TEST(FixtureWindow, LogsWmCloseAndEndsWithCodeZero) {
    Process fixture = StartProgram(HarnessProgram("fixture-window.exe"), Quoted("Smoke Fixture"), "C:\\");
    ASSERT_TRUE(fixture.IsStarted()) << GetLastError();
    HWND window = WaitForWindow("Smoke Fixture", Timeout);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FindTopLevelWindow("OrvantaFixtureWindow", "Smoke Fixture"), window);
    EXPECT_EQ(FindTopLevelWindow("OtherClass", "Smoke Fixture"), nullptr);
    EXPECT_EQ(ClassName(window), "OrvantaFixtureWindow");
    EXPECT_EQ(WindowTitle(window), "Smoke Fixture");
    // Found as soon as it is created; shown a moment later.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; }, Timeout));
    EXPECT_NE(Style(window) & WS_CAPTION, 0);
    RECT rect = WindowRect(window);
    EXPECT_GT(rect.right - rect.left, 0);

    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(fixture.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_EQ(FindTopLevelWindow("Smoke Fixture"), nullptr);

    std::vector<RunLog> logs = ReadRunLogs("fixture-window");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].Values("wm_close").size(), 1u);
    EXPECT_TRUE(logs[0].Has("destroyed"));
    EXPECT_EQ(logs[0].Value("title"), "Smoke Fixture");
    EXPECT_EQ(logs[0].Value("current_directory"), "C:\\");
    EXPECT_EQ(logs[0].Value("pid"), std::to_string(fixture.Id()));
    EXPECT_EQ(logs[0].Value("exit_code"), "0");
}

TEST(FixtureWindow, IgnoringWmCloseKeepsTheWindow) {
    Process fixture =
        StartProgram(HarnessProgram("fixture-window.exe"), "--ignore-close --class StubbornClass Stubborn", "C:\\");
    HWND window = WaitForWindow("StubbornClass", "Stubborn", Timeout);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitForRunLog("fixture-window", "wm_close", Timeout));
    EXPECT_EQ(FindTopLevelWindow("Stubborn"), window);
    EXPECT_TRUE(fixture.IsRunning());
    EXPECT_FALSE(ReadRunLogs("fixture-window").at(0).Has("destroyed"));
}

TEST(FixtureWindow, UntilAFileAppearsItStaysAndThenEnds) {
    const std::string file = "C:\\fixture may go";
    Process fixture = StartProgram(HarnessProgram("fixture-window.exe"),
                                   "--ignore-close --until-file " + Quoted(file) + " Waiting", "C:\\");
    HWND window = WaitForWindow("Waiting", Timeout);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitForRunLog("fixture-window", "wm_close", Timeout));
    EXPECT_FALSE(fixture.WaitForExit(500).has_value()) << "ended before the file was there";
    ASSERT_TRUE(WriteTextFile(file, ""));
    EXPECT_EQ(fixture.WaitForExit(Timeout), std::optional<DWORD>(0));
    const std::vector<RunLog> logs = ReadRunLogs("fixture-window");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].Has("file_seen"));
    EXPECT_TRUE(logs[0].Has("destroyed"));
}

TEST(FixtureWindow, AHeldFileMakesProfileWritesFail) {
    std::string folder = MakeStartFolder();
    std::string file = folder + "\\setup.iss";
    ASSERT_TRUE(WriteTextFile(file, "[moi]\r\nmoi=1\r\n"));
    Process fixture = StartProgram(HarnessProgram("fixture-window.exe"), "--hold " + Quoted(file) + " Holder", folder);
    ASSERT_TRUE(WaitForRunLog("fixture-window", "window_created", Timeout));
    EXPECT_EQ(ReadRunLogs("fixture-window").at(0).Value("holding"), file);
    EXPECT_FALSE(WritePrivateProfileStringA("moi", "moi", "2", file.c_str()));

    fixture.Terminate();
    EXPECT_TRUE(WritePrivateProfileStringA("moi", "moi", "2", file.c_str()));
}

TEST(SetupStandIn, WithoutOptionsDoesNothingAndExitsWithZero) {
    std::string folder = FolderWith("setup.exe");
    Process setup = StartProgram(folder + "\\setup.exe", "-SMS", folder);
    ASSERT_TRUE(setup.IsStarted()) << GetLastError();
    EXPECT_EQ(setup.WaitForExit(Timeout), std::optional<DWORD>(0));

    std::vector<RunLog> logs = ReadRunLogs("setup");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].Value("command_line"), Quoted(folder + "\\setup.exe") + " -SMS");
    EXPECT_EQ(logs[0].Value("current_directory"), folder);
    EXPECT_EQ(logs[0].Value("response_file_present"), "0");
    EXPECT_FALSE(logs[0].Has("cleanup_window_shown"));
    EXPECT_FALSE(logs[0].Has("registration_written"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2002"));
}

TEST(SetupStandIn, IsFoundByTheProgramSearchAndExitsWithItsCode) {
    std::string folder = FolderWith("setup.exe");
    ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", "[moi]\r\n"));
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"ExitCode", "7"}}));
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    Process setup = StartCommand("setup.exe -s -SMS", folder);
    ASSERT_TRUE(setup.IsStarted()) << GetLastError();
    EXPECT_EQ(setup.WaitForExit(Timeout), std::optional<DWORD>(7));
    std::vector<RunLog> logs = ReadRunLogs("setup");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].Value("command_line"), "setup.exe -s -SMS");
    EXPECT_EQ(logs[0].Value("module"), folder + "\\setup.exe");
    EXPECT_EQ(logs[0].Value("response_file_present"), "1");
}

TEST(SetupStandIn, ShowsTheCleanUpWindowForItsSecondsThenLosesIt) {
    std::string folder = FolderWith("setup.exe");
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"CleanupSeconds", "2"}}));
    Process setup = StartProgram(folder + "\\setup.exe", "-SMS", folder);
    ASSERT_TRUE(setup.IsStarted()) << GetLastError();

    HWND window = WaitForWindow("InstallSHIELD Delete", Timeout);
    ASSERT_NE(window, nullptr);
    // Found as soon as it is created; shown a moment later.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; }, Timeout));
    EXPECT_TRUE(WaitForWindowGone("InstallSHIELD Delete", Timeout));
    EXPECT_EQ(setup.WaitForExit(Timeout), std::optional<DWORD>(0));

    std::vector<RunLog> logs = ReadRunLogs("setup");
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_TRUE(logs[0].Has("cleanup_window_shown"));
    ASSERT_TRUE(logs[0].Has("cleanup_window_destroyed"));
    EXPECT_GE(TickOf(logs[0], "cleanup_window_destroyed") - TickOf(logs[0], "cleanup_window_shown"), 1900u);
}

TEST(SetupStandIn, WritesTheNewRegistrationWithItsFolderAndWelcomePage) {
    std::string folder = FolderWith("setup.exe");
    std::string newFolder = "C:\\Program Files\\Orvanta New";
    ASSERT_TRUE(WriteStandInOptions(folder, "setup", {{"WriteRegistration", "1"}, {"NewFolder", newFolder}}));
    Process setup = StartProgram(folder + "\\setup.exe", "-SMS", folder);
    EXPECT_EQ(setup.WaitForExit(Timeout), std::optional<DWORD>(0));

    std::optional<RegistryValue> value =
        ReadRegistryValue(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2002", "UninstallString");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
    std::string expected = "C:\\WINDOWS\\IsUninst.exe -f\"" + newFolder + "\\DeIsL1.isu\"";
    EXPECT_EQ(value->bytes, expected + '\0');
    EXPECT_TRUE(IsFile(newFolder + "\\welcome.htm"));
    EXPECT_EQ(ReadRunLogs("setup").at(0).Value("registration_written"), expected);
}

namespace {

// A job of the test's own, as the launcher's unattended runs make one per child.
struct TestJob {
    HANDLE handle = CreateJobObjectA(nullptr, nullptr);
    ~TestJob() { CloseHandle(handle); }
    DWORD ActiveProcesses() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
        if (!QueryInformationJobObject(handle, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                       nullptr)) {
            return 0xFFFFFFFF;
        }
        return accounting.ActiveProcesses;
    }
};

// Starts the program suspended, puts it into the job, then lets it run.
Process StartInJob(const TestJob& job, const std::string& program, const std::string& arguments,
                   const std::string& folder) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information = {};
    std::string commandLine = Quoted(program) + " " + arguments;
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        folder.c_str(), &startup, &information)) {
        return Process();
    }
    EXPECT_TRUE(AssignProcessToJobObject(job.handle, information.hProcess)) << GetLastError();
    ResumeThread(information.hThread);
    return Process(information);
}

}  // namespace

// The engine outlives the setup.exe that started it, in the same job, and does
// the work only after its wait.
TEST(SetupStandIn, HandsItsWorkToAnEngineThatOutlivesIt) {
    const std::string folder = FolderWith("setup.exe");
    ASSERT_TRUE(WriteStandInOptions(folder, "setup",
                                    {{"EngineSeconds", "3"}, {"WriteRegistration", "1"}, {"ResultCode", "0"},
                                     {"ExitCode", "5"}}));
    const std::string setupLog = folder + "\\elsewhere.log";
    const std::string arguments = "-s -SMS -f2" + Quoted(setupLog);
    TestJob job;
    ASSERT_NE(job.handle, nullptr);
    Process setup = StartInJob(job, folder + "\\setup.exe", arguments, folder);
    ASSERT_TRUE(setup.IsStarted()) << GetLastError();
    EXPECT_EQ(setup.WaitForExit(Timeout), std::optional<DWORD>(0)) << "it leaves at once, whatever the engine does";
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2002")) << "before the engine's wait";
    EXPECT_FALSE(IsFile(setupLog));
    EXPECT_EQ(job.ActiveProcesses(), 1u) << "the engine, in the setup's job";

    const std::optional<std::vector<RunLog>> engines = WaitForRunLog("setup-engine", "exit_code", Timeout);
    ASSERT_TRUE(engines.has_value());
    ASSERT_EQ(engines->size(), 1u);
    const RunLog& engine = engines->front();
    const std::vector<RunLog> setups = ReadRunLogs("setup");
    ASSERT_EQ(setups.size(), 1u) << "the engine is not one more setup";
    EXPECT_EQ(setups[0].Value("engine_started"), engine.Value("pid"));
    EXPECT_EQ(setups[0].Value("exit_code"), "0");
    EXPECT_FALSE(setups[0].Has("registration_written"));
    EXPECT_EQ(engine.Value("command_line"), setups[0].Value("command_line"));
    EXPECT_TRUE(SameText(engine.Value("module"), folder + "\\setup.exe")) << engine.Value("module");
    EXPECT_TRUE(SameText(engine.Value("current_directory"), folder)) << engine.Value("current_directory");
    EXPECT_GE(TickOf(engine, "engine_wait_end") - TickOf(engine, "engine_wait_start"), 2900u);
    EXPECT_GE(TickOf(engine, "engine_wait_start"), TickOf(setups[0], "start_tick"));
    EXPECT_EQ(engine.Value("setup_log"), setupLog);
    EXPECT_EQ(engine.Value("exit_code"), "5");
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2002"));
    EXPECT_TRUE(IsFile(setupLog));
    EXPECT_TRUE(WaitUntil([&] { return job.ActiveProcesses() == 0; }, Timeout)) << "the engine never ended";
}

// A WaitForFile with an engine holds the engine: setup.exe is gone at once.
TEST(SetupStandIn, HoldsItsEngineUntilTheFileIsThere) {
    const std::string folder = FolderWith("setup.exe");
    const std::string release = "C:\\engine may go";
    ASSERT_TRUE(WriteStandInOptions(folder, "setup",
                                    {{"EngineSeconds", "1"}, {"WaitForFile", release}, {"WriteRegistration", "1"}}));
    TestJob job;
    ASSERT_NE(job.handle, nullptr);
    Process setup = StartInJob(job, folder + "\\setup.exe", "-SMS", folder);
    ASSERT_TRUE(setup.IsStarted()) << GetLastError();
    EXPECT_EQ(setup.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_FALSE(ReadRunLogs("setup").at(0).Has("file_wait_start")) << "setup.exe itself waited";
    const std::optional<std::vector<RunLog>> waiting = WaitForRunLog("setup-engine", "file_wait_start", Timeout);
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(job.ActiveProcesses(), 1u) << "the engine, held";
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2002"));

    ASSERT_TRUE(WriteTextFile(release, ""));
    const std::optional<std::vector<RunLog>> engines = WaitForRunLog("setup-engine", "exit_code", Timeout);
    ASSERT_TRUE(engines.has_value());
    const RunLog& engine = engines->front();
    EXPECT_LE(TickOf(engine, "file_wait_end"), TickOf(engine, "engine_wait_start"));
    EXPECT_TRUE(engine.Has("registration_written"));
    EXPECT_TRUE(WaitUntil([&] { return job.ActiveProcesses() == 0; }, Timeout)) << "the engine never ended";
}

TEST(UninstStandIn, HandsTheRemovalToASecondProcessThatOutlivesIt) {
    const std::string oldFolder = "C:\\Program Files\\Orvanta 2001";
    ASSERT_TRUE(MakeFolders(oldFolder));
    ASSERT_TRUE(WriteTextFile(oldFolder + "\\drevik.exe", "x"));
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001", "UninstallString", "x"),
              ERROR_SUCCESS);
    const std::string folder = FolderWith("uninst.exe");
    ASSERT_TRUE(WriteStandInOptions(folder, "uninst", {{"Remove", "1"}, {"HandOffSeconds", "3"}, {"ExitCode", "4"}}));
    TestJob job;
    ASSERT_NE(job.handle, nullptr);
    const std::string arguments = "-y -a -f\"" + oldFolder + "\\DeIsL1.isu\"";
    Process uninstaller = StartInJob(job, folder + "\\uninst.exe", arguments, folder);
    ASSERT_TRUE(uninstaller.IsStarted()) << GetLastError();
    EXPECT_EQ(uninstaller.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001")) << "removed too soon";
    EXPECT_TRUE(IsFolder(oldFolder));
    EXPECT_EQ(job.ActiveProcesses(), 1u) << "the remover, in the uninstaller's job";

    const std::optional<std::vector<RunLog>> removers = WaitForRunLog("uninst-remover", "exit_code", Timeout);
    ASSERT_TRUE(removers.has_value());
    ASSERT_EQ(removers->size(), 1u);
    const RunLog& remover = removers->front();
    const std::vector<RunLog> uninstallers = ReadRunLogs("uninst");
    ASSERT_EQ(uninstallers.size(), 1u);
    EXPECT_EQ(uninstallers[0].Value("remover_started"), remover.Value("pid"));
    EXPECT_FALSE(uninstallers[0].Has("removed_registration"));
    EXPECT_EQ(remover.Value("command_line"), uninstallers[0].Value("command_line"));
    EXPECT_GE(TickOf(remover, "remover_wait_end") - TickOf(remover, "remover_wait_start"), 2900u);
    EXPECT_EQ(remover.Value("removed_registration"), "Orvanta 2001");
    EXPECT_EQ(remover.Value("removed_folder"), oldFolder);
    EXPECT_EQ(remover.Value("exit_code"), "4");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001"));
    EXPECT_FALSE(IsFolder(oldFolder));
    EXPECT_TRUE(WaitUntil([&] { return job.ActiveProcesses() == 0; }, Timeout)) << "the remover never ended";
}

TEST(UninstStandIn, EndsItsPrimaryThreadFirstAndRemovesThePreviousEdition) {
    std::string oldFolder = "C:\\Program Files\\Orvanta 2001";
    ASSERT_TRUE(MakeFolders(oldFolder + "\\Data"));
    ASSERT_TRUE(WriteTextFile(oldFolder + "\\drevik.exe", "x"));
    ASSERT_TRUE(WriteTextFile(oldFolder + "\\Data\\notes.txt", "x"));
    std::string registration = "-f\"" + oldFolder + "\\DeIsL1.isu\"";
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001", "UninstallString",
                                "C:\\WINDOWS\\IsUninst.exe " + registration),
              ERROR_SUCCESS);
    std::string folder = FolderWith("uninst.exe");
    ASSERT_TRUE(WriteStandInOptions(folder, "uninst", {{"Remove", "1"}, {"SecondThreadSeconds", "5"}}));

    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    Process uninstaller = StartCommand("uninst.exe -y -a " + registration, folder);
    ASSERT_TRUE(uninstaller.IsStarted()) << GetLastError();
    ASSERT_TRUE(uninstaller.WaitForPrimaryThread(Timeout));
    EXPECT_TRUE(uninstaller.IsRunning());
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001"));
    EXPECT_FALSE(IsFolder(oldFolder));
    EXPECT_EQ(uninstaller.WaitForExit(Timeout), std::optional<DWORD>(0));

    std::vector<RunLog> logs = ReadRunLogs("uninst");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].Value("command_line"), "uninst.exe -y -a " + registration);
    EXPECT_EQ(logs[0].Value("removed_folder"), oldFolder);
    ASSERT_TRUE(logs[0].Has("second_thread_end"));
    EXPECT_LE(TickOf(logs[0], "primary_thread_end"), TickOf(logs[0], "second_thread_end"));
}

TEST(UninstStandIn, RemovesOnItsSecondThreadWhenAsked) {
    std::string oldFolder = "C:\\Old Orvanta";
    ASSERT_TRUE(MakeFolders(oldFolder));
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001", "UninstallString", "x"),
              ERROR_SUCCESS);
    std::string folder = FolderWith("uninst.exe");
    ASSERT_TRUE(WriteStandInOptions(folder, "uninst",
                                    {{"Remove", "1"}, {"SecondThreadSeconds", "2"}, {"RemoveBy", "second"}}));

    Process uninstaller = StartProgram(folder + "\\uninst.exe", "-y -a -f\"" + oldFolder + "\\DeIsL1.isu\"", folder);
    ASSERT_TRUE(uninstaller.WaitForPrimaryThread(Timeout));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001"));
    EXPECT_TRUE(IsFolder(oldFolder));
    EXPECT_EQ(uninstaller.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001"));
    EXPECT_FALSE(IsFolder(oldFolder));
}

// Remove=registration: the registration goes, with its value in the log as it
// was found; the folder keeps every file.
TEST(UninstStandIn, RemovesTheRegistrationAloneWhenAsked) {
    const std::string oldFolder = "C:\\Program Files\\Orvanta 2001";
    ASSERT_TRUE(MakeFolders(oldFolder));
    ASSERT_TRUE(WriteTextFile(oldFolder + "\\drevik.exe", "x"));
    const std::string registered = "C:\\WINDOWS\\IsUninst.exe -f\"" + oldFolder + "\\DeIsL1.isu\"";
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001", "UninstallString", registered),
              ERROR_SUCCESS);
    const std::string folder = FolderWith("uninst.exe");
    ASSERT_TRUE(WriteStandInOptions(folder, "uninst", {{"Remove", "registration"}}));

    Process uninstaller = StartProgram(folder + "\\uninst.exe", "-y -a -f\"" + oldFolder + "\\DeIsL1.isu\"", folder);
    ASSERT_TRUE(uninstaller.IsStarted()) << GetLastError();
    EXPECT_EQ(uninstaller.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey + "Orvanta 2001"));
    EXPECT_EQ(ReadTextFile(oldFolder + "\\drevik.exe"), std::optional<std::string>("x"));
    const std::vector<RunLog> logs = ReadRunLogs("uninst");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].Value("removed_registration"), "Orvanta 2001");
    EXPECT_EQ(logs[0].Value("removed_uninstall_string"), registered);
    EXPECT_FALSE(logs[0].Has("removed_folder"));
    EXPECT_FALSE(logs[0].Has("folder_removal_error"));
}

TEST(Catcher, RecordsTheHtmThatShellExecuteOpensMaximised) {
    std::string folder = MakeStartFolder("pages");
    ASSERT_TRUE(WriteTextFile(folder + "\\welcome.htm", "<html></html>"));
    INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, nullptr, "welcome.htm", "", folder.c_str(), SW_SHOWMAXIMIZED));
    ASSERT_GT(result, 32);

    std::optional<std::vector<RunLog>> logs = WaitForRunLog("catcher", "exit_code", Timeout);
    ASSERT_TRUE(logs.has_value());
    ASSERT_EQ(logs->size(), 1u);
    const RunLog& log = logs->front();
    EXPECT_EQ(log.Value("show_command"), std::to_string(SW_SHOWMAXIMIZED));
    EXPECT_EQ(log.Value("current_directory"), folder);
    std::string file = log.Value("file");
    EXPECT_EQ(file.substr(file.find_last_of('\\') + 1), "welcome.htm") << file;
}

TEST(MessageBoxes, AreReadAndAnsweredByTheirOwnButtons) {
    // Shared with the asking thread, which outlives a failed test.
    auto answer = std::make_shared<std::atomic<int>>(0);
    std::thread([answer] {
        *answer = MessageBoxA(nullptr, "First line\rSecond line", "Smoke Question", MB_YESNO | MB_ICONQUESTION);
    }).detach();

    HWND box = WaitForMessageBox("Smoke Question", Timeout);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ClassName(box), "#32770");
    EXPECT_EQ(MessageBoxText(box), "First line\rSecond line");
    EXPECT_TRUE(HasButton(box, IDYES));
    EXPECT_TRUE(HasButton(box, IDNO));
    EXPECT_FALSE(HasButton(box, IDOK));
    EXPECT_FALSE(PressButton(box, IDOK));
    ASSERT_TRUE(PressButton(box, IDNO));
    EXPECT_TRUE(WaitUntil([&] { return *answer != 0; }, Timeout));
    EXPECT_EQ(*answer, IDNO);
}

TEST(TextSampler, KeepsEachChangeOfALabelInOrderUntilItIsGone) {
    HWND window = CreateWindowExA(0, "STATIC", "Sampled", WS_POPUP, 0, 0, 300, 60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HWND label = CreateWindowExA(0, "STATIC", "one", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, window, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ChildWindows(window, "Static"), std::vector<HWND>{label});
    EXPECT_TRUE(ChildWindows(window, "Button").empty());
    std::vector<TextSample> samples;
    {
        TextSampler sampler(label, 10);
        for (const char* text : {"one", "two", "two", "three", "one"}) {
            SetWindowTextA(label, text);
            PumpMessagesFor(300);
        }
        DestroyWindow(window);  // a label gone is not sampled as an empty text
        PumpMessagesFor(300);
        samples = sampler.Stop();
    }

    std::vector<std::string> texts;
    for (const TextSample& sample : samples) texts.push_back(sample.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three", "one"}));
    for (size_t index = 1; index < samples.size(); ++index) {
        EXPECT_GE(samples[index].tick, samples[index - 1].tick);
    }
}

TEST(RegistryFixtures, StoreAStringWithoutItsTerminator) {
    ASSERT_EQ(SetRegistryStringWithoutTerminator(HKEY_LOCAL_MACHINE, SmokeKey, "Bare", "abc"), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, SmokeKey, "Whole", "abc"), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, SmokeKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, bareSize = 0, wholeSize = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"Bare", nullptr, &type, nullptr, &bareSize), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(RegQueryValueExW(key, L"Whole", nullptr, &type, nullptr, &wholeSize), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(bareSize, 3 * sizeof(wchar_t));
    EXPECT_EQ(wholeSize, 4 * sizeof(wchar_t));
}

TEST(RegistryFixtures, StoreRawBytesOfAnyTypeInThe32BitView) {
    const std::string multi("a\0bc\0\0", 6);
    ASSERT_EQ(SetRegistryValue(HKEY_LOCAL_MACHINE, SmokeKey, "Multi", REG_MULTI_SZ, multi), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(HKEY_LOCAL_MACHINE, SmokeKey, "Empty", REG_BINARY, ""), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(HKEY_LOCAL_MACHINE, SmokeKey, "Odd", 0x1234, "xy"), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryDword(HKEY_LOCAL_MACHINE, SmokeKey, "Number", 0x01020304), ERROR_SUCCESS);

    std::optional<RegistryValue> value = ReadRegistryValue(HKEY_LOCAL_MACHINE, SmokeKey, "Multi");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(value->bytes, multi);
    value = ReadRegistryValue(HKEY_LOCAL_MACHINE, SmokeKey, "Empty");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(value->bytes, "");
    value = ReadRegistryValue(HKEY_LOCAL_MACHINE, SmokeKey, "Odd");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, 0x1234u);
    EXPECT_EQ(value->bytes, "xy");
    value = ReadRegistryValue(HKEY_LOCAL_MACHINE, SmokeKey, "Number");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value->bytes, std::string("\x04\x03\x02\x01", 4));

    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, SmokeKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(DeleteRegistryKey(HKEY_LOCAL_MACHINE, SmokeKey), ERROR_SUCCESS);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, SmokeKey));
}

TEST(RunLogs, ATickIsReadAndAMissingOneFailsTheTest) {
    RunLog log;
    log.entries = {{"program", "setup"}, {"start_tick", "4294967295"}, {"cleanup_window_shown", ""}};
    EXPECT_EQ(TickOf(log, "start_tick"), 4294967295u);
    EXPECT_THROW(TickOf(log, "cleanup_window_shown"), std::runtime_error);
    EXPECT_THROW(TickOf(log, "exit_code"), std::runtime_error);
    log.entries.emplace_back("late_tick", "12 ms");
    EXPECT_THROW(TickOf(log, "late_tick"), std::runtime_error);
}

TEST(ProfileFiles, AreReadForWhatTheySayNotHowTheyAreSpelled) {
    const Profile parsed = ParseProfile("; head\r\n[One]\r\n  Key = value  \r\nbare line\r\nEmpty=\r\n\r\n"
                                        "[Two]\n; a = b\nx=y=z");
    EXPECT_EQ(DescribeProfile(parsed), "[]\n  comment ; head\n"
                                       "[One]\n  Key = value\n  bare bare line\n  Empty = \n"
                                       "[Two]\n  comment ; a = b\n  x = y=z\n");
    EXPECT_EQ(DescribeProfile(ParseProfile("[One]\r\nKey=value\r\n")),
              DescribeProfile(ParseProfile("[One]\n\nKey = value")));
    // A key with an empty value is not a line without "=".
    EXPECT_NE(DescribeProfile(ParseProfile("[One]\r\nKey=\r\n")), DescribeProfile(ParseProfile("[One]\r\nKey\r\n")));
}

// The model the scenarios build their expected response files with, against the
// system's own profile writes.
TEST(ProfileFiles, ASetValueChangesAParsedFileAsTheSystemChangesTheFile) {
    const std::string recorded = "[Setup]\r\nFolder=C:\\Old\r\n; kept\r\nCount=1\r\n\r\n[other]\r\nName=x\r\n";
    const std::string path = MakeStartFolder() + "\\profile.ini";
    ASSERT_TRUE(WriteTextFile(path, recorded));
    const std::vector<std::array<std::string, 3>> writes = {
        {"setup", "FOLDER", "C:\\New"},  // replaced in place, the stored spellings kept
        {"Setup", "Added", "1"},         // appended to its section
        {"Third", "Key", "value"},       // a new section at the end
        {"OTHER", "name", ""},           // emptied
    };
    Profile expected = ParseProfile(recorded);
    for (const auto& [section, key, value] : writes) {
        ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str())) << key;
        SetProfileValue(expected, section, key, value);
    }
    const std::optional<std::string> written = ReadTextFile(path);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(DescribeProfile(ParseProfile(*written)), DescribeProfile(expected));
    EXPECT_NE(DescribeProfile(expected), DescribeProfile(ParseProfile(recorded)));
}
