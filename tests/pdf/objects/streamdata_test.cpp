#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "FilterTestData.h"
#include "PdfBuilder.h"
#include "ToolKit.h"
#include "fonts/PDFQuarrier.h"
#include "fonts/PDFStreamDecoder.h"
#include "syntax/Exceptions.h"

using namespace pq;
using namespace pqtest;

namespace {

const std::string kFlate = "/FlateDecode", kHex = "/ASCIIHexDecode", kA85 = "/ASCII85Decode";

struct Outcome {
    std::string output;
    int64_t position = -1;  // of the source, counted from the line end after "stream"
};

// Runs ReadStreamData on "stream" + rest, the source standing on the byte
// after the keyword, as the token reader leaves it.
Outcome Read(const std::string& rest, int64_t length, const TStringList& filters, bool* whole = nullptr) {
    TMemoryStream source("stream" + rest);
    source.SetPosition(6);
    TMemoryStream target;
    ReadStreamData(source, target, length, filters, nullptr, whole);
    return {target.Data(), source.Position() - 6};
}

// Lengths past 32 bits, each a length past the end of any test source;
// 2^32 + 5 is what a cut to 32 bits would read as the five bytes there.
constexpr int64_t kBeyond32Bits[] = {int64_t{1} << 31, (int64_t{1} << 32) + 5, INT64_MAX};

int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

}  // namespace

TEST(ReadStreamData, DataStartsAfterTheLineEndOfTheKeyword) {
    for (const std::string eol : {"\r\n", "\n", "\r", " "}) {
        EXPECT_EQ(Read(eol + "Hello\nendstream\n", 5, {}).output, "Hello") << eol.size();
        EXPECT_EQ(Read(eol + "48656C6C6F>\nendstream\n", 11, {kHex}).output, "Hello") << eol.size();
    }
    // A CR followed by another CR: the second one is data.
    EXPECT_EQ(Read("\r\rHello", 5, {}).output, "\rHell");
}

TEST(ReadStreamData, NothingIsReadForLengthZeroOrLess) {
    // -(2^32) + 5 is 5 in its low 32 bits.
    for (const int64_t length : {int64_t{0}, int64_t{-1}, int64_t{-100000}, -(int64_t{1} << 32) + 5, INT64_MIN}) {
        const Outcome r = Read("\nHello\nendstream\n", length, {});
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.position, 0);
    }
}

TEST(ReadStreamData, UnfilteredDataIsCopiedWithoutLookingForEndstream) {
    const Outcome r = Read("\nHelloWorld", 5, {});
    EXPECT_EQ(r.output, "Hello");
    EXPECT_EQ(r.position, 6);
}

TEST(ReadStreamData, UnfilteredLengthPastTheEndKeepsTheWholePieces) {
    // 61440-byte pieces: the first is whole, the second runs out.
    const std::string data = NoiseBytes(100000);
    const Outcome r = Read("\n" + data, 200000, {});
    EXPECT_EQ(r.output, data.substr(0, 61440));
    EXPECT_EQ(r.position, 1 + Len(data));
    // A huge length costs no more than the data that is there, and gives
    // what a length just past the data gives: nothing of a cut piece.
    for (const int64_t length :
         {int64_t{6}, int64_t{0x7FFFFFFF}, kBeyond32Bits[0], kBeyond32Bits[1], kBeyond32Bits[2]}) {
        bool whole = true;
        EXPECT_EQ(Read("\nHello", length, {}, &whole).output, "") << length;
        EXPECT_FALSE(whole) << length;
    }
}

