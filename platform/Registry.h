// Reading an edition's uninstall registration: three plain outcomes; and the
// few operations on a key of the launcher's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/AnsiText.h"

namespace Platform {

enum class RegistrationState {
    NotRegistered,  // the key is absent, or opening it with all access is refused
    Unreadable,     // the value exists but is no text, or its data cannot be fetched
    Registered,     // Text holds the value (empty when missing or of zero length)
};

struct UninstallReading {
    RegistrationState State = RegistrationState::NotRegistered;
    AnsiText Text;
    bool IsValueMissing = false;  // the key is there without a value UninstallString
};

constexpr std::uint32_t RegNone = 0;
constexpr std::uint32_t RegSz = 1;
constexpr std::uint32_t RegExpandSz = 2;
constexpr std::uint32_t RegBinary = 3;
constexpr std::uint32_t RegDword = 4;
constexpr std::uint32_t RegMultiSz = 7;

// Reads UninstallString of the key under HKEY_LOCAL_MACHINE, opened without
// creating it and with KEY_ALL_ACCESS.
UninstallReading ReadUninstallString(const char* key);

// The bytes of a value under HKEY_LOCAL_MACHINE as stored, a multi-string's
// NULs and all, the key opened for reading only; empty when there is none.
AnsiText ReadRegistryValueBytes(const char* key, const char* name);

// The reading rules for a fetched value: zero length is an empty text; a text
// type gives its bytes up to the first NUL, stored terminator or not, with
// environment references left as stored; any other type is unreadable.
UninstallReading DecodeUninstallValue(std::uint32_t type, const unsigned char* data, std::size_t size);

// --- a key of the launcher's own -----------------------------------------
// A key under HKEY_LOCAL_MACHINE in the 32-bit view, open until RegCloseKey.
using RegistryKey = void*;

// Creates the key, or opens it when it exists, for writing; null when refused.
RegistryKey RegCreateKeyExA(const char* key);
// Opens an existing key for reading; null when it is absent or refused.
RegistryKey RegOpenKeyExA(const char* key);
void RegCloseKey(RegistryKey key);
// Sets a value of the type, with the data as given.
bool RegSetValueExA(RegistryKey key, const char* name, std::uint32_t type, const void* data, std::uint32_t size);
// The value's type and its data, whatever their length; false when it is
// absent or cannot be fetched.
bool RegQueryValueExA(RegistryKey key, const char* name, std::uint32_t& type, AnsiText& data);
// Returns once the key's changes are on disk.
bool RegFlushKey(RegistryKey key);
// Deletes the key, which holds no keys; false when it is absent or refused.
bool RegDeleteKeyExA(const char* key);

}  // namespace Platform
