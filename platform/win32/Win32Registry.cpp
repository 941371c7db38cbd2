// Reading an uninstall registration, a value's bytes, and the launcher's own key,
// in the real registry.
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/win32/Win32Internal.h"

namespace Platform {

namespace {

struct KeyCloser {
    HKEY Key;
    ~KeyCloser() { ::RegCloseKey(Key); }
};

// ERROR_SUCCESS with the data in the buffer, ERROR_FILE_NOT_FOUND when the
// value is absent, any other code when its data cannot be fetched. The value
// may grow between the size query and the read: it is asked for again with
// the size the system reports, never with a fixed buffer.
LONG QueryValue(HKEY key, const char* name, DWORD& type, AnsiText& buffer) {
    DWORD size = 0;
    LONG result = ::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND) return result;
    for (int attempt = 0; attempt < 8 && (result == ERROR_SUCCESS || result == ERROR_MORE_DATA); ++attempt) {
        if (size == MAXDWORD) break;
        DWORD fetched = size + 1;
        result = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data(fetched)), &fetched);
        if (result == ERROR_SUCCESS) {
            buffer.resize(fetched);
            return result;
        }
        size = fetched;
    }
    return ERROR_INVALID_DATA;
}

}  // namespace

// A 32-bit process reads the 32-bit view, where the 32-bit engine writes.
UninstallReading ReadUninstallString(const char* keyName) {
    UninstallReading reading;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return reading;
    const KeyCloser closer{key};
    DWORD type = 0;
    AnsiText buffer;
    const LONG result = QueryValue(key, Engine::UninstallValueName, type, buffer);
    if (result == ERROR_SUCCESS) {
        return DecodeUninstallValue(type, reinterpret_cast<const unsigned char*>(buffer.c_str()), buffer.size());
    }
    reading.State = result == ERROR_FILE_NOT_FOUND ? RegistrationState::Registered : RegistrationState::Unreadable;
    reading.IsValueMissing = result == ERROR_FILE_NOT_FOUND;
    return reading;
}

RegistryKey RegCreateKeyExA(const char* keyName) {
    HKEY key = nullptr;
    const LONG result = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    return result == ERROR_SUCCESS ? key : nullptr;
}

RegistryKey RegOpenKeyExA(const char* keyName) {
    HKEY key = nullptr;
    const LONG result = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key);
    return result == ERROR_SUCCESS ? key : nullptr;
}

void RegCloseKey(RegistryKey key) { ::RegCloseKey(static_cast<HKEY>(key)); }

bool RegSetValueExA(RegistryKey key, const char* name, std::uint32_t type, const void* data, std::uint32_t size) {
    return ::RegSetValueExA(static_cast<HKEY>(key), name, 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

bool RegQueryValueExA(RegistryKey key, const char* name, std::uint32_t& type, AnsiText& data) {
    DWORD valueType = 0;
    const bool fetched = QueryValue(static_cast<HKEY>(key), name, valueType, data) == ERROR_SUCCESS;
    type = valueType;
    return fetched;
}

bool RegFlushKey(RegistryKey key) { return ::RegFlushKey(static_cast<HKEY>(key)) == ERROR_SUCCESS; }

bool RegDeleteKeyExA(const char* keyName) {
    return ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, keyName, KEY_WOW64_32KEY, 0) == ERROR_SUCCESS;
}

// Asked again with the size the system reports while the value grows.
AnsiText ReadRegistryValueBytes(const char* keyName, const char* name) {
    AnsiText bytes;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return bytes;
    const KeyCloser closer{key};
    DWORD type = 0;
    if (QueryValue(key, name, type, bytes) != ERROR_SUCCESS) bytes.clear();
    return bytes;
}

}  // namespace Platform
