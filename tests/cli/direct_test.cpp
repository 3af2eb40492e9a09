// Fonts written in place, as dictionaries inside resource dictionaries: no
// object number to show, yet each dictionary a font of its own in every
// command.
#include <gtest/gtest.h>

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
    // pdffonts shows "[none]" where a font has no object, and lists each
    // dictionary once, as --unique does.
    std::istringstream lines(pqtest::Capture("pdffonts " + pqtest::Quote(FFile) + " 2>/dev/null"));
    std::vector<std::string> theirs;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        const bool none = line.find("[none]") != std::string::npos;
        if (none || (line.size() > 2 && std::isdigit(static_cast<unsigned char>(line.back()))))
            theirs.push_back(name + (none ? " -" : " n"));
    }
    std::vector<std::string> ours;
    for (const auto& row : TsvRows(Cli({"list", "--format", "tsv", "--unique", FFile}).out))
        if (row.size() == 8) ours.push_back(row[1] + (row[6] == "-" ? " -" : " n"));
    EXPECT_EQ(ours, theirs);
}
