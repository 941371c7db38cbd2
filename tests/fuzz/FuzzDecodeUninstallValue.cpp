// A registry value's type and raw bytes to the three outcomes: text only from
// text types, cut at the first NUL, never longer than the data.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Registry.h"
#include "tests/common/TextSupport.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t type = data[0] % 12;  // the common types and a few others
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;
    const UninstallReading reading = DecodeUninstallValue(type, bytes, length);
    const std::string text = Std(reading.Text);
    if (length == 0) {
        FUZZ_CHECK(reading.State == RegistrationState::Registered && text.empty());
        return 0;
    }
    if (type != RegSz && type != RegExpandSz) {
        FUZZ_CHECK(reading.State == RegistrationState::Unreadable && text.empty());
        return 0;
    }
    FUZZ_CHECK(reading.State == RegistrationState::Registered);
    FUZZ_CHECK(text.size() <= length);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(std::memcmp(text.data(), bytes, text.size()) == 0);
    FUZZ_CHECK(text.size() == length || bytes[text.size()] == 0);
    // Always terminated, whether the data was or not.
    FUZZ_CHECK(reading.Text.c_str()[reading.Text.size()] == '\0');
    return 0;
}
