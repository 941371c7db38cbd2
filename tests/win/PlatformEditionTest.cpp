// The edition lookups and the previous edition's removal over the real
// registry and the real program search, with the uninst.exe stand-in.
#include "platform/Engine.h"
#include "steps/Steps.h"
#include "tests/common/TextSupport.h"
#include "tests/win/harness/Harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace harness;

namespace {

constexpr DWORD Timeout = 60000;  // only against hangs
const std::string PreviousKey = Engine::PreviousEditionKey;
const std::string CurrentKey = Engine::CurrentEditionKey;
const std::string ValueName = Engine::UninstallValueName;
const std::string Caption = "Orvanta Setup";
const std::string CannotUninstallBox =
    "Cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might remain.";
const std::string SetupCannotUninstallBox =
    "Setup cannot completely uninstall the previous Orvanta 2001. Some unnecessary files might remain.";

// Removes an edition's key from one registry view.
LONG DeleteKeyInView(const std::string& key, REGSAM view) {
    const std::string::size_type cut = key.find_last_of('\\');
    HKEY parent = nullptr;
    LONG result =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.substr(0, cut).c_str(), 0, KEY_ALL_ACCESS | view, &parent);
    if (result != ERROR_SUCCESS) return result;
    result = RegDeleteTreeA(parent, key.substr(cut + 1).c_str());
    RegCloseKey(parent);
    return result;
}

void RemoveBothRegistrations() {
    for (const std::string& key : {PreviousKey, CurrentKey}) {
        DeleteKeyInView(key, KEY_WOW64_32KEY);
        DeleteKeyInView(key, KEY_WOW64_64KEY);
    }
}

// The registration as a 64-bit setup would write it.
LONG WriteIn64BitView(const std::string& key, const std::string& text) {
    return SetRegistryStringInView(HKEY_LOCAL_MACHINE, key, ValueName, text, KEY_WOW64_64KEY);
}

