// The reading rules that turn a fetched registry value into an outcome.
#include "platform/Registry.h"

#include <cstring>

namespace Platform {

UninstallReading DecodeUninstallValue(std::uint32_t type, const unsigned char* data, std::size_t size) {
    UninstallReading reading;
    reading.State = RegistrationState::Registered;
    if (size == 0) return reading;
    if (type != RegSz && type != RegExpandSz) {
        reading.State = RegistrationState::Unreadable;
        return reading;
    }
    const void* terminator = std::memchr(data, 0, size);
    const std::size_t length =
        terminator ? static_cast<std::size_t>(static_cast<const unsigned char*>(terminator) - data) : size;
    reading.Text = AnsiText(reinterpret_cast<const char*>(data), length);
    return reading;
}

}  // namespace Platform
