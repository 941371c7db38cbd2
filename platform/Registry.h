// Reading an edition's uninstall registration: three plain outcomes.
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

}  // namespace Platform
