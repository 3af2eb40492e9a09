// What the pages draw, at the command line: list --glyphs in every format
// and with --unique, and the glyphs command with its formats and errors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CliTestKit.h"
#include "PdfBuilder.h"
#include "ToolKit.h"

using namespace clitest;

namespace {

// Page 1 draws F1 ("Hi", a code without a glyph name after it) and shows F2
// only as invisible text; F3 is declared and never chosen. Page 2 draws F1
// again.
std::string GlyphsDocument() {
    pqtest::PdfBuilder b;
    // No descriptor, font program or widths are given, so the glyphs command reports these codes
    // as not-embedded with empty width fields. F1, F2 and F3 share this one dictionary but are
    // three separate objects, 20 to 22, which is why each keeps a row of its own.
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Resources 7 0 R /Contents 4 0 R >>")
        .StreamObj(4, "", "BT /F1 9 Tf (Hi) Tj <01> Tj 3 Tr /F2 9 Tf (ocr) Tj ET")
        .Obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Resources 7 0 R /Contents 6 0 R >>")
        .StreamObj(6, "", "BT /F1 9 Tf (i!) Tj ET")
        .Obj(7, "<< /Font << /F1 20 0 R /F2 21 0 R /F3 22 0 R >> >>")
        .Obj(20, font)
        .Obj(21, font)
        .Obj(22, font)
        .Xref("/Root 1 0 R");
    // Across both pages F1 gets the codes 48, 69, 01, then 69, 21: four distinct codes, with 69
    // used twice. The expected counts and texts in the tests below all follow from these strings,
    // so a change to a content stream means recounting them.
    return b.Build();
}

// The fields of each TSV line.
std::vector<std::vector<std::string>> Fields(const std::string& tsv) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(tsv);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        size_t start = 0;
        // Empty fields between two tabs are kept, so a column's index stays fixed whatever is
        // blank.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        // What follows the last tab is a field too, even when empty: F3's row ends in an empty
        // text and still has to yield its last column.
        fields.push_back(line.substr(start));
        lines.push_back(fields);
    }
    return lines;
}

}  // namespace

TEST(ListGlyphs, TsvRowsCarryEachFontsFacts) {
    TempDir dir;
    const std::string file = dir.Write("glyphs.pdf", GlyphsDocument());
    const auto r = Cli({"list", "--glyphs", "--format", "tsv", file});
    ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
    const auto rows = Fields(r.out);
    // Three fonts in the resources shared by two pages make six rows. This has to be an ASSERT,
    // since the lines below index the rows and would read past the end if any were lacking.
    ASSERT_EQ(rows.size(), 8u);  // six rows, then the two count lines
    // page .. resource (8), then drawn, invisible only, unused, codes,
    // missing, notdef, widths, no Unicode, charset, text.
    using Row = std::vector<std::string>;
    // Four codes are used. Code 01 has no glyph name, so it counts once as notdef and once as
    // having no Unicode, and it adds nothing to the text. The text runs on over the pages: "Hi"
    // from page 1 and "i!" from page 2 give "Hii!".
    const Row f1 = {"yes", "no", "no", "4", "0", "1", "0", "1", "", "Hii!"};
    // Text rendering mode 3 paints nothing, so F2 is not drawn, yet its three codes and their text
    // are still collected.
    const Row f2 = {"no", "yes", "no", "3", "0", "0", "0", "0", "", "ocr"};
    const Row f3 = {"no", "no", "yes", "0", "0", "0", "0", "0", "", ""};
    EXPECT_EQ(Row(rows[0].begin() + 8, rows[0].end()), f1);
    EXPECT_EQ(Row(rows[1].begin() + 8, rows[1].end()), f2);
    EXPECT_EQ(Row(rows[2].begin() + 8, rows[2].end()), f3);
    // Page 2 alone would give two codes and "i!"; the full set is expected because the facts
    // belong to the font, not to the page of the row.
    EXPECT_EQ(Row(rows[3].begin() + 8, rows[3].end()), f1);  // page 2: the document's facts again
}

TEST(ListGlyphs, UniqueTableAndCsvCarryTheColumns) {
    TempDir dir;
    const std::string file = dir.Write("glyphs.pdf", GlyphsDocument());
    const auto table = Cli({"list", "--glyphs", "--unique", file});
    ASSERT_EQ(table.status, pqcli::kExitOk) << table.err;
    EXPECT_NE(table.out.find("欠けたグリフ"), std::string::npos);
    EXPECT_NE(table.out.find("Hii!"), std::string::npos);
    const auto csv = Cli({"list", "--glyphs", "--unique", "--format", "csv", file});
    // The newline right after the heading pins the text column as the last one.
    EXPECT_NE(csv.out.find("テキスト\n"), std::string::npos);
    // With --unique the rows of both pages fold into one, whose page column becomes the range 1-2.
    EXPECT_NE(csv.out.find("1-2,"), std::string::npos);
    // Without --glyphs not one content stream is read, and no column shows.
    EXPECT_EQ(Cli({"list", file}).out.find("描画"), std::string::npos);
}

