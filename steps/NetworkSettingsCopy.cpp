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
    const bool copied = CopyFileA(source, target, keepsExisting);
    WriteRunLog("Network settings: ", source.c_str(), copied ? " copied to " : " could not be copied to ",
                target.c_str());
}
