// The uninstaller's command: the prefix and the whole tail from the first
// marker, within 1,024 characters, or none at all.
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "upgrade/Upgrade.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> command = BuildUninstallCommand(value);
    const std::size_t marker = value.find("-f\"");
    const bool fits = marker != std::string::npos && value.size() - marker <= 1007;
    FUZZ_CHECK(command.has_value() == fits);
    if (!command) return 0;
    FUZZ_CHECK(command->size() <= 1024);
    FUZZ_CHECK(command->compare(0, 17, "uninst.exe -y -a ") == 0);
    FUZZ_CHECK(command->substr(17) == value.substr(marker));
    return 0;
}
