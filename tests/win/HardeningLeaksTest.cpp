// No leaks over an upgrade, read from outside the launcher: its count of kernel
// handles is the same before the removal and the setup's start as after them, and
// the progress ticks create no handle and no GDI or user object.
#include "tests/win/HardeningSupport.h"

#include <gtest/gtest.h>

#include <winternl.h>

#include <algorithm>
#include <functional>
#include <iostream>

using namespace harness;
using namespace endtoend;
using namespace hardening;

namespace {

// ---- Counting another process's handles ---------------------------------------

// NtQuerySystemInformation's list of every handle in the system, with its owner.
constexpr ULONG SystemExtendedHandleInformation = 64;
constexpr NTSTATUS StatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

struct SystemHandleEntry {
    PVOID Object;
    ULONG_PTR UniqueProcessId;
    ULONG_PTR HandleValue;
    ULONG GrantedAccess;
    USHORT CreatorBackTraceIndex;
    USHORT ObjectTypeIndex;
    ULONG HandleAttributes;
    ULONG Reserved;
};

struct SystemHandleList {
    ULONG_PTR NumberOfHandles;
    ULONG_PTR Reserved;
    SystemHandleEntry Handles[1];
};

using QuerySystemInformation = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

std::optional<DWORD> CountInSystemList(DWORD processId) {
    const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return std::nullopt;
    std::vector<unsigned char> buffer(1 << 16);
    for (int attempt = 0; attempt < 16; ++attempt) {
        ULONG needed = 0;
        const NTSTATUS status =
            query(SystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == StatusInfoLengthMismatch) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status != 0) return std::nullopt;
        const auto* list = reinterpret_cast<const SystemHandleList*>(buffer.data());
        DWORD count = 0;
        for (ULONG_PTR index = 0; index < list->NumberOfHandles; ++index) {
            if (list->Handles[index].UniqueProcessId == processId) ++count;
        }
        return count;
    }
    return std::nullopt;
}

std::optional<DWORD> CountByProcessHandle(HANDLE process) {
    DWORD count = 0;
    if (!GetProcessHandleCount(process, &count)) return std::nullopt;
    return count;
}

// Whether a way of counting sees one handle more while the test holds an event.
bool SeesOneMoreHandle(const std::function<std::optional<DWORD>()>& count) {
    std::optional<DWORD> before = count();
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::optional<DWORD> holding = count();
    CloseHandle(event);
    std::optional<DWORD> after = count();
    return before && holding && after && *before > 0 && *holding == *before + 1 && *after == *before;
}

// The launcher's handle count through GetProcessHandleCount on a handle opened
// with PROCESS_QUERY_INFORMATION. Wine 8 answers that call with 0 for every
// process: when it does not see the test's own event, the count is taken from the
// system's handle list instead, which Wine fills in.
class HandleCounter {
public:
    explicit HandleCounter(DWORD processId)
        : processId_(processId), process_(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId)) {
        HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
        const DWORD selfId = GetCurrentProcessId();
        if (self != nullptr && SeesOneMoreHandle([self] { return CountByProcessHandle(self); })) {
            method_ = Method::ProcessHandleCount;
        } else if (SeesOneMoreHandle([selfId] { return CountInSystemList(selfId); })) {
            method_ = Method::SystemHandleList;
        }
        if (self != nullptr) CloseHandle(self);
    }
    ~HandleCounter() {
        if (process_ != nullptr) CloseHandle(process_);
    }
    HandleCounter(const HandleCounter&) = delete;
    HandleCounter& operator=(const HandleCounter&) = delete;

    bool IsUsable() const { return process_ != nullptr && method_ != Method::None; }
    const char* MethodName() const {
        return method_ == Method::ProcessHandleCount ? "GetProcessHandleCount" : "the system's handle list";
    }
    std::optional<DWORD> Count() const {
        switch (method_) {
            case Method::ProcessHandleCount: return CountByProcessHandle(process_);
            case Method::SystemHandleList: return CountInSystemList(processId_);
            default: return std::nullopt;
        }
    }
    // The count once it has held still for a second (read every 100 ms): a
    // moment between two of the launcher's own steps.
    std::optional<DWORD> SteadyCount() const {
        std::optional<DWORD> steady = Count();
        for (int unchanged = 0, reads = 0; unchanged < 10 && reads < 600; ++reads) {
            Sleep(100);
            std::optional<DWORD> now = Count();
            unchanged = now == steady ? unchanged + 1 : 0;
            steady = now;
        }
        return steady;
    }

