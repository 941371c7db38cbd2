// Cutting the folder: found exactly when the marker is there, and the folder is
// what stands between the marker and one character before the first stem.
#include <cstdint>
#include <string>

#include "steps/Steps.h"
#include "tests/common/TextSupport.h"
#include "tests/fuzz/FuzzSupport.h"

using Platform::Ansi;
using Platform::Std;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const FolderCut cut = ExtractInstallFolder(Ansi(value));
    const std::string folder = Std(cut.Folder);
    const std::size_t marker = value.find("-f\"");
    FUZZ_CHECK(cut.Found == (marker != std::string::npos));
    if (!cut.Found) {
        FUZZ_CHECK(folder.empty());
        return 0;
    }
    const std::string tail = value.substr(marker + 3);
    FUZZ_CHECK(tail.compare(0, folder.size(), folder) == 0);
    const std::size_t stem = tail.find("DeIsL");
    if (!folder.empty()) {
        FUZZ_CHECK(stem == folder.size() + 1);
        FUZZ_CHECK(folder.find("DeIsL") == std::string::npos);
    } else {
        FUZZ_CHECK(stem == std::string::npos || stem < 2);
    }
    return 0;
}
