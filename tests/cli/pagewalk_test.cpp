// The page walk as the command line shows it: forms that name each other,
// fonts painted through patterns, Type 3 glyphs and soft masks, a catalog
// whose "/Pages" is the page itself, and a page tree with a broken branch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliTestKit.h"
#include "ToolKit.h"

using namespace clitest;

namespace {

// "page:object" of each JSON row, with ":via" where the row carries one.
std::vector<std::string> JsonRows(const std::string& json) {
    std::vector<std::string> rows;
    auto valueAfter = [&](const std::string& key, size_t from, size_t end) -> std::string {
        const size_t at = json.find(key, from);
        if (at == std::string::npos || at > end) return {};
        size_t begin = at + key.size();
        if (json[begin] == '"') ++begin;
        const size_t stop = json.find_first_of("\",}", begin);
        return json.substr(begin, stop - begin);
    };
    for (size_t at = json.find("{\"page\": "); at != std::string::npos; at = json.find("{\"page\": ", at + 1)) {
        const size_t end = std::min(json.find('}', at), json.size());
        std::string row = valueAfter("\"page\": ", at, end) + ":" + valueAfter("\"object\": ", at, end);
        const std::string via = valueAfter("\"via\": ", at, end);
        if (!via.empty()) row += ":" + via;
        rows.push_back(row);
    }
    return rows;
}

std::string Font(const std::string& name) { return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " >>"; }

// A form stream whose dictionary holds the given keys.
std::string Form(const std::string& keys) {
    return StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + keys, "");
}

// As Scribus writes them: form k's resources name forms 0 .. k-1 and a
// font of its own, and the page names every form: 2^forms paths.
std::string FormsNamingEachOther(int forms) {
    pqtest::PdfBuilder b;
    std::string all;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    for (int k = 0; k < forms; ++k) {
        b.Obj(100 + k, Form("/Resources << /Font << /F 200 0 R >> /XObject << " + all + ">> >>"));
        all += "/Fm" + std::to_string(k) + " " + std::to_string(100 + k) + " 0 R ";
    }
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << " + all + ">> >> >>")
        .Obj(200, Font("Helvetica"))
        .Xref("/Root 1 0 R");
    return b.Build();
}

// Page 3 uses Times (100) itself and paints with a tiling pattern (20)
// using Helvetica (101), a Type 3 font (21) whose glyphs use Courier (102),
// and a graphics state (22) whose soft mask's group (23) uses Symbol (103).
std::string InnerFonts() {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 100 "
             "0 R /T3 21 0 R >> /Pattern << /P1 20 0 R >> /ExtGState << /GS1 22 0 R >> >> >>")
        .StreamObj(4, "", "/GS1 gs /Pattern cs /P1 scn 0 0 100 100 re f BT /F1 12 Tf (a) Tj /T3 12 Tf (a) Tj ET")
        .StreamObj(20,
                   "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                   "/Resources << /Font << /FP 101 0 R >> >>",
                   "BT /FP 10 Tf (x) Tj ET")
        .Obj(21,
             "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 97 "
             "/LastChar 97 /Widths [10] /Encoding << /Differences [97 /a] >> /CharProcs << /a 24 0 R >> "
             "/Resources << /Font << /FG 102 0 R >> >> >>")
        .Obj(22, "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 23 0 R >> >>")
        .StreamObj(23,
                   "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
                   "/Resources << /Font << /FS 103 0 R >> >>",
                   "BT /FS 10 Tf (m) Tj ET")
        .StreamObj(24, "", "10 0 d0 BT /FG 10 Tf (g) Tj ET")
        .Obj(100, Font("Times-Roman"))
        .Obj(101, Font("Helvetica"))
        .Obj(102, Font("Courier"))
        .Obj(103, Font("Symbol"))
        .Xref("/Root 1 0 R");
    return b.Build();
}

class CliPageWalk : public ::testing::Test {
protected:
    TempDir FDir;
};

}  // namespace

// 2^20 paths: each form's font is listed once for the page, in either
// reading, where the expansion along every path gave up.
TEST_F(CliPageWalk, FormsNamingEachOtherListEachFormOnce) {
    const std::string file = FDir.Write("scribus.pdf", FormsNamingEachOther(20));
    for (const std::vector<std::string>& strict : {std::vector<std::string>{}, std::vector<std::string>{"--strict"}}) {
        std::vector<std::string> args{"list", "--format", "json"};
        args.insert(args.end(), strict.begin(), strict.end());
        args.push_back(file);
        const auto r = Cli(args);
        ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
        EXPECT_EQ(JsonRows(r.out), std::vector<std::string>(20, "1:200"));
        EXPECT_NE(r.out.find("\"defined\": 20,\n    \"actual\": 1,"), std::string::npos) << r.out;
    }
}

