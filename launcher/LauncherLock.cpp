// The launcher's lock: one launcher at a time on the machine, and nobody
// else able to take the lock first and stop every run.
#include "launcher/Launcher.h"
#include "platform/RunLog.h"

using namespace Platform;

bool IsLauncherOwner(const AnsiText& owner, const AnsiText& ownOwner) {
    return owner.empty() || owner == SystemSid || owner == AdministratorsSid || owner == ownOwner;
}

// In the private namespace an existing mutex can only be another launcher's.
// The global one may be anybody's: one made by a standard user is not taken
// for a launcher, at the price of the one-launcher guarantee for this run. A
// mutex that exists but cannot be opened (another user's, with its rights)
// is another launcher's.
bool TakeLauncherLock() {
    AnsiText owner;
    if (CreatePrivateNamespaceW(LauncherNamespace, LauncherLockAccess)) {
        return CreateMutexA(LauncherPrivateMutexName, LauncherLockAccess, owner) == MutexResult::Created;
    }
    WriteRunLog("No private namespace: ", LauncherMutexName);
    const MutexResult result = CreateMutexA(LauncherMutexName, LauncherLockAccess, owner);
    if (result != MutexResult::Exists) return result == MutexResult::Created;
    if (IsLauncherOwner(owner, GetTokenOwner())) return false;
    WriteRunLog("Its owner ", owner.c_str(), " is not a launcher's: going on");
    return true;
}
