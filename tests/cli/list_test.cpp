/*
 * Runs the command line tool's commands on small PDFs built in memory and compares exit status,
 * standard output and standard error with exact texts. Builders assemble the page and font
 * objects, a temporary folder gives each document a path, and Cli takes the arguments and returns
 * status, out and err. Most checks run in this way, while the two on library loading start the
 * program as a separate process so that the dynamic loader's trace can be read. The listing is
 * followed through its formats, page ranges, several files at once, failures part of the way,
 * program details, threads and very long tables. Expected rows depend on object numbers and
 * resource names set in the builders, so a change there has to be carried into the texts.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "CliTestKit.h"
#include "Commands.h"
#include "ProgramRun.h"
#include "ToolKit.h"
#include "syntax/Texts.h"

using namespace clitest;

namespace {

// n must not be negative: the cast would turn -1 into an enormous length and the string
// constructor would throw.
std::string Sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

// There is no font descriptor and no ToUnicode entry here, which is why the rows expected for it
// carry ｘ under both 埋めこみ and CMap.
const char kHelvetica[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
// The descriptor holds no dictionary: the analysis fails, and later uses of
// the font are copies that carry -1 as their object number.
const char kBroken[] = "<< /Subtype /TrueType /FontDescriptor 102 0 R >>";
const char kNoDictionary[] = "[/NoDictionary]";

// Five pages: Helvetica on 1-3 and 5 (twice on page 1, under a second
// name), the broken font on 4 and 5.
std::string FivePages() {
    // The totals tested later follow from this layout: 2 + 1 + 1 + 1 + 2 = 7 uses of a font, but
    // only the two objects 100 and 101 behind them.
    const std::string f1 = "/F1 100 0 R";
    return Pages({FontsOnPage(f1 + " /G1 100 0 R"), FontsOnPage(f1), FontsOnPage(f1), FontsOnPage("/F2 101 0 R"),
                  FontsOnPage(f1 + " /F2 101 0 R")},
                 {{100, kHelvetica}, {101, kBroken}, {102, kNoDictionary}});
}

// Page 2 draws a chain of forms deeper than the page decoder follows.
std::string FailsOnPageTwo() {
    // Page 3 names a good font on purpose. Its row must be absent from the output, which shows
    // that the run ends at the failure on page 2 and does not skip to the next page.
    std::vector<std::pair<int, std::string>> objects{{100, kHelvetica}};
    // Form 200 + i names form 201 + i as its only resource, so the objects run from 200 to 499.
    // The last one points at 500, which is not in this list; decoding has to stop before it gets
    // there, so the chain must stay longer than the depth limit.
    for (int i = 0; i < 300; ++i)
        objects.emplace_back(
            200 + i, "<< /Subtype /Form /Resources << /XObject << /X " + std::to_string(201 + i) + " 0 R >> >> >>");
    // Page 2 names only the first form of the chain; the others are reached by following each
    // form's own resources.
    return Pages({FontsOnPage("/F1 100 0 R"), "/Resources << /XObject << /X 200 0 R >> >>", FontsOnPage("/F1 100 0 R")},
                 objects);
}

// Gives each test its own copy of the two-page document. GoogleTest builds a new fixture object
// per test, so neither the folder nor the path is shared between tests.
class CliList : public ::testing::Test {
protected:
    // FDir is already constructed when SetUp runs, so the file can be written here, and the path
    // stays usable as long as the fixture lives.
    void SetUp() override { FFile = FDir.Write("two-pages.pdf", TwoPages()); }
    TempDir FDir;
    std::string FFile;
};

}  // namespace

// The padding in the expected text is the column width less the cells used, plus a gap of two. The
// title オリジナルフォント is nine wide characters, 18 cells, so 19 - 18 + 2 = 3 spaces follow it;
// Helvetica takes 9 cells, so 19 - 9 + 2 = 12 follow. Counting bytes or characters instead of
// cells would give other numbers.
TEST_F(CliList, TableAlignsColumnsCountingWideCharactersAsTwoCells) {
    const auto r = Cli({"list", FFile});
    EXPECT_EQ(r.status, pqcli::kExitOk);
    EXPECT_EQ(r.err, "");
    // Font column 19 cells (ABCDEF+ＭＳゴシック), type 8, the others as wide
    // as their titles; ○ takes one cell and ｘ two.
    EXPECT_EQ(r.out, "ページ  オリジナルフォント" + Sp(3) + "種類" + Sp(6) +
                         "エンコーディング  埋めこみ  CMap  オブジェクト番号  オブジェクト名\n"
                         "------  -------------------  --------  ----------------  --------  ----  ----------------  "
                         "--------------\n" +
                         Sp(5) + "1  Helvetica" + Sp(12) + "Type1" + Sp(5) + "標準" + Sp(14) + "ｘ" + Sp(8) + "ｘ" +
                         Sp(4) + "100 x R" + Sp(11) + "/F1\n" + Sp(5) + "1  ABCDEF+ＭＳゴシック  TrueType  ビルドイン" +
                         Sp(8) + "○" + Sp(9) + "○" + Sp(5) + "101 x R" + Sp(11) + "/F2\n" + Sp(5) + "2  Helvetica" +
                         Sp(12) + "Type1" + Sp(5) + "標準" + Sp(14) + "ｘ" + Sp(8) + "ｘ" + Sp(4) + "100 x R" + Sp(11) +
                         "/F1\n" + Sp(5) + "2  Q\"uo,te\uFFFDX" + Sp(12) + "Type1" + Sp(5) + "標準" + Sp(14) + "ｘ" +
                         Sp(8) + "ｘ" + Sp(4) + "105 x R" + Sp(11) +
                         "/F3\n"
                         "定義済みフォント数 : 4\n"
                         "実際のフォント数 : 3\n");
}

// This format has no title line, and the page number keeps its padding to four places. The two
// totals still follow the rows, so a reader of the output must expect two lines without tabs at
// the end.
TEST_F(CliList, TabSeparatedRowsKeepTheListTexts) {
    const auto r = Cli({"list", "--format", "tsv", FFile});
    EXPECT_EQ(r.status, pqcli::kExitOk);
    // The tab inside a font name would split the field: it shows as U+FFFD.
    EXPECT_EQ(r.out,
              "   1\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\n"
              "   1\tABCDEF+ＭＳゴシック\tTrueType\tビルドイン\t○\t○\t101 x R\t/F2\n"
              "   2\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\n"
              "   2\tQ\"uo,te\uFFFDX\tType1\t標準\tｘ\tｘ\t105 x R\t/F3\n"
              "定義済みフォント数 : 4\n"
              "実際のフォント数 : 3\n");
}

TEST_F(CliList, CsvQuotesFieldsAsRfc4180) {
    const auto r = Cli({"list", "--format=csv", FFile});
    EXPECT_EQ(r.status, pqcli::kExitOk);
    // Only the font name with a quote and a comma in it is put in quotes, and its inner quote is
    // doubled. Its tab stays a real tab, because here the comma separates the fields and the tab
    // does no harm.
    EXPECT_EQ(r.out,
              "ページ,オリジナルフォント,種類,エンコーディング,埋めこみ,CMap,オブジェクト番号,オブジェクト名\n"
              "   1,Helvetica,Type1,標準,ｘ,ｘ,100 x R,/F1\n"
              "   1,ABCDEF+ＭＳゴシック,TrueType,ビルドイン,○,○,101 x R,/F2\n"
              "   2,Helvetica,Type1,標準,ｘ,ｘ,100 x R,/F1\n"
              "   2,\"Q\"\"uo,te\tX\",Type1,標準,ｘ,ｘ,105 x R,/F3\n"
              "定義済みフォント数 : 4\n"
              "実際のフォント数 : 3\n");
}

TEST_F(CliList, JsonHasOneObjectPerFileWithTypedFields) {
    const auto r = Cli({"list", "--format", "json", FFile});
    EXPECT_EQ(r.status, pqcli::kExitOk);
    // Page and object are bare numbers without padding, ○ and ｘ become true and false, and the tab
    // in the font name is escaped as \t. FFile is put into the expected text as it is, so the
    // temporary path must hold no character that JSON escapes.
    EXPECT_EQ(r.out,
              "[\n  {\n    \"file\": \"" + FFile +
                  "\",\n    \"version\": \"1.4\",\n    \"pages\": 2,\n    \"rows\": [\n"
                  "      {\"page\": 1, \"font\": \"Helvetica\", \"type\": \"Type1\", \"encoding\": \"標準\", "
                  "\"embedded\": false, \"cmap\": false, \"object\": 100, \"resource\": \"/F1\", \"error\": false},\n"
                  "      {\"page\": 1, \"font\": \"ABCDEF+ＭＳゴシック\", \"type\": \"TrueType\", \"encoding\": "
                  "\"ビルドイン\", \"embedded\": true, \"cmap\": true, \"object\": 101, \"resource\": \"/F2\", "
                  "\"error\": false},\n"
                  "      {\"page\": 2, \"font\": \"Helvetica\", \"type\": \"Type1\", \"encoding\": \"標準\", "
                  "\"embedded\": false, \"cmap\": false, \"object\": 100, \"resource\": \"/F1\", \"error\": false},\n"
                  "      {\"page\": 2, \"font\": \"Q\\\"uo,te\\tX\", \"type\": \"Type1\", \"encoding\": \"標準\", "
                  "\"embedded\": false, \"cmap\": false, \"object\": 105, \"resource\": \"/F3\", \"error\": false}\n"
                  "    ],\n    \"defined\": 4,\n    \"actual\": 3,\n    \"error\": null\n  }\n]\n");
}

TEST(CliListPages, UniqueGivesOneRowPerFontObjectWithItsPages) {
    TempDir dir;
    const std::string file = dir.Write("five.pdf", FivePages());
    auto r = Cli({"list", "--format", "tsv", file});
    // Stops the test here on failure, since the later checks on the same file would only repeat
    // the fault.
    ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_NE(r.out.find("定義済みフォント数 : 7\n実際のフォント数 : 2\n"), std::string::npos);

    // The copy on page 5 of the font that failed is "-1 x R" in the rows
    // but is counted with object 101, whose first record it copies.
    r = Cli({"list", "--unique", "--format", "tsv", file});
    EXPECT_EQ(r.status, pqcli::kExitOk);
    // Page 1 uses object 100 under two names, yet it counts once in the range and the row shows
    // the first name, /F1. The pages 1, 2, 3 and 5 join to "1-3,5". The totals stay at 7 and 2:
    // --unique changes the rows, not the counts.
    EXPECT_EQ(r.out,
              "1-3,5\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\n"
              "4-5\t???\t/TrueType\t???\tｘ\tｘ\t101 x R\t/F2\n"
              "定義済みフォント数 : 7\n"
              "実際のフォント数 : 2\n");

    r = Cli({"list", "--unique", "--format", "json", file});
    // With --unique the key is "pages" and its value a string, because a range such as 1-3,5 is no
    // number; the plain listing has a numeric "page".
    EXPECT_NE(r.out.find("{\"pages\": \"1-3,5\", \"font\": \"Helvetica\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"object\": 101, \"resource\": \"/F2\", \"error\": true}"), std::string::npos) << r.out;

    // The table left-aligns the page ranges.
    r = Cli({"list", "--unique", file});
    // The range takes 5 of the column's 6 cells, so one space of padding and the gap of two make
    // the three spaces. The leading line break pins the range to the start of its line.
    EXPECT_NE(r.out.find("\n1-3,5   Helvetica"), std::string::npos) << r.out;
}

TEST(CliListPages, FirstAndLastPageLimitTheRun) {
    TempDir dir;
    const std::string file = dir.Write("five.pdf", FivePages());
    // The range is inclusive at both ends. Page 4 is the first use of the broken font in this run
    // too, so its row carries the real object number 101.
    auto r = Cli({"list", "-f", "2", "-l", "4", "--format", "tsv", file});
    EXPECT_EQ(r.status, pqcli::kExitOk);
    EXPECT_EQ(r.out,
              "   2\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\n"
              "   3\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\n"
              "   4\t???\t/TrueType\t???\tｘ\tｘ\t101 x R\t/F2\n"
              "定義済みフォント数 : 3\n"
              "実際のフォント数 : 2\n");
    r = Cli({"list", "-f", "4", "--unique", "--format", "tsv", file});
    // Rows come in the order in which the fonts are first met: the run starts at page 4, so the
    // broken font leads although page 5 names Helvetica first. Without a tab in the output, find
    // gives npos and substr the whole text, so the comparison fails without throwing.
    EXPECT_EQ(r.out.substr(0, r.out.find('\t')), "4-5");
    EXPECT_NE(r.out.find("\n5\tHelvetica"), std::string::npos) << r.out;
    // Past the last page, or a last page before the first: nothing listed.
    for (const auto& range : std::vector<std::vector<std::string>>{{"-f", "9"}, {"-f", "3", "-l", "2"}}) {
        std::vector<std::string> args{"list", "--format", "tsv", file};
        // The range goes behind the file name, so the loop also relies on options being accepted
        // after a file. An empty range is a success with zero totals, not an error.
        args.insert(args.end(), range.begin(), range.end());
        r = Cli(args);
        EXPECT_EQ(r.status, pqcli::kExitOk);
        EXPECT_EQ(r.out, "定義済みフォント数 : 0\n実際のフォント数 : 0\n");
    }
}

TEST(CliListFiles, EachFileIsListedAndTheWorstOutcomeSetsTheStatus) {
    TempDir dir;
    const std::string good = dir.Write("good.pdf", Pages({FontsOnPage("/F1 100 0 R")}, {{100, kHelvetica}}));
    // Has a header but no %%EOF marker, and that missing marker is what the message and the code
    // "no-eof" below report.
    const std::string bad = dir.Write("bad.pdf", "%PDF-1.4\nnot a document\n");
    // The page and font are the same as in the good file; only the /Encrypt key in the trailer
    // differs, so a different outcome can come from nothing else.
    const std::string encrypted = dir.Write(
        "encrypted.pdf", Pages({FontsOnPage("/F1 100 0 R")}, {{100, kHelvetica}}, "/Root 1 0 R /Encrypt 9 0 R"));
    // Only the path is formed and nothing is written, so opening the file must fail.
    const std::string missing = dir / "missing.pdf";

    struct Case {
        std::vector<std::string> files;
        int status;
    };
    // Failure outranks encryption and encryption outranks success, wherever the files stand on the
    // line: bad gives kExitFailed both after and before the encrypted file. A status taken from
    // the last file would fail on the case that ends with good.
    const std::vector<Case> cases = {
        {{good}, pqcli::kExitOk},
        {{bad}, pqcli::kExitFailed},
        {{missing}, pqcli::kExitFailed},
        {{encrypted}, pqcli::kExitEncrypted},
        {{good, encrypted}, pqcli::kExitEncrypted},
        {{encrypted, bad}, pqcli::kExitFailed},
        {{bad, encrypted, good}, pqcli::kExitFailed},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"list", "--format", "tsv"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        EXPECT_EQ(Cli(args).status, c.status) << ::testing::PrintToString(c.files);
    }

    // A failing file among good ones: every file has its section, the
    // failures their messages with the file's name.
    const auto r = Cli({"list", "--format", "tsv", good, bad, encrypted, good});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    const std::string goodSection =
        "   1\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\n定義済みフォント数 : 1\n実際のフォント数 : 1\n";
    // The "file: " headings appear because there are several files; with a single file the listing
    // has none. A failing file keeps its heading but has neither rows nor totals, and a blank line
    // parts the sections.
    EXPECT_EQ(r.out, "file: " + good + "\n" + goodSection + "\nfile: " + bad + "\n\nfile: " + encrypted +
                         "\n\nfile: " + good + "\n" + goodSection);
    EXPECT_EQ(r.err, bad + ": このファイルは破損しているか対応できない形式です。 %%EOFがありません。\n" + encrypted +
                         ": 暗号化されているファイルには対応していません。\n");

    const auto json = Cli({"list", "--format", "json", bad, encrypted});
    // For the file that could not be read, version and pages are null, not zero or empty, so that
    // "not known" can be told from a real value. The rows and totals are still there, so a reader
    // finds the same keys for each file.
    EXPECT_NE(
        json.out.find("\"file\": \"" + bad +
                      "\",\n    \"version\": null,\n    \"pages\": null,\n    \"rows\": [],\n    \"defined\": 0,\n"
                      "    \"actual\": 0,\n    \"error\": {\"code\": \"no-eof\", \"message\": "
                      "\"このファイルは破損しているか対応できない形式です。 %%EOFがありません。\", \"object\": null, "
                      "\"offset\": null}\n"),
        std::string::npos)
        << json.out;
    // The encrypted file does report its version and page count, and no rows. The closing bracket
    // in the searched text also proves that this object is the last in the array.
    EXPECT_NE(json.out.find(
                  "\"version\": \"1.4\",\n    \"pages\": 1,\n    \"rows\": [],\n    \"defined\": 0,\n    "
                  "\"actual\": 0,\n    \"error\": {\"code\": \"encrypted\", \"message\": "
                  "\"暗号化されているファイルには対応していません。\", \"object\": null, \"offset\": null}\n  }\n]\n"),
              std::string::npos)
        << json.out;
}

TEST(CliListFiles, AnErrorDuringTheRunKeepsTheRowsBeforeIt) {
    TempDir dir;
    const std::string file = dir.Write("fails.pdf", FailsOnPageTwo());
    auto r = Cli({"list", "--format", "tsv", file});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    // The totals cover only what was listed before the failure: one row and one font object. The
    // font on page 3 does not count.
    EXPECT_EQ(r.out,
              "   1\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\n定義済みフォント数 : 1\n実際のフォント数 : 1\n");
    EXPECT_EQ(r.err, file + ": 作業中にエラーが発生しました。 オブジェクトの入れ子が深すぎます。\n");
    // The JSON names the form that went one level too deep: 200 + 256.
    r = Cli({"list", "--format", "json", file});
    EXPECT_NE(r.out.find("\"defined\": 1,\n    \"actual\": 1,\n    \"error\": {\"code\": \"nesting-depth\", "
                         "\"message\": \"作業中にエラーが発生しました。 オブジェクトの入れ子が深すぎます。\", "
                         "\"object\": 456, \"offset\": null}\n"),
              std::string::npos)
        << r.out;
}

TEST(CliListFiles, ProgressLineIsErasedBeforeMessagesAndOnlyShownWhenAsked) {
    TempDir dir;
    const std::string good = dir.Write("good.pdf", FivePages());
    const std::string bad = dir.Write("bad.pdf", "%PDF-1.4\n");
    pqcli::TCliSettings terminal;
    // The two settings stand in for a run at a terminal: the line is switched on, and the delay of
    // zero lets it show at once. With a delay, a file this small could be finished before anything
    // was drawn.
    terminal.ProgressLine = true;
    terminal.ProgressDelay = std::chrono::milliseconds(0);
    const auto r = Cli({"list", "--format", "tsv", good, bad}, terminal);
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    // Drawn after the first page, then redrawn at most every 100 ms; erased
    // before the rows go out and before the next file's message.
    const std::string erase = "\r\x1b[K";
    // rfind with position 0 can match only at the start, so this is a test for a prefix. Later
    // redraws depend on timing, and for that reason only the first one is compared in full.
    ASSERT_EQ(r.err.rfind("\r" + good + ": 1/5 pages\x1b[K", 0), 0u) << r.err;
    const size_t message = r.err.find(bad + ": ");
    ASSERT_NE(message, std::string::npos);
    // Compares the four bytes just before the message. The subtraction cannot go below zero, since
    // the assertions above have shown that the longer progress text comes first.
    EXPECT_EQ(r.err.substr(message - erase.size(), erase.size()), erase);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);

    // The default settings draw no progress line, and the listing on standard output must be the
    // same with and without it.
    const auto quiet = Cli({"list", "--format", "tsv", good, bad});
    EXPECT_EQ(quiet.err.find('\r'), std::string::npos);
    EXPECT_EQ(quiet.out, r.out);
}

// None of the cases needs a.pdf to exist. Had a command gone on to open it, a missing file would
// give kExitFailed instead of kExitUsage, so the status also shows that the check came first.
TEST(CliUsage, CommandLineErrorsExitWithTwoBeforeAnyFileIsRead) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "a.pdf"},
        {"help", "frobnicate"},
        {"list"},
        {"list", "--format", "xml", "a.pdf"},
        {"list", "--format"},
        {"list", "-f", "0", "a.pdf"},
        {"list", "-l", "x", "a.pdf"},
        {"list", "-f", "-1", "a.pdf"},
        {"list", "--bogus", "a.pdf"},
        {"list", "--unique=yes", "a.pdf"},
        {"info"},
        {"info", "--format", "table", "a.pdf"},
        {"extract-font", "a.pdf"},
        {"extract-font", "a.pdf", "12x"},
        {"extract-font", "a.pdf", "1", "2"},
        {"extract-font", "-o", "", "a.pdf", "1"},
        {"extract-font", "--all", "d", "-o", "x", "a.pdf"},
        {"extract-cmap", "--all", "d"},
        {"extract-cmap", "--all", "", "a.pdf"},
    };
    for (const auto& args : cases) {
        const auto r = Cli(args);
        EXPECT_EQ(r.status, pqcli::kExitUsage) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
        EXPECT_NE(r.err, "") << ::testing::PrintToString(args);
    }
}

// Each command checks its own options after the line is parsed; where two
// faults meet, the one checked first is the one reported, so a script sees
// the same message whichever way the checks are arranged.
TEST(CliUsage, EachErrorNamesItsFaultAndTheFirstFaultWins) {
    // Each message is held without the program's name and the help hint, which the loop adds. The
    // first argument must be the command, because the hint is built from args[0].
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"list", "-f", "0", "a.pdf"}, "-f needs a page number, not '0'"},
        {{"list", "-f", "1", "-l", "010x", "a.pdf"}, "-l needs a page number, not '010x'"},
        {{"list", "-f", "0", "--format", "xml", "a.pdf"}, "unknown format 'xml'"},
        {{"list", "-l", "0", "-j", "0", "a.pdf"}, "-l needs a page number, not '0'"},
        {{"check", "--verify-programs", "--no-verify-programs", "--require-subset", "--forbid-subset", "a.pdf"},
         "--verify-programs and --no-verify-programs exclude each other"},
        {{"check", "--require-subset", "--forbid-subset", "--forbid-types", ",", "a.pdf"},
         "--require-subset and --forbid-subset exclude each other"},
        {{"check", "--forbid-types", ",", "--profile", "nope", "a.pdf"}, "--forbid-types needs type names"},
        {{"check", "--profile", "nope", "--format", "xml", "a.pdf"}, "unknown profile 'nope'"},
        {{"check", "--profile", "pdfa-1b", "--format", "xml", "a.pdf"}, "unknown format 'xml'"},
        {{"extract-font", "--all", "", "-o", "x"}, "--all needs a folder"},
        {{"extract-font", "--all", "d", "-o", ""}, "-o and --all exclude each other"},
        {{"extract-cmap", "--all", "d"}, "no file given"},
        {{"extract-font", "-o", "", "a.pdf"}, "-o needs a path"},
        {{"extract-font", "-o", "x", "a.pdf"}, "give one FILE and one object number OBJ"},
        {{"extract-cmap", "a.pdf", "+3"}, "OBJ must be an object number, not '+3'"},
        {{"glyphs", "a.pdf", "1", "2"}, "give one FILE and one object number OBJ"},
        {{"glyphs", "--format", "xml", "a.pdf", "x"}, "unknown format 'xml'"},
        {{"glyphs", "a.pdf", "-1"}, "OBJ must be an object number, not '-1'"},
    };
    // The pairs of faults fix an order per command. For check it is the two program options, the
    // subset options, the type names, the profile and then the format; list checks the format
    // before the page numbers. So "-f 0 --format xml" reports the format, while "--profile nope
    // --format xml" reports the profile.
    for (const auto& c : cases) {
        const auto r = Cli(c.args);
        EXPECT_EQ(r.status, pqcli::kExitUsage) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err,
                  "pdfquarrier-cli: " + c.message + "\nRun 'pdfquarrier-cli " + c.args[0] + " --help' for usage.\n")
            << ::testing::PrintToString(c.args);
    }
}

TEST_F(CliList, OptionsStandAnywhereTheLastValueWinsAndDoubleDashEndsThem) {
    const auto tsv = Cli({"list", "--format", "tsv", FFile});
    ASSERT_EQ(tsv.status, pqcli::kExitOk);
    // The two spellings of the option, with a space and with an equals sign, count as the same
    // option, so tsv replaces json.
    EXPECT_EQ(Cli({"list", FFile, "--format", "json", "--format=tsv"}).out, tsv.out);
    // The document has two pages, so "-l 2" equals no limit at all. If the first value won, the
    // rows of page 2 would be missing.
    EXPECT_EQ(Cli({"list", "-l", "1", "-l", "2", "--format", "tsv", FFile}).out, tsv.out);

    const auto help = Cli({"list", "--help"}).out;
    // The last entry asks for help beside a format that does not exist: help wins, and the bad
    // value is not reported.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list", "-?"}, {"list", "-help"}, {"list", FFile, "-h"}, {"list", "--help", "--format", "xml"}}) {
        const auto r = Cli(args);
        EXPECT_EQ(r.status, pqcli::kExitOk) << args[1];
        EXPECT_EQ(r.out, help) << args[1];
    }

    // After "--" an option's name is a file's.
    const auto r = Cli({"list", "--format", "tsv", FFile, "--", "--unique", "-help"});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    // Only the start is compared, up to the heading of the second file. The first section equals
    // the plain listing, which shows that --unique had no effect as an option.
    EXPECT_EQ(r.out.rfind("file: " + FFile + "\n" + tsv.out + "\nfile: --unique\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind("--unique: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\n-help: "), std::string::npos) << r.err;
}

TEST(CliUsage, HelpForTheToolAndEachCommand) {
    const auto top = Cli({"--help"});
    EXPECT_EQ(top.status, pqcli::kExitOk);
    // run.sh picks the list command by this line.
    EXPECT_NE(top.out.find("\n  list FILE..."), std::string::npos);
    // Both ways of asking must give the same text, so it is enough to check the contents of one.
    EXPECT_EQ(Cli({"help"}).out, top.out);
    // Every error code the JSON may report is explained.
    for (const pq::TErrorText& error : pq::kErrorTexts)
        EXPECT_NE(top.out.find("\n  " + std::string(error.Name) + " "), std::string::npos) << error.Name;
    // The line break before a name and the space after it in the check above keep one error's name
    // from matching inside a longer one. The commands here must print their own usage, the same
    // through "--help", through "help" and with a file name that is then not opened.
    for (const std::string command : {"info", "list", "extract-font", "extract-cmap"}) {
        const auto r = Cli({command, "--help"});
        EXPECT_EQ(r.status, pqcli::kExitOk) << command;
        EXPECT_EQ(r.out.rfind("Usage: pdfquarrier-cli " + command + " ", 0), 0u) << r.out;
        EXPECT_EQ(Cli({"help", command}).out, r.out);
        EXPECT_EQ(Cli({command, "-h", "ignored.pdf"}).out, r.out);
    }
    EXPECT_NE(Cli({"list", "--help"}).out.find("-f <int>"), std::string::npos);
}

// --details: five more columns, and JSON keys that are there for every row.
TEST(CliListDetails, TheProgramsFactsFollowEachRow) {
    TempDir dir;
    const std::string& program = RealTrueTypeProgram();
    const std::string deflated = clitest::Deflate(program);
    // Object numbers go in threes: the font itself, its descriptor at font + 1 and the program
    // stream at font + 2. Font 110 therefore needs 111 and 112, and the stream has to be added
    // under exactly that number.
    auto trueType = [](int font, const std::string& name) {
        return std::pair{font, "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FontDescriptor " +
                                   std::to_string(font + 1) + " 0 R >>"};
    };
    auto descriptor = [](int font, const std::string& name) {
        return std::pair{font + 1, "<< /Type /FontDescriptor /FontName /" + name + " /FontFile2 " +
                                       std::to_string(font + 2) + " 0 R >>"};
    };
    // 100 Helvetica; 110 a whole subset; 120 the same program cut short; the
    // broken font 101 on page 2 beside 110 again.
    const std::string file =
        dir.Write("details.pdf",
                  Pages({FontsOnPage("/F1 100 0 R /F2 110 0 R /F3 120 0 R"), FontsOnPage("/F2 110 0 R /F4 101 0 R")},
                        {{100, kHelvetica},
                         {101, kBroken},
                         {102, kNoDictionary},
                         trueType(110, "ABCDEF+Gothic"),
                         descriptor(110, "ABCDEF+Gothic"),
                         {112, StreamBody("/Filter /FlateDecode", deflated)},
                         trueType(120, "Mincho"),
                         descriptor(120, "Mincho"),
                         {122, StreamBody("/Filter /FlateDecode", deflated.substr(0, deflated.size() / 2))}}));

    auto r = Cli({"list", "--details", "--format", "tsv", file});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    // The last five: collection, writing mode, CMap kind, licence (the
    // cairo subset has no OS/2 table) and the substitute, fc-match's.
    const std::string helvetica = pqtest::Capture("fc-match -f '%{postscriptname}' Helvetica");
    // The substitute's name depends on the fonts installed, so it is asked of fc-match at run
    // time; its format string has no line break, so one is added here. With details the subset
    // prefix leaves the name, ABCDEF+Gothic becoming Gothic with ○ in the subset column. Five uses
    // of four objects give the totals, and a cut program leaves its glyph count empty without
    // changing the exit status.
    EXPECT_EQ(r.out,
              "   1\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\tｘ\t\t\t\t\t\thorizontal\t\t\t" + helvetica +
                  "\n"
                  "   1\tGothic\tTrueType\tビルドイン\t○\tｘ\t110 x R\t/F2\t○\tTrueType\tｘ\t20\t\t\thorizontal\t\t\t\n"
                  "   1\tMincho\tTrueType\tビルドイン\t○\tｘ\t120 x "
                  "R\t/F3\tｘ\tTrueType\tｘ\t\tnot-whole\t\thorizontal\t\t\t\n"
                  "   2\tGothic\tTrueType\tビルドイン\t○\tｘ\t110 x R\t/F2\t○\tTrueType\tｘ\t20\t\t\thorizontal\t\t\t\n"
                  "   2\t???\t/TrueType\t???\tｘ\tｘ\t101 x R\t/F4\t\t\t\t\t\t\t\t\t\t\n"
                  "定義済みフォント数 : 5\n実際のフォント数 : 4\n");

    // Fragments are searched instead of the whole output because the substitute's name varies. In
    // the failed font's row "subset" is null, while Helvetica has false: null says that the fact
    // is not known. Gothic is on both pages and so gets the range "1-2".
    r = Cli({"list", "--details", "--unique", "--format", "json", file});
    for (const char* row :
         {"\"resource\": \"/F1\", \"error\": false, \"subset\": false, \"program\": null, \"program_mismatch\": null, "
          "\"glyphs\": null, \"program_error\": null, \"collection\": null, \"cmap_collection\": null, "
          "\"cmap_kind\": null, \"cmap_mismatch\": null, \"writing_mode\": \"horizontal\", \"licence\": null, "
          "\"licence_flags\": [], \"substitute\": \"",
          "{\"pages\": \"1-2\", \"font\": \"Gothic\"",
          "\"resource\": \"/F2\", \"error\": false, \"subset\": true, \"program\": \"TrueType\", "
          "\"program_mismatch\": false, \"glyphs\": 20, \"program_error\": null, \"collection\": null, "
          "\"cmap_collection\": null, \"cmap_kind\": null, \"cmap_mismatch\": null, \"writing_mode\": \"horizontal\", "
          "\"licence\": null, \"licence_flags\": [], \"substitute\": null, \"substitute_file\": null}",
          "\"resource\": \"/F3\", \"error\": false, \"subset\": false, \"program\": \"TrueType\", "
          "\"program_mismatch\": false, \"glyphs\": null, \"program_error\": \"not-whole\", \"collection\": null, ",
          "\"resource\": \"/F4\", \"error\": true, \"subset\": null, \"program\": null, \"program_mismatch\": null, "
          "\"glyphs\": null, \"program_error\": null, \"collection\": null, \"cmap_collection\": null, "
          "\"cmap_kind\": null, \"cmap_mismatch\": null, \"writing_mode\": null, \"licence\": null, "
          "\"licence_flags\": [], \"substitute\": null, \"substitute_file\": null}"})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;

    // The titles of the table and the CSV header; without the option the
    // columns and keys are not there at all.
    r = Cli({"list", "--details", "--format", "csv", file});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "ページ,オリジナルフォント,種類,エンコーディング,埋めこみ,CMap,オブジェクト番号,オブジェクト名,"
              "サブセット,プログラム,不一致,グリフ数,プログラムエラー,文字コレクション,書字方向,CMapの種類,ライセンス,"
              "代替フォント");
    // The annotations column belongs before the details, whichever options are combined.
    r = Cli({"list", "--details", "--annotations", file});
    EXPECT_NE(r.out.find("オブジェクト名  注釈  サブセット  プログラム  不一致  グリフ数  プログラムエラー  "
                         "文字コレクション  書字方向"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Cli({"list", "--format", "json", file}).out.find("glyphs"), std::string::npos);
}

// With threads the programs are looked into beside the pages, and a row
// waits for its program's facts: the rows, their order and the verdicts are
// those of one thread. Sixty pages each name three of twelve programs
// (whole, cut short, named as another kind), so rows of programs still
// being looked into come between rows whose facts are complete.
TEST(CliListDetails, ProgramsLookedIntoOnThreadsGiveTheOneThreadOutput) {
    TempDir dir;
    const std::string deflated = clitest::Deflate(RealTrueTypeProgram());
    std::vector<std::pair<int, std::string>> objects;
    // f % 4 sets the kind of fault: 1 cuts the stream to half, 3 announces the same TrueType data
    // as Type1C under FontFile3, and 0 and 2 are whole. The step of ten between fonts leaves room
    // for the descriptor and the stream, at font + 1 and font + 2.
    for (int f = 0; f < 12; ++f) {
        const int font = 100 + 10 * f;
        const std::string name = "ABCDE" + std::string(1, static_cast<char>('A' + f)) + "+Face";
        const std::string key = f % 4 == 3 ? "FontFile3" : "FontFile2";
        const std::string data = f % 4 == 1 ? deflated.substr(0, deflated.size() / 2) : deflated;
        const std::string subtype = f % 4 == 3 ? "/Subtype /Type1C " : "";
        objects.push_back({font, "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FontDescriptor " +
                                     std::to_string(font + 1) + " 0 R >>"});
        objects.push_back({font + 1, "<< /Type /FontDescriptor /FontName /" + name + " /" + key + " " +
                                         std::to_string(font + 2) + " 0 R >>"});
        objects.push_back({font + 2, StreamBody(subtype + "/Filter /FlateDecode", data)});
    }
    std::vector<std::string> pages;
    for (int p = 0; p < 60; ++p) {
        std::string fonts;
        for (int i = 0; i < 3; ++i) {
            // Page index 0 takes programs 0, 7 and 2, and index 1 takes 5, 0 and 7, so programs
            // come back on later pages. Since 5 and 12 share no factor, twelve pages in a row
            // start at twelve different programs and none is left out.
            const int f = (p * 5 + i * 7) % 12;
            fonts += "/F" + std::to_string(i) + " " + std::to_string(100 + 10 * f) + " 0 R ";
        }
        pages.push_back(FontsOnPage(fonts));
    }
    const std::string file = dir.Write("programs.pdf", Pages(pages, objects));
    const std::vector<std::vector<std::string>> commands = {{"list", "--details", "--format", "tsv"},
                                                            {"list", "--details", "--format", "jsonl"},
                                                            {"list", "--details", "--unique"},
                                                            {"list", "--details"},
                                                            {"check"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back());
        auto args = command;
        // The order matters: the loop below replaces the second argument from the end, which must
        // be the value of -j.
        args.insert(args.end(), {"-j", "1", file});
        const auto one = Cli(args);
        for (const char* jobs : {"4", "8"}) {
            args[args.size() - 2] = jobs;
            const auto many = Cli(args);
            // The status is compared with the run on one thread and not with a fixed value,
            // because the check command may rightly give another one than the listings.
            EXPECT_EQ(many.status, one.status) << jobs;
            EXPECT_EQ(many.out, one.out) << jobs;
            EXPECT_EQ(many.err, one.err) << jobs;
        }
        // Equal outputs would prove little if no program had been looked into. These two searches
        // make sure that the cut and the misnamed programs did reach the output.
        if (command.front() == "list") {
            EXPECT_NE(one.out.find("not-whole"), std::string::npos) << one.out;
            EXPECT_NE(one.out.find("Type1C"), std::string::npos);
        }
    }
}

// FreeType is loaded for a look inside a program, not for every run: a
// plain listing reads no program, and loading the library with its own
// took a twentieth of a long listing's time. The dynamic loader tells what
// it loads (LD_DEBUG).
TEST(CliListDetails, TheFontLibraryIsLoadedOnlyToLookInsideAProgram) {
    TempDir dir;
    const std::string file = dir.Write("two-pages.pdf", TwoPages());
    // Needs a new process: a library already loaded into the test program would hide when the
    // command loads it. The loader writes its trace to standard error, which is searched, while
    // the listing itself is thrown away. The path is put in single quotes for the shell, so it
    // must not contain one.
    auto loadsFreeType = [&](const std::string& command) {
        const Process p = RunProgram(dir, command + " '" + file + "'", ">/dev/null", "LD_DEBUG=files");
        EXPECT_EQ(p.status, pqcli::kExitOk) << command;
        return p.err.find("libfreetype.so") != std::string::npos;
    };
    EXPECT_FALSE(loadsFreeType("list"));
    EXPECT_FALSE(loadsFreeType("list --format json --annotations"));
    // This also shows that the probe works: without a case that finds the library, the two checks
    // above would pass even if the trace were empty.
    EXPECT_TRUE(loadsFreeType("list --details"));
}

// fontconfig the same way: starting it reads its configuration and cache,
// and only a substitute for a font not embedded needs it.
TEST(CliListDetails, FontconfigIsLoadedOnlyForSubstitutes) {
    TempDir dir;
    const std::string file = dir.Write("two-pages.pdf", TwoPages());
    // The expected status is a parameter because check ends with kExitRuleBroken on this document,
    // where the listings end with kExitOk.
    auto loadsFontconfig = [&](const std::string& command, int status) {
        const Process p = RunProgram(dir, command + " '" + file + "'", ">/dev/null", "LD_DEBUG=files");
        EXPECT_EQ(p.status, status) << command;
        return p.err.find("libfontconfig.so") != std::string::npos;
    };
    EXPECT_FALSE(loadsFontconfig("list", pqcli::kExitOk));
    // Helvetica is not embedded: the rule breaks, and no substitute is asked.
    EXPECT_FALSE(loadsFontconfig("check", pqcli::kExitRuleBroken));
    // Helvetica is in this document and not embedded, so the details do ask for a substitute here
    // and the library has to show up in the trace.
    EXPECT_TRUE(loadsFontconfig("list --details", pqcli::kExitOk));
}

namespace {

// 700 pages naming Helvetica a hundred times each, and on the last page a
// font with a long name: more rows than the table holds in memory at once,
// and its widest cell the last one met.
std::string ManyRowsWidestLast(size_t& rows) {
    std::string names;
    for (int i = 0; i < 100; ++i) names += "/F" + std::to_string(i) + " 1000 0 R ";
    std::vector<std::string> pages(700, FontsOnPage(names));
    // The last page is replaced, not added, so the page count stays at 700. The rows are then 700
    // * 100 + 1 = 70001, handed back through the parameter for the callers to check against.
    pages.back() = FontsOnPage(names + "/Long 1001 0 R");
    rows = 700 * 100 + 1;
    return Pages(pages, {{1000, kHelvetica},
                         {1001, "<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(60, 'W') + " >>"}});
}

// getline drops the line breaks, and a break at the very end adds no empty line, while blank lines
// in between are kept. The number of entries can therefore be compared with the number of printed
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(CliListStreamed, TableOfManyRowsIsAlignedByItsLastRow) {
    TempDir dir;
    size_t rows;
    const std::string file = dir.Write("many.pdf", ManyRowsWidestLast(rows));
    const auto r = Cli({"list", file});
    ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
    const auto lines = Lines(r.out);
    // The four extra lines are the titles and the rule above the rows and the two totals below, so
    // the rows stand at indexes 2 to rows + 1.
    ASSERT_EQ(lines.size(), rows + 4);
    // The offset is in bytes, not cells. That works here because the rows all carry the same
    // Japanese and full-width texts before the object number, so equal cells mean equal bytes.
    const size_t object = lines[2].find(" x R");
    ASSERT_NE(object, std::string::npos);
    for (size_t i = 2; i < rows + 2; ++i) {
        ASSERT_EQ(lines[i].find(" x R"), object) << "line " << i << ": " << lines[i];
        // The page column is six cells wide and aligned to the right; stoi skips the leading
        // spaces.
        const int page = std::stoi(lines[i].substr(0, 6));
        // Index 2 is the first row, and indexes 2 to 101 belong to page 1. The extra row, at index
        // 70002, would give 70000 / 100 + 1 = 701, which min brings back to 700, the page it
        // really stands on.
        ASSERT_EQ(page, std::min(static_cast<int>(i - 2) / 100 + 1, 700)) << "line " << i;
    }
    // The 60 letters fill their column, so only the gap of two spaces may come before the type.
    // More would mean a column wider than its widest cell.
    EXPECT_NE(lines[rows + 1].find(std::string(60, 'W') + "  Type1"), std::string::npos) << lines[rows + 1];
    EXPECT_EQ(lines[rows + 2], "定義済みフォント数 : " + std::to_string(rows));
}

TEST(CliListStreamed, JsonLinesIsTheJsonObjectOnOneLine) {
    TempDir dir;
    size_t rows;
    const std::string file = dir.Write("many.pdf", ManyRowsWidestLast(rows));
    for (const bool unique : {false, true}) {
        SCOPED_TRACE(unique);
        std::vector<std::string> args{"list", file};
        if (unique) args.push_back("--unique");
        // The format goes last so that args.back() is its value, and the second run can change it
        // without touching anything else.
        args.push_back("--format");
        args.push_back("json");
        const auto json = Cli(args);
        args.back() = "jsonl";
        const auto jsonl = Cli(args);
        ASSERT_EQ(json.status, pqcli::kExitOk);
        ASSERT_EQ(jsonl.status, pqcli::kExitOk);
        // The array's brackets off, the object made one line.
        ASSERT_GT(json.out.size(), 8u);
        // The text starts with "[" and a line break, 2 bytes, and ends with a line break, "]" and
        // another, 3 bytes; so the copy starts at 2 and is 5 shorter. The size check before it
        // keeps the subtraction from wrapping round.
        EXPECT_EQ(jsonl.out, pqcli::OneLineJson(json.out.substr(2, json.out.size() - 5)) + '\n');
    }
}
