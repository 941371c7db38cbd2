// The command line: the unattended modes, the log's place, the setup's
// time-out, the usage.
#include "launcher/Launcher.h"

using namespace Platform;

namespace {

char Lower(char character) { return character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : character; }

// "/name" or "-name", the name in any case.
bool IsSwitch(const char* argument, const char* name) {
    if (argument[0] != '/' && argument[0] != '-') return false;
    const char* position = argument + 1;
    for (; *name != '\0'; ++position, ++name) {
        if (Lower(*position) != *name) return false;
    }
    return *position == '\0';
}

}  // namespace

CommandLine ParseCommandLine(int count, const char* (*argument)(int index)) {
    CommandLine line;
    for (int index = 1; index < count; ++index) {
        const char* word = argument(index);
        if (IsSwitch(word, "quiet")) {
            line.Mode = RunMode::Quiet;
        } else if (IsSwitch(word, "passive")) {
            // Quiet wins over passive, whichever comes first.
            if (line.Mode != RunMode::Quiet) line.Mode = RunMode::Passive;
        } else if (IsSwitch(word, "?") || IsSwitch(word, "help")) {
            line.ShowsHelp = true;
        } else if (IsSwitch(word, "log")) {
            if (index + 1 == count || argument(index + 1)[0] == '\0') {
                line.Problem = "/log without a file";
                continue;
            }
            line.LogFile = argument(++index);
        } else if (IsSwitch(word, "timeout")) {
            // Digits only, counted no further than they can stay in range.
            const char* digit = index + 1 < count ? argument(++index) : "";
            std::uint32_t minutes = 0;
            for (; *digit >= '0' && *digit <= '9' && minutes <= LongestRunTimeoutMinutes; ++digit) {
                minutes = minutes * 10 + static_cast<std::uint32_t>(*digit - '0');
            }
            if (*digit == '\0' && minutes >= 1 && minutes <= LongestRunTimeoutMinutes) {
                line.TimeoutMinutes = minutes;
            } else if (line.Problem.empty()) {
                line.Problem = "/timeout needs 1 to 1440";
            }
        } else if (line.Problem.empty()) {
            line.Problem = AnsiText(word[0] == '/' || word[0] == '-' ? "unknown switch " : "unexpected word ") + word;
        }
    }
    return line;
}