void DeleteUninstallerRunLogs() {
    WIN32_FIND_DATAA entry;
    const std::string folder = LogFolder();
    HANDLE search = FindFirstFileA((folder + "\\uninst-*.log").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileA((folder + "\\" + entry.cFileName).c_str());
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

}  // namespace

// ---- IsEditionRegistered -----------------------------------------------------

namespace {

struct CurrentEditionCase {
    const char* name;
    std::function<LONG()> write;
    bool isRegistered;
    Platform::AnsiText folder;
};

}  // namespace

// Registered is a value UninstallString of any type in the 32-bit view, whatever
// it holds; the folder is cut from it where it can be.
TEST(IsEditionRegistered, AnyUninstallStringRegistersAndTheFolderIsCutWhereItCanBe) {
    const std::string registered = "C:\\WINDOWS\\IsUninst.exe -f\"C:\\Program Files\\Orvanta 2002\\DeIsL1.isu\"";
    const std::vector<CurrentEditionCase> cases = {
        {"REG_SZ", [&] { return SetRegistryString(HKEY_LOCAL_MACHINE, CurrentKey, ValueName, registered); }, true,
         "C:\\Program Files\\Orvanta 2002"},
        {"REG_SZ stored without its terminator",
         [&] { return SetRegistryStringWithoutTerminator(HKEY_LOCAL_MACHINE, CurrentKey, ValueName, registered); },
         true, "C:\\Program Files\\Orvanta 2002"},
        {"REG_EXPAND_SZ, used unexpanded",
         [] {
             return SetRegistryString(HKEY_LOCAL_MACHINE, CurrentKey, ValueName,
                                      "%SystemRoot%\\IsUninst.exe -f\"%ProgramFiles%\\Orvanta 2002\\DeIsL1.isu\"",
                                      REG_EXPAND_SZ);
         },
         true, "%ProgramFiles%\\Orvanta 2002"},
        {"marker present, no DeIsL file",
         [] { return SetRegistryString(HKEY_LOCAL_MACHINE, CurrentKey, ValueName, "x -f\"C:\\Tutor\\remove.isu\""); },
         true, ""},
        {"marker after an embedded NUL",
         [] {
             return SetRegistryValue(HKEY_LOCAL_MACHINE, CurrentKey, ValueName, REG_SZ,
                                     Bytes("IsUninst.exe\0-f\"C:\\Tutor\\DeIsL1.isu\"\0"));
         },
         true, ""},
        {"REG_DWORD", [] { return SetRegistryDword(HKEY_LOCAL_MACHINE, CurrentKey, ValueName, 1); }, true, ""},
        {"an empty REG_BINARY",
         [] { return SetRegistryValue(HKEY_LOCAL_MACHINE, CurrentKey, ValueName, REG_BINARY, ""); }, true, ""},
        {"REG_NONE", [] { return SetRegistryValue(HKEY_LOCAL_MACHINE, CurrentKey, ValueName, REG_NONE, "x"); }, true,
         ""},
        {"an empty REG_SZ", [] { return SetRegistryString(HKEY_LOCAL_MACHINE, CurrentKey, ValueName, ""); }, true, ""},
        {"the key with a DisplayName only",
         [] { return SetRegistryString(HKEY_LOCAL_MACHINE, CurrentKey, "DisplayName", "Orvanta 2002"); }, false, ""},
        {"no registration", [] { return static_cast<LONG>(ERROR_SUCCESS); }, false, ""},
        {"only the previous edition registered",
         [&] { return SetRegistryString(HKEY_LOCAL_MACHINE, PreviousKey, ValueName, registered); }, false, ""},
        {"registered in the 64-bit view only", [&] { return WriteIn64BitView(CurrentKey, registered); }, false, ""},
    };

    for (const CurrentEditionCase& row : cases) {
        RemoveBothRegistrations();
        ASSERT_EQ(row.write(), ERROR_SUCCESS) << row.name;
        Platform::AnsiText folder = "C:\\Stale Folder";
        EXPECT_EQ(IsEditionRegistered(Engine::CurrentEditionKey, folder), row.isRegistered) << row.name;
        EXPECT_EQ(folder, row.folder) << row.name;
    }
}

// ---- RemovePreviousEdition -------------------------------------------------

namespace {

struct SeenBox {
    std::string text;
    bool hasIcon;
    bool hasOk;
    bool hasOtherButton;
    bool hasOwner;
    bool isTopmost;
};

// Shared with the removal's thread, which outlives a test that gave up on it.
struct RemovalState {
    std::atomic<bool> isFinished{false};
    std::atomic<bool> result{false};
    std::atomic<DWORD> returnTick{0};
};

struct Removal {
    bool isFinished;
    bool result;
    DWORD returnTick;
    std::vector<SeenBox> boxes;
};

// The worker's stand-in: one thread that makes every removal call of a test,
// as the launcher's worker shows all its boxes from one thread. It is never
// ended, as a call that a failed test gave up on may still block it.
class RemovalThread {
public:
    static RemovalThread& Instance() {
        static RemovalThread* const thread = new RemovalThread();
        return *thread;
    }

    void Call(std::shared_ptr<RemovalState> state) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            request_ = std::move(state);
        }
        requested_.notify_one();
    }

private:
    RemovalThread() { std::thread([this] { Run(); }).detach(); }

    void Run() {
        for (;;) {
            std::shared_ptr<RemovalState> state;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                requested_.wait(lock, [this] { return request_ != nullptr; });
                state = std::move(request_);
                request_ = nullptr;
            }
            RunRecord run;  // the default mode's
            const bool result = RemovePreviousEdition(run);
            state->returnTick = GetTickCount();
            state->result = result;
            state->isFinished = true;
        }
    }

    std::mutex mutex_;
    std::condition_variable requested_;
    std::shared_ptr<RemovalState> request_;
};

// Calls RemovePreviousEdition on the worker's stand-in; this thread reads
// every box it shows and answers it with OK.
Removal RunRemoval() {
    auto state = std::make_shared<RemovalState>();
    RemovalThread::Instance().Call(state);

    Removal removal{false, false, 0, {}};
    WaitUntil(
        [&] {
            if (state->isFinished) return true;
            HWND box = FindTopLevelWindow("#32770", Caption);
            if (box == nullptr || !IsWindowVisible(box)) return false;
            removal.boxes.push_back({MessageBoxText(box), HasIcon(box), HasButton(box, IDOK),
                                     HasButton(box, IDCANCEL) || HasButton(box, IDYES) || HasButton(box, IDNO),
                                     GetWindow(box, GW_OWNER) != nullptr,
                                     (ExtendedStyle(box) & WS_EX_TOPMOST) != 0});
            PressButton(box, IDOK);
            WaitUntil([&] { return !IsWindow(box); }, Timeout);
            return false;
        },
        Timeout);
    removal.isFinished = state->isFinished;
    removal.result = state->result;
    removal.returnTick = state->returnTick;
    return removal;
}

