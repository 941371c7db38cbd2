// The setup log's result code: read only from a whole decimal number of at
// most nine digits with an optional sign, and then exactly that number; any
// other text leaves the code as it was.
#include <cstdint>
#include <string>

#include "steps/Steps.h"
#include "tests/common/TextSupport.h"
#include "tests/fuzz/FuzzSupport.h"

using Platform::Ansi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t signs = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::string digits = text.substr(signs);
    const bool isNumber =
        !digits.empty() && digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string::npos;
    constexpr int Untouched = 0x5EED;
    int code = Untouched;
    const bool parsed = ParseResultCode(Ansi(text), code);
    FUZZ_CHECK(parsed == isNumber);
    if (!isNumber) {
        FUZZ_CHECK(code == Untouched);
        return 0;
    }
    const long number = std::stol(digits);
    FUZZ_CHECK(code == (text[0] == '-' ? -number : number));
    return 0;
}
