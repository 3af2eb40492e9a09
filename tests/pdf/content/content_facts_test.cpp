// The facts of each font as the pages draw it, one fixture per road: each
// builds the document that shows the fault, the font programs made by
// fontTools or taken from Debian's font packages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "PdfBuilder.h"
#include "ToolKit.h"
#include "content/GlyphFacts.h"

namespace fs = std::filesystem;
using pqtest::PdfBuilder;

namespace {

constexpr char kFactsDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kFactsUrwType1[] = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr char kFactsPython[] = "/usr/bin/python3";

std::string FactsFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

bool FactsHaveFontTools() { return pqtest::RunQuietly(std::string(kFactsPython) + " -c 'import fontTools.subset'"); }

// DejaVu Sans cut down by fontTools to the glyphs named (and .notdef).
std::string FactsDejaVuSubset(const std::string& glyphs) {
    const std::string out = pqtest::WriteTemp("subset-" + glyphs + ".ttf", "");
    pqtest::RunQuietly(std::string(kFactsPython) + " -m fontTools.subset " + kFactsDejaVu + " --glyphs=" + glyphs +
                       " --output-file=" + out + " --no-notdef-outline");
    return FactsFileBytes(out);
}

// fontTools' advance of a DejaVu Sans glyph in 1/1000 em.
double FactsDejaVuAdvance(const std::string& glyph) {
    const std::string out =
        pqtest::Capture(std::string(kFactsPython) + " -c \"from fontTools.ttLib import TTFont; f = TTFont('" +
                        kFactsDejaVu + "'); print(f['hmtx']['" + glyph + "'][0] * 1000 / f['head'].unitsPerEm)\"");
    return std::stod(out);
}

// A one-page document: the page's resources (the inside of its
// dictionary) and content, with objects from 20 on as given; a body
// starting with "stream:" is a stream of the dictionary before the next
// "\n" and the data after it.
std::string FactsPage(const std::string& resources, const std::string& content,
                      const std::map<int, std::string>& objects = {}) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + resources +
                    " >> /Contents 4 0 R >>")
        .StreamObj(4, "", content);
    for (const auto& [number, body] : objects) {
        if (body.rfind("stream:", 0) == 0) {
            const size_t cut = body.find('\n');
            b.StreamObj(number, body.substr(7, cut - 7), body.substr(cut + 1));
        } else {
            b.Obj(number, body);
        }
    }
    b.Xref("/Root 1 0 R");
    return b.Build();
}

pq::TGlyphRun GlyphFactsOf(const std::string& pdf, bool annotations = false) {
    auto analyst = pqtest::Open(pdf);
    pq::TGlyphScope scope;
    scope.Annotations = annotations;
    pq::TGlyphRun run = pq::CollectGlyphFacts(analyst->Objects(), analyst->Pages(), scope);
    EXPECT_FALSE(run.Failed) << run.Error;
    return run;
}

const pq::TFontGlyphFacts& FactsFontOf(const pq::TGlyphRun& run, int32_t key) {
    static const pq::TFontGlyphFacts none;
    const pq::TFontGlyphFacts* facts = run.Find(key);
    EXPECT_NE(facts, nullptr) << "font " << key;
    return facts ? *facts : none;
}

const pq::TGlyphUse* FactsUse(const pq::TFontGlyphFacts& facts, uint32_t code) {
    for (const pq::TGlyphUse& use : facts.Glyphs)
        if (use.Code == code) return &use;
    return nullptr;
}

const std::string kFactsHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// The glyphs of a page that shows the hexadecimal string text in a CID font
// of Adobe-Japan1, not embedded, through the CMap named cmap.
pq::TGlyphRun JapanGlyphFacts(const std::string& cmap, const std::string& text) {
    return GlyphFactsOf(FactsPage("/Font << /F1 20 0 R >>", "BT /F1 9 Tf <" + text + "> Tj ET",
                                  {{20, "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /" + cmap +
                                            " /DescendantFonts [21 0 R] >>"},
                                   {21,
                                    "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << "
                                    "/Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>"}}));
}

}  // namespace

