// The upgrade question: fixed lines around the folder, whatever the folder.
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "upgrade/Upgrade.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder(reinterpret_cast<const char*>(data), size);
    const std::string question = BuildUpgradeQuestion(folder);
    const std::string head = "Previous Orvanta 2001 installation has been detected in\r";
    const std::string rest =
        "\r\rDo you want to upgrade the existing installation?\r\r"
        "Selecting Yes is recommended, the existing user data will remain.\r"
        "By choosing No, you can install to another folder.";
    FUZZ_CHECK(question.size() == head.size() + folder.size() + rest.size());
    FUZZ_CHECK(question.compare(0, head.size(), head) == 0);
    FUZZ_CHECK(question.compare(head.size(), folder.size(), folder) == 0);
    FUZZ_CHECK(question.compare(head.size() + folder.size(), rest.size(), rest) == 0);
    return 0;
}
