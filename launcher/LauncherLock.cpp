// The launcher's lock: one launcher at a time on the machine, and nobody
// else able to take the lock first and stop every run.
#include "launcher/Launcher.h"
#include "platform/Isolation.h"
#include "platform/Ownership.h"
#include "platform/RunLog.h"

using namespace Platform;

bool IsLauncherOwner(const AnsiText& owner, const AnsiText& ownOwner) {
    return owner.empty() || owner == SystemSid || owner == AdministratorsSid || owner == ownOwner;
}

// The global mutex lives while any process of the run holds it, whatever
// became of the launcher; the private namespace's cannot be taken first by
// anybody but an administrator, and no longer reached once its launcher has
// ended. A run goes on only when it holds both (the global one alone where
// the system has no namespaces). A global mutex made by a standard user is
// not taken for a launcher, at the price of the one-launcher guarantee where
// there is no namespace; nor is anything else of that name that the run
// cannot open as a mutex (an event, or an object whose rights refuse the
// run): any user may create one first, to keep every run from starting.
bool TakeLauncherLock() {
    AnsiText owner;
    const MutexResult global = CreateMutexA(LauncherMutexName, LauncherLockAccess, owner);
    if (global == MutexResult::Refused) return false;
    if (global == MutexResult::Unopenable) WriteRunLog(LauncherMutexName, " cannot be opened as a mutex: passed by");
    if (global == MutexResult::Exists) {
        if (IsLauncherOwner(owner, GetTokenOwner())) return false;
        WriteRunLog("Its owner ", owner.c_str(), " is not a launcher's: passed by");
    }
    switch (CreatePrivateNamespaceW(LauncherNamespace, LauncherLockAccess)) {
        case NamespaceResult::Missing:
            WriteRunLog("No private namespace: ", LauncherMutexName);
            return true;
        case NamespaceResult::Unreachable:
            WriteRunLog("The private namespace cannot be opened: another launcher's");
            return false;
        case NamespaceResult::Made:
            break;
    }
    return CreateMutexA(LauncherPrivateMutexName, LauncherLockAccess, owner) == MutexResult::Created;
}
