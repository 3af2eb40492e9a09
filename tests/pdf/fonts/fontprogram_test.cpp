// Embedded font programs looked into: their kind, subset tag, glyph count
// and damage, on a real TrueType subset (the cairo page of the sample) and
// on damaged copies of it made with the builder.
#include "fonts/FontProgram.h"

#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "Preflight.h"
#include "fonts/PDFQuarrier.h"

using namespace pq;
using namespace pqtest;

namespace {

const std::string kSample = std::string(PQ_FIXTURES) + "/sample.pdf";

// The TrueType program of the sample's simple IPAGothic font (object 15),
// a cairo subset of 20 glyphs.
const std::string& RealTrueType() {
    static const std::string program = [] {
        TPDFAnalyst analyst;
        analyst.LoadFromFile(kSample);
        TPDFQuarrier quarrier(&analyst.Objects());
        const auto record = quarrier.DecodeFont("/F", 15);
        TMemoryStream data;
        quarrier.ExtractFontFile(data, record->FFontFileID);
        return data.TakeData();
    }();
    return program;
}

// The stream object body of a font program.
std::string StreamBody(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page with one simple font (object 100), its descriptor (101) naming
// the program by key (102, given as a whole object body).
std::string FontDocument(const std::string& key, const std::string& programObject,
                         const std::string& baseFont = "ABCDEF+Test") {
    return SimpleDocument(
        1, "/Font << /F1 100 0 R >>",
        {"<< /Type /Font /Subtype /TrueType /BaseFont /" + baseFont + " /FontDescriptor 101 0 R >>",
         "<< /Type /FontDescriptor /FontName /" + baseFont + " /" + key + " 102 0 R >>", programObject});
}

TFontProgramFacts FactsOf(const std::string& pdf, std::unique_ptr<TPDFFontResource>* keep = nullptr) {
    auto analyst = Open(pdf);
    TPDFQuarrier quarrier(&analyst->Objects());
    auto record = quarrier.DecodeFont("/F1", 100);
    const TFontProgramFacts facts = InspectFontProgram(quarrier, *record);
    if (keep) *keep = std::move(record);
    return facts;
}

// The program with the glyph table's length in its table directory halved:
// the glyphs in the second half point past its end. The directory is
// twelve bytes and then sixteen per table: tag, checksum, offset, length.
std::string WithCutGlyphTable(std::string program) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(program[i]); };
    const size_t tables = byte(4) << 8 | byte(5);
    for (size_t t = 0; t < tables; ++t) {
        const size_t record = 12 + 16 * t;
        if (program.compare(record, 4, "glyf") != 0) continue;
        const uint32_t length = uint32_t{byte(record + 12)} << 24 | uint32_t{byte(record + 13)} << 16 |
                                uint32_t{byte(record + 14)} << 8 | byte(record + 15);
        const uint32_t cut = length / 2;
        for (int i = 0; i < 4; ++i)
            program[record + 12 + static_cast<size_t>(i)] = static_cast<char>(cut >> (24 - 8 * i));
        return program;
    }
    ADD_FAILURE() << "no glyph table";
    return program;
}

}  // namespace

TEST(FontProgram, ARealTrueTypeSubsetIsWholeAndCounted) {
    TPDFAnalyst analyst;
    analyst.LoadFromFile(kSample);
    TPDFQuarrier quarrier(&analyst.Objects());
    // The simple font and the composite one of the same face, subset apart;
    // the counts are fontTools' for the two programs.
    for (const auto& [object, glyphs] : {std::pair{15, 20}, std::pair{16, 21}}) {
        SCOPED_TRACE(object);
        const auto record = quarrier.DecodeFont("/F", object);
        EXPECT_TRUE(record->FSubset);
        EXPECT_EQ(record->FBaseFont, "IPAGothic");
        EXPECT_EQ(record->FFontFileKey, "FontFile2");
        const TFontProgramFacts facts = InspectFontProgram(quarrier, *record);
        EXPECT_EQ(facts.Declared, TProgramKind::TrueType);
        EXPECT_EQ(facts.Found, TProgramKind::TrueType);
        EXPECT_FALSE(facts.Mismatch);
        EXPECT_EQ(facts.Glyphs, glyphs);
        EXPECT_EQ(facts.Error, TProgramError::None);
        EXPECT_FALSE(facts.Bad());
    }
    // A font without a program has no facts to tell.
    const auto courier = quarrier.DecodeFont("/R7", 24);
    const TFontProgramFacts none = InspectFontProgram(quarrier, *courier);
    EXPECT_EQ(none.Declared, TProgramKind::None);
    EXPECT_FALSE(none.Bad());
}

