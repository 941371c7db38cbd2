// The medium, looked at before anything is removed: setup.exe to start, and
// its setup.iss copied into the run's own folder, where the launcher writes
// its entries. The medium itself is only ever read: a CD, a read-only share,
// or a share that many desks upgrade from at once.
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"

using namespace Platform;

namespace {

// The errors of a copy that the target refused; any other is the medium's.
constexpr std::uint32_t WriteProtected = 19;
constexpr std::uint32_t WriteFault = 29;
constexpr std::uint32_t HandleDiskFull = 39;
constexpr std::uint32_t DiskFull = 112;
constexpr std::uint32_t NotEnoughQuota = 1816;

bool IsTargetError(std::uint32_t error) {
    return error == WriteProtected || error == WriteFault || error == HandleDiskFull || error == DiskFull ||
           error == NotEnoughQuota;
}

}  // namespace

MediumCheck CopyMediumResponseFile(const AnsiText& runFolder) {
    const AnsiText medium = InStartFolder(Engine::ResponseFileName);
    const AnsiText copy = runFolder + Engine::ResponseFileName;
    if (!FileExists(medium)) {
        WriteRunLog("Response file: ", medium.c_str(), " not found");
        return MediumCheck::NoResponseFile;
    }
    const AnsiText setupProgram = InStartFolder(Engine::SetupProgram);
    if (!FileExists(setupProgram)) {
        WriteRunLog("Setup program ", setupProgram.c_str(), ": not found");
        return MediumCheck::NoSetupProgram;
    }
    // A new ordinary file whatever the medium's attributes (every file on a CD
    // is read-only), which the run can write and delete; the medium is read as
    // itself, never through a link.
    if (!CopyToNewFile(medium, copy)) {
        const std::uint32_t error = GetLastError();
        const bool isTargets = IsTargetError(error);
        WriteRunLog("Response file: ", (isTargets ? copy : medium).c_str(),
                    isTargets ? " could not be written (" : " could not be read (", DescribeError(error).c_str(), ")");
        return isTargets ? MediumCheck::CopyNotWritten : MediumCheck::ResponseFileUnreadable;
    }
    WriteRunLog("Response file: ", medium.c_str(), " copied to ", copy.c_str());
    return MediumCheck::Ready;
}

AnsiText BuildSilentSetupCommand(const AnsiText& runFolder) {
    return Engine::SetupCommandSilent + AnsiText(" -f1\"") + runFolder + Engine::ResponseFileName + "\" -f2\"" +
           runFolder + Engine::SetupLogName + "\"";
}
