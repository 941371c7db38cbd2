// The command line: whatever the words, the result is what a plain reading
// of the switches gives (the same modes, log file, time-out and problem: a
// value attached or the next word that is no switch, a switch given twice, a
// time-out without an unattended mode), and the time-out stays within its 1 to
// 1440 minutes.
#include <algorithm>
#include <cstdint>
#include <set>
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

bool StartsAsSwitch(const std::string& word) { return !word.empty() && (word[0] == '/' || word[0] == '-'); }

bool IsSwitch(const std::string& word, const std::string& name) {
    if (!StartsAsSwitch(word) || word.size() != name.size() + 1) return false;
    for (std::size_t index = 0; index < name.size(); ++index) {
        char character = word[index + 1];
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
        if (character != name[index]) return false;
    }
    return true;
}

// Whether the word at the index is the switch of that name, which takes a
// value: attached after ':' or '=', else the next word where it is no switch
// (the index then moved on to it).
bool IsValueSwitch(const std::vector<std::string>& words, std::size_t& index, const std::string& name,
                   std::string& value) {
    const std::string& word = words[index];
    if (IsSwitch(word, name)) {
        value = index + 1 < words.size() && !StartsAsSwitch(words[index + 1]) ? words[++index] : "";
        return true;
    }
    if (word.size() < name.size() + 2 || !IsSwitch(word.substr(0, name.size() + 1), name)) return false;
    value = word.substr(name.size() + 2);
    return word[name.size() + 1] == ':' || word[name.size() + 1] == '=';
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
    bool Uninstalls = false;
    std::string LogFile;
    std::uint32_t TimeoutMinutes = 45;
    std::string Problem;
};

Reading Read(const std::vector<std::string>& words) {
    Reading reading;
    std::set<std::string> given;
    const auto fault = [&reading](const std::string& problem) {
        if (reading.Problem.empty()) reading.Problem = problem;
    };
    const auto meet = [&](const std::string& name) {
        if (!given.insert(name).second) fault("Given twice: /" + name);
    };
    for (std::size_t index = 0; index < words.size(); ++index) {
        const std::string& word = words[index];
        std::string value;
        if (IsSwitch(word, "quiet")) {
            meet("quiet");
            reading.Mode = RunMode::Quiet;
        } else if (IsSwitch(word, "passive")) {
            meet("passive");
            if (reading.Mode != RunMode::Quiet) reading.Mode = RunMode::Passive;
        } else if (IsSwitch(word, "?") || IsSwitch(word, "help")) {
            meet("?");
            reading.ShowsHelp = true;
        } else if (IsSwitch(word, "uninstall")) {
            meet("uninstall");
            reading.Uninstalls = true;
        } else if (IsSwitch(word, "norestart")) {
            meet("norestart");
        } else if (IsValueSwitch(words, index, "log", value)) {
            meet("log");
            if (value.empty() || StartsAsSwitch(value)) {
                fault("/log needs a file");
            } else {
                reading.LogFile = value;
            }
        } else if (IsValueSwitch(words, index, "timeout", value)) {
            meet("timeout");
            const std::uint32_t minutes = Minutes(value);
            if (minutes != 0) {
                reading.TimeoutMinutes = minutes;
            } else {
                fault("/timeout needs minutes from 1 to 1440");
            }
        } else {
            fault((StartsAsSwitch(word) ? "Unknown switch: " : "Unexpected word: ") + word);
        }
    }
    if (given.count("timeout") != 0 && reading.Mode == RunMode::Default && !reading.Uninstalls) {
        fault("/timeout needs /quiet or /passive");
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
    FUZZ_CHECK(line.Uninstalls == expected.Uninstalls);
    FUZZ_CHECK(Std(line.LogFile) == expected.LogFile);
    FUZZ_CHECK(line.TimeoutMinutes == expected.TimeoutMinutes);
    FUZZ_CHECK(Std(line.Problem) == expected.Problem);
    FUZZ_CHECK(line.TimeoutMinutes >= 1 && line.TimeoutMinutes <= LongestRunTimeoutMinutes);
    return 0;
}
