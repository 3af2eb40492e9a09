// The object parser: what each kind of value becomes, which keys a
// dictionary owns, and how bad bytes end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChoppedStream.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFParser.h"
#include "syntax/Stream.h"
#include "syntax/Texts.h"

using namespace pq;

namespace {

// A value written back in one line, so that a case reads as its answer.
std::string Show(const TPDFObject& o) {
    switch (o.Kind()) {
        case TPDFKind::Null:
            return "null";
        case TPDFKind::Boolean:
            return o.BooleanValue() ? "true" : "false";
        case TPDFKind::Integer:
            return std::to_string(o.IntegerValue());
        case TPDFKind::Real:
            return "real:" + o.Text();
        case TPDFKind::String:
            return "(" + o.Text() + ")";
        case TPDFKind::Name:
            return o.Text();
        case TPDFKind::Reference:
            return std::to_string(o.ObjectNumber()) + "R" + std::to_string(o.Generation());
        case TPDFKind::Array: {
            std::string out = "[";
            for (const auto& item : o.Items()) out += (out.size() > 1 ? " " : "") + Show(item);
            return out + "]";
        }
        case TPDFKind::Dictionary: {
            std::string out = "{";
            for (const auto& [key, value] : o.Entries()) out += (out.size() > 1 ? " " : "") + key + "=" + Show(value);
            return out + "}";
        }
    }
    return "?";
}

std::string Parse(const std::string& text) {
    TMemoryStream s(text + "\n");
    return Show(TPDFParser(s).ReadValue());
}

}  // namespace

TEST(Parser, ReadsEveryKindOfValue) {
    struct Case {
        std::string text;
        const char* shown;
    } cases[] = {
        {"null", "null"},
        {"true", "true"},
        {"-17", "-17"},
        {"+4", "4"},
        {"3000000000", "3000000000"},
        {"-.5", "real:-.5"},
        {"(a (b) \\) \\101)", "(a (b) ) A)"},
        {"<41 42 4>", "(AB@)"},
        {"<>", "()"},
        {"/F#31", "/F#31"},
        {"12 0 R", "12R0"},
        {"[1 2 R 3 0 R]", "[1R2 3R0]"},
        {"[1 2 3 0 R]", "[1 2 3R0]"},
        {"[0 0 R 5 -1]", "[0R0 5 -1]"},
        {"[1 R 1.2.3 nul -0-]", "[1 null null null null]"},
        {"[3 0 R %note\n 6 0 R 7 0 R]", "[3R0 6R0 7R0]"},
        {"<</A<</B 1>>/C[/D<</E(x)>>]>>", "{/A={/B=1} /C=[/D {/E=(x)}]}"},
        {std::string("<< /A\t1\0/B\f 2 >>", 16), "{/A=1 /B=2}"},
        {"<< /A 1 /Dangling >>", "{/A=1}"},
        // Numbers read ahead for "n g R" are read once and in order, a
        // string or a dictionary after them included.
        {"[1 2 <41> 3 0 (x) 4 <</A 5>> 6 0 [7]]", "[1 2 (A) 3 0 (x) 4 {/A=5} 6 0 [7]]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.shown) << c.text;
}

TEST(Parser, KeysCountOnlyAtTheirOwnDictionarysTopLevel) {
    TMemoryStream s(
        std::string("<< /PieceInfo << /Private << /Resources 13 0 R >> >> /Resources 12 0 R "
                    "/F#6fo 1 /Foo 2 >>\n"));
    const TPDFObject page = TPDFParser(s).ReadValue();
    EXPECT_EQ(Show(page.Get("/Resources")), "12R0");
    EXPECT_TRUE(page.Get("/Private").IsNull());
    // Escapes are undone for the lookup; a key written twice gives its last
    // value, while the entries keep both as written.
    EXPECT_EQ(Show(page.Get("/Foo")), "2");
    EXPECT_EQ(page.Entries().size(), 4u);
}

TEST(Parser, BadBytesEndWithTheirError) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"[1 2", kMsgReadError},
        {"<< /A 1 ]", kMsgReadError},
        {"<< /A [1 >> /B 2 >>", kMsgObjectRead},
        {"<< /A 1 /B stream", kMsgObjectRead},
        {"[1 endobj", kMsgObjectRead},
        {"> ", kMsgObjectRead},
        {") ", kMsgObjectRead},
        {"] ", kMsgObjectRead},
        {"{ ", kMsgObjectRead},
        {std::string(kMaxParseDepth + 1, '[') + std::string(kMaxParseDepth + 1, ']'), kMsgNestingDepth},
    };
    for (const auto& c : cases) {
        TMemoryStream s(c.text + "\n");
        try {
            TPDFParser(s).ReadValue();
            ADD_FAILURE() << c.text << ": no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text.substr(0, 20);
        }
    }
    std::string deepest = std::string(kMaxParseDepth, '[') + std::string(kMaxParseDepth, ']');
    TMemoryStream s(deepest + "\n");
    EXPECT_TRUE(TPDFParser(s).ReadValue().IsArray());
}

