// The response file's entries: the folder four times, the components numbered
// from 1 without gaps, the count matching, "Component-0" last.
#include <cstdint>
#include <set>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "upgrade/Upgrade.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool quorvel = (data[0] & 1) != 0;
    const bool networkTools = (data[0] & 2) != 0;
    const std::string folder(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<ResponseEntry> entries = BuildResponseEntries(folder, quorvel, networkTools);
    const std::size_t components = (quorvel ? 1 : 0) + (networkTools ? 1 : 0);
    FUZZ_CHECK(entries.size() == 6 + components);
    for (std::size_t index = 0; index < 4; ++index) FUZZ_CHECK(entries[index].Value == folder);
    std::set<std::string> keys;
    for (std::size_t index = 0; index < components; ++index) {
        const ResponseEntry& entry = entries[4 + index];
        FUZZ_CHECK(entry.Key == "Component-" + std::to_string(index + 1));
        FUZZ_CHECK(keys.insert(entry.Key).second);
    }
    FUZZ_CHECK(entries[4 + components].Key == "Component-count");
    FUZZ_CHECK(entries[4 + components].Value == std::to_string(components + 1));
    FUZZ_CHECK(entries.back().Key == "Component-0" && entries.back().Value == "Orvanta Typing Tutor");
    int statusTexts = 0;
    for (const ResponseEntry& entry : entries) statusTexts += entry.StatusAfter != nullptr;
    FUZZ_CHECK(statusTexts == (networkTools ? 2 : 1));
    return 0;
}