// Where uninst.exe is put: the launcher takes it from the system folder, else
// from the Windows folder, and from nowhere else.
enum class Place { Nowhere, CurrentFolder, PathFolder, WindowsFolder, SystemFolder, BothFolders };

struct RemovalCase {
    const char* name;
    std::function<LONG()> write;
    Place uninstaller;
    bool result;
    std::vector<std::string> boxes;
    std::string arguments;  // after "uninst.exe ", when it runs
};

// The folder of a program on PATH (the variable set for the test program, so
// that the code under test sees it), taken off again at destruction.
class PathFolder {
public:
    explicit PathFolder(const std::string& folder) {
        char value[32768] = "";
        const DWORD length = GetEnvironmentVariableA("PATH", value, sizeof value);
        if (length > 0 && length < sizeof value) before_ = value;
        SetEnvironmentVariableA("PATH", (folder + ";" + before_).c_str());
    }
    ~PathFolder() { SetEnvironmentVariableA("PATH", before_.c_str()); }
    PathFolder(const PathFolder&) = delete;
    PathFolder& operator=(const PathFolder&) = delete;

private:
    std::string before_;
};

constexpr char OnPathFolder[] = "C:\\on-path";

void DeleteUninstallers() {
    for (const std::string& folder : {WindowsFolder(), SystemFolder()}) DeleteFileA((folder + "\\uninst.exe").c_str());
}

// A fresh start folder as the current directory; uninst.exe where asked.
std::string PrepareStartFolder(Place uninstaller) {
    const std::string folder = MakeStartFolder();
    EXPECT_TRUE(SetCurrentDirectoryA(folder.c_str())) << folder;
    DeleteUninstallers();
    switch (uninstaller) {
        case Place::Nowhere: break;
        case Place::CurrentFolder: EXPECT_TRUE(CopyInto(HarnessProgram("uninst.exe"), folder)); break;
        case Place::PathFolder:
            EXPECT_TRUE(MakeFolders(OnPathFolder));
            EXPECT_TRUE(CopyInto(HarnessProgram("uninst.exe"), OnPathFolder));
            break;
        case Place::WindowsFolder: EXPECT_TRUE(CopyInto(HarnessProgram("uninst.exe"), WindowsFolder())); break;
        case Place::SystemFolder: EXPECT_TRUE(CopyInto(HarnessProgram("uninst.exe"), SystemFolder())); break;
        case Place::BothFolders:
            EXPECT_TRUE(CopyInto(HarnessProgram("uninst.exe"), WindowsFolder()));
            EXPECT_TRUE(CopyInto(HarnessProgram("uninst.exe"), SystemFolder()));
            break;
    }
    return folder;
}

}  // namespace

