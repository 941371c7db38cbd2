// The uninstaller's command: never longer than its 1,024 characters and never
// cut short; the prefix, then the value's whole tail from its first marker.
#include <cstdint>
#include <string>

#include "platform/Engine.h"
#include "steps/Steps.h"
#include "tests/common/TextSupport.h"
#include "tests/fuzz/FuzzSupport.h"

using Platform::Ansi;
using Platform::Std;

namespace {

const std::string Prefix = Engine::UninstallCommandPrefix;
const std::string Marker = Engine::FolderMarker;
constexpr std::size_t Capacity = Engine::UninstallCommandCapacity;

std::string Command(const std::string& value) { return Std(BuildUninstallCommand(Ansi(value))); }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const std::string command = Command(value);
    const std::size_t marker = value.find(Marker);
    if (marker == std::string::npos) {
        FUZZ_CHECK(command.empty());
        return 0;
    }
    // Whatever stands before the first marker is left behind.
    FUZZ_CHECK(Command(value.substr(marker)) == command);
    if (command.empty()) {
        // Refused only for the length, and right at the limit: the same value
        // cut to the longest tail that fits gives a command of the whole
        // capacity.
        FUZZ_CHECK(Prefix.size() + (value.size() - marker) > Capacity);
        FUZZ_CHECK(Command(value.substr(0, marker + (Capacity - Prefix.size()))).size() == Capacity);
        return 0;
    }
    FUZZ_CHECK(command.size() <= Capacity);
    FUZZ_CHECK(command.compare(0, Prefix.size(), Prefix) == 0);
    const std::string tail = command.substr(Prefix.size());
    FUZZ_CHECK(EndsWith(value, tail));
    FUZZ_CHECK(tail.compare(0, Marker.size(), Marker) == 0);
    // The tail starts at the first marker, not at a later one.
    FUZZ_CHECK(value.size() - tail.size() == marker);
    return 0;
}