TEST(Parser, StrayTokensInContainersAreNullAndTheKeysAfterThemCount) {
    // Careless producers and fuzzed files leave a brace, a parenthesis, a
    // bracket or a word where none belongs; the keys around it still count
    // (a trailer's /Root after it above all), built or passed over, from
    // one window or from windows of a few bytes.
    struct Case {
        std::string text;
        const char* shown;
    } cases[] = {
        {"<< /Size 7 /Root 1 0 R /Something { >>", "{/Size=7 /Root=1R0 /Something=null}"},
        {"<< /Size 7 /Root 1 0 R /Something } >>", "{/Size=7 /Root=1R0 /Something=null}"},
        {"<< /Size 7 /Root 1 0 R /Something ) >>", "{/Size=7 /Root=1R0 /Something=null}"},
        {"<< /Size 7 /Something { /Root 1 0 R >>", "{/Size=7 /Something=null /Root=1R0}"},
        {"<< /Size 7 x /Root 1 0 R >>", "{/Size=7 /Root=1R0}"},
        {"<< /Size 7 ] /Root 1 0 R >>", "{/Size=7 /Root=1R0}"},
        {"<< /Size ] /Root 1 0 R >>", "{/Size=null /Root=1R0}"},
        {"<< 1 2 >>", "{}"},
        {"<< /A 1 [2 3] << /B 4 >> (s) /Root 5 0 R >>", "{/A=1 /Root=5R0}"},
        {"<< /A << /B 1 ] >> /Root 2 0 R >>", "{/A={/B=1} /Root=2R0}"},
        {"[5 -1 ) 1]", "[5 -1 null 1]"},
        {"[1 { } 2 0 R]", "[1 null null 2R0]"},
        // A byte that is no hexadecimal digit counts as a zero.
        {"<< /O <4G4 z> /Root 3 0 R >>", "{/O=(@@) /Root=3R0}"},
    };
    static const TKeySet kRoot = {"/Root"};
    for (const auto& c : cases) {
        for (int64_t piece = 0; piece <= 9; ++piece) {
            std::unique_ptr<TStream> s;
            if (piece == 0)
                s = std::make_unique<TMemoryStream>(c.text + "\n");
            else
                s = std::make_unique<pqtest::TChoppedStream>(c.text + "\n", piece);
            EXPECT_EQ(Show(TPDFParser(*s).ReadValue()), c.shown) << c.text << " in pieces of " << piece;
        }
        TMemoryStream whole(c.text + "\n");
        const TPDFObject built = TPDFParser(whole).ReadValue();
        TMemoryStream s(c.text + "\n");
        TPDFParser parser(s);
        parser.KeepOnly(&kRoot);
        const TPDFObject kept = parser.ReadValue();
        EXPECT_EQ(Show(kept.Get("/Root")), Show(built.Get("/Root"))) << c.text;
        EXPECT_EQ(s.Position(), whole.Position()) << c.text;
    }
}

TEST(Parser, IndirectObjectsAndWhereTheirStreamDataStarts) {
    struct Case {
        const char* name;
        std::string text;
        const char* shown;
        int64_t dataStart;
    } cases[] = {
        {"plain value", "4 0 obj [1 2] endobj", "[1 2]", -1},
        {"dictionary, no stream", "4 0 obj << /A 1 >> endobj", "{/A=1}", -1},
        {"stream after LF", "4 0 obj << /Length 3 >> stream\nabc endstream", "{/Length=3}", 31},
        {"stream after CR LF", "4 0 obj<</Length 3>>stream\r\nabc", "{/Length=3}", 28},
        {"comment after obj", "4 0 obj %c\n<< /A (x) >>\nendobj", "{/A=(x)}", -1},
        {"dictionary at the end", "4 0 obj << >>", "{}", -1},
    };
    for (const auto& c : cases) {
        TMemoryStream s(c.text);
        const TIndirectObject o = TPDFParser(s).ReadIndirect();
        EXPECT_EQ(o.Number, 4) << c.name;
        EXPECT_EQ(Show(o.Value), c.shown) << c.name;
        EXPECT_EQ(o.DataStart, c.dataStart) << c.name;
    }
    TMemoryStream notAnObject(std::string("4 0 R\n"));
    EXPECT_THROW(TPDFParser(notAnObject).ReadIndirect(), Exception);
}

