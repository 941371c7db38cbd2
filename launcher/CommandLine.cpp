// The command line: the unattended modes, the log's place, the setup's
// time-out, the usage.
#include "launcher/Launcher.h"

using namespace Platform;

namespace {

char Lower(char character) { return character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : character; }

bool IsSwitchWord(const char* word) { return word[0] == '/' || word[0] == '-'; }

// What follows the name in "/name..." or "-name..." (the name in any case),
// or null.
const char* AfterName(const char* argument, const char* name) {
    if (name == nullptr || !IsSwitchWord(argument)) return nullptr;
    const char* position = argument + 1;
    for (; *name != '\0'; ++position, ++name) {
        if (Lower(*position) != *name) return nullptr;
    }
    return position;
}

bool TakesValue(Switch which) { return which == Switch::Log || which == Switch::Timeout; }

// The row of the switch the argument names, or null. A switch that takes a
// value may have it attached, as other installers' habits write it
// ("/log:FILE", "/log=FILE"): value is then where it starts, else null.
const SwitchRow* FindSwitch(const char* argument, const char*& value) {
    for (const SwitchRow& row : Switches) {
        const char* end = AfterName(argument, row.Name);
        if (end == nullptr) end = AfterName(argument, row.Alias);
        if (end == nullptr) continue;
        value = *end == '\0' ? nullptr : end + 1;
        if (value == nullptr || (TakesValue(row.Which) && (*end == ':' || *end == '='))) return &row;
    }
    return nullptr;
}

// The first fault found is the one the run names.
void NoteProblem(CommandLine& line, const AnsiText& problem) {
    if (line.Problem.empty()) line.Problem = problem;
}

}  // namespace

AnsiText BuildUsageText() {
    AnsiText text = UsageHead;
    for (const SwitchRow& row : Switches) text += AnsiText(row.Usage) + "\r";
    return text + UsageAttachedValues + UsageExitCodes;
}

RunChoice ChooseRoad(const CommandLine& line, bool hasDesktop) {
    const bool isMadeQuiet = line.Mode == RunMode::Default && !line.Uninstalls && !hasDesktop;
    const RunMode mode = line.Mode == RunMode::Default && (line.Uninstalls || isMadeQuiet) ? RunMode::Quiet : line.Mode;
    const Road road = line.Uninstalls ? Road::Removal : mode == RunMode::Default ? Road::Desk : Road::UnattendedInstall;
    return {mode, road, isMadeQuiet};
}

CommandLine ParseCommandLine(int count, const char* (*argument)(int index)) {
    CommandLine line;
    std::uint32_t given = 0;  // a bit for each switch met
    if (count < 1) line.Problem = "The command line cannot be read in the system's code page";
    for (int index = 1; index < count; ++index) {
        const char* word = argument(index);
        const char* value = nullptr;
        const SwitchRow* found = FindSwitch(word, value);
        if (found == nullptr) {
            NoteProblem(line, AnsiText(IsSwitchWord(word) ? "Unknown switch: " : "Unexpected word: ") + word);
            continue;
        }
        // Given twice, a switch leaves the run to guess which one was meant.
        const std::uint32_t bit = 1u << static_cast<unsigned>(found->Which);
        if ((given & bit) != 0) NoteProblem(line, AnsiText("Given twice: /") + found->Name);
        given |= bit;
        // A value not attached is the next word, never a switch ("/log /quiet",
        // "/timeout /quiet"): that is read as the switch it is.
        if (TakesValue(found->Which) && value == nullptr) {
            value = index + 1 < count && !IsSwitchWord(argument(index + 1)) ? argument(++index) : "";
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
            case Switch::Log:
                if (value[0] == '\0' || IsSwitchWord(value)) {
                    NoteProblem(line, "/log needs a file");
                } else {
                    line.LogFile = value;
                }
                break;
            case Switch::Timeout: {
                // Digits only, counted no further than they can stay in range.
                std::uint32_t minutes = 0;
                for (; *value >= '0' && *value <= '9' && minutes <= LongestRunTimeoutMinutes; ++value) {
                    minutes = minutes * 10 + static_cast<std::uint32_t>(*value - '0');
                }
                if (*value == '\0' && minutes >= 1 && minutes <= LongestRunTimeoutMinutes) {
                    line.TimeoutMinutes = minutes;
                } else {
                    NoteProblem(line, "/timeout needs minutes from 1 to 1440");
                }
                break;
            }
        }
    }
    // The desk keeps no deadline: a time-out there would be ignored.
    const bool isUnattended = line.Mode != RunMode::Default || line.Uninstalls;
    if ((given & (1u << static_cast<unsigned>(Switch::Timeout))) != 0 && !isUnattended) {
        NoteProblem(line, "/timeout needs /quiet or /passive");
    }
    return line;
}
