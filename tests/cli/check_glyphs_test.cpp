// check's rules of what the pages draw and its profiles: each rule on a
// document built to break it, the profiles' clauses, and the widths that
// PDFBox Preflight calls inconsistent (its 3.1.6) against ours. Preflight
// reads no Type 1 program stored as PDF stores it without its three
// lengths, and said nothing of a glyph missing from a TrueType subset, so
// only the widths are held against it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "CliTestKit.h"
#include "PdfBuilder.h"
#include "ToolKit.h"

using namespace clitest;

namespace {

const char kGlyphsPython[] = "/usr/bin/python3";
const char kGlyphsDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A one-page document whose content is given; F1 is Helvetica, not
// embedded; F2 an embedded composite font over the sample's 20-glyph
// TrueType subset (CID 1 to 19 present, W declaring 999 for CID 1, a CIDSet
// that lists CID 1 to 20); F3 Helvetica again.
std::string RulesDocument(const std::string& content) {
    pqtest::PdfBuilder b;
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    std::string cidSet(3, '\xFF');
    cidSet[2] = '\xF8';  // CIDs 0 to 20
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Resources << /Font << /F1 20 0 R /F2 21 0 R "
             "/F3 26 0 R >> >> /Contents 4 0 R >>")
        .StreamObj(4, "", content)
        .Obj(20, helvetica)
        .Obj(21,
             "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+IPAGothic /Encoding /Identity-H "
             "/DescendantFonts [22 0 R] >>")
        .Obj(22,
             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+IPAGothic /CIDSystemInfo << /Registry "
             "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 23 0 R /W [1 [999]] >>")
        .Obj(23,
             "<< /Type /FontDescriptor /FontName /ABCDEF+IPAGothic /Flags 4 /FontFile2 24 0 R /CIDSet 25 0 R "
             "/FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 >>")
        .StreamObj(24, "", RealTrueTypeProgram())
        .StreamObj(25, "", cidSet)
        .Obj(26, helvetica)
        .Xref("/Root 1 0 R");
    return b.Build();
}

// The rules of each violation line of check's TSV, by object.
std::multiset<std::string> Broken(const Result& r) {
    std::multiset<std::string> rules;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const size_t rule = line.rfind('\t'), object = line.rfind('\t', rule - 1);
        if (rule == std::string::npos || object == std::string::npos || object == 0) continue;
        const std::string objectText = line.substr(object + 1, rule - object - 1);
        if (!objectText.empty()) rules.insert(objectText + ":" + line.substr(rule + 1));
    }
    return rules;
}

struct RuleCase {
    const char* name;
    std::vector<std::string> options;
    std::string content;
    std::multiset<std::string> expected;
};

class GlyphRules : public ::testing::TestWithParam<RuleCase> {};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

