// The network settings of the start folder, copied into the new installation
// when the start folder holds the marker.
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"

using namespace Platform;

namespace {

// Made whole beside the target and renamed into place: a run cut short midway
// leaves no part of a file that a later run would keep as the installation's
// own, only a leftover under the other name, removed by the next copy.
bool CopyWhole(const AnsiText& source, const AnsiText& target) {
    const AnsiText part = target + ".part";
    OpenedEntry entry;
    if (OpenEntry(part, entry)) {
        DeleteOpenedEntry(entry.Handle);
        CloseHandle(entry.Handle);
    }
    if (!CopyToNewFile(source, part) || !OpenEntry(part, entry)) return false;
    const bool isRenamed = RenameOpenedEntry(entry.Handle, target);
    if (!isRenamed) DeleteOpenedEntry(entry.Handle);
    CloseHandle(entry.Handle);
    return isRenamed;
}

}  // namespace

void CopyNetworkSettings(bool keepsExisting) {
    const AnsiText marker = InStartFolder(Engine::NetworkSettingsMarker);
    if (!FileExists(marker)) {
        WriteRunLog("Network settings: no marker ", marker.c_str());
        return;
    }
    const AnsiText source = InStartFolder(Engine::NetworkSettingsFile);
    const AnsiText target = EditionFolder + Engine::NetworkSettingsFile;
    if (keepsExisting && FileExists(target)) {
        WriteRunLog("Network settings: the installation's own kept, ", target.c_str());
        return;
    }
    // The installation's folder may be one that users can write: a file there
    // is written only as itself, never a link or another file's second name.
    OpenedEntry existing;
    const char* refusal = nullptr;
    bool isCopied = false;
    if (OpenEntry(target, existing, EntryUse::Writing)) {
        refusal = DescribeNoFileOfItsOwn(existing);
        isCopied = refusal == nullptr && CopyIntoOpenedFile(source, existing.Handle);
        CloseHandle(existing.Handle);
    } else {
        isCopied = CopyWhole(source, target);
    }
    WriteRunLog("Network settings: ", (refusal != nullptr ? target : source).c_str(),
                refusal != nullptr ? " left: "
                : isCopied         ? " copied to "
                                   : " could not be copied to ",
                refusal != nullptr ? refusal : target.c_str());
}