TEST(FontProgram, DamageAndMismatchAreReported) {
    const std::string& program = RealTrueType();
    const std::string deflated = Deflate(program);
    std::string badChecksum = deflated;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x55);
    struct Case {
        const char* name;
        std::string key, object;
        TProgramError error;
        bool mismatch;
        int64_t glyphs;  // -1: not counted
    };
    const std::vector<Case> cases = {
        {"whole, compressed", "FontFile2", StreamBody("/Filter /FlateDecode", deflated), TProgramError::None, false,
         20},
        {"compressed data cut in half", "FontFile2",
         StreamBody("/Filter /FlateDecode", deflated.substr(0, deflated.size() / 2)), TProgramError::NotWhole, false,
         -1},
        {"a bad checksum", "FontFile2", StreamBody("/Filter /FlateDecode", badChecksum), TProgramError::NotWhole, false,
         -1},
        {"a glyph table cut short", "FontFile2", StreamBody("", WithCutGlyphTable(program)),
         TProgramError::DamagedGlyph, false, 20},
        {"the first hundred bytes alone", "FontFile2", StreamBody("", program.substr(0, 100)),
         TProgramError::Unreadable, false, -1},
        {"a filter that is not read", "FontFile2", StreamBody("/Filter /LZWDecode", program), TProgramError::NotWhole,
         false, -1},
        {"compressed nothing", "FontFile2", StreamBody("/Filter /FlateDecode", Deflate("")), TProgramError::NoData,
         false, -1},
        {"TrueType bytes named compact", "FontFile3", StreamBody("/Subtype /Type1C", program), TProgramError::None,
         true, 20},
        {"TrueType bytes named OpenType", "FontFile3", StreamBody("/Subtype /OpenType", program), TProgramError::None,
         false, 20},
        {"TrueType bytes named Type 1", "FontFile", StreamBody("", program), TProgramError::None, true, 20},
        {"not a font at all", "FontFile2", StreamBody("", std::string(200, 'x')), TProgramError::Unreadable, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFontProgramFacts facts = FactsOf(FontDocument(c.key, c.object));
        EXPECT_EQ(facts.Error, c.error) << ProgramErrorName(facts.Error);
        EXPECT_EQ(facts.Mismatch, c.mismatch);
        EXPECT_EQ(facts.Glyphs, c.glyphs);
        EXPECT_EQ(facts.Bad(), c.error != TProgramError::None || c.mismatch);
    }
}

TEST(FontProgram, AReferenceToNoStreamIsNoProgram) {
    // Object 102 is not in the file: the descriptor names no valid program.
    const std::string pdf =
        SimpleDocument(1, "/Font << /F1 100 0 R >>",
                       {"<< /Type /Font /Subtype /TrueType /BaseFont /Test /FontDescriptor 101 0 R >>",
                        "<< /Type /FontDescriptor /FontName /Test /FontFile2 999 0 R >>"});
    std::unique_ptr<TPDFFontResource> record;
    const TFontProgramFacts facts = FactsOf(pdf, &record);
    EXPECT_TRUE(record->FEmbedded);
    EXPECT_EQ(facts.Error, TProgramError::NoReference);
}

TEST(FontProgram, TheSubsetTagIsSixCapitalsAndAPlus) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ABCDEF+Arial", true},  {"ABCDEF+", true},       {"ABCDE+Arial", false}, {"abcdef+Arial", false},
        {"ABCDEF-Arial", false}, {"ABCD1F+Arial", false}, {"Arial", false},       {"ABCDEFG+Arial", false},
        {"ABCDEF+#82l", true},   {"XYZABC+A+B", true},
    };
    for (const auto& [name, subset] : cases) {
        SCOPED_TRACE(name);
        std::unique_ptr<TPDFFontResource> record;
        FactsOf(FontDocument("FontFile2", StreamBody("", RealTrueType()), name), &record);
        EXPECT_EQ(record->FSubset, subset);
    }
}

TEST(FontProgram, ExtractionTellsWhetherTheDataCameWhole) {
    const std::string deflated = Deflate(RealTrueType());
    for (const auto& [data, whole] : {std::pair{deflated, true}, std::pair{deflated.substr(0, 200), false}}) {
        auto analyst = Open(FontDocument("FontFile3", StreamBody("/Subtype /OpenType /Filter /FlateDecode", data)));
        TPDFQuarrier quarrier(&analyst->Objects());
        TMemoryStream target;
        TFontFileInfo info;
        quarrier.ExtractFontFile(target, 102, &info);
        EXPECT_EQ(info.Whole, whole);
        EXPECT_EQ(info.Subtype, "/OpenType");
        // What did decode is kept, as the extraction always did.
        EXPECT_GT(target.Size(), 0);
    }
}

