// Fonts written in place, as dictionaries inside resource dictionaries: no
// object number to show, yet each dictionary a font of its own in every
// command.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "CliTestKit.h"
#include "ToolKit.h"

using namespace clitest;

namespace {

std::string DirectArial(int descriptor) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor " + std::to_string(descriptor) +
           " 0 R >>";
}

// Pages 1 and 2 share resource dictionary 4, which holds an embedded Arial
// in place and Helvetica by reference; page 3 holds another Arial (another
// program) and Courier, both in place.
std::string DirectFonts() {
    return Pages({"/Resources 4 0 R", "/Resources 4 0 R",
                  FontsOnPage("/F3 " + DirectArial(103) + " /F4 << /Type /Font /Subtype /Type1 /BaseFont /Courier >>")},
                 {{4, "<< /Font << /F1 " + DirectArial(101) + " /F2 100 0 R >> >>"},
                  {100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                  {101, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontFile2 102 0 R >>"},
                  {102, StreamBody("", std::string("\x00\x01one", 5))},
                  {103, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontFile2 104 0 R >>"},
                  {104, StreamBody("", std::string("\x00\x01two", 5))}});
}

// A Type 3 font written in place whose one glyph (object 6) draws with the
// font given as /FC in its resources.
std::string Type3(const std::string& font) {
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 6 0 R >> "
           "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] "
           "/Resources << /Font << /FC " +
           font + " >> >> >>";
}

// The fonts pdffonts lists, Type 3 fonts left out, each as its name and
// "-" for a font without an object ("[none]") or "n".
std::vector<std::string> PdffontsFonts(const std::string& file) {
    std::istringstream lines(pqtest::Capture("pdffonts " + pqtest::Quote(file) + " 2>/dev/null"));
    std::vector<std::string> fonts;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        const bool none = line.rfind("[none]") == line.size() - 6;
        if (line.find("Type 3") != std::string::npos) continue;
        if (none || (line.size() > 2 && std::isdigit(static_cast<unsigned char>(line.back()))))
            fonts.push_back(name + (none ? " -" : " n"));
    }
    return fonts;
}

// The same from mutool's font list ("Type1 'Courier' (0 0 R)": object 0 is
// a font without one).
std::vector<std::string> MutoolFonts(const std::string& file) {
    std::istringstream lines(pqtest::Capture("mutool info -F " + pqtest::Quote(file) + " 2>/dev/null"));
    std::vector<std::string> fonts;
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find('\''), close = line.rfind('\'');
        const size_t object = line.rfind(" (");
        if (open == std::string::npos || close <= open || object == std::string::npos || object < close) continue;
        if (line.compare(open - 6, 6, "Type3 ") == 0) continue;
        const std::string name = line.substr(open + 1, close - open - 1);
        fonts.push_back(name + (line.compare(object, 4, " (0 ") == 0 ? " -" : " n"));
    }
    return fonts;
}

class CliDirect : public ::testing::Test {
protected:
    void SetUp() override { FFile = FDir.Write("direct.pdf", DirectFonts()); }
    TempDir FDir;
    std::string FFile;
};

}  // namespace

TEST_F(CliDirect, TheObjectColumnShowsADashAndJsonANull) {
    auto r = Cli({"list", "--format", "tsv", FFile});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "   1\tArial\tTrueType\tビルドイン\t○\tｘ\t-\t/F1\n"
              "   1\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F2\n"
              "   2\tArial\tTrueType\tビルドイン\t○\tｘ\t-\t/F1\n"
              "   2\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F2\n"
              "   3\tArial\tTrueType\tビルドイン\t○\tｘ\t-\t/F3\n"
              "   3\tCourier\tType1\t標準\tｘ\tｘ\t-\t/F4\n"
              "定義済みフォント数 : 6\n"
              "実際のフォント数 : 4\n");

    r = Cli({"list", "--format", "csv", "--unique", FFile});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "ページ,オリジナルフォント,種類,エンコーディング,埋めこみ,CMap,オブジェクト番号,オブジェクト名\n"
              "1-2,Arial,TrueType,ビルドイン,○,ｘ,-,/F1\n"
              "1-2,Helvetica,Type1,標準,ｘ,ｘ,100 x R,/F2\n"
              "3,Arial,TrueType,ビルドイン,○,ｘ,-,/F3\n"
              "3,Courier,Type1,標準,ｘ,ｘ,-,/F4\n"
              "定義済みフォント数 : 6\n"
              "実際のフォント数 : 4\n");

    r = Cli({"list", "--format", "jsonl", "-f", "3", FFile});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_NE(r.out.find("\"font\": \"Courier\", \"type\": \"Type1\", \"encoding\": \"標準\", \"embedded\": false, "
                         "\"cmap\": false, \"object\": null, \"resource\": \"/F4\""),
              std::string::npos)
        << r.out;
    // The table's column is as wide as its title, whatever the dash.
    r = Cli({"list", FFile});
    EXPECT_NE(r.out.find("ｘ" + std::string(4, ' ') + "-" + std::string(17, ' ') + "/F4\n"), std::string::npos)
        << r.out;
}