private:
    enum class Method { None, ProcessHandleCount, SystemHandleList };
    DWORD processId_;
    HANDLE process_;
    Method method_ = Method::None;
};

std::string Describe(const std::optional<DWORD>& count) { return count ? std::to_string(*count) : "none"; }

// Presses the button by its command, as the keyboard would. A simulated click
// (BM_CLICK) would have the launcher's user32 read its mouse settings for the first
// time, and Wine keeps the two registry keys of those settings open from then on:
// handles of the test's making, not of the launcher's.
bool AnswerByCommand(const Box& box, int buttonId) {
    HWND button = GetDlgItem(box.handle, buttonId);
    if (button == nullptr) return false;
    if (!PostMessageA(box.handle, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button))) {
        return false;
    }
    return WaitUntil([&] { return !IsWindow(box.handle) || !IsWindowVisible(box.handle); }, Timeout);
}

// A start folder for an upgrade: the uninstaller works for the given time, the
// setup shows its clean-up window for the given time.
std::string PrepareUpgrade(long uninstallerSeconds, long cleanUpSeconds, bool withResponseFile,
                           const StandInOptions& moreSetupOptions = {}) {
    std::string folder = PrepareStartFolder(true, true);
    StandInOptions setupOptions = {{"WriteRegistration", "1"}, {"CleanupSeconds", std::to_string(cleanUpSeconds)}};
    setupOptions.insert(setupOptions.end(), moreSetupOptions.begin(), moreSetupOptions.end());
    EXPECT_TRUE(WriteStandInOptions(folder, "setup", setupOptions));
    EXPECT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst",
                                    {{"Remove", "1"}, {"RunSeconds", std::to_string(uninstallerSeconds)}}));
    InstallPreviousEdition({"drevik.exe", "lumarc.exe"});
    if (withResponseFile) {
        EXPECT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));
    }
    return folder;
}

// An upgrade under way, counted from outside: the launcher, its handle counter, and
// its handle count at the upgrade question and while the uninstaller runs.
struct CountedUpgrade {
    Launcher launcher;
    std::optional<HandleCounter> counter;
    std::optional<DWORD> beforeTheRemoval;
    std::optional<DWORD> duringTheRemoval;
};

// Starts the upgrade of PrepareUpgrade(), answers the question Yes and counts the
// handles before and during the removal. Call it in ASSERT_NO_FATAL_FAILURE: a
// fatal failure here ends only this function.
void StartCountedUpgrade(long uninstallerSeconds, long cleanUpSeconds, bool withResponseFile, CountedUpgrade& run,
                         const StandInOptions& moreSetupOptions = {}) {
    run.launcher =
        StartLauncher(PrepareUpgrade(uninstallerSeconds, cleanUpSeconds, withResponseFile, moreSetupOptions));
    ASSERT_NE(run.launcher.label, nullptr);
    const HandleCounter& counter = run.counter.emplace(run.launcher.process.Id());
    ASSERT_TRUE(counter.IsUsable()) << "no way to count the launcher's handles";
    std::cout << "counting with " << counter.MethodName() << std::endl;

    Box question = WaitForBox();
    ASSERT_NE(question.handle, nullptr) << "no upgrade question";
    run.beforeTheRemoval = counter.SteadyCount();
    ASSERT_TRUE(AnswerByCommand(question, IDYES));

    WaitForOnlyRun("uninst", "module");
    run.duringTheRemoval = counter.SteadyCount();
    EXPECT_TRUE(ReadRunLogs("uninst").at(0).Values("exit_code").empty()) << "the removal was over too soon";
}

// While the uninstaller ran, the launcher held what it waits for the whole
// job by: the uninstaller's process and thread, its job, and the completion
// port that the job's messages come to.
void ExpectTheUninstallersFourHandles(const CountedUpgrade& run) {
    ASSERT_TRUE(run.beforeTheRemoval.has_value());
    ASSERT_TRUE(run.duringTheRemoval.has_value());
    EXPECT_EQ(*run.duringTheRemoval, *run.beforeTheRemoval + 4)
        << "the uninstaller's process and thread, its job and the job's completion port";
}