TEST(FiltersSupported, KnowsExactlyTheThreeNames) {
    struct Case {
        TStringList filters;
        bool supported;
    } cases[] = {
        {{}, true},
        {{kFlate}, true},
        {{kA85, kHex, kFlate, kFlate}, true},
        {{"/LZWDecode"}, false},
        {{kFlate, "/DCTDecode"}, false},
        {{"/Fl"}, false},
        {{"/flatedecode"}, false},
        {{"FlateDecode"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FiltersSupported(c.filters), c.supported) << ::testing::PrintToString(c.filters);
}

TEST(ReadStreamData, DecodesTheKnownFilterLists) {
    const std::string text = "begincmap\n1 beginbfchar\n<01> <0041>\nendbfchar\nendcmap\n";
    const std::string z = Zlib(text);
    struct Case {
        TStringList filters;
        std::string data;
        std::string expected;
    } cases[] = {
        {{kHex}, Hex(text), text},
        {{kA85}, Ascii85(text), text},
        {{kFlate}, z, text},
        {{kHex, kFlate}, Hex(z), text},
        {{kA85, kFlate}, Ascii85(z), text},
        // Any list is applied in order, each filter over what the one
        // before it gave, as qpdf decodes them.
        {{kFlate, kFlate}, Zlib(z), text},
        {{kA85, kFlate, kFlate}, Ascii85(Zlib(z)), text},
        {{kFlate, kA85}, Zlib(Ascii85(text)), text},
        {{kA85, kHex}, Ascii85(Hex(text)), text},
        {{kHex, kA85, kFlate}, Hex(Ascii85(z)), text},
        // A list in the wrong order gives nothing of the text.
        {{kFlate, kA85}, Ascii85(z), ""},
        {{kFlate, kHex}, Hex(z), ""},
        // A faulty first stage leaves the inflater nothing to work on.
        {{kA85, kFlate}, Ascii85(z).insert(2, "z"), ""},
    };
    for (const auto& c : cases) {
        bool whole = false;
        const Outcome r = Read("\r\n" + c.data + "\r\nendstream\nendobj\n", Len(c.data), c.filters, &whole);
        EXPECT_EQ(r.output, c.expected) << ::testing::PrintToString(c.filters);
        if (!c.expected.empty()) {
            EXPECT_TRUE(whole) << ::testing::PrintToString(c.filters);
        }
        EXPECT_EQ(r.position, 2 + Len(c.data) + 11) << "stands after endstream";
    }
}

TEST(ReadStreamData, UnknownFilterLeavesTheSourceOnTheData) {
    const Outcome r = Read("\r\nabc\r\nendstream\n", 3, {kFlate, "/LZWDecode"});
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.position, 2);
}

TEST(ReadStreamData, FlateLengthThatCountsTheLineEndBeforeEndstream) {
    const std::string text = NoiseBytes(500);
    const std::string z = Zlib(text);
    struct Case {
        const char* name;
        std::string counted;  // bytes counted by the length after the zlib data
        std::string after;    // bytes after the counted ones
        bool decodes;
    } cases[] = {
        {"usual layout", "", "\r\nendstream", true},
        {"CR LF counted", "\r\n", "endstream", true},
        {"LF counted", "\n", "endstream", true},
        {"CR counted", "\r", "endstream", true},
        {"blank before endstream", "", " endstream", true},
        // A line end follows the counted bytes, so they stay; the zlib data
        // ends before them all the same.
        {"CR LF counted, another line end after", "\r\n", "\nendstream", true},
        {"other byte counted", "x", "endstream", true},
    };
    for (const auto& c : cases) {
        const std::string data = z + c.counted;
        const Outcome r = Read("\n" + data + c.after + "\nendobj", Len(data), {kFlate});
        EXPECT_EQ(r.output, c.decodes ? text : "") << c.name;
        EXPECT_EQ(r.position, 1 + Len(data) + Len(c.after)) << c.name;
    }
}

// The zlib data's own last byte, that of its checksum, can be a line end
// with "endstream" right after it, as LuaTeX and cairo write it: the data
// is whole once inflate reports its end, whatever the length counts after
// it, and it holds nothing after that end to take away.
TEST(ReadStreamData, ChecksumEndingInALineEndIsPartOfTheData) {
    for (const char last : {'\n', '\r'}) {
        const std::string text = WithChecksumEnding(NoiseBytes(700), last);
        const std::string z = Zlib(text);
        ASSERT_EQ(z.back(), last);
        for (const std::string after : {"", " ", "\n", "\r\n", "\r"}) {
            SCOPED_TRACE(::testing::PrintToString(std::string(1, last) + "|" + after));
            bool whole = false;
            const Outcome r = Read("\n" + z + after + "endstream\nendobj", Len(z), {kFlate}, &whole);
            EXPECT_TRUE(r.output == text);
            EXPECT_TRUE(whole);
            EXPECT_EQ(r.position, 1 + Len(z) + Len(after) + 9);
            // The same data behind another filter, and counted with a line end.
            const Outcome hex = Read("\n" + Hex(z) + after + "endstream\n", Len(Hex(z)), {kHex, kFlate}, &whole);
            EXPECT_TRUE(hex.output == text && whole);
            const Outcome counted = Read("\n" + z + "\n" + after + "endstream\n", Len(z) + 1, {kFlate}, &whole);
            EXPECT_TRUE(counted.output == text && whole);
        }
    }
}

TEST(ReadStreamData, NothingWithoutEndstreamAfterTheData) {
    const std::string z = Zlib("Hello");
    for (const TStringList& filters : {TStringList{kHex}, TStringList{kFlate}}) {
        const std::string data = filters[0] == kHex ? Hex("Hello") : z;
        // The length stops short of the data, then the data ends without the keyword.
        EXPECT_EQ(Read("\n" + data + "\nendstream\n", Len(data) - 2, filters).output, "");
        EXPECT_EQ(Read("\n" + data + "\nendobj\n", Len(data), filters).output, "");
    }
}

TEST(ReadStreamData, ReadingPastTheSourceRaisesItsReadError) {
    // Only the filtered path raises: the data, the byte after it, or the
    // token after it is missing.
    const std::string hex = Hex("Hello");
    const std::string z = Zlib("Hello");
    struct Case {
        const char* name;
        std::string rest;
        int64_t length;
        TStringList filters;
    } cases[] = {
        {"length past the end", "\n" + hex + "\nendstream\n", 1000, {kHex}},
        {"huge length", "\n" + hex + "\nendstream\n", 0x7FFFFFFF, {kHex}},
        {"length 2^31", "\n" + hex + "\nendstream\n", kBeyond32Bits[0], {kHex}},
        {"length 2^32 plus the data's", "\n" + hex + "\nendstream\n", kBeyond32Bits[1] - 5 + Len(hex), {kHex}},
        {"flate length 2^32 plus the data's", "\n" + z + "\nendstream\n", kBeyond32Bits[1] - 5 + Len(z), {kFlate}},
        {"largest length", "\n" + hex + "\nendstream\n", kBeyond32Bits[2], {kHex}},
        {"no byte after flate data", "\n" + z, Len(z), {kFlate}},
        {"no token after the data", "\n" + hex + "\n", Len(hex), {kHex}},
        {"CR as the last byte", "\r", 5, {kHex}},
    };
    for (const auto& c : cases) {
        TMemoryStream source("stream" + c.rest);
        source.SetPosition(6);
        TMemoryStream target;
        EXPECT_THROW(ReadStreamData(source, target, c.length, c.filters), EReadError) << c.name;
        EXPECT_EQ(target.Size(), 0) << c.name;
    }
}

TEST(ReadStreamData, DecodingFailuresStayInside) {
    const std::string text = NoiseBytes(2000);
    std::string badSum = Zlib(text);
    badSum.back() = static_cast<char>(badSum.back() ^ 1);
    for (const std::string& data : {badSum, std::string("not zlib at all")}) {
        Outcome r;
        EXPECT_NO_THROW(r = Read("\n" + data + "\nendstream\n", Len(data), {kFlate}));
        EXPECT_EQ(r.output, "");
    }
    // Output beyond one read: the reads before the failing one stay.
    const std::string big = std::string(100000, 'a');
    std::string bigBad = Zlib(big);
    bigBad.back() = static_cast<char>(bigBad.back() ^ 1);
    const Outcome r = Read("\n" + bigBad + "\nendstream\n", Len(bigBad), {kFlate});
    EXPECT_GT(r.output.size(), 0u);
    EXPECT_LT(r.output.size(), big.size());
    EXPECT_EQ(r.output, big.substr(0, r.output.size()));
}

TEST(ReadStreamData, BytesAfterTheEndOfTheZlibDataAreLeftAlone) {
    // Acrobat Distiller counts a line feed after the zlib data in the
    // length and writes CR LF before "endstream": the output is whole once
    // inflate reports the end, whether it fits one read or takes many.
    for (const std::string& text : {NoiseBytes(500), std::string(300000, 'a') + NoiseBytes(3000)}) {
        for (const std::string& after : {std::string("\n"), std::string("\n\n\r\n"), std::string("garbage")}) {
            const std::string data = Zlib(text) + after;
            const Outcome r = Read("\n" + data + "\r\nendstream\nendobj", Len(data), {kFlate});
            EXPECT_EQ(r.output.size(), text.size()) << after.size();
            EXPECT_TRUE(r.output == text) << after.size();
        }
    }
    // Data cut short still gives what was inflated, and no more.
    const std::string text = NoiseBytes(5000);
    const std::string cut = Zlib(text).substr(0, 2000);
    const Outcome r = Read("\n" + cut + "\r\nendstream\n", Len(cut), {kFlate});
    EXPECT_LT(r.output.size(), text.size());
    EXPECT_EQ(r.output, text.substr(0, r.output.size()));
}

TEST(ReadStreamData, AppendsAtTheTargetsPosition) {
    TMemoryStream source(std::string("stream\n48656C6C6F>\nendstream\n"));
    source.SetPosition(6);
    TMemoryStream target(std::string("\n\n"));
    target.SetPosition(2);
    ReadStreamData(source, target, 11, {kHex});
    EXPECT_EQ(target.Data(), "\n\nHello");

    TMemoryStream data(Zlib("Hello"));
    target.SetPosition(1);
    EXPECT_EQ(ApplyFilters(data, static_cast<int32_t>(data.Size()), {kFlate}, target), 5);
    EXPECT_EQ(target.Data(), "\nHelloo");
}

TEST(ApplyFilters, LengthNeverReachesPastTheData) {
    TMemoryStream data(std::string("4865"));
    TMemoryStream target;
    EXPECT_EQ(ApplyFilters(data, 1000000, {kHex}, target), 2);
    EXPECT_EQ(ApplyFilters(data, -4, {kHex}, target), 0);
    EXPECT_EQ(ApplyFilters(data, 2, {kHex}, target), 1);
    EXPECT_EQ(target.Data(), "HeH");
}

// --- Files made by real producers ----------------------------------------------

namespace {

// qpdf's own normal form for a 1.4 file with classic cross-reference tables.
std::string Normalise(const std::string& raw) {
    const std::string out = raw + ".norm.pdf";
    const int rc = std::system(
        ("qpdf --object-streams=disable --force-version=1.4 " + Quote(raw) + " " + Quote(out) + " >/dev/null 2>&1")
            .c_str());
    // 3: written with warnings.
    if (rc != 0 && !(WIFEXITED(rc) && WEXITSTATUS(rc) == 3)) return "";
    return out;
}

struct StreamDict {
    int64_t length = 0;
    TStringList filters;
    bool decodeParms = false;
};

// Reads object n's dictionary up to the keyword "stream", leaving the file
// stream on the line end after it; false when the object is no stream.
bool ReadStreamDict(TPDFAnalyst& analyst, int32_t n, StreamDict& dict) {
    TStream& s = *analyst.Objects().Stream();
    analyst.Objects().SeekObject(n);
    SkipObjectHeader(s);
    std::vector<std::string> tokens;
    std::string token;
    for (int i = 0; i < 100000; ++i) {
        ReadToken(s, token);
        if (token == "endobj") return false;
        if (token == "stream") break;
        tokens.push_back(token);
    }
    if (token != "stream") return false;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i] == "/Length") {
            dict.length = StrToInt64Def(tokens[i + 1], 0);
            if (i + 3 < tokens.size() && tokens[i + 3] == "R") {
                const int64_t here = s.Position();
                dict.length = analyst.Objects().ReadIntegerObject(StrToIntDef(tokens[i + 1], -1));
                s.SetPosition(here);
            }
        } else if (tokens[i] == "/Filter") {
            if (tokens[i + 1] != "[") {
                dict.filters.push_back(tokens[i + 1]);
            } else {
                for (size_t j = i + 2; j < tokens.size() && tokens[j] != "]"; ++j) dict.filters.push_back(tokens[j]);
            }
        } else if (tokens[i] == "/DecodeParms") {
            dict.decodeParms = true;
        }
    }
    return true;
}

