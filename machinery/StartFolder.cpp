// The start folder: where the launcher's own file is, whatever folder it was
// started in, so that setup.exe and its response file always come from the
// same place, beside the launcher.
#include "machinery/StartFolder.h"
#include "platform/Platform.h"
#include "platform/RunLog.h"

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

void EnterStartFolder() {
    StartFolder = FolderOfFile(GetModuleFileNameA());
    SetCurrentDir(StartFolder);
    WriteRunLog("Start folder: ", StartFolder.c_str());
}
