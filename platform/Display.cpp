// The rule that scales a size from one DPI to another, for the frame and the
// message font alike.
#include "platform/Display.h"

namespace Platform {

int ScaleByDpi(int value, std::uint32_t dpi, std::uint32_t fromDpi) {
    if (fromDpi == 0) return value;
    const std::int64_t product = static_cast<std::int64_t>(value) * dpi;
    const std::int64_t half = fromDpi / 2;
    return static_cast<int>(product >= 0 ? (product + half) / fromDpi : -((-product + half) / fromDpi));
}

}  // namespace Platform
