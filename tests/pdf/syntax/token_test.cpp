#include <gtest/gtest.h>

#include "ChoppedStream.h"
#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "syntax/Exceptions.h"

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
        {"version then comment", "1.4%comment\n", {"1.4"}},
        {"comment between values", "[3 0 R %note\n 6 0 R]%\n", {"[", "3", "0", "R", "6", "0", "R", "]"}},
        {"comment ends at cr", "/A%x\r/B\n", {"/A", "/B"}},
        {"each of the six blanks separates",
         std::string("a\0b\tc\fd\re\nf g ", 14),
         {"a", "b", "c", "d", "e", "f", "g"}},
        {"tab before a reference", "/F1\t5 0 R\n", {"/F1", "5", "0", "R"}},
        {"delimiter ends word", "abc(d\n", {"abc", "(", "d"}},
        {"braces are delimiters", "a{b}c ", {"a", "{", "b", "}", "c"}},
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

// The one recognition of the keywords: a token is one by its bytes alone,
// never by a prefix, a case or a slash; "R" is a keyword but ends nothing.
TEST(Keyword, IsKnownByItsBytesAloneAndOnlyTheStructuralOnesEndAValue) {
    const struct {
        std::string_view token;
        TKeyword keyword;
        bool structural;
    } cases[] = {
        {"obj", TKeyword::Obj, true},
        {"endobj", TKeyword::EndObj, true},
        {"stream", TKeyword::Stream, true},
        {"endstream", TKeyword::EndStream, true},
        {"xref", TKeyword::Xref, true},
        {"trailer", TKeyword::Trailer, true},
        {"startxref", TKeyword::StartXref, true},
        {"R", TKeyword::R, false},
        {"/obj", TKeyword::None, false},
        {"Obj", TKeyword::None, false},
        {"objs", TKeyword::None, false},
        {"endstreams", TKeyword::None, false},
        {"startxre", TKeyword::None, false},
        {"endobk", TKeyword::None, false},
        {"RG", TKeyword::None, false},
        {"r", TKeyword::None, false},
        {"", TKeyword::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.token));
        EXPECT_EQ(KeywordOf(c.token), c.keyword);
        EXPECT_EQ(IsStructuralKeyword(c.token), c.structural);
        if (c.keyword != TKeyword::None) {
            EXPECT_EQ(KeywordText(c.keyword), c.token);
            EXPECT_TRUE(IsKeyword(c.token, c.keyword));
        }
    }
}

