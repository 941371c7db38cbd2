// One line of the run's log, whatever the pieces hold: the time, a space,
// every piece in order with its line breaks spelt \r and \n, then CRLF, and
// no other line break; handed over in parts that each fill at most the room
// and never split an escape.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/RunLog.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr char Time[] = "2026-12-18 10:15:00.042";

std::vector<std::string> Parts;
void KeepPart(const char* bytes, std::size_t length) { Parts.emplace_back(bytes, length); }

}  // namespace

// The input's first byte tells which of the five pieces are null (one bit
// each); the rest is split at NUL bytes into the pieces' texts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned nulls = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> texts;
    for (std::size_t start = 0; texts.size() < 5;) {
        const std::size_t end = rest.find('\0', start);
        texts.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const char* pieces[5] = {};
    // The line as units that no part may split: a character, an escape, the
    // line end; each unit's length at the offset it starts.
    std::string expected;
    std::vector<unsigned char> unitAt(sizeof Time + 2 * rest.size() + 3, 0);
    const auto add = [&](const char* unit, std::size_t length) {
        unitAt[expected.size()] = static_cast<unsigned char>(length);
        expected.append(unit, length);
    };
    for (const char* time = Time; *time != '\0'; ++time) add(time, 1);
    add(" ", 1);
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if ((nulls >> index & 1u) != 0) continue;
        pieces[index] = texts[index].c_str();
        for (const char& character : texts[index]) {
            if (character == '\r' || character == '\n') {
                add(character == '\r' ? "\\r" : "\\n", 2);
            } else {
                add(&character, 1);
            }
        }
    }
    add("\r\n", 2);

    Parts.clear();
    Platform::ComposeRunLogLine(Time, pieces, static_cast<int>(texts.size()), KeepPart);
    std::string line;
    for (std::size_t index = 0; index < Parts.size(); ++index) {
        const std::string& part = Parts[index];
        FUZZ_CHECK(!part.empty());
        FUZZ_CHECK(part.size() <= Platform::RunLogPart);
        line += part;
        FUZZ_CHECK(line.size() <= expected.size());
        if (index + 1 == Parts.size()) break;
        // A part ends where a unit starts, and only when that unit would not
        // fit into it.
        const std::size_t next = unitAt[line.size()];
        FUZZ_CHECK(next != 0);
        FUZZ_CHECK(part.size() + next > Platform::RunLogPart);
    }
    FUZZ_CHECK(line == expected);
    FUZZ_CHECK(line.find('\n') == line.size() - 1);
    FUZZ_CHECK(line.find('\r') == line.size() - 2);
    return 0;
}