TEST_P(GlyphRules, BreakExactlyWhatTheDocumentShows) {
    const RuleCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = {"check", "--allow-standard14", "--format", "tsv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.Write("rules.pdf", RulesDocument(c.content)));
    const auto r = Cli(args);
    EXPECT_EQ(Broken(r), c.expected) << r.out << r.err;
    EXPECT_EQ(r.status, c.expected.empty() ? pqcli::kExitOk : pqcli::kExitRuleBroken) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GlyphRules,
    ::testing::Values(
        // CID 25 lies past the subset's 20 glyphs; drawn invisibly it is
        // no rendered glyph.
        RuleCase{"missing_glyph", {"--missing-glyph"}, "BT /F2 9 Tf <00010019> Tj ET", {"21:missing-glyph"}},
        RuleCase{"missing_glyph_invisible", {"--missing-glyph"}, "BT 3 Tr /F2 9 Tf <0019> Tj ET", {}},
        RuleCase{"notdef_simple_and_cid",
                 {"--notdef-glyph"},
                 "BT /F1 9 Tf <01> Tj /F2 9 Tf <0000> Tj /F3 9 Tf (ok) Tj ET",
                 {"20:notdef-glyph", "21:notdef-glyph"}},
        RuleCase{"width_mismatch", {"--width-mismatch"}, "BT /F2 9 Tf <0001> Tj ET", {"21:width-mismatch"}},
        RuleCase{
            "width_of_other_cids_default", {"--width-mismatch"}, "BT /F2 9 Tf <0002> Tj ET", {"21:width-mismatch"}},
        RuleCase{"no_unicode", {"--no-unicode"}, "BT /F1 9 Tf (A) Tj /F2 9 Tf <0001> Tj ET", {"21:no-unicode"}},
        RuleCase{"charset_incomplete", {"--charset-incomplete"}, "BT /F2 9 Tf <0001> Tj ET", {"21:charset-incomplete"}},
        RuleCase{"unused_font", {"--unused-font"}, "BT /F1 9 Tf (A) Tj ET", {"21:unused-font", "26:unused-font"}},
        // Without --allow-standard14 the drawn-only rule shows: F1 is drawn,
        // F3 only invisible, and neither counts as embedded.
        RuleCase{"drawn_only",
                 {"--drawn-only", "--no-verify-programs"},
                 "BT /F2 9 Tf <0001> Tj /F1 9 Tf (A) Tj 3 Tr /F3 9 Tf (B) Tj ET",
                 {}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(GlyphRules, DrawnOnlyKeepsUnembeddedFontsDrawnVisibly) {
    TempDir dir;
    const std::string file = dir.Write("rules.pdf", RulesDocument("BT /F1 9 Tf (A) Tj 3 Tr /F3 9 Tf (B) Tj ET"));
    EXPECT_EQ(Broken(Cli({"check", "--format", "tsv", "--no-verify-programs", file})),
              (std::multiset<std::string>{"20:not-embedded", "26:not-embedded"}));
    EXPECT_EQ(Broken(Cli({"check", "--format", "tsv", "--no-verify-programs", "--drawn-only", file})),
              (std::multiset<std::string>{"20:not-embedded"}));
}

TEST(CheckProfiles, NameTheRuleAndClauseAndExitWithFour) {
    TempDir dir;
    const std::string file = dir.Write("rules.pdf", RulesDocument("BT /F1 9 Tf <01> Tj /F2 9 Tf <00010019> Tj ET"));
    const auto a2b = Cli({"check", "--profile", "pdfa-2b", "--format", "jsonl", file});
    EXPECT_EQ(a2b.status, pqcli::kExitRuleBroken) << a2b.err;
    for (const char* violation : {R"("object": 20, "rule": "not-embedded", "clause": "6.2.11.4.1")",
                                  R"("object": 20, "rule": "notdef-glyph", "clause": "6.2.11.8")",
                                  R"("object": 21, "rule": "missing-glyph", "clause": "6.2.11.4.1")",
                                  R"("object": 21, "rule": "charset-incomplete", "clause": "6.2.11.4.2")",
                                  R"("object": 21, "rule": "width-mismatch", "clause": "6.2.11.5")"})
        EXPECT_NE(a2b.out.find(violation), std::string::npos) << violation << "\n" << a2b.out;
    // The font of object 26 is never drawn: no standard asks to embed it.
    EXPECT_EQ(a2b.out.find(R"("object": 26)"), std::string::npos);
    EXPECT_EQ(a2b.out.find("no-unicode"), std::string::npos);
    // Level U adds Unicode, PDF/A-1 has no .notdef rule and other clauses.
    EXPECT_NE(Cli({"check", "--profile", "pdfa-2u", "--format", "json", file})
                  .out.find(R"("rule": "no-unicode", "clause": "6.2.11.7")"),
              std::string::npos);
    const auto a1b = Cli({"check", "--profile", "pdfa-1b", "--format", "jsonl", file});
    EXPECT_EQ(a1b.out.find("notdef-glyph"), std::string::npos);
    EXPECT_NE(a1b.out.find(R"("rule": "width-mismatch", "clause": "6.3.6")"), std::string::npos);
    EXPECT_NE(Cli({"check", "--profile", "pdfx", "--format", "jsonl", file}).out.find(R"("clause": null)"),
              std::string::npos);
    // Without a profile the violations carry no clause.
    EXPECT_EQ(Cli({"check", "--missing-glyph", "--format", "jsonl", file}).out.find("clause"), std::string::npos);
    const auto unknown = Cli({"check", "--profile", "pdfa-9", file});
    EXPECT_EQ(unknown.status, pqcli::kExitUsage);
    EXPECT_NE(unknown.err.find("unknown profile 'pdfa-9'"), std::string::npos);
}

TEST(CheckProfiles, WidthsAgreeWithPdfboxPreflight) {
    const std::string jars =
        "/usr/share/java/preflight.jar:/usr/share/java/pdfbox2.jar:/usr/share/java/fontbox2.jar:"
        "/usr/share/java/xmpbox.jar:/usr/share/java/commons-logging.jar:"
        "/usr/share/java/javax.activation.jar:/usr/share/java/jaxb-api.jar";
    if (!pqtest::HaveTool("java") || !fs::exists("/usr/share/java/preflight.jar") || !fs::exists(kGlyphsDejaVu) ||
        std::system((std::string(kGlyphsPython) + " -c 'import fontTools.subset' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "java, PDFBox Preflight, fontTools or DejaVu Sans is not installed";
    TempDir dir;
    const std::string subset = dir / "subset.ttf";
    ASSERT_EQ(std::system((std::string(kGlyphsPython) + " -m fontTools.subset " + kGlyphsDejaVu +
                           " --glyphs=A,B,C,space --output-file=" + subset + " >/dev/null 2>&1")
                              .c_str()),
              0);
    // Two simple TrueType fonts over the subset; the declared widths of
    // A, B and C in the first are DejaVu's own (684, 686, 698) but for B,
    // 5 units off, those of the second all 500.
    auto font = [](int n, const std::string& widths) {
        return "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDE" + std::string(1, static_cast<char>('A' + n)) +
               "+DejaVuSans /FirstChar 65 /LastChar 67 /Widths [" + widths +
               "] /Encoding /WinAnsiEncoding /FontDescriptor 30 0 R >>";
    };
    const std::string program = ReadFile(subset);
    const std::string size = std::to_string(program.size());
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Resources << /Font << /F1 20 0 R /F2 21 0 R >> "
             ">> /Contents 4 0 R >>")
        .StreamObj(4, "", "BT /F1 9 Tf (ABC) Tj /F2 9 Tf (CAB) Tj ET")
        .Obj(20, font(0, "684 691 698"))
        .Obj(21, font(1, "500 500 500"))
        .Obj(30,
             "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontFile2 31 0 R /FontBBox [0 0 1 1] "
             "/ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 >>")
        // Preflight reads a TrueType program only with its /Length1.
        .StreamObj(31, "/Length " + size + " /Length1 " + size, program)
        .Xref("/Root 1 0 R /ID [<00> <00>]");
    const std::string file = dir.Write("widths.pdf", b.Build());
    // PDFBox: 3.1.6 ... of the character "66" in the font program "NAME".
    std::set<std::string> theirs;
    const std::string report = pqtest::Capture("java -cp " + jars + " org.apache.pdfbox.preflight.Validator_A1b " +
                                               pqtest::Quote(file) + " 2>/dev/null");
    const std::regex width(R"re(3\.1\.6 : .*character "(\d+)" in the font program "([^"]+)")re");
    for (std::sregex_iterator it(report.begin(), report.end(), width), end; it != end; ++it)
        theirs.insert((*it)[2].str() + ":" + (*it)[1].str());
    ASSERT_FALSE(theirs.empty()) << report;
    std::set<std::string> ours;
    for (const char* object : {"20", "21"}) {
        const auto r = Cli({"glyphs", "--format", "tsv", file, object});
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            // code, CID, glyph, name, Unicode, text, declared, program ...
            std::vector<std::string> f;
            for (size_t start = 0, tab;; start = tab + 1) {
                tab = line.find('\t', start);
                f.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos) break;
            }
            if (f.size() > 7 && !f[6].empty() && !f[7].empty() && std::abs(std::stod(f[6]) - std::stod(f[7])) > 1)
                ours.insert(std::string(object == std::string("20") ? "ABCDEA" : "ABCDEB") +
                            "+DejaVuSans:" + std::to_string(std::stoi(f[0].substr(1), nullptr, 16)));
        }
    }
    // Preflight stops at the first such glyph of a font, in drawing order;
    // each it names is ours, and the fonts are the same.
    std::set<std::string> ourFonts, theirFonts;
    for (const std::string& code : ours) ourFonts.insert(code.substr(0, code.find(':')));
    for (const std::string& code : theirs) {
        theirFonts.insert(code.substr(0, code.find(':')));
        EXPECT_EQ(ours.count(code), 1u) << code;
    }
    EXPECT_EQ(ourFonts, theirFonts) << report;
    EXPECT_EQ(ours.size(), 4u);  // B of the first font, all three of the second
}