TEST(Parser, LocatesTheValuesOfTopLevelKeysPassedOver) {
    const struct {
        std::string text;
        int64_t resources, annots;
    } cases[] = {
        {"<< /Type /Page /Resources 4 0 R /Annots [1 0 R] >>", 26, 40},
        // The last value of a key written twice, as lookups take it; a key
        // without a value has none.
        {"<< /Resources 4 0 R /Resources << >> /Annots >>", 31, -1},
        {"<< /R#65sources 4 0 R /Other << /Annots 1 >> >>", 16, -1},
        {"<< /Resources %c\n 7 >>", 18, -1},
        // Kept keys are built, not located.
        {"<< /Type 4 >>", -1, -1},
    };
    static const TKeySet kKeys = {"/Type"};
    static const TKeySet kLocated = {"/Resources", "/Annots"};
    for (const auto& c : cases) {
        TMemoryStream s(c.text + " ");
        TPDFParser parser(s);
        int64_t at[2] = {-1, -1};
        parser.KeepOnly(&kKeys);
        parser.Locate(&kLocated, at);
        parser.ReadValue();
        EXPECT_EQ(at[0], c.resources) << c.text;
        EXPECT_EQ(at[1], c.annots) << c.text;
    }
}

TEST(Parser, ReadsObjectHeadersTheSameWhereverTheStreamsWindowsEnd) {
    // Headers and the "stream" keyword as producers write them and as
    // damage leaves them: the same object, data position and error from
    // one window and from windows of a few bytes.
    const std::string texts[] = {
        "4 0 obj\n<< /Length 3 >>\nstream\r\nabc\nendstream endobj",
        "12 3 obj<</Length 3>>stream\rabc",
        "0000000004 00 obj << >> streamx",
        "4 0 obj %c\n<< >> %c\nstream\nabc",
        "+4 0 obj << >> endobj",
        "4 -0 obj << >>",
        "4 0obj << >>",
        "4 0 objx << >>",
        "4 0 R",
        "4 0 obj << >>",
        "1234567890 0 obj << >> stream",
        "4\t0\x0cobj[1 2]stream\n",
    };
    auto read = [](pq::TStream& s) {
        try {
            const TIndirectObject o = TPDFParser(s).ReadIndirect();
            return std::to_string(o.Number) + " " + std::to_string(o.Generation) + " " + Show(o.Value) + " " +
                   std::to_string(o.DataStart) + "@" + std::to_string(s.Position());
        } catch (const Exception& e) {
            return std::string("error:") + e.what();
        }
    };
    for (const std::string& text : texts) {
        TMemoryStream whole(text);
        const std::string expected = read(whole);
        for (int64_t piece = 1; piece <= 9; ++piece) {
            pqtest::TChoppedStream chopped(text, piece);
            EXPECT_EQ(read(chopped), expected) << text << " in pieces of " << piece;
        }
    }
}

TEST(Parser, ValuesOneAfterAnotherAfterNumbersReadAhead) {
    TMemoryStream s(std::string("7 8 (x) 9 0 R 10 <</A 1>> 11\n"));
    std::string shown;
    try {
        for (;;) shown += Show(TPDFParser(s).ReadValue()) + " ";
    } catch (const EReadError&) {
    }
    EXPECT_EQ(shown, "7 8 (x) 9R0 10 {/A=1} 11 ");
}

