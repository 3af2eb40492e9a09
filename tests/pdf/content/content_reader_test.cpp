// The content stream reader: operators and operands as the lexer cuts them,
// inline images passed over by their data, damage read past.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/ContentReader.h"

namespace {

// The operators of data in order, each with its string operands after a
// colon: "Tj:(Hi)".
std::vector<std::string> ContentOperators(const std::string& data) {
    pq::TContentReader reader(data);
    std::string op;
    std::vector<pq::TOperand> operands;
    std::vector<std::string> out;
    while (reader.Next(op, operands)) {
        std::string text = op;
        for (const pq::TOperand& operand : operands) {
            if (operand.IsString()) text += ":(" + operand.Text + ")";
            if (operand.IsName()) text += ":" + operand.Text;
            if (operand.Kind == pq::TOperandKind::Array)
                for (const pq::TOperand& item : operand.Items)
                    if (item.IsString()) text += ":[" + item.Text + "]";
        }
        out.push_back(text);
    }
    return out;
}

struct ContentReaderCase {
    const char* name;
    std::string data;
    std::vector<std::string> expected;
};

class ContentContentReaderCases : public ::testing::TestWithParam<ContentReaderCase> {};

TEST_P(ContentContentReaderCases, GivesTheOperatorsAPeerWouldRun) {
    EXPECT_EQ(ContentOperators(GetParam().data), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ContentContentReaderCases,
    ::testing::Values(
        ContentReaderCase{"plain_text", "BT /F1 12 Tf (Hi) Tj ET", {"BT", "Tf:/F1", "Tj:(Hi)", "ET"}},
        ContentReaderCase{
            "hex_and_escapes", "<48 69> Tj (a\\)b) ' [(x) -5 (y)] TJ", {"Tj:(Hi)", "':(a)b)", "TJ:[x]:[y]"}},
        ContentReaderCase{"name_escapes", "/F#31 9 Tf", {"Tf:/F1"}},
        // Data whose bytes spell an operator is passed over by its length
        // (3 x 1 gray samples, 8 bits), so the "Tj" inside never runs.
        ContentReaderCase{"inline_image_by_length",
                          "BI /W 3 /H 1 /CS /G /BPC 8 ID\n(Tj EI\n(after) Tj",
                          {"BI:/W:/H:/CS:/G:/BPC", "Tj:(after)"}},
        // A filter hides the length: the first EI between white space ends it.
        ContentReaderCase{"inline_image_by_search",
                          "BI /W 9 /H 9 /F /AHx ID 4142EIx 43 EI Q (a) Tj",
                          {"BI:/W:/H:/F:/AHx", "Q", "Tj:(a)"}},
        // A length that does not end at EI falls back to the search.
        ContentReaderCase{
            "inline_image_wrong_length", "BI /W 1 /H 1 /CS /G ID\nabcdef EI (z) Tj", {"BI:/W:/H:/CS:/G", "Tj:(z)"}},
        ContentReaderCase{"inline_image_unterminated", "BI /W 1 /H 1 ID\nxx", {"BI:/W:/H"}},
        ContentReaderCase{"compatibility_section", "BX /X 1 foo EX (k) Tj", {"BX", "foo:/X", "EX", "Tj:(k)"}},
        ContentReaderCase{"marked_content_dictionary",
                          "/Span << /ActualText (A) /K [1 2] >> BDC (b) Tj EMC",
                          {"BDC:/Span", "Tj:(b)", "EMC"}},
        ContentReaderCase{"stray_delimiters", "] ) } (c) Tj >", {"Tj:(c)"}},
        ContentReaderCase{"cut_string", "(abc) Tj (de", {"Tj:(abc)"}},
        ContentReaderCase{"array_cut_by_operator", "[(a) Tj (b) Tj", {"Tj:[a]", "Tj:(b)"}}),
    [](const ::testing::TestParamInfo<ContentReaderCase>& info) { return std::string(info.param.name); });

TEST(ContentReader, KeepsTheLastOperandsOfAnEndlessRun) {
    std::string data;
    for (int i = 0; i < 100000; ++i) data += "1 ";
    data += "/F2 7 Tf";
    pq::TContentReader reader(data);
    std::string op;
    std::vector<pq::TOperand> operands;
    ASSERT_TRUE(reader.Next(op, operands));
    EXPECT_EQ(op, "Tf");
    ASSERT_EQ(operands.size(), pq::kMaxOperands);
    EXPECT_EQ(operands[operands.size() - 2].Text, "/F2");
}

TEST(ContentReader, InlineImageLengthFollowsTheSampleRules) {
    auto length = [](const std::string& dict) {
        pq::TContentReader reader("BI " + dict + " ID\n");
        std::string op;
        std::vector<pq::TOperand> operands;
        reader.Next(op, operands);
        return pq::InlineImageLength(operands);
    };
    EXPECT_EQ(length("/W 10 /H 2 /CS /RGB /BPC 8"), 60);
    EXPECT_EQ(length("/W 10 /H 2 /IM true"), 4);  // a mask: one bit a sample, rows padded
    EXPECT_EQ(length("/W 3 /H 3 /CS /CMYK /BPC 4"), 18);
    EXPECT_EQ(length("/W 3 /H 3 /CS [/I /RGB 1 <000000FFFFFF>] /BPC 1"), 3);
    EXPECT_EQ(length("/W 3 /H 3 /CS /CS0 /BPC 8"), -1);  // named in the resources
    EXPECT_EQ(length("/W 3 /H 3 /F /Fl /L 7"), 7);
    EXPECT_EQ(length("/W 99999999 /H 99999999 /CS /G"), -1);
}

}  // namespace
