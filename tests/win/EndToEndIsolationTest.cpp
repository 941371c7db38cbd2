// An unattended run on a machine that others share, on the real launcher: its
// folder is its own, the uninstaller and the setup unpack into it, a medium's
// read-only response file leaves nothing behind, and a mutex that a standard
// user made first under the lock's name, or an event of that name, stops no
// run.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <sddl.h>

using namespace harness;
using namespace endtoend;

namespace {

constexpr char LockName[] = "Global\\Orvanta 2002 SetupLauncher";

// An upgrade of Orvanta 2001 from a start folder with the recorded setup.iss;
// the setup runs for a while so that its folder can be looked at.
std::string PrepareUpgrade() {
    const std::string folder = PrepareStartFolder(true, true);
    EXPECT_TRUE(WriteStandInOptions(
        folder, "setup",
        {{"ProgressSeconds", "2"}, {"WriteRegistration", "1"}, {"CleanupSeconds", "1"}, {"ResultCode", "0"}}));
    EXPECT_TRUE(WriteStandInOptions(WindowsFolder(), "uninst", {{"Remove", "1"}}));
    InstallPreviousEdition({"drevik.exe"});
    EXPECT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));
    return folder;
}

// Where the run's folder is to lie: kernel32's GetTempPath2A where it has one.
std::string TemporaryRoot() {
    using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPSTR);
    const auto function = reinterpret_cast<GetTempPath2>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTempPath2A")));
    if (function == nullptr) return TempFolder();
    char folder[MAX_PATH + 1] = "";
    function(sizeof folder, folder);
    return folder;
}

bool IsDecimal(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

TEST(EndToEndIsolation, TheRunsFolder_HasNoEveryoneEntry_AndTheStandInsUnpackIntoIt) {
    const std::string start = PrepareUpgrade();
    Process launcher = StartProgram(start + "\\OrvantaSetup.exe", "/quiet", start);
    ASSERT_TRUE(launcher.IsStarted());
    const std::optional<std::vector<RunLog>> setups = WaitForRunLog("setup", "response_file_present", Timeout);
    ASSERT_TRUE(setups.has_value());
    ASSERT_EQ(setups->size(), 1u);
    const std::string responseFile = setups->front().Value("response_file");
    ASSERT_EQ(responseFile.size() > 10 ? responseFile.substr(responseFile.size() - 10) : "", "\\setup.iss");
    const std::string folder = responseFile.substr(0, responseFile.size() - 10);

    // Read while the setup runs: the folder is removed at the end.
    const std::string rights = FolderRightsText(folder);
    const std::string plain = TempFolder() + "plain-folder";
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    const std::string plainRights = FolderRightsText(plain);
    EXPECT_NE(plainRights.find(";;;WD)"), std::string::npos) << "a plain folder: " << plainRights;
    EXPECT_FALSE(rights.empty());
    EXPECT_EQ(rights.find(";;;WD)"), std::string::npos) << folder << ": " << rights;

    // <root>OrvantaSetup-<process id>-<random number>
    const std::string stem = TemporaryRoot() + "OrvantaSetup-" + std::to_string(launcher.Id()) + "-";
    EXPECT_EQ(folder.rfind(stem, 0), 0u) << folder;
    EXPECT_TRUE(IsDecimal(folder.substr(stem.size() < folder.size() ? stem.size() : folder.size()))) << folder;

    EXPECT_EQ(launcher.WaitForExit(Timeout), std::optional<DWORD>(0));
    const std::vector<RunLog> uninstallers = ReadRunLogs("uninst");
    ASSERT_EQ(uninstallers.size(), 1u);
    for (const RunLog& run : {uninstallers[0], ReadRunLogs("setup").at(0)}) {
        EXPECT_EQ(run.Value("temp"), folder) << run.Value("program");
        EXPECT_EQ(run.Value("tmp"), folder) << run.Value("program");
    }
    EXPECT_FALSE(IsFolder(folder)) << "removed at the end";
}

TEST(EndToEndIsolation, AReadOnlySetupIssOnTheMedium_TheCopyIsAnOrdinaryFileAndNothingIsLeft) {
    const std::string start = PrepareUpgrade();
    const std::string medium = start + "\\setup.iss";
    ASSERT_TRUE(SetFileAttributesA(medium.c_str(), FILE_ATTRIBUTE_READONLY));
    Process launcher = StartProgram(start + "\\OrvantaSetup.exe", "/quiet", start);
    ASSERT_TRUE(launcher.IsStarted());
    EXPECT_EQ(launcher.WaitForExit(Timeout), std::optional<DWORD>(0));

    const std::vector<RunLog> setups = ReadRunLogs("setup");
    ASSERT_EQ(setups.size(), 1u);
    const DWORD copyAttributes = std::stoul(setups[0].Value("response_file_attributes"), nullptr, 16);
    EXPECT_EQ(copyAttributes & FILE_ATTRIBUTE_READONLY, 0u) << std::hex << copyAttributes;
    EXPECT_TRUE(TempEntries("OrvantaSetup-*", true).empty()) << "the run's folder is left";
    EXPECT_EQ(ReadTextFile(medium), std::optional<std::string>(RecordedResponseFile));
    EXPECT_NE(GetFileAttributesA(medium.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "the medium as it was";
}

namespace {

// A quiet upgrade past an object of the lock's name that somebody made first:
// it upgrades (0); its log.
std::string UpgradeQuietlyPastTheSquatter() {
    const std::string start = PrepareUpgrade();
    const std::string log = start + "\\run.log";
    Process launcher = StartProgram(start + "\\OrvantaSetup.exe", "/quiet /log \"" + log + "\"", start);
    EXPECT_TRUE(launcher.IsStarted());
    EXPECT_EQ(launcher.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_EQ(ReadRunLogs("setup").size(), 1u);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    return ReadTextFile(log).value_or("");
}

}  // namespace

TEST(EndToEndIsolation, AMutexOfTheLocksNameOwnedByUsers_StopsNoRun) {
    // What a standard user can make before any launcher starts.
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("O:BUD:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                     &attributes.lpSecurityDescriptor, nullptr));
    HANDLE squatter = CreateMutexA(&attributes, TRUE, LockName);
    LocalFree(attributes.lpSecurityDescriptor);
    ASSERT_NE(squatter, nullptr) << GetLastError();
    ASSERT_EQ(ObjectOwnerText(squatter), "S-1-5-32-545");

    const std::string written = UpgradeQuietlyPastTheSquatter();
    EXPECT_NE(written.find("Its owner S-1-5-32-545 is not a launcher's: passed by"), std::string::npos) << written;
    CloseHandle(squatter);
}

// Any user may create an event in Global\ before any launcher starts: the
// name is then no mutex, and nobody's lock.
TEST(EndToEndIsolation, AnEventOfTheLocksName_StopsNoRun) {
    HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, LockName);
    ASSERT_NE(squatter, nullptr) << GetLastError();

    const std::string written = UpgradeQuietlyPastTheSquatter();
    EXPECT_NE(written.find(std::string(LockName) + " cannot be opened as a mutex: passed by"), std::string::npos)
        << written;
    EXPECT_EQ(written.find("Another launcher runs"), std::string::npos) << written;
    CloseHandle(squatter);
}
