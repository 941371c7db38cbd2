// Whose files, folders and objects the launcher takes for its own.
#include "platform/Ownership.h"

namespace Platform {

// A run's own user owns what it makes where its token owner is not the
// Administrators group, and under Wine always.
bool IsLaunchersOwner(const AnsiText& owner, const AnsiText& tokenOwner, const AnsiText& tokenUser) {
    if (owner.empty()) return false;
    return owner == SystemSid || owner == AdministratorsSid || owner == tokenOwner || owner == tokenUser;
}

bool IsRunFolderOwner(const AnsiText& owner) { return owner == SystemSid || owner == AdministratorsSid; }

}  // namespace Platform