// Decodes every Flate stream of the file and compares with what qpdf gives.
void CompareFlateStreamsWithQpdf(const std::string& file) {
    TPDFAnalyst analyst;
    analyst.LoadFromFile(file);
    int compared = 0, cmaps = 0;
    for (int32_t n = 1; n < analyst.Objects().ObjectCount(); ++n) {
        if (analyst.Objects().Table().IsFree(n)) continue;
        StreamDict dict;
        if (!ReadStreamDict(analyst, n, dict)) continue;
        if (dict.filters != TStringList{"/FlateDecode"} || dict.decodeParms) continue;
        TMemoryStream target;
        ReadStreamData(*analyst.Objects().Stream(), target, dict.length, dict.filters);
        const auto expected = CaptureOnSuccess("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " +
                                               Quote(file) + " 2>/dev/null");
        ASSERT_TRUE(expected.has_value()) << "object " << n;
        EXPECT_EQ(target.Data(), *expected) << "object " << n;
        ++compared;
        if (expected->find("begincmap") != std::string::npos) ++cmaps;
    }
    EXPECT_GT(compared, 0);
    EXPECT_GT(cmaps, 0) << "no ToUnicode CMap among the Flate streams";
}

}  // namespace

TEST(ReadStreamDataOnProducers, GhostscriptWithTrueTypeFont) {
    const std::string fontDir = "/usr/share/fonts/truetype/dejavu";
    if (!HaveTool("gs") || !HaveTool("qpdf")) GTEST_SKIP() << "gs or qpdf missing";
    if (!std::filesystem::exists(fontDir + "/DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu fonts missing";
    const std::string ps = WriteTemp("gs-text.ps",
                                     "%!PS\n"
                                     "/DejaVuSans findfont 18 scalefont setfont\n"
                                     "72 700 moveto (Quarrying fonts from a page) show\n"
                                     "/URWGothic-Book findfont 12 scalefont setfont\n"
                                     "72 650 moveto (A second font, embedded as well) show\n"
                                     "showpage\n");
    const std::string raw = ps + ".pdf";
    ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -sFONTPATH=" +
                           fontDir + " -sOutputFile=" + Quote(raw) + " " + Quote(ps) + " >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string file = Normalise(raw);
    ASSERT_FALSE(file.empty());
    CompareFlateStreamsWithQpdf(file);
}

TEST(ReadStreamDataOnProducers, Groff) {
    if (!HaveTool("groff") || !HaveTool("qpdf")) GTEST_SKIP() << "groff or qpdf missing";
    const std::string roff =
        WriteTemp("groff-text.roff", ".ft B\nBold heading\n.ft R\nSome body text.\n.bp\nPage two.\n");
    const std::string raw = roff + ".pdf";
    ASSERT_EQ(std::system(("groff -Tpdf " + Quote(roff) + " > " + Quote(raw) + " 2>/dev/null").c_str()), 0);
    const std::string file = Normalise(raw);
    ASSERT_FALSE(file.empty());
    CompareFlateStreamsWithQpdf(file);
}

// Acrobat Distiller's layout: a line feed after the zlib data counted in
// "/Length", then CR LF and "endstream". The font program and the CMap come
// out byte for byte as qpdf gives them, whether they fit one read (a font
// program shrinks by half) or take many (a CMap shrinks tenfold).
TEST(ReadStreamDataOnProducers, LineFeedAfterTheZlibDataInsideTheLength) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
    const std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string program = NoiseBytes(40000);
    if (std::filesystem::exists(fontPath)) {
        std::ifstream in(fontPath, std::ios::binary);
        program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n100 beginbfchar\n";
    for (int i = 0; i < 5000; ++i)
        cmap += "<" + std::to_string(1000 + i) + "> <00" + std::to_string(10 + i % 90) + ">\n";
    cmap += "endbfchar\nendcmap\nend\nend\n";
    auto distilled = [](const std::string& data) {
        const std::string z = Zlib(data) + "\n";
        return "<< /Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n" + z + "\r\nendstream";
    };
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F1 4 0 R >> >> >>")
        .Obj(4, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sans /FontDescriptor 5 0 R /ToUnicode 7 0 R >>")
        .Obj(5, "<< /Type /FontDescriptor /FontName /ABCDEF+Sans /FontFile2 6 0 R >>")
        .Obj(6, distilled(program))
        .Obj(7, distilled(cmap))
        .Xref("/Root 1 0 R");
    const std::string file = WriteTemp("distilled.pdf", b.Build());

    TPDFAnalyst analyst;
    analyst.LoadFromFile(file);
    TPDFQuarrier quarrier(&analyst.Objects());
    const auto record = quarrier.DecodeFont("/F1", 4);
    ASSERT_FALSE(record->FError);
    ASSERT_EQ(record->FFontFileID, 6);
    TMemoryStream saved;
    quarrier.ExtractFontFile(saved, 6);
    auto shown = [&](int n) {
        return CaptureOnSuccess("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " + Quote(file));
    };
    const auto expectedProgram = shown(6), expectedCMap = shown(7);
    ASSERT_TRUE(expectedProgram && expectedCMap);
    EXPECT_EQ(expectedProgram->size(), program.size());
    EXPECT_TRUE(saved.Data() == *expectedProgram);
    ASSERT_TRUE(record->HasCMap());
    EXPECT_EQ(record->FCMap->Data(), "\n\n" + *expectedCMap);
}

// A real Acrobat Distiller 7.0.5 file with that layout in nearly every
// stream: its font programs and CMaps are read whole.
TEST(ReadStreamDataOnProducers, AcrobatDistiller) {
    const std::string file = "/usr/share/doc/texlive-doc/support/makeindex/makeindex.pdf";
    if (!std::filesystem::exists(file) || !HaveTool("qpdf")) GTEST_SKIP() << "texlive-base or qpdf missing";
    CompareFlateStreamsWithQpdf(file);
}

// Decoding stops once any filter's output passes the limit its use sets:
// at most limit bytes stay (the first ones, exactly, after a single
// filter), and the data is not whole however it goes on. Data that ends on
// the limit is whole.
TEST(ReadStreamData, DecodingStopsPastTheLimit) {
    const std::string zeros(100000, '\0');
    const std::string z = Zlib(zeros);
    struct Case {
        const char* name;
        TStringList filters;
        std::string data;
    } cases[] = {
        {"flate", {kFlate}, z},
        {"hex", {kHex}, Hex(zeros)},
        {"base 85", {kA85}, Ascii85(zeros)},
        {"no filter", {}, zeros},
        // An earlier filter's output is cut at the limit as well.
        {"flate twice", {kFlate, kFlate}, Zlib(z)},
        {"hex then flate", {kHex, kFlate}, Hex(z)},
    };
    for (const auto& c : cases) {
        for (const int64_t limit : {int64_t{0}, int64_t{1}, int64_t{4096}, int64_t{99999}, int64_t{100000}}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(limit));
            bool whole = true;
            TMemoryStream source("stream\n" + c.data + "\nendstream\n");
            source.SetPosition(6);
            TMemoryStream target;
            ReadStreamData(source, target, Len(c.data), c.filters, nullptr, &whole, limit);
            if (c.filters.size() < 2 || limit >= Len(zeros)) {
                EXPECT_EQ(target.Size(), std::min<int64_t>(limit, Len(zeros)));
            } else {
                EXPECT_LE(target.Size(), limit);
            }
            EXPECT_TRUE(target.Data() == zeros.substr(0, target.Data().size()));
            EXPECT_EQ(whole, limit >= Len(zeros));
        }
    }
}

// Data read for a later decoding, on another thread, decodes to what the
// stream gives when decoded where it lies: the same bytes, the same
// verdict on its wholeness, the source left at the same place. Only
// filtered data is left for later, and none longer than its limit.
TEST(ReadStreamData, DataLeftForLaterDecodesAsInPlace) {
    const std::string text = NoiseBytes(3000);
    const std::string z = Zlib(text);
    std::string badSum = z;
    badSum.back() = static_cast<char>(badSum.back() ^ 1);
    const std::string big = std::string(200000, 'a') + NoiseBytes(1000);
    std::string bigBad = Zlib(big);
    bigBad.back() = static_cast<char>(bigBad.back() ^ 1);
    const int64_t kNoLimit = kMaxInflatedSize;
    struct Case {
        const char* name;
        std::string data;  // between the line end after "stream" and the one before "endstream"
        TStringList filters;
        int64_t limit;
        bool later;  // whether it is left for later
        std::string end = "\nendstream\nendobj\n";
    } cases[] = {
        {"flate", z, {kFlate}, kNoLimit, true},
        {"flate, bad checksum", badSum, {kFlate}, kNoLimit, true},
        {"flate, bad checksum after many reads", bigBad, {kFlate}, kNoLimit, true},
        {"flate cut short", z.substr(0, z.size() / 2), {kFlate}, kNoLimit, true},
        {"not zlib", "not zlib at all", {kFlate}, kNoLimit, true},
        {"line feed counted after the zlib data", z + "\n", {kFlate}, kNoLimit, true},
        {"hex then flate", Hex(z), {kHex, kFlate}, kNoLimit, true},
        {"base 85 twice wrong", Ascii85(z), {kFlate, kA85}, kNoLimit, true},
        {"faulty first stage", Ascii85(z).insert(2, "z"), {kA85, kFlate}, kNoLimit, true},
        {"decoded past the limit", Zlib(big), {kFlate}, 4096 + Len(Zlib(big)), true},
        {"flate twice past the limit", Zlib(Zlib(big)), {kFlate, kFlate}, 3 * Len(Zlib(Zlib(big))), true},
        // Held raw, these would cost more than the limit lets them give.
        {"longer than its limit", z, {kFlate}, Len(z) - 1, false},
        {"no filter", text, {}, kNoLimit, false},
        {"unknown filter", z, {kFlate, "/LZWDecode"}, kNoLimit, false},
        {"no endstream", z, {kFlate}, kNoLimit, false, "\nendobj\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = "stream\n" + c.data + c.end;
        TMemoryStream source(bytes), deferredSource(bytes);
        source.SetPosition(6);
        deferredSource.SetPosition(6);
        TMemoryStream here, there;
        bool wholeHere = false, wholeThere = true;
        TEncodedData later;
        later.Bytes = "left from before";
        ReadStreamData(source, here, Len(c.data), c.filters, nullptr, &wholeHere, c.limit);
        ReadStreamData(deferredSource, there, Len(c.data), c.filters, nullptr, &wholeThere, c.limit, later);
        EXPECT_EQ(deferredSource.Position(), source.Position());
        EXPECT_EQ(later.Pending, c.later);
        if (c.later) {
            EXPECT_EQ(there.Size(), 0);
            EXPECT_FALSE(wholeThere);
            wholeThere = true;
            DecodeData(later, there, &wholeThere);
            EXPECT_FALSE(later.Pending);
            EXPECT_TRUE(later.Bytes.empty());
        } else {
            EXPECT_TRUE(later.Bytes.empty());
        }
        EXPECT_TRUE(there.Data() == here.Data()) << there.Size() << " " << here.Size();
        EXPECT_EQ(wholeThere, wholeHere);
    }
    // Nothing left for later decodes to nothing, and not whole.
    TEncodedData none;
    TMemoryStream target;
    bool whole = true;
    DecodeData(none, target, &whole);
    EXPECT_EQ(target.Size(), 0);
    EXPECT_FALSE(whole);
}
