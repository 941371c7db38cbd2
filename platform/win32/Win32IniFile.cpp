// Writing profile entries through the system's own profile functions.
#include "platform/IniFile.h"
#include "platform/win32/Win32Internal.h"

namespace Platform {

bool WriteIniString(const AnsiText& fileName, const char* section, const AnsiText& key, const AnsiText& value) {
    return ::WritePrivateProfileStringA(section, key.c_str(), value.c_str(), fileName.c_str()) != FALSE;
}

void FlushIniFile(const AnsiText& fileName) {
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName.c_str());
}

}  // namespace Platform
