// The start folder: where the launcher's own file is, whatever folder it was
// started in, so that setup.exe and its response file always come from the
// same place, beside the launcher.
#include "machinery/StartFolder.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLog.h"

#include <cstring>

using namespace Platform;

// A double-byte character's second byte may be a backslash's code: the text
// is stepped character by character.
AnsiText FolderOfFile(const AnsiText& file) {
    const char* text = file.c_str();
    const char* lastBackslash = nullptr;
    for (const char* position = text; *position != '\0'; position = CharNextA(position)) {
        if (*position == '\\') lastBackslash = position;
    }
    if (lastBackslash == nullptr) return AnsiText();
    std::size_t length = static_cast<std::size_t>(lastBackslash - text);
    if (length != 0 && text[length - 1] == ':') ++length;
    return file.substr(0, length);
}

// Only a drive's root ends in a backslash ("D:\"); a folder is never
// given with one otherwise.
AnsiText JoinPath(const AnsiText& folder, const char* name) {
    const std::size_t length = folder.size();
    const bool isRoot = length >= 2 && folder[length - 1] == '\\' && folder[length - 2] == ':';
    return isRoot && *name == '\\' ? folder + (name + 1) : folder + name;
}

AnsiText InStartFolder(const char* name) { return JoinPath(StartFolder, name); }

// The redirectors' own parts of a name begin with ';' (";Z:0000000000012345",
// ";LanmanRedirector"); what follows is the server and the share.
AnsiText UncNameOf(const AnsiText& nativeName) {
    static const char* const Redirectors[] = {"\\Device\\Mup\\", "\\Device\\LanmanRedirector\\"};
    for (const char* redirector : Redirectors) {
        const std::size_t length = std::strlen(redirector);
        if (nativeName.size() <= length || !CompareStringOrdinal(nativeName.c_str(), redirector, length)) continue;
        std::size_t server = length;
        while (server != AnsiText::npos && nativeName[server] == ';') {
            server = nativeName.find("\\", server);
            if (server != AnsiText::npos) ++server;
        }
        if (server == AnsiText::npos || nativeName.find("\\", server) == AnsiText::npos) return AnsiText();
        return "\\\\" + nativeName.substr(server);
    }
    return AnsiText();
}

namespace {

bool Enter(const AnsiText& folder) {
    StartFolder = folder;
    if (SetCurrentDir(folder)) return true;
    WriteRunLog("Start folder: ", folder.c_str(), " cannot be entered (", DescribeError(GetLastError()).c_str(), ")");
    return false;
}

}  // namespace

// An elevated run does not see the drive letters that its user mapped in his
// unelevated session, while its own file name keeps the letter it was started
// by: the kernel's name of its image tells the share.
bool EnterStartFolder() {
    if (!Enter(FolderOfFile(GetModuleFileNameA()))) {
        const AnsiText nativeName = QueryNativeImageNameA();
        const AnsiText share = UncNameOf(nativeName);
        if (share.empty()) {
            WriteRunLog("Start folder: the launcher's image is on no network share: ", nativeName.c_str());
            return false;
        }
        if (!Enter(FolderOfFile(share))) return false;
    }
    WriteRunLog("Start folder: ", StartFolder.c_str());
    return true;
}
