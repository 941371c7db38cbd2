// Writing entries of a Windows profile (INI) file through the system's own
// profile functions, which replace a key in place, append a missing key to
// its section and a missing section to the file, and remove nothing.
#pragma once

#include "platform/AnsiText.h"

namespace Platform {

// One entry; false when the system refuses the write.
bool WriteIniString(const AnsiText& fileName, const char* section, const AnsiText& key, const AnsiText& value);
// The entry's value; false when the file, its section or the key is missing.
bool ReadIniString(const AnsiText& fileName, const char* section, const char* key, AnsiText& value);
// Makes the system write its cached copy of the file to disk; the result is
// of no use to the caller (Wine answers false where Windows answers true).
void FlushIniFile(const AnsiText& fileName);

}  // namespace Platform