TEST(FontProgram, ToUnicodeTextCutShortIsMarkedAndDoesNotCount) {
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap endcmap end end";
    const std::string deflated = Deflate(cmap);
    TPreflightRules rules;
    rules.RequireToUnicode = true;
    for (const auto& [data, partial] : {std::pair{deflated, false}, std::pair{deflated.substr(0, 10), true}}) {
        const std::string pdf =
            SimpleDocument(1, "/Font << /F1 100 0 R >>",
                           {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 101 0 R >>",
                            StreamBody("/Filter /FlateDecode", data)});
        auto analyst = Open(pdf);
        TPDFQuarrier quarrier(&analyst->Objects());
        const auto record = quarrier.DecodeFont("/F1", 100);
        EXPECT_TRUE(record->HasCMap());  // the list's CMap column stays as it was
        EXPECT_EQ(record->FCMapPartial, partial);
        const auto broken = BrokenRules(*record, rules);
        EXPECT_EQ(std::count(broken.begin(), broken.end(), TRule::NoToUnicode), partial ? 1 : 0);
    }
}

TEST(GlyphRenderer, DrawsAKnownGlyphAndRefusesWhatItCannot) {
    TGlyphRenderer renderer(RealTrueType());
    ASSERT_TRUE(renderer.Ok());
    EXPECT_EQ(renderer.GlyphCount(), 20);
    TGlyphRenderer::TBitmap bitmap;
    // Glyph 1 of the subset is the first character the page shows.
    ASSERT_TRUE(renderer.Render(1, 32, bitmap));
    ASSERT_GT(bitmap.Width, 0);
    ASSERT_GT(bitmap.Height, 0);
    EXPECT_LE(bitmap.Height, 40);
    EXPECT_GT(std::count_if(bitmap.Gray.begin(), bitmap.Gray.end(), [](uint8_t v) { return v > 128; }), 10);

    for (const auto& [glyph, size] : {std::pair{-1, 32}, std::pair{20, 32}, std::pair{1, 0}, std::pair{1, 100000}})
        EXPECT_FALSE(renderer.Render(glyph, size, bitmap)) << glyph << " at " << size;

    TGlyphRenderer broken(std::string(300, '\0'));
    EXPECT_FALSE(broken.Ok());
    EXPECT_EQ(broken.GlyphCount(), 0);
    EXPECT_FALSE(broken.Render(0, 32, bitmap));
}

// A program that inflates far past any real font stops at the most a
// program can need, reported as not whole; so does a CMap at its own.
TEST(FontProgram, ABombStopsAtTheLargestProgram) {
    const std::string packed = Deflate(std::string(kMaxFontProgramSize + (4 << 20), '\0'));
    const std::string pdf =
        SimpleDocument(1, "/Font << /F1 100 0 R >>",
                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Bomb /FontDescriptor 101 0 R /ToUnicode 102 0 R >>",
                        "<< /Type /FontDescriptor /FontName /Bomb /FontFile3 102 0 R >>",
                        "<< /Subtype /Type1C /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                            " >>\nstream\n" + packed + "\nendstream"});
    const auto analyst = Open(pdf);
    TPDFQuarrier quarrier(&analyst->Objects());
    const auto record = quarrier.DecodeFont("/F1", 100);
    TMemoryStream program;
    TFontFileInfo info;
    quarrier.ExtractFontFile(program, record->FFontFileID, &info);
    EXPECT_EQ(program.Size(), kMaxFontProgramSize);
    EXPECT_FALSE(info.Whole);
    ASSERT_TRUE(record->HasCMap());
    EXPECT_EQ(record->FCMap->Size(), 2 + kMaxCMapStreamSize);
    EXPECT_TRUE(record->FCMapPartial);
    EXPECT_EQ(InspectFontProgram(quarrier, *record).Error, TProgramError::NotWhole);
}

// Many fonts, each with a CMap stream of its own that inflates to the most
// one stream may give: the CMap texts of the document stop at their sum's
// bound, and the streams past it are partial.
TEST(FontProgram, ManyCMapBombsStopAtTheDocumentsBound) {
    const std::string packed = Deflate(std::string(kMaxCMapStreamSize + 1, '\0'));
    constexpr int32_t kFonts = static_cast<int32_t>(kMaxCMapTextSize / kMaxCMapStreamSize) + 2;
    std::string resources = "/Font << ";
    std::vector<std::string> objects;
    for (int32_t i = 0; i < kFonts; ++i) {
        const int32_t font = 100 + 2 * i;
        resources += "/F" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Bomb /ToUnicode " + std::to_string(font + 1) +
                          " 0 R >>");
        objects.push_back("<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
                          packed + "\nendstream");
    }
    const auto analyst = Open(SimpleDocument(1, resources + ">>", objects));
    TPDFQuarrier quarrier(&analyst->Objects());
    int64_t total = 0;
    for (int32_t i = 0; i < kFonts; ++i) {
        const auto record = quarrier.DecodeFont("/F", 100 + 2 * i);
        ASSERT_TRUE(record->HasCMap()) << i;
        EXPECT_TRUE(record->FCMapPartial) << i;
        total += record->FCMap->Size() - 2;
    }
    EXPECT_EQ(total, kMaxCMapTextSize);
}
