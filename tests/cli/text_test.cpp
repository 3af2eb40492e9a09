// Cell widths and the escaping of the output formats.
#include <gtest/gtest.h>

#include "Encoding.h"
#include "TextCells.h"
#include "syntax/Texts.h"

using namespace pq;

TEST(DisplayWidth, CountsEastAsianWideCharactersAsTwoCells) {
    struct Case {
        const char* text;
        int32_t cells;
    };
    const Case cases[] = {
        {"", 0},
        {"Helvetica", 9},
        {"標準", 4},              // CJK ideographs
        {"ビルドイン", 10},       // katakana
        {"ひらがな", 8},          // hiragana
        {"ＭＳ　ゴシック", 14},   // fullwidth letters, ideographic space
        {"ｘ", 2},                // the not-embedded mark, fullwidth
        {"○", 1},                 // the embedded mark: ambiguous, one cell
        {"ｱｲｳ", 3},               // halfwidth katakana
        {"①※Ω", 3},               // other ambiguous characters
        {"e\xCC\x81", 1},         // e and a combining acute accent
        {"한글", 4},              // Hangul syllables
        {"\xF0\xA0\x80\x8B", 2},  // a CJK ideograph beyond the BMP
        {"a\xFF\xC3", 3},         // bytes that start no character: one each
        {"\xE3\x81", 2},          // a cut-off sequence
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.cells) << c.text;
}

// Wide characters beyond the blocks a hand-made table would list.
TEST(DisplayWidth, KnowsTheWholeUnicodeTable) {
    EXPECT_EQ(DisplayWidth("\xF0\x9F\x9A\x80"), 2);  // U+1F680 rocket
    EXPECT_EQ(DisplayWidth("\xE2\x9C\x85"), 2);      // U+2705 check mark button
    EXPECT_EQ(DisplayWidth("\xF0\x9F\xAB\x80"), 2);  // U+1FAC0 anatomical heart
    EXPECT_EQ(DisplayWidth("\xE1\x85\xA0"), 0);      // U+1160 Hangul jungseong filler
}

TEST(DisplayWidth, TheListMarksKeepTheirWidthsThroughConversion) {
    EXPECT_EQ(DisplayWidth(ToUtf8(pq::kMarkYes)), 1);
    EXPECT_EQ(DisplayWidth(ToUtf8(pq::kMarkNo)), 2);
}

TEST(OutputEscaping, JsonStringsEscapeQuotesBackslashesAndControlBytes) {
    struct Case {
        std::string text, json;
    };
    const Case cases[] = {
        {"Helvetica", "\"Helvetica\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\t\n\r\b\f", "\"\\t\\n\\r\\b\\f\""},
        {std::string("\x00\x01\x1F", 3), "\"\\u0000\\u0001\\u001f\""},
        {"標準/F1", "\"標準/F1\""},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, c.json);
    }
}

TEST(OutputEscaping, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        std::string text, csv;
    };
    const Case cases[] = {
        {"Helvetica", "Helvetica"},
        {"   1", "   1"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendCsvField(out, c.text);
        EXPECT_EQ(out, c.csv);
    }
}

TEST(OutputEscaping, PrintableTextHasNoControlCharacters) {
    std::string out;
    AppendPrintable(out, "a\tb\x1b[31mc\x7F");
    EXPECT_EQ(out, "a\uFFFDb\uFFFD[31mc\uFFFD");
}

TEST(Conversion, InvalidBytesBecomeReplacementCharacters) {
    // Code page 932: a lone lead byte and 0xFD map to nothing.
    EXPECT_EQ(ToUtf8("A\x82"), "A\uFFFD");
    EXPECT_EQ(ToUtf8("\xFD"
                     "B"),
              "\uFFFD"
              "B");
    EXPECT_EQ(ToUtf8("\x95\x5C"), "表");  // a trail byte 0x5C is no backslash
    // A file name given on the command line need not be UTF-8.
    EXPECT_EQ(ValidUtf8("a\xE9z\xC0\xAF"), "a\uFFFDz\uFFFD\uFFFD");
    EXPECT_EQ(ValidUtf8("日本"), "日本");
}

TEST(Conversion, MemoHandsBackAsciiUnchangedAndConvertsTheRestOnce) {
    TUtf8Memo memo;
    const std::string ascii = "Helvetica";
    const auto a = memo.Get(ascii);
    EXPECT_EQ(a.Text, &ascii);
    EXPECT_EQ(a.Width, 9);
    const auto first = memo.Get(pq::kTextStandard);
    const auto second = memo.Get(std::string(pq::kTextStandard));
    EXPECT_EQ(*first.Text, "標準");
    EXPECT_EQ(first.Width, 4);
    EXPECT_EQ(first.Text, second.Text);
}
