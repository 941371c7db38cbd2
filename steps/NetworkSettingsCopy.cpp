// The network settings of the start folder, copied into the new installation
// when the start folder holds the marker.
#include "machinery/StartFolder.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"

using namespace Platform;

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
        isCopied = CopyToNewFile(source, target);
    }
    WriteRunLog("Network settings: ", (refusal != nullptr ? target : source).c_str(),
                refusal != nullptr ? " left: "
                : isCopied         ? " copied to "
                                   : " could not be copied to ",
                refusal != nullptr ? refusal : target.c_str());
}
