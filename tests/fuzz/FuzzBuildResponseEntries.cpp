// The response file's entries: the folder four times, the components numbered
// from 1 without gaps, the count matching, "Component-0" last.
#include <cstdint>
#include <set>
#include <string>

#include "steps/Steps.h"
#include "tests/common/TextSupport.h"
#include "tests/fuzz/FuzzSupport.h"

using Platform::Ansi;
using Platform::Std;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool quorvel = (data[0] & 1) != 0;
    const bool networkTools = (data[0] & 2) != 0;
    const std::string folder(reinterpret_cast<const char*>(data + 1), size - 1);
    const ResponseEntries entries = BuildResponseEntries(Ansi(folder), quorvel, networkTools);
    const int components = (quorvel ? 1 : 0) + (networkTools ? 1 : 0);
    FUZZ_CHECK(entries.Count == 6 + components);
    FUZZ_CHECK(entries.Count <= ResponseEntries::Capacity);
    for (int index = 0; index < 4; ++index) FUZZ_CHECK(Std(entries.Entries[index].Value) == folder);
    std::set<std::string> keys;
    for (int index = 0; index < components; ++index) {
        const ResponseEntry& entry = entries.Entries[4 + index];
        FUZZ_CHECK(Std(entry.Key) == "Component-" + std::to_string(index + 1));
        FUZZ_CHECK(keys.insert(Std(entry.Key)).second);
    }
    const ResponseEntry& count = entries.Entries[4 + components];
    FUZZ_CHECK(Std(count.Key) == "Component-count" && Std(count.Value) == std::to_string(components + 1));
    const ResponseEntry& last = entries.Entries[entries.Count - 1];
    FUZZ_CHECK(Std(last.Key) == "Component-0" && Std(last.Value) == "Orvanta Typing Tutor");
    int statusTexts = 0;
    for (int index = 0; index < entries.Count; ++index) statusTexts += entries.Entries[index].StatusAfter != nullptr;
    FUZZ_CHECK(statusTexts == (networkTools ? 2 : 1));
    for (int index = 0; index < entries.Count; ++index) FUZZ_CHECK(entries.Entries[index].Section != nullptr);
    return 0;
}