TEST(ListGlyphs, JsonListsTheCodes) {
    TempDir dir;
    const std::string file = dir.Write("glyphs.pdf", GlyphsDocument());
    const auto r = Cli({"list", "--glyphs", "--unique", "--format", "jsonl", file});
    ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
    // The notdef entry names the code in hex and the page where it occurs. Its cid is null because
    // a simple Type1 font has no CIDs, and its unicode is null because code 01 maps to no
    // character.
    EXPECT_NE(
        r.out.find(R"("drawn": true, "invisible_only": false, "unused": false, "codes_used": 4, "glyphs_missing": [], )"
                   R"("notdef_used": [{"code": "<01>", "cid": null, "unicode": null, "page": 1}])"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("text": "Hii!")"), std::string::npos);
    EXPECT_NE(r.out.find(R"("unused": true)"), std::string::npos);
}

TEST(GlyphsCommand, EveryCodeOfOneFontInEachFormat) {
    TempDir dir;
    const std::string file = dir.Write("glyphs.pdf", GlyphsDocument());
    // The last operand is the object number of the font, here F1's, not its resource name.
    const auto tsv = Cli({"glyphs", "--format", "tsv", file, "20"});
    ASSERT_EQ(tsv.status, pqcli::kExitOk) << tsv.err;
    const auto rows = Fields(tsv.out);
    // One row per distinct code and no heading line, in ascending order of code: 01, 21, 48, 69.
    ASSERT_EQ(rows.size(), 4u);
    using Row = std::vector<std::string>;
    EXPECT_EQ(rows[0], (Row{"<01>", "", "", "", "", "", "", "", "notdef", "1", "1"}));
    // The last two fields are the count and the first page: "!" is shown once, on page 2, while
    // "i" below is shown on both pages and so has count 2 and first page 1.
    EXPECT_EQ(rows[1], (Row{"<21>", "", "", "exclam", "U+0021", "!", "", "", "not-embedded", "1", "2"}));
    EXPECT_EQ(rows[3], (Row{"<69>", "", "", "i", "U+0069", "i", "", "", "not-embedded", "2", "1"}));
    const auto csv = Cli({"glyphs", "--format", "csv", file, "20"});
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "コード,CID,グリフID,グリフ名,Unicode,テキスト,宣言幅,実際の幅,状態,回数,初出ページ");
    const auto table = Cli({"glyphs", file, "20"});
    EXPECT_NE(table.out.find("not-embedded"), std::string::npos);
    const auto json = Cli({"glyphs", "--format", "json", file, "20"});
    // Fields that are empty in TSV are null here, and unicode holds the character itself, "H",
    // where TSV writes the U+ form.
    EXPECT_NE(json.out.find(R"({"code": "<48>", "cid": null, "glyph": null, "name": "H", "unicode": "H", )"
                            R"("declared_width": null, "program_width": null, "state": "not-embedded", "count": 1, )"
                            R"("first_page": 1})"),
              std::string::npos)
        << json.out;
    // The schema check runs only where this Python has the jsonschema module; elsewhere it is
    // skipped and the test passes without it.
    if (std::system("/usr/bin/python3 -c 'import jsonschema' >/dev/null 2>&1") == 0) {
        const std::string out = dir.Write("glyphs-0.json", json.out);
        const std::string command = "/usr/bin/python3 " +
                                    pqtest::Quote(fs::path(PQ_SOURCE_DIR) / "tests/cli/validate_json.py") + " " +
                                    pqtest::Quote(fs::path(PQ_SOURCE_DIR) / "docs/schema") + " " + pqtest::Quote(out);
        // The validator's output is discarded, so a failure shows only as a nonzero status; run
        // the command by hand to see the reason.
        EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
    }
}

// Two kinds of failure are kept apart. A missing or non-numeric object number and an unknown
// format are usage errors; a well-formed request that the document can't satisfy exits with
// kExitFailed.
TEST(GlyphsCommand, WrongOperandsAndObjectsFail) {
    TempDir dir;
    const std::string file = dir.Write("glyphs.pdf", GlyphsDocument());
    EXPECT_EQ(Cli({"glyphs", file}).status, pqcli::kExitUsage);
    EXPECT_EQ(Cli({"glyphs", file, "x"}).status, pqcli::kExitUsage);
    EXPECT_EQ(Cli({"glyphs", "--format", "xml", file, "20"}).status, pqcli::kExitUsage);
    // Object 4 exists but is page 1's content stream, so the number parses and the lookup among
    // the fonts is what fails. Nothing may reach standard output then.
    const auto notFont = Cli({"glyphs", file, "4"});
    EXPECT_EQ(notFont.status, pqcli::kExitFailed);
    EXPECT_NE(notFont.err.find("object 4 is no font the pages use"), std::string::npos);
    EXPECT_TRUE(notFont.out.empty());
    const auto broken = Cli({"glyphs", dir.Write("broken.pdf", "%PDF-1.4\nnothing"), "20"});
    EXPECT_EQ(broken.status, pqcli::kExitFailed);
}
