// What keeps a run to itself, over the real API: a folder made with its
// rights, the lock's mutex and its owner, the private namespace asked for
// where the system may end a process that calls its stubs, the random part
// of a name, whose another process is.
#include "platform/Files.h"
#include "platform/Isolation.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "tests/win/harness/Harness.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <set>
#include <string>

using namespace harness;

namespace {

constexpr char AdministratorsOnlyFolder[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr char AdministratorsOnlyMutex[] = "D:P(A;;GA;;;SY)(A;;GA;;;BA)";

std::string TempFolder() {
    char folder[MAX_PATH + 1] = "";
    GetTempPathA(sizeof folder, folder);
    return folder;
}

// A mutex of another owner than the test's, that everybody may open.
HANDLE CreateMutexOwnedBy(const char* ownerSid, const char* name) {
    const std::string sddl = std::string("O:") + ownerSid + "D:(A;;GA;;;WD)";
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &attributes.lpSecurityDescriptor, nullptr)) {
        return nullptr;
    }
    HANDLE mutex = CreateMutexA(&attributes, FALSE, name);
    LocalFree(attributes.lpSecurityDescriptor);
    return mutex;
}

}  // namespace

TEST(PlatformRunFolder, IsMadeWithItsRights_NeverWhereAFolderIsAlready) {
    const std::string folder = TempFolder() + "rights-folder";
    const std::string plain = TempFolder() + "plain-folder";
    ASSERT_TRUE(Platform::CreateDirectoryA(folder.c_str(), AdministratorsOnlyFolder));
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    const std::string rights = FolderRightsText(folder);
    const std::string plainRights = FolderRightsText(plain);
    // Wine keeps file rights as Unix modes: what can be seen is that nobody
    // but the owners has an entry; Everyone has one on a plain folder.
    EXPECT_NE(plainRights.find(";;;WD)"), std::string::npos) << plainRights;
    EXPECT_EQ(rights.find(";;;WD)"), std::string::npos) << rights;
    EXPECT_NE(rights.find(";;;SY)"), std::string::npos) << rights;

    EXPECT_FALSE(Platform::CreateDirectoryA(folder.c_str(), AdministratorsOnlyFolder)) << "made already";
    EXPECT_FALSE(Platform::CreateDirectoryA(plain.c_str(), AdministratorsOnlyFolder)) << "somebody else's";
    EXPECT_EQ(FolderRightsText(plain), plainRights) << "its rights untouched";
}

TEST(PlatformRunFolder, ADescriptorThatCannotBeReadMakesNoFolder) {
    const std::string folder = TempFolder() + "no-rights-folder";
    EXPECT_FALSE(Platform::CreateDirectoryA(folder.c_str(), "D:P(A;;nonsense)"));
    EXPECT_FALSE(IsFolder(folder)) << "never a folder with the default rights instead";
}

TEST(PlatformRunFolder, TheRandomPartVaries) {
    std::set<std::uint32_t> numbers;
    for (int draw = 0; draw < 16; ++draw) numbers.insert(Platform::RtlGenRandom());
    EXPECT_GT(numbers.size(), 8u);
}

TEST(PlatformLock, ThePrivateNamespaceIsAskedForWithoutEndingTheProcess) {
    // Where the system gives no boundary (Wine 8), the namespace's stubs would
    // end this process: that the test goes on shows they were not called.
    const Platform::NamespaceResult first = Platform::CreatePrivateNamespaceW("Orvanta2002", AdministratorsOnlyMutex);
    EXPECT_EQ(Platform::CreatePrivateNamespaceW("Orvanta2002", AdministratorsOnlyMutex), first)
        << "opened where it exists";
    if (first != Platform::NamespaceResult::Made) return;
    Platform::AnsiText owner;
    EXPECT_EQ(Platform::CreateMutexA("Orvanta2002\\TestLock", AdministratorsOnlyMutex, owner),
              Platform::MutexResult::Created);
    EXPECT_EQ(Platform::CreateMutexA("Orvanta2002\\TestLock", AdministratorsOnlyMutex, owner),
              Platform::MutexResult::Exists);
}