TEST_F(CliDirect, CheckCountsEachDictionaryOnce) {
    // The programs are a few bytes, no font: their verification is off.
    const auto r = Cli({"check", "--no-verify-programs", "--format", "tsv", FFile});
    EXPECT_EQ(r.status, pqcli::kExitRuleBroken) << r.err;
    EXPECT_EQ(r.out, FFile + "\t1-2\tHelvetica\tType1\t100\tnot-embedded\n" + FFile +
                         "\t3\tCourier\tType1\t-\tnot-embedded\n");
    const auto json = Cli({"check", "--no-verify-programs", "--format", "json", FFile});
    EXPECT_NE(json.out.find("\"font\": \"Courier\", \"type\": \"Type1\", \"object\": null"), std::string::npos)
        << json.out;
}

TEST_F(CliDirect, ExtractSavesThemOnlyWithAll) {
    TempDir out;
    auto r = Cli({"extract-font", "--all", out.Path().string(), FFile});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    // The second Arial has no number to tell it apart: it gets a word.
    EXPECT_EQ(r.out, out / "Arial.ttf" + "\n" + out / "Arial-direct.ttf" + "\n");
    EXPECT_EQ(ReadFile(out / "Arial.ttf"), std::string("\x00\x01one", 5));
    EXPECT_EQ(ReadFile(out / "Arial-direct.ttf"), std::string("\x00\x01two", 5));

    // A number names a font object; the program's or descriptor's number
    // is none, so a font written in place cannot be asked for by number.
    WorkingDir cwd(out.Path());
    r = Cli({"extract-font", FFile, "101"});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    EXPECT_NE(r.err.find("no page uses a font with object number 101"), std::string::npos) << r.err;
}

TEST_F(CliDirect, TheSameFontsAsPdffonts) {
    if (!pqtest::HaveTool("pdffonts")) GTEST_SKIP() << "pdffonts is not installed";
    // pdffonts lists each dictionary once, as --unique does.
    std::vector<std::string> ours;
    for (const auto& row : TsvRows(Cli({"list", "--format", "tsv", "--unique", FFile}).out))
        if (row.size() == 8) ours.push_back(row[1] + (row[6] == "-" ? " -" : " n"));
    EXPECT_EQ(ours, PdffontsFonts(FFile));
}

// Fonts in places that only a walk of what the page draws reaches: the
// glyphs' resources of a Type 3 font that is itself written in place, on
// the page or in a form, and the appearance of an annotation written in
// place in the page's /Annots.
TEST(CliDirectInner, FontsInsideDictionariesWrittenInPlaceAreListed) {
    const std::string charProc = StreamBody("", "1 0 d0 BT /FC 1 Tf (x) Tj ET");
    const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    const std::string square = "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /AP << /N 5 0 R >> >>";
    const std::string appearance = StreamBody(
        "/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /FC " + courier + " >> >>", "BT /FC 1 Tf (x) Tj ET");
    const struct {
        const char* name;
        std::string pdf;
        // Font, object and the annotation and via columns of each row.
        std::vector<std::string> rows;
        const char* peer;  // the peer that reads the place, if any
    } cases[] = {
        {"a Type 3 font in place naming Courier by reference",
         Pages({FontsOnPage("/T3 " + Type3("7 0 R"))}, {{6, charProc}, {7, courier}}),
         {"T3 - - -", "Courier 7 x R - Type3グリフ"},
         "mutool"},
        {"a Type 3 font in place holding Courier in place",
         Pages({FontsOnPage("/T3 " + Type3(courier))}, {{6, charProc}}),
         {"T3 - - -", "Courier - - Type3グリフ"},
         "mutool"},
        {"a Type 3 font in place in a form",
         Pages({"/Resources << /XObject << /Fm 5 0 R >> >>"},
               {{5, StreamBody("/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /T3 " + Type3(courier) + " >> >>",
                               "BT /T3 1 Tf (a) Tj ET")},
                {6, charProc}}),
         {"T3 - - -", "Courier - - Type3グリフ"},
         nullptr},
        {"an annotation in place",
         Pages({"/Annots [" + square + "]"}, {{5, appearance}}),
         {"Courier - ○ -"},
         "pdffonts"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("inner.pdf", c.pdf);
        const auto r = Cli({"list", "--annotations", "--via", "--format", "tsv", file});
        EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
        std::vector<std::string> rows, named;
        for (const auto& row : TsvRows(r.out)) {
            if (row.size() < 8) continue;
            auto cell = [&](size_t i) { return i < row.size() && !row[i].empty() ? row[i] : std::string("-"); };
            rows.push_back(row[1] + " " + row[6] + " " + cell(8) + " " + cell(9));
            if (row[2] != "Type3") named.push_back(row[1] + (row[6] == "-" ? " -" : " n"));
        }
        EXPECT_EQ(rows, c.rows) << r.out;
        if (!c.peer) continue;
        if (!pqtest::HaveTool(c.peer)) {
            std::printf("%s is not installed: not compared\n", c.peer);
            continue;
        }
        EXPECT_EQ(named, std::string(c.peer) == "mutool" ? MutoolFonts(file) : PdffontsFonts(file));
    }
}