TEST(RemovePreviousEdition, StartsTheSystemsUninstallerWithTheRegisteredTail) {
    const std::string tail = "-f\"C:\\Program Files\\Orvanta 2001\\DeIsL1.isu\"";
    const std::string registered = "\"C:\\Program Files\\Common Files\\IsUninst.exe\" -x " + tail;
    const auto writeRegistered = [&] { return SetRegistryString(HKEY_LOCAL_MACHINE, PreviousKey, ValueName, registered); };
    const std::vector<RemovalCase> cases = {
        {"uninst.exe in the Windows folder", writeRegistered, Place::WindowsFolder, true, {}, "-y -a " + tail},
        {"uninst.exe in the system folder", writeRegistered, Place::SystemFolder, true, {}, "-y -a " + tail},
        {"uninst.exe in both: the system folder's", writeRegistered, Place::BothFolders, true, {}, "-y -a " + tail},
        {"uninst.exe in the current folder only, which is no known folder", writeRegistered, Place::CurrentFolder,
         false, {SetupCannotUninstallBox}, ""},
        {"uninst.exe in a folder on PATH only", writeRegistered, Place::PathFolder, false, {SetupCannotUninstallBox}, ""},
        {"what follows the DeIsL file is passed on",
         [&] {
             return SetRegistryString(HKEY_LOCAL_MACHINE, PreviousKey, ValueName,
                                      registered + " -c\"C:\\Program Files\\Orvanta 2001\\remove.dll\"");
         },
         Place::WindowsFolder, true, {}, "-y -a " + tail + " -c\"C:\\Program Files\\Orvanta 2001\\remove.dll\""},
        {"REG_EXPAND_SZ passed on unexpanded",
         [] {
             return SetRegistryString(HKEY_LOCAL_MACHINE, PreviousKey, ValueName,
                                      "IsUninst.exe -f\"%ProgramFiles%\\Orvanta 2001\\DeIsL1.isu\"", REG_EXPAND_SZ);
         },
         Place::WindowsFolder, true, {}, "-y -a -f\"%ProgramFiles%\\Orvanta 2001\\DeIsL1.isu\""},
        {"REG_SZ stored without its terminator",
         [&] { return SetRegistryStringWithoutTerminator(HKEY_LOCAL_MACHINE, PreviousKey, ValueName, registered); },
         Place::WindowsFolder, true, {}, "-y -a " + tail},
        {"no uninst.exe anywhere", writeRegistered, Place::Nowhere, false, {SetupCannotUninstallBox}, ""},
        {"REG_DWORD value", [] { return SetRegistryDword(HKEY_LOCAL_MACHINE, PreviousKey, ValueName, 7); },
         Place::WindowsFolder, false, {CannotUninstallBox}, ""},
        {"REG_BINARY value",
         [&] { return SetRegistryValue(HKEY_LOCAL_MACHINE, PreviousKey, ValueName, REG_BINARY, registered); },
         Place::WindowsFolder, false, {CannotUninstallBox}, ""},
        {"not registered", [] { return static_cast<LONG>(ERROR_SUCCESS); }, Place::WindowsFolder, true, {}, ""},
        {"registered in the 64-bit view only", [&] { return WriteIn64BitView(PreviousKey, registered); },
         Place::WindowsFolder, true, {}, ""},
    };

    for (const RemovalCase& row : cases) {
        RemoveBothRegistrations();
        DeleteUninstallerRunLogs();
        const std::string startFolder = PrepareStartFolder(row.uninstaller);
        ASSERT_EQ(row.write(), ERROR_SUCCESS) << row.name;
        std::unique_ptr<PathFolder> onPath;
        if (row.uninstaller == Place::PathFolder) onPath = std::make_unique<PathFolder>(OnPathFolder);

        const Removal removal = RunRemoval();
        onPath.reset();
        ASSERT_TRUE(removal.isFinished) << row.name;
        EXPECT_EQ(removal.result, row.result) << row.name;
        std::vector<std::string> texts;
        for (const SeenBox& box : removal.boxes) {
            texts.push_back(box.text);
            EXPECT_TRUE(box.hasIcon) << row.name;
            EXPECT_TRUE(box.hasOk) << row.name;
            EXPECT_FALSE(box.hasOtherButton) << row.name;
            EXPECT_FALSE(box.hasOwner) << row.name;
            EXPECT_FALSE(box.isTopmost) << row.name;
        }
        EXPECT_EQ(texts, row.boxes) << row.name;

        if (row.arguments.empty()) {
            // A started uninstaller logs at once; give a wrongly started one time to.
            EXPECT_FALSE(WaitUntil([] { return !ReadRunLogs("uninst").empty(); }, 1000)) << row.name;
            continue;
        }
        // The removal returned once every process of its job had ended: its log is complete.
        const std::vector<RunLog> logs = ReadRunLogs("uninst");
        ASSERT_EQ(logs.size(), 1u) << row.name;
        EXPECT_EQ(logs[0].Value("command_line"), "uninst.exe " + row.arguments) << row.name;
        const std::string module = logs[0].Value("module");
        if (row.uninstaller == Place::WindowsFolder) {
            EXPECT_TRUE(SameText(module, WindowsFolder() + "\\uninst.exe")) << row.name << ": " << module;
        } else {
            EXPECT_TRUE(IsInSystemFolder(module) && SameText(module.substr(module.size() - 11), "\\uninst.exe"))
                << row.name << ": " << module << " instead of the system folder's";
        }
        EXPECT_TRUE(SameText(logs[0].Value("current_directory"), startFolder)) << row.name;
        EXPECT_TRUE(logs[0].Has("primary_thread_end")) << row.name;
    }
    DeleteUninstallers();
}

namespace {

// The previous edition registered, and uninst.exe with these options in the
// Windows folder; a fresh start folder is the current directory.
void PrepareUninstaller(const std::vector<std::pair<std::string, std::string>>& options) {
    PrepareStartFolder(Place::WindowsFolder);
    ASSERT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", options));
    ASSERT_EQ(SetRegistryString(HKEY_LOCAL_MACHINE, PreviousKey, ValueName,
                                "IsUninst.exe -f\"C:\\Program Files\\Orvanta 2001\\DeIsL1.isu\""),
              ERROR_SUCCESS);
}

}  // namespace

