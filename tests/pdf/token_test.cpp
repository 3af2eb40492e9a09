#include <gtest/gtest.h>

#include "Exceptions.h"
#include "PDFAnalyst.h"

using namespace pq;

namespace {
std::vector<std::string> Tokens(const std::string& text) {
    TMemoryStream s(text);
    std::vector<std::string> out;
    std::string t;
    try {
        for (;;) {
            ReadToken(s, t);
            out.push_back(t);
        }
    } catch (const EReadError&) {
    }
    return out;
}
}  // namespace

TEST(ReadToken, CutsBytesIntoTheThreeForms) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"dictionary", "<< /Kids [1 0 R] >>\n", {"<", "<", "/Kids", "[", "1", "0", "R", "]", ">", ">"}},
        {"names back to back", "/Kids/Page\n", {"/Kids", "/Page"}},
        {"slash before blank", "/ x\n", {"/", "x"}},
        {"version then comment", "1.4%comment\n", {"1.4", "%", "comment"}},
        {"tab is regular", "obj\tfoo \n", {"obj\tfoo"}},
        {"delimiter ends word", "abc(d\n", {"abc", "(", "d"}},
        {"nul and braces regular", std::string("a\0{}b ", 6), {std::string("a\0{}b", 5)}},
        {"high bytes regular", "\x82\xA0/\x83\x41 ", {"\x82\xA0", "/\x83\x41"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.name;
}

TEST(ReadToken, TokenRunningToTheEndIsNeverReturned) {
    TMemoryStream s(std::string("endobj"));
    std::string t;
    EXPECT_THROW(ReadToken(s, t), EReadError);
    TMemoryStream blanks(std::string(" \r\n "));
    EXPECT_THROW(ReadToken(blanks, t), EReadError);
}

TEST(ReadToken, LeavesTheEndingByteUnread) {
    TMemoryStream s(std::string("abc def"));
    std::string t;
    ReadToken(s, t);
    EXPECT_EQ(s.Position(), 3);
    TMemoryStream d(std::string("[1]"));
    ReadToken(d, t);
    EXPECT_EQ(t, "[");
    EXPECT_EQ(d.Position(), 1);
}

TEST(SkipToLineEnd, StopsBetweenCrAndLf) {
    TMemoryStream s(std::string("% x\r\nnext"));
    SkipToLineEnd(s);
    EXPECT_EQ(s.Position(), 4);
}

TEST(SkipLiteralString, EndsAtTheFirstUnescapedParenthesis) {
    struct Case {
        const char* name;
        std::string text;
        int64_t end;
    } cases[] = {
        {"escaped paren", "a\\)b)X", 5},
        {"balanced inner pair ends early", "a(b)c)X", 4},
        {"backslash digit paren", "\\1)X", 3},
        {"octal three digits", "\\123)X", 5},
        {"octal digit then paren as second", "\\12)X", 4},
        {"line continuation", "a\\\nb)X", 5},
        {"cr lf continuation", "a\\\r\nb)X", 6},
        {"end of data", "abc", 3},
    };
    for (const auto& c : cases) {
        TMemoryStream s(c.text);
        SkipLiteralString(s);
        EXPECT_EQ(s.Position(), c.end) << c.name;
    }
}

TEST(SkipObjectHeader, StandsOnTheValueOrAfterTheComment) {
    TMemoryStream dict(std::string("12 0 obj\n<< /A 1 >>\nendobj\n"));
    SkipObjectHeader(dict);
    EXPECT_EQ(dict.Position(), 9);
    TMemoryStream comment(std::string("12 0 obj %c\r\n[1]\nendobj\n"));
    SkipObjectHeader(comment);
    EXPECT_EQ(comment.Position(), 12);
}