TEST(Parser, KeptKeysOnlyBuildTheirValues) {
    struct Case {
        std::string text;
        const char* shown;
    } cases[] = {
        {"<< /MediaBox [0 0 612 792] /Resources 4 0 R /Annots [5 0 R 6 0 R] /Parent 2 0 R >>",
         "{/MediaBox=null /Resources=4R0 /Annots=null /Parent=2R0}"},
        // A value passed over ends where a built one would: strings holding
        // brackets, nested dictionaries, hexadecimal strings, references.
        {"<< /A (>> ]) /B <</C [<</D <3E3E>>>]>> /E 7 0 R /Resources << /Font 8 0 R >> >>",
         "{/A=null /B=null /E=null /Resources={/Font=8R0}}"},
        {"<< /R#65sources 1 /X 5 >>", "{/R#65sources=1 /X=null}"},
        // Nested keys are not the object's: the whole of a kept value is built.
        {"<< /Parent << /Resources 1 /Other [2] >> >>", "{/Parent={/Resources=1 /Other=[2]}}"},
        {"<< /Dangling >>", "{}"},
        {"[/MediaBox 1]", "[/MediaBox 1]"},
    };
    static const TKeySet kKeys = {"/Resources", "/Parent"};
    for (const auto& c : cases) {
        TMemoryStream s(c.text + " %end\n");
        TPDFParser parser(s);
        parser.KeepOnly(&kKeys);
        EXPECT_EQ(Show(parser.ReadValue()), c.shown) << c.text;
    }
    // Bad bytes in a value passed over still end the object.
    const char* bad[] = {"<< /A [1 ) >>", "<< /A [1 endobj", "<< /A << /B 1 ] >>", "<< /A stream"};
    for (const char* text : bad) {
        TMemoryStream s(std::string(text) + "\n");
        TPDFParser parser(s);
        parser.KeepOnly(&kKeys);
        EXPECT_THROW(parser.ReadValue(), Exception) << text;
    }
    TMemoryStream deep("<< /A " + std::string(kMaxParseDepth, '[') + std::string(kMaxParseDepth, ']') + " >>\n");
    TPDFParser parser(deep);
    parser.KeepOnly(&kKeys);
    try {
        parser.ReadValue();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kMsgNestingDepth);
    }
}

TEST(Parser, AValuePassedOverCountsItsReferencesAsABuildDoes) {
    // The "/Kids" of a flat page tree, half as many references as the
    // values an object may hold: built, it is within the bound, and passed
    // over (a node read for its "/Count") it must be too, from the window
    // and from the token reads alike.
    std::string kids = "<< /Kids [";
    for (int64_t i = 0; i < kMaxParseValues / 2; ++i) kids += "1 0 R ";
    kids += "] /Count 1 >>\n";
    static const TKeySet kCount = {"/Count"};
    for (const int64_t piece : {int64_t{0}, int64_t{4096}}) {
        std::unique_ptr<pq::TStream> s;
        if (piece == 0)
            s = std::make_unique<TMemoryStream>(kids);
        else
            s = std::make_unique<pqtest::TChoppedStream>(kids, piece);
        TPDFParser parser(*s);
        parser.KeepOnly(&kCount);
        EXPECT_EQ(Show(parser.ReadValue()), "{/Kids=null /Count=1}") << piece;
    }
}

TEST(Parser, CollectedReferencesAreThoseOfTheBuiltArray) {
    // The references of the last "/Kids" array at the dictionary's top
    // level, as the built value holds them, from one window and from
    // windows of a few bytes; the value itself is then an empty array.
    struct Case {
        std::string text;
        std::string numbers;
    } cases[] = {
        {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 1 R] /Count 3 >>", "3 4 5"},
        // Items that are no references, nested ones included, are dropped.
        {"<< /Kids [7 (x) 8 0 R [9 0 R] << /A 10 0 R >> /N 1.5 11 0 R null 12] >>", "8 11"},
        // Written twice, the last array counts, even one without a value
        // after it; a reference or a nested "/Kids" is not collected.
        {"<< /Kids [1 0 R] /Kids [2 0 R] >>", "2"},
        {"<< /Kids [1 0 R] /Kids >>", "1"},
        {"<< /Kids [1 0 R] /K#69ds [6 0 R] >>", "6"},
        {"<< /Kids 4 0 R /Parent << /Kids [5 0 R] >> >>", ""},
        // References split by comments and line ends go to the token reads.
        {"<< /Kids [1 0 R 2 %c\n 0 R 3 0 %c\r R 4 (a) 0 R 5 0 R] >>", "1 2 3 5"},
    };
    static const TKeySet kKeys = {"/Type", "/Kids"};
    auto read = [](pq::TStream& s, bool collect, std::string& numbers) {
        std::vector<int32_t> collected = {99};
        TPDFParser parser(s);
        parser.KeepOnly(&kKeys);
        if (collect) parser.CollectReferences("/Kids", &collected);
        const TPDFObject value = parser.ReadValue();
        numbers.clear();
        if (!collect) {
            for (const TPDFObject& item : value.Get("/Kids").Items())
                if (item.IsReference()) numbers += (numbers.empty() ? "" : " ") + std::to_string(item.ObjectNumber());
        } else if (value.Get("/Kids").IsArray()) {
            EXPECT_TRUE(value.Get("/Kids").Items().empty());
            for (const int32_t n : collected) numbers += (numbers.empty() ? "" : " ") + std::to_string(n);
        }
        return std::to_string(s.Position());
    };
    for (const auto& c : cases) {
        std::string built, collected;
        TMemoryStream whole(c.text + " ");
        const std::string end = read(whole, false, built);
        EXPECT_EQ(built, c.numbers) << c.text;
        for (int64_t piece : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{5}, int64_t{8}}) {
            std::unique_ptr<pq::TStream> s;
            if (piece == 0)
                s = std::make_unique<TMemoryStream>(c.text + " ");
            else
                s = std::make_unique<pqtest::TChoppedStream>(c.text + " ", piece);
            EXPECT_EQ(read(*s, true, collected), end) << c.text << " in pieces of " << piece;
            EXPECT_EQ(collected, c.numbers) << c.text << " in pieces of " << piece;
        }
    }
}