TEST(GlyphFacts, DrawnInvisibleAndUnusedFontsAreToldApart) {
    // F1 drawn, F2 shown only in mode 3 (an OCR layer), F3 never chosen,
    // F4 chosen but showing nothing.
    const auto run = GlyphFactsOf(
        FactsPage("/Font << /F1 20 0 R /F2 21 0 R /F3 22 0 R /F4 23 0 R >>",
                  "BT /F1 9 Tf (Hi) Tj 3 Tr /F2 9 Tf (ocr) Tj /F4 9 Tf ET\n"
                  "q BT 0 Tr /F2 9 Tf 3 Tr ET Q",
                  {{20, kFactsHelvetica}, {21, kFactsHelvetica}, {22, kFactsHelvetica}, {23, kFactsHelvetica}}));
    const auto& f1 = FactsFontOf(run, 20);
    const auto& f2 = FactsFontOf(run, 21);
    const auto& f3 = FactsFontOf(run, 22);
    const auto& f4 = FactsFontOf(run, 23);
    EXPECT_TRUE(f1.Drawn);
    EXPECT_FALSE(f1.InvisibleOnly());
    EXPECT_TRUE(f2.InvisibleOnly());
    EXPECT_FALSE(f2.Drawn);
    EXPECT_TRUE(f3.Unused());
    EXPECT_FALSE(f3.Shown);
    EXPECT_FALSE(f4.Unused());
    EXPECT_FALSE(f4.Shown);
    EXPECT_EQ(f1.Text, U"Hi");
    EXPECT_EQ(f2.Text, U"ocr");
    EXPECT_EQ(f1.FirstPage, 1);
}

TEST(GlyphFacts, RenderingModeIsRestoredWithTheGraphicsState) {
    const auto run =
        GlyphFactsOf(FactsPage("/Font << /F1 20 0 R >>", "q 3 Tr Q BT /F1 9 Tf (x) Tj ET", {{20, kFactsHelvetica}}));
    EXPECT_TRUE(FactsFontOf(run, 20).Drawn);
}

TEST(GlyphFacts, FontChosenByAGraphicsStateCounts) {
    const auto run =
        GlyphFactsOf(FactsPage("/Font << /F1 20 0 R >> /ExtGState << /GS1 21 0 R >>", "BT /GS1 gs (gs) Tj ET",
                               {{20, kFactsHelvetica}, {21, "<< /Type /ExtGState /Font [20 0 R 12] >>"}}));
    const auto& font = FactsFontOf(run, 20);
    EXPECT_TRUE(font.Drawn);
    EXPECT_EQ(font.Text, U"gs");
}

TEST(GlyphFacts, InlineImageDataIsNoText) {
    // The image's samples spell a string and Tj; a reader that took them
    // for operators would call F2 drawn.
    const auto run = GlyphFactsOf(FactsPage("/Font << /F1 20 0 R /F2 21 0 R >>",
                                            "BT /F1 9 Tf ET BI /W 14 /H 1 /CS /G /BPC 8 ID\n/F2 1 Tf (x)Tj\nEI\n"
                                            "BT /F1 9 Tf (ok) Tj ET",
                                            {{20, kFactsHelvetica}, {21, kFactsHelvetica}}));
    EXPECT_TRUE(FactsFontOf(run, 21).Unused());
    EXPECT_EQ(FactsFontOf(run, 20).Text, U"ok");
}

