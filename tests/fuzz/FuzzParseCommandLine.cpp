// The command line: whatever the words, the result is what a plain reading
// of the switches gives (the same modes, log file, time-out and problem), and
// the time-out stays within its 1 to 1440 minutes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/Launcher.h"
#include "tests/common/TextSupport.h"
#include "tests/fuzz/FuzzSupport.h"

using Platform::Std;

namespace {

// The words, split at NUL bytes, as the C run time hands them over.
std::vector<std::string> Words;
const char* WordAt(int index) {
    return index == 0 ? "OrvantaSetup.exe" : Words[static_cast<std::size_t>(index - 1)].c_str();
}

bool IsSwitch(const std::string& word, const std::string& name) {
    if (word.empty() || (word[0] != '/' && word[0] != '-') || word.size() != name.size() + 1) return false;
    for (std::size_t index = 0; index < name.size(); ++index) {
        char character = word[index + 1];
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
        if (character != name[index]) return false;
    }
    return true;
}

// Digits only, 1 to 1440 however many leading zeros; 0 for anything else.
std::uint32_t Minutes(const std::string& word) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return 0;
    const std::string digits = word.substr(std::min(word.find_first_not_of('0'), word.size()));
    if (digits.size() > 4) return 0;
    const std::uint32_t minutes = digits.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(digits));
    return minutes <= 1440 ? minutes : 0;
}

struct Reading {
    RunMode Mode = RunMode::Default;
    bool ShowsHelp = false;
    std::string LogFile;
    std::uint32_t TimeoutMinutes = 45;
    std::string Problem;
};

Reading Read(const std::vector<std::string>& words) {
    Reading reading;
    for (std::size_t index = 0; index < words.size(); ++index) {
        const std::string& word = words[index];
        const bool hasNext = index + 1 < words.size();
        if (IsSwitch(word, "quiet")) {
            reading.Mode = RunMode::Quiet;
        } else if (IsSwitch(word, "passive")) {
            if (reading.Mode != RunMode::Quiet) reading.Mode = RunMode::Passive;
        } else if (IsSwitch(word, "?") || IsSwitch(word, "help")) {
            reading.ShowsHelp = true;
        } else if (IsSwitch(word, "log")) {
            if (!hasNext || words[index + 1].empty()) {
                reading.Problem = "/log without a file";
            } else {
                reading.LogFile = words[++index];
            }
        } else if (IsSwitch(word, "timeout")) {
            const std::uint32_t minutes = hasNext ? Minutes(words[++index]) : 0;
            if (minutes != 0) {
                reading.TimeoutMinutes = minutes;
            } else if (reading.Problem.empty()) {
                reading.Problem = "/timeout needs 1 to 1440";
            }
        } else if (reading.Problem.empty()) {
            reading.Problem =
                (!word.empty() && (word[0] == '/' || word[0] == '-') ? "unknown switch " : "unexpected word ") + word;
        }
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Words.clear();
    std::string word;
    for (std::size_t index = 0; index < size; ++index) {
        if (data[index] != 0) {
            word += static_cast<char>(data[index]);
            continue;
        }
        Words.push_back(word);
        word.clear();
    }
    if (size != 0) Words.push_back(word);
    if (Words.size() > 64) return 0;
    const CommandLine line = ParseCommandLine(static_cast<int>(Words.size()) + 1, WordAt);
    const Reading expected = Read(Words);
    FUZZ_CHECK(line.Mode == expected.Mode);
    FUZZ_CHECK(line.ShowsHelp == expected.ShowsHelp);
    FUZZ_CHECK(Std(line.LogFile) == expected.LogFile);
    FUZZ_CHECK(line.TimeoutMinutes == expected.TimeoutMinutes);
    FUZZ_CHECK(Std(line.Problem) == expected.Problem);
    FUZZ_CHECK(line.TimeoutMinutes >= 1 && line.TimeoutMinutes <= LongestRunTimeoutMinutes);
    return 0;
}