// Calls the probe at each new progress text of the label until the given number
// of ticks has been seen (or the wait against hangs is over); gives the probe's
// value at each of them.
std::vector<std::string> AtEachTick(HWND label, int ticks, const std::function<std::string()>& probe) {
    std::vector<std::string> values;
    std::string last;
    WaitUntil(
        [&] {
            const std::string text = ControlText(label);
            if (text != last && DotsOf(text) >= 3) values.push_back(probe());
            last = text;
            return static_cast<int>(values.size()) >= ticks;
        },
        Timeout, 50);
    return values;
}

}  // namespace

// An upgrade whose silent setup fails, so that a box stands between each step
// the launcher takes once: the removal, the silent setup, the usual setup's
// start. While the uninstaller runs the launcher holds its process and thread,
// its job and the job's completion port; at the failure box, after the removal and the silent setup, the
// count is what it was before the removal, but for what the system's profile
// functions keep from their first use (the response file written, the setup's
// log read: Wine keeps the registry key of the INI file mappings, one handle,
// for the life of the process); after the usual setup's start four more: its
// process and thread, its job and the job's completion port, held until the
// launcher's waits are over to log how it ended.
TEST(HardeningLeaks, TheHandleCountIsTheSameBeforeAndAfterTheRemovalAndTheSetupStart) {
    CountedUpgrade run;
    ASSERT_NO_FATAL_FAILURE(StartCountedUpgrade(4, 18, true, run, {{"ResultCode", "-3"}}));
    const Launcher& launcher = run.launcher;
    const HandleCounter& counter = *run.counter;

    Box failure = WaitForBox();
    ASSERT_NE(failure.handle, nullptr) << "no message about the failed upgrade";
    EXPECT_NE(failure.text.find("could not be installed automatically"), std::string::npos) << failure.text;
    const std::optional<DWORD> atTheFailure = counter.SteadyCount();
    ASSERT_TRUE(AnswerByCommand(failure, IDOK));

    std::vector<RunLog> setups;
    ASSERT_TRUE(WaitUntil(
        [&] {
            setups = ReadRunLogs("setup");
            return setups.size() == 2 && setups[1].Has("cleanup_window_shown");
        },
        Timeout))
        << "no usual setup";
    EXPECT_EQ(setups[1].Value("command_line"), "setup.exe -sms");
    SleepUntil(TickOf(setups[1], "start_tick") + PauseBeforeTheFirstLook + 1500);
    EXPECT_NE(FindTopLevelWindow(CleanUpTitle), nullptr);
    const std::optional<DWORD> afterTheSetupStart = counter.SteadyCount();
    EXPECT_TRUE(launcher.process.IsRunning());
    EXPECT_NE(FindTopLevelWindow(CleanUpTitle), nullptr) << "counted after the launcher's wait";

    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    for (const std::string& box : ending.boxes) ADD_FAILURE() << "unexpected box: " << box;

    std::cout << "before the removal " << Describe(run.beforeTheRemoval) << ", during it "
              << Describe(run.duringTheRemoval) << ", at the failure " << Describe(atTheFailure)
              << ", after the usual setup's start " << Describe(afterTheSetupStart) << std::endl;
    ExpectTheUninstallersFourHandles(run);
    ASSERT_TRUE(run.beforeTheRemoval.has_value());
    ASSERT_TRUE(atTheFailure.has_value());
    EXPECT_GE(*atTheFailure, *run.beforeTheRemoval);
    EXPECT_LE(*atTheFailure, *run.beforeTheRemoval + 1) << "more than the profile functions keep";
    EXPECT_EQ(afterTheSetupStart, std::optional<DWORD>(*atTheFailure + 4))
        << "the setup's process and thread, its job and the job's completion port";
}