TEST(GlyphFacts, FormsPatternsSoftMasksAndAppearancesAreRead) {
    // Each of F1..F4 is drawn through one of the ways the listing reaches;
    // F5 sits in a form that is never drawn.
    const std::string form =
        "stream:/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F1 30 0 R >> >>\n";
    const auto run = GlyphFactsOf(FactsPage(
        "/XObject << /X1 20 0 R /X9 24 0 R >> /Pattern << /P1 21 0 R >> /ExtGState << /G1 22 0 R >>",
        "/X1 Do /Pattern cs /P1 scn 0 0 9 9 re f /G1 gs",
        {{20, form + "BT /F1 9 Tf (form) Tj ET"},
         {21,
          "stream:/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9 "
          "/Resources << /Font << /F2 31 0 R >> >>\nBT /F2 9 Tf (cell) Tj ET"},
         {22, "<< /Type /ExtGState /SMask << /S /Luminosity /G 23 0 R >> >>"},
         {23,
          "stream:/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Group << /S /Transparency >> "
          "/Resources << /Font << /F3 32 0 R >> >>\nBT /F3 9 Tf (mask) Tj ET"},
         {24, "stream:/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F5 34 0 R >> >>\n"},
         {30, kFactsHelvetica},
         {31, kFactsHelvetica},
         {32, kFactsHelvetica},
         {34, kFactsHelvetica}}));
    EXPECT_EQ(FactsFontOf(run, 30).Text, U"form");
    EXPECT_EQ(FactsFontOf(run, 31).Text, U"cell");
    EXPECT_EQ(FactsFontOf(run, 32).Text, U"mask");
    EXPECT_TRUE(FactsFontOf(run, 34).Unused());
}

TEST(GlyphFacts, AnnotationAppearanceInForceIsRead) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>")
        .Obj(5, "<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /AS /On /AP << /N << /On 7 0 R /Off 8 0 R >> >> >>")
        .Obj(6, "<< /Type /Annot /Subtype /Text /F 2 /Rect [0 0 9 9] /AP << /N 9 0 R >> >>")
        .StreamObj(7, "/Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F1 20 0 R >> >>",
                   "BT /F1 9 Tf (on) Tj ET")
        .StreamObj(8, "/Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F2 21 0 R >> >>",
                   "BT /F2 9 Tf (off) Tj ET")
        .StreamObj(9, "/Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F3 22 0 R >> >>", "BT /F3 9 Tf (h) Tj ET")
        .Obj(20, kFactsHelvetica)
        .Obj(21, kFactsHelvetica)
        .Obj(22, kFactsHelvetica)
        .Xref("/Root 1 0 R");
    const auto run = GlyphFactsOf(b.Build(), true);
    EXPECT_TRUE(FactsFontOf(run, 20).Drawn);
    EXPECT_FALSE(FactsFontOf(run, 21).Shown);  // the state not in force
    EXPECT_FALSE(FactsFontOf(run, 22).Shown);  // a hidden annotation
}

TEST(GlyphFacts, Type3GlyphDrawingWithAnotherFontMakesThatFontDrawn) {
    const auto run =
        GlyphFactsOf(FactsPage("/Font << /T3 20 0 R >>", "BT /T3 9 Tf (a) Tj ET",
                               {{20,
                                 "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                                 "/CharProcs << /a 21 0 R /b 23 0 R >> /Encoding << /Differences [97 /a /b] >> "
                                 "/FirstChar 97 /LastChar 98 /Widths [1 1] /Resources << /Font << /F1 22 0 R "
                                 "/F2 24 0 R >> >> >>"},
                                {21, "stream:\n1 0 d0 BT /F1 1 Tf (in) Tj ET"},
                                {22, kFactsHelvetica},
                                // The glyph of "b", which the page never shows.
                                {23, "stream:\n1 0 d0 BT /F2 1 Tf (b) Tj ET"},
                                {24, kFactsHelvetica}}));
    EXPECT_TRUE(FactsFontOf(run, 20).Drawn);
    EXPECT_EQ(FactsFontOf(run, 20).GlyphsMissing, 0);
    EXPECT_EQ(FactsFontOf(run, 22).Text, U"in");
    EXPECT_FALSE(FactsFontOf(run, 24).Shown);
}

