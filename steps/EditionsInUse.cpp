// Editions in use: programs running from the previous edition's folder in any
// session, where a close request from this one may never reach them.
#include "machinery/Deadline.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

namespace {

constexpr int LooksAfterTheFirst = 10;
constexpr std::uint32_t LookPause = 1000;

// Whose program it is, where that can be read: a pupil's in another
// session, or a service's, is closed by another hand than the launcher's.
void LogProgramInUse(const AnsiText& image, std::uint32_t processId) {
    AnsiText owner;
    std::uint32_t session = 0;
    if (ProcessIdToSessionId(processId, session)) owner = ", session " + DecimalText(static_cast<std::int32_t>(session));
    const AnsiText account = GetProcessAccountName(processId);
    if (!account.empty()) owner += ", account " + account;
    WriteRunLog("In use: ", image.c_str(), ", process ", DecimalText(static_cast<std::int32_t>(processId)).c_str(),
                owner.c_str());
}

// The processes whose image lies inside the folder, the launcher's own never
// among them; each is logged when asked, and the first one's image noted.
int CountProgramsInFolder(const AnsiText& folder, bool logsEach, AnsiText& firstProgram) {
    // Without a snapshot the upgrade goes on, as it did before there were looks.
    KernelHandle snapshot = CreateToolhelp32Snapshot();
    if (snapshot == nullptr) return 0;
    const std::uint32_t ownId = GetCurrentProcessId();
    int count = 0;
    std::uint32_t processId = 0;
    for (bool more = Process32First(snapshot, processId); more; more = Process32Next(snapshot, processId)) {
        if (processId == ownId) continue;
        const AnsiText image = QueryFullProcessImageNameA(processId);
        if (!IsInsideFolder(image, folder)) continue;
        if (count++ == 0) firstProgram = image;
        if (logsEach) LogProgramInUse(image, processId);
    }
    CloseHandle(snapshot);
    return count;
}

}  // namespace

bool IsInsideFolder(const AnsiText& path, const AnsiText& folder) {
    const std::size_t length = folder.size();
    if (length == 0 || path.size() <= length + 1 || path[length] != '\\') return false;
    return CompareStringOrdinal(path.c_str(), folder.c_str(), length);
}

EditionUse CheckEditionUse(RunRecord& run, const AnsiText& editionFolder, AnsiText& firstProgram) {
    for (int look = 0; CountProgramsInFolder(editionFolder, look == LooksAfterTheFirst, firstProgram) != 0; ++look) {
        if (look == LooksAfterTheFirst) {
            WriteRunLog("Still in use");
            return EditionUse::InUse;
        }
        if (!PauseWithinDeadline(run, LookPause, "the look for programs in use")) return EditionUse::OutOfTime;
    }
    return EditionUse::Free;
}

EditionUse CheckEditionUse(RunRecord& run, const AnsiText& editionFolder) {
    AnsiText firstProgram;
    return CheckEditionUse(run, editionFolder, firstProgram);
}

// Unattended nobody can close a pupil's program: the deployment system
// tries again later. At the desk the person is asked to, for as long as
// they want to try.
EditionUse AwaitEditionClosed(RunRecord& run, const AnsiText& editionFolder) {
    for (;;) {
        AnsiText program;
        const EditionUse use = CheckEditionUse(run, editionFolder, program);
        if (use != EditionUse::InUse || run.IsUnattended()) return use;
        const AnsiText text = StillRunningHead + program + StillRunningAsk;
        if (ShowWorkerBox(run, text.c_str(), MbRetryCancel | MbIconWarning | MbSystemModal) != IdRetry) {
            WriteRunLog("Cancelled while in use: nothing removed, no setup started");
            return EditionUse::Cancelled;
        }
    }
}
