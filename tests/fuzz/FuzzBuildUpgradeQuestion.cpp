// The upgrade question: the folder whole on a line of its own, the second, and
// every other line the same whatever the folder.
#include <algorithm>
#include <cstdint>
#include <string>

#include "steps/Steps.h"
#include "tests/common/TextSupport.h"
#include "tests/fuzz/FuzzSupport.h"

using Platform::Ansi;
using Platform::Std;

namespace {

std::size_t Count(const std::string& text, char character) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), character));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder(reinterpret_cast<const char*>(data), size);
    const std::string question = Std(BuildUpgradeQuestion(Ansi(folder)));
    // The question without a folder is what any question is once its folder
    // is taken out.
    static const std::string fixed = Std(BuildUpgradeQuestion(Platform::AnsiText()));
    static const std::size_t firstBreak = fixed.find('\r');
    FUZZ_CHECK(firstBreak != std::string::npos && firstBreak > 0);
    const std::size_t folderEnd = firstBreak + 1 + folder.size();

    FUZZ_CHECK(question.size() == fixed.size() + folder.size());
    FUZZ_CHECK(question.compare(0, firstBreak + 1, fixed, 0, firstBreak + 1) == 0);
    FUZZ_CHECK(question.compare(firstBreak + 1, folder.size(), folder) == 0);
    FUZZ_CHECK(question.compare(folderEnd, std::string::npos, fixed, firstBreak + 1, std::string::npos) == 0);
    // The folder's line ends with the folder, even an empty one.
    FUZZ_CHECK(folderEnd < question.size() && question[folderEnd] == '\r');
    if (folder.find('\r') == std::string::npos) {
        const std::size_t secondBreak = question.find('\r', firstBreak + 1);
        FUZZ_CHECK(question.substr(firstBreak + 1, secondBreak - firstBreak - 1) == folder);
    }
    // A message box breaks lines at carriage returns: the question brings no
    // line feeds and no terminators of its own into the box.
    FUZZ_CHECK(Count(question, '\r') == Count(fixed, '\r') + Count(folder, '\r'));
    FUZZ_CHECK(Count(question, '\n') == Count(folder, '\n'));
    FUZZ_CHECK(Count(question, '\0') == Count(folder, '\0'));
    return 0;
}