TEST(GlyphFacts, ContentsArrayIsOneContentWrittenInPlaceOrByReference) {
    // An operator's operands in one stream and the operator in the next,
    // as TeX writers split them; the array in the page itself or an object.
    for (const std::string contents : {"[4 0 R 5 0 R]", "6 0 R"}) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3,
                 "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> >> /Contents " + contents + " >>")
            .StreamObj(4, "", "BT /F1 9 Tf (a)")
            .StreamObj(5, "", "Tj (b) Tj ET")
            .Obj(6, "[4 0 R 5 0 R]")
            .Obj(20, kFactsHelvetica)
            .Xref("/Root 1 0 R");
        SCOPED_TRACE(contents);
        EXPECT_EQ(FactsFontOf(GlyphFactsOf(b.Build()), 20).Text, U"ab");
    }
}

TEST(GlyphFacts, OptionalContentTurnedOffShowsNothing) {
    // Group 30 is off in the default configuration, 31 on; F1 shows only
    // inside 30's marked content, F2 in a form whose /OC is 30, F3 inside
    // a membership dictionary of both (AnyOn: visible), F4 under 31.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [30 0 R 31 0 R] /D << /OFF [30 0 R] >> >> >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3,
             "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R /F3 22 0 R /F4 23 0 R >> "
             "/XObject << /X1 5 0 R >> /Properties << /Off 30 0 R /Any 32 0 R /On 31 0 R >> >> /Contents 4 0 R >>")
        .StreamObj(4, "",
                   "/OC /Off BDC BT /F1 9 Tf (hidden) Tj ET EMC /X1 Do "
                   "/OC /Any BDC BT /F3 9 Tf (any) Tj ET EMC /OC /On BDC BT /F4 9 Tf (on) Tj ET EMC")
        .StreamObj(5, "/Subtype /Form /BBox [0 0 9 9] /OC 30 0 R /Resources << /Font << /F2 21 0 R >> >>",
                   "BT /F2 9 Tf (form) Tj ET")
        .Obj(20, kFactsHelvetica)
        .Obj(21, kFactsHelvetica)
        .Obj(22, kFactsHelvetica)
        .Obj(23, kFactsHelvetica)
        .Obj(30, "<< /Type /OCG /Name (Off) >>")
        .Obj(31, "<< /Type /OCG /Name (On) >>")
        .Obj(32, "<< /Type /OCMD /OCGs [30 0 R 31 0 R] >>")
        .Xref("/Root 1 0 R");
    const auto run = GlyphFactsOf(b.Build());
    EXPECT_FALSE(FactsFontOf(run, 20).Shown);
    EXPECT_FALSE(FactsFontOf(run, 21).Shown);
    EXPECT_EQ(FactsFontOf(run, 22).Text, U"any");
    EXPECT_EQ(FactsFontOf(run, 23).Text, U"on");
}

TEST(GlyphFacts, CyclesAndDeepFormsStayBounded) {
    // A form drawing itself, and one drawing the page's form again: each
    // is read once, and the run ends.
    const auto run =
        GlyphFactsOf(FactsPage("/XObject << /X1 20 0 R >> /Font << /F1 30 0 R >>", "/X1 Do /X1 Do",
                               {{20,
                                 "stream:/Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /X1 20 0 R "
                                 "/X2 21 0 R >> /Font << /F1 30 0 R >> >>\nBT /F1 9 Tf (a) Tj ET /X1 Do /X2 Do"},
                                {21,
                                 "stream:/Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /X1 20 0 R "
                                 ">> >>\n/X1 Do"},
                                {30, kFactsHelvetica}}));
    EXPECT_EQ(FactsFontOf(run, 30).Text, U"a");
}

TEST(GlyphFacts, OperatorBoundEndsTheRunWithAnError) {
    std::string content;
    for (int i = 0; i < 5000; ++i) content += "q Q ";
    auto analyst = pqtest::Open(FactsPage("", content));
    pq::TGlyphScope scope;
    scope.Limits.MaxOperatorsPerPage = 1000;
    const pq::TGlyphRun run = pq::CollectGlyphFacts(analyst->Objects(), analyst->Pages(), scope);
    EXPECT_TRUE(run.Failed);
    EXPECT_EQ(run.ErrorIdentity.Code, pq::TErrorCode::TooMuchData);
}