TEST(PlatformLock, AnExistingMutexGivesItsOwner_OursIsTheTokensOwner) {
    Platform::AnsiText owner;
    ASSERT_EQ(Platform::CreateMutexA("Global\\PlatformLockTest", AdministratorsOnlyMutex, owner),
              Platform::MutexResult::Created);
    EXPECT_TRUE(owner.empty());
    EXPECT_EQ(Platform::CreateMutexA("Global\\PlatformLockTest", AdministratorsOnlyMutex, owner),
              Platform::MutexResult::Exists);
    const Platform::AnsiText ownOwner = Platform::GetTokenOwner();
    EXPECT_EQ(std::string(ownOwner.c_str()).rfind("S-1-", 0), 0u) << ownOwner.c_str();
    EXPECT_EQ(std::string(owner.c_str()), std::string(ownOwner.c_str()));

    HANDLE squatter = CreateMutexOwnedBy("BU", "Global\\PlatformLockSquatter");
    ASSERT_NE(squatter, nullptr) << GetLastError();
    ASSERT_EQ(ObjectOwnerText(squatter), "S-1-5-32-545") << "the system keeps the owner it was given";
    Platform::AnsiText squattersOwner;
    EXPECT_EQ(Platform::CreateMutexA("Global\\PlatformLockSquatter", AdministratorsOnlyMutex, squattersOwner),
              Platform::MutexResult::Exists);
    EXPECT_EQ(std::string(squattersOwner.c_str()), "S-1-5-32-545");
    CloseHandle(squatter);
}

// What any user may make first under a name in Global\: an event, or a mutex
// whose rights refuse everybody; neither is a mutex the run can hold.
TEST(PlatformLock, ANameHeldByAnEventOrByAMutexThatRefusesTheRunOpensAsNoMutex) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Global\\PlatformLockEvent");
    ASSERT_NE(event, nullptr) << GetLastError();
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("O:BUD:P", SDDL_REVISION_1,
                                                                     &attributes.lpSecurityDescriptor, nullptr));
    HANDLE refusing = CreateMutexA(&attributes, FALSE, "Global\\PlatformLockRefusing");
    LocalFree(attributes.lpSecurityDescriptor);
    ASSERT_NE(refusing, nullptr) << GetLastError();
    for (const char* name : {"Global\\PlatformLockEvent", "Global\\PlatformLockRefusing"}) {
        Platform::AnsiText owner;
        EXPECT_EQ(Platform::CreateMutexA(name, AdministratorsOnlyMutex, owner), Platform::MutexResult::Unopenable)
            << name << ": " << GetLastError();
    }
    CloseHandle(refusing);
    CloseHandle(event);
}

TEST(PlatformLock, ADescriptorThatCannotBeReadIsRefused) {
    Platform::AnsiText owner;
    EXPECT_EQ(Platform::CreateMutexA("Global\\PlatformLockUnreadable", "D:P(A;;nonsense)", owner),
              Platform::MutexResult::Refused);
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Global\\PlatformLockUnreadable");
    EXPECT_EQ(mutex, nullptr) << "never made with the default rights instead";
    if (mutex != nullptr) CloseHandle(mutex);
}

// Read from outside, as the look for programs in use reads a pupil's: another
// process of the same user gives the launcher's own session and account; one
// that cannot be opened gives no account.
TEST(PlatformProcessOwner, AnotherProcessesSessionAndAccountAreRead) {
    Process child = StartProgram(HarnessProgram("fixture-window.exe"), "\"Owner test\"", HarnessFolder());
    ASSERT_TRUE(child.IsStarted()) << GetLastError();
    std::uint32_t session = 0xFFFF;
    ASSERT_TRUE(Platform::ProcessIdToSessionId(child.Id(), session));
    EXPECT_EQ(session, Platform::GetProcessSessionId());
    const Platform::AnsiText account = Platform::GetAccountName();
    EXPECT_FALSE(account.empty());
    EXPECT_EQ(std::string(Platform::GetProcessAccountName(child.Id()).c_str()), std::string(account.c_str()));
    // The system's idle process, 0, cannot be opened by anybody.
    EXPECT_TRUE(Platform::GetProcessAccountName(0).empty());
}

// Without a terminal server the machine's Windows folder is the one the
// process sees.
TEST(PlatformProcessOwner, TheSharedWindowsFolderIsTheWindowsFolder) {
    EXPECT_EQ(std::string(Platform::GetSystemWindowsDirectoryA().c_str()),
              std::string(Platform::GetWindowsDirectoryA().c_str()));
    EXPECT_FALSE(Platform::GetSystemWindowsDirectoryA().empty());
}
