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

// The row of the switch the argument names, or null.
const SwitchRow* FindSwitch(const char* argument) {
    for (const SwitchRow& row : Switches) {
        if (IsSwitch(argument, row.Name) || (row.Alias != nullptr && IsSwitch(argument, row.Alias))) return &row;
    }
    return nullptr;
}

}  // namespace

AnsiText BuildUsageText() {
    AnsiText text = UsageHead;
    for (const SwitchRow& row : Switches) text += AnsiText(row.Usage) + "\r";
    return text + UsageExitCodes;
}

RunChoice ChooseRoad(const CommandLine& line, bool hasDesktop) {
    const bool isMadeQuiet = line.Mode == RunMode::Default && !line.Uninstalls && !hasDesktop;
    const RunMode mode = line.Mode == RunMode::Default && (line.Uninstalls || isMadeQuiet) ? RunMode::Quiet : line.Mode;
    const Road road = line.Uninstalls ? Road::Removal : mode == RunMode::Default ? Road::Desk : Road::UnattendedInstall;
    return {mode, road, isMadeQuiet};
}

CommandLine ParseCommandLine(int count, const char* (*argument)(int index)) {
    CommandLine line;
    for (int index = 1; index < count; ++index) {
        const char* word = argument(index);
        const SwitchRow* found = FindSwitch(word);
        if (found == nullptr) {
            if (line.Problem.empty()) {
                line.Problem = AnsiText(word[0] == '/' || word[0] == '-' ? "Unknown switch: " : "Unexpected word: ") + word;
            }
            continue;
        }
        switch (found->Which) {
            case Switch::Quiet:
                line.Mode = RunMode::Quiet;
                break;
            case Switch::Passive:
                // Quiet wins over passive, whichever comes first.
                if (line.Mode != RunMode::Quiet) line.Mode = RunMode::Passive;
                break;
            case Switch::Help:
                line.ShowsHelp = true;
                break;
            case Switch::Uninstall:
                line.Uninstalls = true;
                break;
            case Switch::NoRestart:
                // The launcher never restarts a machine: a switch given by habit.
                break;
            case Switch::Log: {
                // A switch after it is the next switch, never a file ("/log /quiet").
                const char* file = index + 1 < count ? argument(index + 1) : "";
                if (file[0] == '\0' || file[0] == '/' || file[0] == '-') {
                    if (line.Problem.empty()) line.Problem = "/log needs a file";
                    break;
                }
                line.LogFile = file;
                ++index;
                break;
            }
            case Switch::Timeout: {
                // Digits only, counted no further than they can stay in range.
                const char* digit = index + 1 < count ? argument(++index) : "";
                std::uint32_t minutes = 0;
                for (; *digit >= '0' && *digit <= '9' && minutes <= LongestRunTimeoutMinutes; ++digit) {
                    minutes = minutes * 10 + static_cast<std::uint32_t>(*digit - '0');
                }
                if (*digit == '\0' && minutes >= 1 && minutes <= LongestRunTimeoutMinutes) {
                    line.TimeoutMinutes = minutes;
                } else if (line.Problem.empty()) {
                    line.Problem = "/timeout needs minutes from 1 to 1440";
                }
                break;
            }
        }
    }
    return line;
}