TEST(RemovePreviousEdition, WaitsForAnUninstallerThatRunsForSeconds) {
    PrepareUninstaller({{"RunSeconds", "4"}});
    const DWORD callTick = GetTickCount();
    const Removal removal = RunRemoval();
    ASSERT_TRUE(removal.isFinished);
    EXPECT_TRUE(removal.result);
    EXPECT_TRUE(removal.boxes.empty());

    // Read at once: the uninstaller's run was over before the removal returned.
    const std::vector<RunLog> logs = ReadRunLogs("uninst");
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_TRUE(logs[0].Has("primary_thread_end"));
    EXPECT_TRUE(logs[0].Has("exit_code"));
    EXPECT_LE(callTick, TickOf(logs[0], "start_tick"));
    EXPECT_LE(TickOf(logs[0], "start_tick"), TickOf(logs[0], "primary_thread_end"));
    EXPECT_LE(TickOf(logs[0], "primary_thread_end"), removal.returnTick);
}

namespace {

// An uninstaller whose work goes on after its primary thread: in a second
// thread of its process, or in a copy of itself that it hands the removal to
// (as the engine's uninstaller does, the copy deleting the old folder's files).
struct LaterEndCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> options;
    const char* lastProgram;  // the run log of the process that ends last
    const char* lastEvent;    // what that one logs at the end of its work
};

}  // namespace

TEST(RemovePreviousEdition, ReturnsOnlyOnceWhatGoesOnAfterThePrimaryThreadHasEndedToo) {
    const std::vector<LaterEndCase> cases = {
        {"a second thread of its process", {{"SecondThreadSeconds", "6"}, {"Remove", "1"}, {"RemoveBy", "second"}},
         "uninst", "second_thread_end"},
        {"a copy of itself that it hands the removal to", {{"HandOffSeconds", "6"}, {"Remove", "1"}},
         "uninst-remover", "remover_wait_end"},
    };
    for (const LaterEndCase& row : cases) {
        RemoveBothRegistrations();
        DeleteUninstallerRunLogs();
        // Each row's options alone: the file keeps what an earlier row wrote.
        DeleteFileA((WindowsFolder() + "\\standin.ini").c_str());
        ASSERT_NO_FATAL_FAILURE(PrepareUninstaller(row.options)) << row.name;
        ASSERT_TRUE(MakeFolders("C:\\Program Files\\Orvanta 2001")) << row.name;
        const Removal removal = RunRemoval();
        ASSERT_TRUE(removal.isFinished) << row.name;
        EXPECT_TRUE(removal.result) << row.name;
        EXPECT_TRUE(removal.boxes.empty()) << row.name;

        // Read at once: whatever did the work had ended before the removal returned.
        const std::vector<RunLog> first = ReadRunLogs("uninst");
        ASSERT_EQ(first.size(), 1u) << row.name;
        ASSERT_TRUE(first[0].Has("primary_thread_end")) << row.name;
        const std::vector<RunLog> last = ReadRunLogs(row.lastProgram);
        ASSERT_EQ(last.size(), 1u) << row.name;
        ASSERT_TRUE(last[0].Has(row.lastEvent)) << row.name << ": the removal returned while its work went on";
        EXPECT_TRUE(last[0].Has("exit_code")) << row.name;
        EXPECT_EQ(last[0].Value("removed_registration"), "Orvanta 2001") << row.name;
        EXPECT_EQ(last[0].Value("removed_folder"), "C:\\Program Files\\Orvanta 2001") << row.name;
        EXPECT_LT(TickOf(first[0], "primary_thread_end"), TickOf(last[0], row.lastEvent)) << row.name;
        EXPECT_LE(TickOf(last[0], row.lastEvent), removal.returnTick) << row.name;
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousKey)) << row.name;
        for (const RunLog& log : {first[0], last[0]}) {
            HANDLE process =
                OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(log.Value("pid"))));
            // A process that has ended and whose handles are all closed cannot be opened at all.
            if (process == nullptr) continue;
            EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_OBJECT_0))
                << row.name << ": " << log.Value("program") << " still runs";
            CloseHandle(process);
        }
    }
}
