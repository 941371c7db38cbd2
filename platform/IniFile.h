// Writing entries of a Windows profile (INI) file through the system's own
// profile functions, which replace a key in place, append a missing key to
// its section and a missing section to the file, and remove nothing.
#pragma once

#include <stdexcept>
#include <string>

namespace Platform {

// Raised when the system refuses a write; the message names the whole file.
struct IniFileError : std::runtime_error {
    explicit IniFileError(const std::string& fileName) : std::runtime_error("Unable to write to " + fileName) {}
};

// One entry; throws IniFileError when the write is refused.
void WriteIniString(const std::string& fileName, const char* section, const std::string& key,
                    const std::string& value);
// Makes the system write its cached copy of the file to disk; the result is
// of no use to the caller (Wine answers false where Windows answers true).
void FlushIniFile(const std::string& fileName);

}  // namespace Platform
