// Whose files, folders and objects the launcher takes for its own.
#pragma once

#include "platform/AnsiText.h"

namespace Platform {

inline constexpr char SystemSid[] = "S-1-5-18";
inline constexpr char AdministratorsSid[] = "S-1-5-32-544";

// Whether what that owner made can be a launcher's: SYSTEM's, the
// Administrators group's (what an elevated administrator makes), or this
// run's own token owner's or user's. An owner that cannot be read is nobody's.
bool IsLaunchersOwner(const AnsiText& owner, const AnsiText& tokenOwner, const AnsiText& tokenUser);
// Whether a folder of that owner can be a run's: SYSTEM's or the
// Administrators group's, as an elevated administrator's and SYSTEM's are. The
// user's own is not: his unelevated programs may have made it.
bool IsRunFolderOwner(const AnsiText& owner);

}  // namespace Platform