TEST(Parser, ReadsTheSameWhereverTheStreamsWindowsEnd) {
    // Values built and passed over, references told from numbers, strings
    // and comments, and bad bytes: each read from one window holding all
    // of it and from windows of a few bytes must end alike, at the same
    // place with the same value or the same error.
    const std::string texts[] = {
        "<< /Contents 3005 0 R /MediaBox [ 0 0 595 842 ] /Parent 4 0 R /Resources << /Font 3006 0 R /ProcSet [ "
        "/PDF /Text ] >> /Rotate 0 /Type /Page >>",
        "<< /A (>> ] \\) \\( x) /B <</C [<</D <3E 3e>>>]>> /E 7 0 R /Resources << /Font 8 0 R >> >>",
        "<< /Kids [1 0 R 2 %c\n 0 R 3 0 %c\r R] /Count 12 /Parent 5 %c\n0 R /X 5 %c\n0 R /Y [6 0 RR] >>",
        "<< /W [1 [500 600] 3 4 500] /M +5 0 R /O 99999999999999999999 0 R /Q 1.5 /Parent 7 0 R >>",
        "[ -5 0 R 5 -0 R 5 0 +R 5 +0 R 5 0 R0 ]",
        "<< /R#65sources 1 /X 5 /Parent 7 0 R%c\n>>",
        "<< /A [1 ) >>",
        "<< /A [1 endobj",
        "<< /A << /B 1 ] >>",
        "<< /A <4G> /Resources 1 >>",
        "<< /Parent 7 0",
        "<< /A 7 0 R /Parent",
        "[1 2 3 0 R 4 5 R] 6 0 R",
        // Words, numbers at the edges of object numbers, keys without
        // values, and keys that are no names.
        "<< /Type /Page /A true /B false /C null /D 1.2.3 /E R /F -1.5 /G -3 /Parent [true null] >>",
        "<< /A 0000000001 0 R /B 2147483648 0 R /C 2147483647 0 R /Parent 000000000012 0 R /D 123456789 >>",
        "<< /Parent 1 /Skipped >> << /A 1 /Resources >> << /A ] << /A >",
        "<< 1 0 R /A 1 >>",
        "<< /Resources << /A [ /B << /C 5 0 R >> ] /D /E >> /F [ [ ] << >> ] >>",
    };
    static const TKeySet kKeys = {"/Resources", "/Parent"};
    // Where the values passed over start, as the walk of the page tree
    // asks of a page.
    static const TKeySet kLocated = {"/Contents", "/Type", "/A", "/X"};
    auto read = [](pq::TStream& s, bool keep) {
        std::string shown;
        try {
            for (int i = 0; i < 3; ++i) {
                TPDFParser parser(s);
                int64_t at[4] = {-1, -1, -1, -1};
                if (keep) {
                    parser.KeepOnly(&kKeys);
                    parser.Locate(&kLocated, at);
                }
                const std::string value = Show(parser.ReadValue());
                shown += value + "@" + std::to_string(s.Position());
                for (const int64_t position : at) shown += "," + std::to_string(position);
                shown += " ";
            }
        } catch (const Exception& e) {
            shown += std::string("error:") + e.what();
        }
        return shown;
    };
    for (const std::string& text : texts) {
        for (const bool keep : {false, true}) {
            TMemoryStream whole(text + " ");
            const std::string expected = read(whole, keep);
            for (int64_t piece = 1; piece <= 9; ++piece) {
                pqtest::TChoppedStream chopped(text + " ", piece);
                EXPECT_EQ(read(chopped, keep), expected)
                    << text << " in pieces of " << piece << (keep ? ", kept keys" : "");
            }
        }
    }
}
