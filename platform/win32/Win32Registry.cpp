// Reading an uninstall registration, and a value's bytes, from the real registry.
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/win32/Win32Internal.h"

namespace Platform {

namespace {

struct KeyCloser {
    HKEY Key;
    ~KeyCloser() { ::RegCloseKey(Key); }
};

}  // namespace

// A 32-bit process reads the 32-bit view, where the 32-bit engine writes.
UninstallReading ReadUninstallString(const char* keyName) {
    UninstallReading reading;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return reading;
    const KeyCloser closer{key};
    DWORD type = 0;
    DWORD size = 0;
    LONG result = ::RegQueryValueExA(key, Engine::UninstallValueName, nullptr, &type, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND) {
        reading.State = RegistrationState::Registered;
        reading.IsValueMissing = true;
        return reading;
    }
    // The value may grow between the size query and the read: ask again with
    // the size the system reports, never with a fixed buffer.
    AnsiText buffer;
    for (int attempt = 0; attempt < 8 && (result == ERROR_SUCCESS || result == ERROR_MORE_DATA); ++attempt) {
        if (size == MAXDWORD) break;
        auto* data = reinterpret_cast<unsigned char*>(buffer.data(size + 1));
        DWORD fetched = size + 1;
        result = ::RegQueryValueExA(key, Engine::UninstallValueName, nullptr, &type, data, &fetched);
        if (result == ERROR_SUCCESS) return DecodeUninstallValue(type, data, fetched);
        size = fetched;
    }
    reading.State = RegistrationState::Unreadable;
    return reading;
}

// Asked again with the size the system reports while the value grows.
AnsiText ReadRegistryValueBytes(const char* key, const char* name) {
    AnsiText bytes;
    DWORD size = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const LONG result =
            ::RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_ANY | RRF_NOEXPAND, nullptr, bytes.data(size), &size);
        if (result == ERROR_SUCCESS) {
            bytes.resize(size);
            return bytes;
        }
        if (result != ERROR_MORE_DATA) break;
    }
    bytes.clear();
    return bytes;
}

}  // namespace Platform