// The one keyword search, which the table's rebuild and the cross-reference
// and object streams use for "endstream", and the wide reading for the last
// "startxref" of a damaged end. Between matches it looks through a whole
// window at once: cut into windows of any size, the bytes give the same
// answer, the same position and the same budget left.
TEST(KeywordSearch, IsFoundWhereverItBeginsAndOnlyWithinTheBudget) {
    struct Case {
        const char* name;
        TKeyword keyword;
        std::string data;
        int64_t budget;  // -1: none
        bool found;
        int64_t after;  // where the search leaves the stream
    } cases[] = {
        {"plain", TKeyword::EndStream, "abc endstream x", -1, true, 13},
        {"after a partial word", TKeyword::EndStream, "endstrendstream", -1, true, 15},
        {"after a repeated e", TKeyword::EndStream, "eendstream", -1, true, 10},
        {"missing", TKeyword::EndStream, "endstrea", -1, false, 8},
        {"budget just enough", TKeyword::EndStream, "xxendstream", 11, true, 11},
        {"budget one short", TKeyword::EndStream, "xxendstream", 10, false, 10},
        {"budget spent before the first byte", TKeyword::EndStream, "xxxxxxxendstream", 5, false, 5},
        {"startxref, the first of two", TKeyword::StartXref, "startxref\n1\nstartxref\n2", -1, true, 9},
        {"startxref after a partial one", TKeyword::StartXref, "startstartxref 9", -1, true, 14},
        {"startxref missing", TKeyword::StartXref, "startxre f", -1, false, 10},
        {"None is never found", TKeyword::None, "obj", -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream whole(c.data);
        int64_t wholeBudget = c.budget;
        EXPECT_EQ(SkipPastKeyword(whole, c.keyword, c.budget < 0 ? nullptr : &wholeBudget), c.found);
        EXPECT_EQ(whole.Position(), c.after);
        for (int64_t piece = 1; piece <= 6; ++piece) {
            SCOPED_TRACE(piece);
            pqtest::TChoppedStream chopped(c.data, piece);
            int64_t budget = c.budget;
            EXPECT_EQ(SkipPastKeyword(chopped, c.keyword, c.budget < 0 ? nullptr : &budget), c.found);
            EXPECT_EQ(chopped.Position(), whole.Position());
            EXPECT_EQ(budget, wholeBudget);
        }
    }
}

// A keyword at a position: its bytes there, nothing skipped before them and
// nothing asked of what follows; the data's end holds none.
TEST(KeywordSearch, KeywordAtLooksOnlyWhereTheStreamStands) {
    const struct {
        const char* data;
        int64_t at;
        bool found;
    } cases[] = {{"xref\n0 1", 0, true}, {"xrefs", 0, true}, {" xref", 0, false},
                 {"xre", 0, false},      {"xref", 4, false}, {"xref", 99, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        TMemoryStream s{std::string(c.data)};
        s.SetPosition(c.at);
        EXPECT_EQ(KeywordAt(s, TKeyword::Xref), c.found);
        if (c.found) {
            EXPECT_EQ(s.Position(), c.at + 4);
        }
    }
}

TEST(EndStream, StandsAfterTheWhiteSpaceAndLeavesTheNextByteUnread) {
    const struct {
        const char* data;
        bool at;
    } cases[] = {{"\r\n endstream1 0 obj", true},
                 {"endstream", true},
                 {"endstrea", false},
                 {"% endstream", false},
                 {"xendstream", false}};
    for (const auto& c : cases) {
        TMemoryStream s{std::string(c.data)};
        EXPECT_EQ(EndStreamAt(s), c.at) << c.data;
        if (c.at) {
            EXPECT_EQ(s.Position(), static_cast<int64_t>(std::string(c.data).find("endstream") + 9)) << c.data;
        }
    }
}

TEST(SkipLiteralString, EndsAtItsOwnClosingParenthesis) {
    struct Case {
        const char* name;
        std::string text;
        int64_t end;
    } cases[] = {
        {"escaped paren", "a\\)b)X", 5},
        {"balanced inner pair is part of the string", "a(b)c)X", 6},
        {"escaped open paren is not a pair", "a\\(b)X", 5},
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

TEST(SkipObjectHeader, StandsOnTheValuePastAnyComment) {
    TMemoryStream dict(std::string("12 0 obj\n<< /A 1 >>\nendobj\n"));
    SkipObjectHeader(dict);
    EXPECT_EQ(dict.Position(), 9);
    TMemoryStream comment(std::string("12 0 obj %c\r\n[1]\nendobj\n"));
    SkipObjectHeader(comment);
    EXPECT_EQ(comment.Position(), 13);
}

namespace {
// Every token with the position after it, comments and string bodies
// dropped as the scans drop them, up to the read error at the end.
std::vector<std::string> Trace(TStream& s) {
    std::vector<std::string> out;
    std::string t;
    try {
        for (;;) {
            ReadToken(s, t);
            out.push_back(t + "@" + std::to_string(s.Position()));
            if (t == "%")
                SkipToLineEnd(s);
            else if (t == "(")
                SkipLiteralString(s);
            else if (t == "<")
                SkipWhiteSpace(s);
            else
                continue;
            out.push_back("@" + std::to_string(s.Position()));
        }
    } catch (const EReadError&) {
        out.push_back("end@" + std::to_string(s.Position()));
    }
    return out;
}
}  // namespace

// A file is read in windows of some KiB; tokens, blank runs, comments and
// strings cut by a window's end must come out as from one buffer. Each of
// them is cut at each of its bytes by four successive multiples of 4 KiB.
TEST(ReadToken, WindowEndsOfAFileChangeNothing) {
    const std::vector<std::string> pieces = {
        "%comment\r\n", "(a\\)b\\\r\nc\\12)", "word", "/Name/Next", "<<", "]", "\r\n", "(x\\1)", "%\r", "(\\\r\n)"};
    std::string text;
    size_t boundary = 0;
    for (const auto& piece : pieces) {
        for (size_t cut = 0; cut < piece.size(); ++cut) {
            for (int i = 0; i < 4; ++i) {
                boundary += 4096;
                text.append(boundary - cut - text.size(), ' ');
                text += piece + " ";
            }
        }
    }
    text += "/" + std::string(40000, 'n') + " (open string \\";
    TMemoryStream memory(text);
    TFileStream file(pqtest::WriteTemp("tokens.txt", text));
    EXPECT_EQ(Trace(file), Trace(memory));
}