TEST_F(CliPageWalk, FontsReachedThroughPatternsType3AndSoftMasksAreMarked) {
    const std::string file = FDir.Write("inner.pdf", InnerFonts());
    const auto json = Cli({"list", "--format", "json", file});
    ASSERT_EQ(json.status, pqcli::kExitOk) << json.err;
    EXPECT_EQ(JsonRows(json.out),
              (std::vector<std::string>{"1:100", "1:21", "1:101:pattern", "1:102:type3", "1:103:softmask"}));

    // --strict lists what the classic reading lists, byte for byte the rows
    // of a file without such fonts: no "via" key and no column.
    const auto strict = Cli({"list", "--strict", "--format", "json", file});
    EXPECT_EQ(JsonRows(strict.out), (std::vector<std::string>{"1:100", "1:21"}));
    EXPECT_EQ(strict.out.find("\"via\""), std::string::npos);
    EXPECT_EQ(Cli({"list", "--format", "tsv", file}).out.find("パターン"), std::string::npos);

    // --via adds the column, empty for the page's own fonts.
    const auto tsv = Cli({"list", "--via", "--format", "tsv", file});
    EXPECT_NE(tsv.out.find("\t101 x R\t/FP\tパターン\n"), std::string::npos) << tsv.out;
    EXPECT_NE(tsv.out.find("\t102 x R\t/FG\tType3グリフ\n"), std::string::npos) << tsv.out;
    EXPECT_NE(tsv.out.find("\t103 x R\t/FS\tソフトマスク\n"), std::string::npos) << tsv.out;
    EXPECT_NE(tsv.out.find("\t100 x R\t/F1\t\n"), std::string::npos) << tsv.out;
    const auto csv = Cli({"list", "--via", "--annotations", "--format", "csv", file});
    EXPECT_NE(csv.out.find(",オブジェクト名,注釈,経由\n"), std::string::npos) << csv.out;

    // check judges them: Helvetica, Courier and Symbol are not embedded
    // either, which the classic reading does not see.
    const auto check = Cli({"check", "--format", "json", file});
    EXPECT_EQ(check.status, pqcli::kExitRuleBroken);
    for (const char* object : {"\"object\": 100", "\"object\": 101", "\"object\": 102", "\"object\": 103"})
        EXPECT_NE(check.out.find(object), std::string::npos) << object << check.out;
    EXPECT_EQ(Cli({"check", "--strict", "--format", "json", file}).out.find("\"object\": 101"), std::string::npos);

    // pdffonts lists the pattern's font; no peer lists a Type 3 glyph's
    // or a soft mask's.
    if (pqtest::HaveTool("pdffonts")) {
        const auto peer = pqtest::PdffontsObjects(FDir.Path() / "inner.pdf");
        EXPECT_TRUE(peer.count(101)) << "pdffonts no longer lists pattern fonts";
    }
}

// The catalog's "/Pages" names the page itself: one page, no "/Count".
TEST_F(CliPageWalk, PagesNamingThePageItselfIsOnePage) {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 3 0 R >>")
        .Obj(3, "<< /Type /Page /MediaBox [0 0 100 100] /Resources << /Font << /F1 100 0 R >> >> >>")
        .Obj(100, Font("Helvetica"))
        .Xref("/Root 1 0 R");
    const std::string file = FDir.Write("lone-page.pdf", b.Build());
    for (const bool strict : {false, true}) {
        std::vector<std::string> args{"info", "--format", "json", file};
        if (strict) args.insert(args.begin() + 1, "--strict");
        const auto info = Cli(args);
        EXPECT_NE(info.out.find("\"pages\": 1,"), std::string::npos) << strict << info.out;
    }
    const auto list = Cli({"list", "--format", "json", file});
    EXPECT_NE(list.out.find("\"pages\": 1,"), std::string::npos) << list.out;
    EXPECT_EQ(JsonRows(list.out), std::vector<std::string>{"1:100"});
}

// One branch of the tree comes back on itself or names an object that is
// not there: the wide reading lists every other page and fails the file
// with the fault, so scripts see it; --strict refuses the file.
TEST_F(CliPageWalk, ABrokenBranchOfThePageTreeCostsOnlyItsPages) {
    struct Case {
        const char* name;
        const char* branch;  // object 5, the second of three kids
        const char* code;
    } cases[] = {
        {"loop", "<< /Type /Pages /Kids [6 0 R 5 0 R] /Count 1 >>", "page-tree-loop"},
        {"missing node", "<< /Type /Pages /Kids [6 0 R 9 0 R] /Count 2 >>", "object-id"},
    };
    for (const Case& c : cases) {
        pqtest::PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [4 0 R 5 0 R 7 0 R] /Count 3 >>")
            .Obj(4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R >> >> >>")
            .Obj(5, c.branch)
            .Obj(6, "<< /Type /Page /Parent 5 0 R /Resources << /Font << /F1 101 0 R >> >> >>")
            .Obj(7, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 102 0 R >> >> >>")
            .Obj(100, Font("Times-Roman"))
            .Obj(101, Font("Helvetica"))
            .Obj(102, Font("Courier"))
            .Xref("/Root 1 0 R");
        const std::string file = FDir.Write("branch.pdf", b.Build());
        const auto json = Cli({"list", "--format", "json", file});
        EXPECT_EQ(json.status, pqcli::kExitFailed) << c.name;
        EXPECT_EQ(JsonRows(json.out), (std::vector<std::string>{"1:100", "2:101", "3:102"})) << c.name;
        EXPECT_NE(json.out.find(std::string("\"code\": \"") + c.code + "\""), std::string::npos) << c.name << json.out;
        EXPECT_NE(json.err.find("branch.pdf"), std::string::npos) << c.name;

        const auto strict = Cli({"list", "--strict", "--format", "json", file});
        EXPECT_EQ(strict.status, pqcli::kExitFailed) << c.name;
        EXPECT_TRUE(JsonRows(strict.out).empty()) << c.name << strict.out;
    }
}