// A silent upgrade: the progress text grows by a dot at each tick while the
// launcher waits for the setup, and the handle count stays where it was after
// the setup's start, to the completion message.
//
// The baseline is taken after the setup's start, not before the removal: the
// response file is written between the two, and the system may keep what its
// profile functions open on their first use (Wine keeps the registry key of the
// INI file mappings, one handle, for the life of the process). The removal and
// the setup start themselves are compared exactly in the scenario above.
TEST(HardeningLeaks, TheHandleCountStaysFlatOverTheProgressTicks) {
    CountedUpgrade run;
    ASSERT_NO_FATAL_FAILURE(StartCountedUpgrade(3, 28, true, run));
    const Launcher& launcher = run.launcher;
    const HandleCounter& counter = *run.counter;
    RunLog setup = WaitForOnlyRun("setup", "cleanup_window_shown");
    EXPECT_EQ(NameRunFolders(setup.Value("command_line")), SilentSetupCommand);
    const std::optional<DWORD> baseline = counter.SteadyCount();
    ASSERT_TRUE(baseline.has_value());

    std::vector<std::string> atTicks =
        AtEachTick(launcher.label, 10, [&] { return Describe(counter.Count()); });
    EXPECT_NE(FindTopLevelWindow(CleanUpTitle), nullptr) << "the ticks were not all while the launcher waited";
    EXPECT_EQ(atTicks, std::vector<std::string>(10, Describe(baseline)));

    Box done = WaitForBox();
    ASSERT_NE(done.handle, nullptr) << "no completion message";
    EXPECT_EQ(done.text, CompletedText);
    // The setup's process and thread handles and its job's two are kept while
    // the launcher waits, to judge the outcome once everything of the setup has
    // ended, and closed before the message: four less.
    const std::optional<DWORD> whileDone = counter.SteadyCount();
    ASSERT_TRUE(whileDone.has_value());
    EXPECT_EQ(*whileDone + 4, *baseline);
    ASSERT_TRUE(AnswerByCommand(done, IDOK));
    Ending ending = WaitForEndWithoutBoxes(launcher.process);
    EXPECT_EQ(ending.exitCode, std::optional<DWORD>(0));
    for (const std::string& box : ending.boxes) ADD_FAILURE() << "unexpected box: " << box;

    std::cout << "before the removal " << Describe(run.beforeTheRemoval) << ", during it "
              << Describe(run.duringTheRemoval) << ", after the setup start " << Describe(baseline) << std::endl;
    ExpectTheUninstallersFourHandles(run);
}

// GetGuiResources read at each tick of the progress text. Wine 8 answers it with 0
// and ERROR_CALL_NOT_IMPLEMENTED: a process with two windows then has "no" user
// objects, and the scenario says so instead of comparing zeros.
TEST(HardeningLeaks, NoGdiOrUserObjectIsCreatedPerProgressTick) {
    std::string folder = PrepareUpgrade(1, 28, true);
    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, launcher.process.Id());
    ASSERT_NE(process, nullptr) << GetLastError();
    SetLastError(ERROR_SUCCESS);
    const DWORD userObjects = GetGuiResources(process, GR_USEROBJECTS);
    const DWORD error = GetLastError();
    if (userObjects == 0) {
        CloseHandle(process);
        GTEST_SKIP() << "GetGuiResources gives 0 user objects for the launcher, which has a window and its label "
                        "(error " << error << "): the system does not count GUI objects";
    }

    Box question = WaitForBox();
    ASSERT_NE(question.handle, nullptr) << "no upgrade question";
    ASSERT_TRUE(AnswerByCommand(question, IDYES));
    std::vector<std::string> atTicks = AtEachTick(launcher.label, 10, [&] {
        return "gdi " + std::to_string(GetGuiResources(process, GR_GDIOBJECTS)) + ", user " +
               std::to_string(GetGuiResources(process, GR_USEROBJECTS));
    });
    EXPECT_NE(FindTopLevelWindow(CleanUpTitle), nullptr) << "the ticks were not all while the launcher waited";
    ASSERT_EQ(atTicks.size(), 10u);
    EXPECT_EQ(atTicks, std::vector<std::string>(10, atTicks.front()));
    CloseHandle(process);

    Box done = WaitForBox();
    ASSERT_NE(done.handle, nullptr) << "no completion message";
    ASSERT_TRUE(AnswerByCommand(done, IDOK));
    EXPECT_EQ(WaitForEndWithoutBoxes(launcher.process).exitCode, std::optional<DWORD>(0));
}
