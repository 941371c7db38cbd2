// The seam's accounts and what keeps a run to itself: the process's rights
// and user, the random numbers, the environment, the window station, the
// private namespace and the mutex.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Platform.h"

namespace Platform {

// --- kernel32 and advapi32: what keeps a run to itself ---------------------
// Whether the process runs with an administrator's full rights.
bool IsProcessElevated();
// The SID of the process's user, as text.
AnsiText GetTokenUser();
// The process's user as a person reads it: "SYSTEM", or "<domain>\<name>";
// its SID where the system cannot name it.
AnsiText GetAccountName();
// The SID of the user whose desktop shell (the shell window's process) runs
// in the process's session, as text; empty when there is none, or it cannot
// be read.
AnsiText GetShellUser();
// 32 bits from the system's random-number generator.
std::uint32_t RtlGenRandom();
// The process's own variable, which the processes it starts inherit.
void SetEnvironmentVariableA(const char* name, const AnsiText& value);
constexpr std::uint32_t WsfVisible = 0x1;
// The UOI_FLAGS of the process's window station; WsfVisible when they cannot
// be read.
std::uint32_t GetProcessWindowStationFlags();
// Made: created, with the rights of the security descriptor (SDDL text), or
// opened where it exists, the private namespace of that name whose boundary
// holds the Administrators group and the high integrity level, kept until the
// process ends. Missing: the system has no private namespaces, or gives no
// boundary. Unreachable: it exists and cannot be opened (its creator has
// ended: from then on nobody can), or the system refuses it.
enum class NamespaceResult : std::uint8_t { Made, Missing, Unreachable };
NamespaceResult CreatePrivateNamespaceW(const char* name, const char* securityDescriptor);
enum class MutexResult : std::uint8_t { Created, Exists, Unopenable, Refused };
// Creates the mutex with the rights of the security descriptor (SDDL text),
// held until the process ends, by the children it starts, and by every
// process that joins a job of theirs (a handle duplicated into it), until
// they end. One that exists already is not held; its owner's SID comes as
// text (empty when it cannot be read). Unopenable: the name is held by an
// object that cannot be opened as a mutex (one of another type, or one whose
// rights refuse the run). Refused: the system would neither create it nor
// open it for another reason.
MutexResult CreateMutexA(const char* name, const char* securityDescriptor, AnsiText& existingOwner);
// The SID that owns what the process creates (its token's owner), as text.
AnsiText GetTokenOwner();
// Gives the process (of that id) a handle of each of the lock's mutexes, so
// that the lock lives while it does: one that joined a child's job, and
// inherited nothing. Logged.
void ShareLockWith(KernelHandle process, std::uint32_t processId);

}  // namespace Platform
