// A registry value's type and raw bytes to the three outcomes: text only from
// text types, cut at the first NUL, never longer than the data.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Registry.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t type = data[0] % 12;  // the common types and a few others
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;
    const UninstallReading reading = DecodeUninstallValue(type, bytes, length);
    if (length == 0) {
        FUZZ_CHECK(reading.State == RegistrationState::Registered && reading.Text.empty());
        return 0;
    }
    if (type != RegSz && type != RegExpandSz) {
        FUZZ_CHECK(reading.State == RegistrationState::Unreadable && reading.Text.empty());
        return 0;
    }
    FUZZ_CHECK(reading.State == RegistrationState::Registered);
    FUZZ_CHECK(reading.Text.size() <= length);
    FUZZ_CHECK(reading.Text.find('\0') == std::string::npos);
    FUZZ_CHECK(std::memcmp(reading.Text.data(), bytes, reading.Text.size()) == 0);
    FUZZ_CHECK(reading.Text.size() == length || bytes[reading.Text.size()] == 0);
    return 0;
}
