// The launcher's own text type: what the launcher relies on of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/AnsiText.h"
#include "tests/common/TextSupport.h"

using Platform::AnsiText;
using Platform::DecimalText;

namespace {

TEST(AnsiText, StartsEmptyAndTerminatedWithoutHoldingMemory) {
    const AnsiText empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(AnsiText(nullptr), "");
    EXPECT_EQ(AnsiText(""), empty);
}

TEST(AnsiText, KeepsEveryByteUpToItsLengthWithAnEmbeddedNul) {
    const AnsiText text("a\0b\xE9", 4);
    EXPECT_EQ(text.size(), 4u);
    EXPECT_EQ(text[1], '\0');
    EXPECT_EQ(text[3], '\xE9');
    EXPECT_EQ(text.c_str()[4], '\0');
    EXPECT_NE(text, "a") << "a comparison with a literal counts the whole length";
    EXPECT_EQ(text, std::string("a\0b\xE9", 4));
}

TEST(AnsiText, AppendsTextsCharactersAndItselfAsItGrows) {
    AnsiText text = "C:\\Setup";
    text += "\\setup.iss";
    text += '.';
    EXPECT_EQ(text, "C:\\Setup\\setup.iss.");
    for (int doubling = 0; doubling < 10; ++doubling) text += text;  // its own bytes move as it grows
    EXPECT_EQ(text.size(), 19u * 1024u);
    EXPECT_EQ(text.substr(19 * 1023), "C:\\Setup\\setup.iss.");
    AnsiText tail = "abcdef";
    tail.append(tail.c_str() + 3, 3);
    EXPECT_EQ(tail, "abcdefdef");
    EXPECT_EQ("x" + AnsiText("y") + "z", "xyz");
}

TEST(AnsiText, FindsAndCutsWithinItsBounds) {
    const AnsiText text = "uninst -f\"C:\\x\\DeIsL1.isu\"";
    struct Case {
        const char* Needle;
        std::size_t Start;
        std::size_t Found;
    };
    const Case cases[] = {
        {"-f\"", 0, 7}, {"DeIsL", 0, 15}, {"DeIsL", 16, AnsiText::npos}, {"\"", 10, 25}, {"", 26, 26},
        {"", 27, AnsiText::npos}, {"isu\"\"", 0, AnsiText::npos}, {"x", 100, AnsiText::npos},
    };
    for (const Case& row : cases) EXPECT_EQ(text.find(row.Needle, row.Start), row.Found) << row.Needle << row.Start;
    EXPECT_EQ(text.substr(10), "C:\\x\\DeIsL1.isu\"");
    EXPECT_EQ(text.substr(10, 4), "C:\\x");
    EXPECT_EQ(text.substr(26), "");
    EXPECT_EQ(text.substr(500, 3), "");
    EXPECT_EQ(text.substr(25, AnsiText::npos), "\"");
}

// The text that never held a character has no buffer: it answers as an empty
// one that did.
TEST(AnsiText, AnEmptyTextAnswersFindAndBackWithoutABuffer) {
    const AnsiText never;
    AnsiText cleared = "x";
    cleared.clear();
    for (const AnsiText* text : {&never, static_cast<const AnsiText*>(&cleared)}) {
        EXPECT_EQ(text->find(""), 0u);
        EXPECT_EQ(text->find("", 1), AnsiText::npos);
        EXPECT_EQ(text->find("a"), AnsiText::npos);
        EXPECT_EQ(text->back(), '\0');
    }
    EXPECT_EQ(AnsiText("C:\\").back(), '\\');
}

TEST(AnsiText, CopiesAndMovesLeaveBothSidesWhole) {
    AnsiText original = "Upgrading Orvanta\rWait..";
    AnsiText copy = original;
    copy += '.';
    EXPECT_EQ(original, "Upgrading Orvanta\rWait..");
    AnsiText moved = static_cast<AnsiText&&>(copy);
    EXPECT_EQ(moved, "Upgrading Orvanta\rWait...");
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty and usable
    copy = "again";
    EXPECT_EQ(copy, "again");
    moved = moved;  // NOLINT: assignment to itself keeps the text
    EXPECT_EQ(moved, "Upgrading Orvanta\rWait...");
    original = AnsiText();
    EXPECT_TRUE(original.empty());
}

TEST(AnsiText, FillsFromASystemBufferUpToTheLengthWritten) {
    AnsiText folder;
    char* buffer = folder.data(300);
    std::string expected(300, 'f');
    expected.copy(buffer, 300);
    buffer[300] = '\0';
    folder.resize(300);
    EXPECT_EQ(folder, expected);
    folder.resize(2);
    EXPECT_EQ(folder, "ff");
}

TEST(DecimalText, WritesEveryNumberInDecimal) {
    struct Case {
        std::int32_t Number;
        const char* Text;
    };
    const Case cases[] = {{0, "0"}, {1, "1"}, {3, "3"}, {-3, "-3"}, {1024, "1024"}, {-1639, "-1639"},
                          {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const Case& row : cases) EXPECT_EQ(DecimalText(row.Number), row.Text) << row.Text;
}

}  // namespace
