// Writing profile entries through the system's own profile functions.
#include <windows.h>

#include "platform/IniFile.h"

namespace Platform {

bool WriteIniString(const AnsiText& fileName, const char* section, const AnsiText& key, const AnsiText& value) {
    return ::WritePrivateProfileStringA(section, key.c_str(), value.c_str(), fileName.c_str()) != FALSE;
}

bool ReadIniString(const AnsiText& fileName, const char* section, const char* key, AnsiText& value) {
    // No value can hold a line break: this default tells a missing entry from an empty one.
    constexpr char Missing[] = "\n";
    char text[256] = "";
    ::GetPrivateProfileStringA(section, key, Missing, text, sizeof text, fileName.c_str());
    if (text[0] == '\n') return false;
    value = text;
    return true;
}

void FlushIniFile(const AnsiText& fileName) {
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName.c_str());
}

}  // namespace Platform