TEST(GlyphFacts, StopAskedAfterAPageEndsTheRunThere) {
    // F1 on pages 1 and 2, F2 on pages 3 and 4: a run from page 2,
    // stopped after its first page, is told the three pages in scope and
    // never draws F2.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R] /Count 4 >>")
        .Obj(10, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> >> /Contents 30 0 R >>")
        .Obj(11, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> >> /Contents 30 0 R >>")
        .Obj(12, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F2 21 0 R >> >> /Contents 31 0 R >>")
        .Obj(13, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F2 21 0 R >> >> /Contents 31 0 R >>")
        .Obj(20, kFactsHelvetica)
        .Obj(21, kFactsHelvetica)
        .StreamObj(30, "", "BT /F1 9 Tf (a) Tj ET")
        .StreamObj(31, "", "BT /F2 9 Tf (b) Tj ET")
        .Xref("/Root 1 0 R");
    auto analyst = pqtest::Open(b.Build());
    std::vector<std::pair<int32_t, int32_t>> seen;
    pq::TGlyphScope scope;
    scope.FirstPage = 2;
    scope.OnPageDone = [&](int32_t index, int32_t count) {
        seen.emplace_back(index, count);
        return index == 0;
    };
    const pq::TGlyphRun run = pq::CollectGlyphFacts(analyst->Objects(), analyst->Pages(), scope);
    EXPECT_TRUE(run.Cancelled);
    EXPECT_FALSE(run.Failed);
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}}));
    EXPECT_TRUE(FactsFontOf(run, 20).Drawn);
    const pq::TFontGlyphFacts* f2 = run.Find(21);
    EXPECT_TRUE(f2 == nullptr || !f2->Drawn);

    // Let run, it reads every page and says so.
    seen.clear();
    scope.OnPageDone = [&](int32_t index, int32_t count) {
        seen.emplace_back(index, count);
        return false;
    };
    const pq::TGlyphRun whole = pq::CollectGlyphFacts(analyst->Objects(), analyst->Pages(), scope);
    EXPECT_FALSE(whole.Cancelled);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(FactsFontOf(whole, 21).Drawn);
}

TEST(GlyphFacts, SimpleFontCodesThroughDifferencesAndTheGlyphList) {
    // Unembedded: names from /Differences over WinAnsi, text from the
    // glyph list; a code the encoding leaves empty is .notdef and has none.
    const auto run =
        GlyphFactsOf(FactsPage("/Font << /F1 20 0 R >>", "BT /F1 9 Tf <41 80 C0 01> Tj ET",
                               {{20,
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << "
                                 "/BaseEncoding /WinAnsiEncoding /Differences [192 /uni03A9 /f_i] >> >>"}}));
    const auto& font = FactsFontOf(run, 20);
    EXPECT_EQ(font.Text, U"A\u20AC\u03A9");
    ASSERT_NE(FactsUse(font, 0x01), nullptr);
    EXPECT_TRUE(FactsUse(font, 0x01)->Notdef);
    EXPECT_EQ(font.NotdefUsed, 1);
    EXPECT_EQ(font.NoUnicode, 1);
    EXPECT_EQ(font.GlyphsMissing, 0);  // nothing embedded to miss it
}

TEST(GlyphFacts, ToUnicodeWithRangesArraysAndSurrogates) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "2 beginbfchar <01> <D835DC00> <02> <0000> endbfchar\n"
        "2 beginbfrange <10> <12> <0061> <20> <21> [<0066006C> <00660069>] endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    const auto run = GlyphFactsOf(FactsPage(
        "/Font << /F1 20 0 R >>", "BT /F1 9 Tf <01 10 12 20 21 02> Tj ET",
        {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 21 0 R >>"}, {21, "stream:\n" + cmap}}));
    const auto& font = FactsFontOf(run, 20);
    EXPECT_EQ(font.Text, U"\U0001D400acflfi");
    EXPECT_EQ(font.NoUnicode, 1);  // <02> maps to U+0000
}

