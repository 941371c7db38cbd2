// Writing profile entries through the system's own profile functions.
#include "platform/IniFile.h"
#include "platform/win32/Win32Internal.h"

namespace Platform {

void WriteIniString(const std::string& fileName, const char* section, const std::string& key,
                    const std::string& value) {
    if (!::WritePrivateProfileStringA(section, key.c_str(), value.c_str(), fileName.c_str())) {
        throw IniFileError(fileName);
    }
}

void FlushIniFile(const std::string& fileName) {
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName.c_str());
}

}  // namespace Platform