TEST(GlyphFacts, EmbeddedTrueTypeSubsetMissingAGlyphSimpleAndComposite) {
    if (!FactsHaveFontTools() || !fs::exists(kFactsDejaVu)) GTEST_SKIP() << "fontTools or DejaVu Sans is not installed";
    const std::string program = FactsDejaVuSubset("A");
    ASSERT_FALSE(program.empty());
    const double advance = FactsDejaVuAdvance("A");
    const std::string widths = std::to_string(std::lround(advance));
    const std::string off = std::to_string(std::lround(advance) + 5);
    // Simple: "AB" with A's width 5 units off in the one font, right in
    // the other; B is not in the subset.
    const std::string descriptor =
        "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontFile2 30 0 R /FontBBox [0 0 1 1] "
        "/ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 >>";
    // Composite: CID 1 is A; CID 7 lies past the subset's two glyphs; CID 0
    // is .notdef. No ToUnicode: every code lacks Unicode.
    const auto run = GlyphFactsOf(FactsPage(
        "/Font << /F1 20 0 R /F2 21 0 R /F3 22 0 R >>",
        "BT /F1 9 Tf (AB) Tj /F2 9 Tf (A) Tj /F3 9 Tf <0001 0007 0000> Tj ET",
        {{20, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 65 /LastChar 66 /Widths [" +
                  off + " 700] /Encoding /WinAnsiEncoding /FontDescriptor 23 0 R >>"},
         {21, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 65 /LastChar 65 /Widths [" +
                  widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 23 0 R >>"},
         {22,
          "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H "
          "/DescendantFonts [24 0 R] >>"},
         {23, descriptor},
         {24,
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
          "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 25 0 R /W [1 [" +
              off + "]] /CIDToGIDMap /Identity >>"},
         {25,
          "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 4 /FontFile2 30 0 R /CIDSet 31 0 R "
          "/FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 >>"},
         // CIDs 1 and 2 listed: the program holds CID 1 alone.
         {31, std::string("stream:\n") + static_cast<char>(0x60)},
         {30, "stream:\n" + program}}));
    const auto& simple = FactsFontOf(run, 20);
    EXPECT_TRUE(simple.Embedded);
    EXPECT_EQ(simple.GlyphsMissing, 1);
    ASSERT_NE(FactsUse(simple, 'B'), nullptr);
    EXPECT_FALSE(FactsUse(simple, 'B')->Present);
    EXPECT_TRUE(FactsUse(simple, 'A')->Present);
    EXPECT_EQ(simple.WidthMismatches, 1);
    EXPECT_NEAR(*FactsUse(simple, 'A')->ProgramWidth, advance, 0.01);
    EXPECT_EQ(FactsFontOf(run, 21).WidthMismatches, 0);
    EXPECT_EQ(FactsFontOf(run, 21).GlyphsMissing, 0);
    const auto& composite = FactsFontOf(run, 22);
    EXPECT_EQ(composite.GlyphsMissing, 1);
    EXPECT_EQ(composite.NotdefUsed, 1);
    EXPECT_EQ(composite.NoUnicode, 3);
    EXPECT_EQ(composite.WidthMismatches, 1);
    EXPECT_EQ(composite.CharsetIncomplete, std::optional<bool>(true));
    ASSERT_NE(FactsUse(composite, 7), nullptr);
    EXPECT_EQ(FactsUse(composite, 7)->Cid, 7);
    EXPECT_FALSE(FactsUse(composite, 7)->Present);
}

TEST(GlyphFacts, Type1CharSetMustListTheProgramsGlyphs) {
    if (!fs::exists(kFactsUrwType1)) GTEST_SKIP() << kFactsUrwType1 << " is not installed";
    const std::string program = FactsFileBytes(kFactsUrwType1);
    auto font = [&](const std::string& charset) {
        return GlyphFactsOf(FactsPage("/Font << /F1 20 0 R >>", "BT /F1 9 Tf (A) Tj ET",
                                      {{20,
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular "
                                        "/Encoding /WinAnsiEncoding /FontDescriptor 21 0 R >>"},
                                       {21,
                                        "<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32 "
                                        "/FontFile 22 0 R /CharSet (" +
                                            charset + ") >>"},
                                       {22, "stream:\n" + program}}));
    };
    const auto run = font("/A/B");
    EXPECT_TRUE(FactsFontOf(run, 20).Embedded);
    EXPECT_EQ(FactsFontOf(run, 20).CharsetIncomplete, std::optional<bool>(true));
    EXPECT_EQ(FactsFontOf(run, 20).GlyphsMissing, 0);
    EXPECT_TRUE(FactsUse(FactsFontOf(run, 20), 'A')->Present);
}

TEST(GlyphFacts, PredefinedAndVerticalCMapsCutCodesAsTheCollectionDoes) {
    if (!fs::exists("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H"))
        GTEST_SKIP() << "poppler-data is not installed";
    // Adobe-Japan1: HIRAGANA A is CID 843 as the Shift-JIS pair of
    // 90ms-RKSJ or as UCS-2; "A" is the half-width CID 264 as the single
    // byte of 90ms-RKSJ, the proportional CID 34 as UCS-2.
    auto cids = [](const std::string& cmap, const std::string& text) {
        const auto run = JapanGlyphFacts(cmap, text);
        std::vector<int64_t> out;
        for (const pq::TGlyphUse& use : FactsFontOf(run, 20).Glyphs) out.push_back(use.Cid);
        return out;
    };
    EXPECT_EQ(cids("90ms-RKSJ-H", "4182A0"), (std::vector<int64_t>{264, 843}));
    EXPECT_EQ(cids("UniJIS-UCS2-H", "00413042"), (std::vector<int64_t>{34, 843}));
    EXPECT_EQ(cids("Identity-V", "0022034B"), (std::vector<int64_t>{34, 843}));
    // The vertical 90ms CMap gives the rotated form of the long vowel mark.
    EXPECT_NE(cids("90ms-RKSJ-V", "815B"), cids("90ms-RKSJ-H", "815B"));
}

TEST(GlyphFacts, PredefinedCjkCMapsGiveUnicodeWithoutToUnicode) {
    if (!fs::exists("/usr/share/poppler/cidToUnicode/Adobe-Japan1")) GTEST_SKIP() << "poppler-data is not installed";
    // Through the collection's CID to Unicode table, as the text of a
    // CID font under a predefined CMap is defined; Identity has none.
    auto facts = [](const std::string& cmap, const std::string& text) {
        const auto run = JapanGlyphFacts(cmap, text);
        return std::pair(FactsFontOf(run, 20).Text, FactsFontOf(run, 20).NoUnicode);
    };
    EXPECT_EQ(facts("UniJIS-UCS2-H", "00413042"), std::pair(std::u32string(U"A\u3042"), int64_t{0}));
    EXPECT_EQ(facts("90ms-RKSJ-H", "82A0"), std::pair(std::u32string(U"\u3042"), int64_t{0}));
    EXPECT_EQ(facts("Identity-H", "034B"), std::pair(std::u32string(), int64_t{1}));
}

TEST(GlyphFacts, EmbeddedCMapBuildsOnItsBase) {
    // An embedded CMap over Identity-H that moves one code: usecmap gives
    // every other code, the CMap's own entry wins for <0005>.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /Identity-H usecmap\n"
        "1 begincidchar <0005> 900 endcidchar endcmap CMapName currentdict /CMap defineresource pop end end";
    const auto run = GlyphFactsOf(FactsPage("/Font << /F1 20 0 R >>", "BT /F1 9 Tf <00050006> Tj ET",
                                            {{20,
                                              "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 22 0 R "
                                              "/DescendantFonts [21 0 R] >>"},
                                             {21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>"},
                                             {22, "stream:/Type /CMap /CMapName /X\n" + cmap}}));
    const auto& font = FactsFontOf(run, 20);
    ASSERT_EQ(font.Glyphs.size(), 2u);
    EXPECT_EQ(font.Glyphs[0].Cid, 900);
    EXPECT_EQ(font.Glyphs[1].Cid, 6);
}
