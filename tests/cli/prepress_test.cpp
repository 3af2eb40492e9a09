// What a Japanese prepress check asks of each font, through the commands:
// list --details' collection, writing mode, CMap kind, licence and
// substitute, and check's cmap-mismatch, restricted-licence and
// vertical-text; the substitutes held against pdffonts -subst.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <sstream>

#include "CliTestKit.h"
#include "LicenceFonts.h"
#include "ProducerInputs.h"
#include "ToolKit.h"

using namespace clitest;

namespace {

// A composite font over the CIDFont object given, and such a CIDFont.
std::string Composite(const std::string& name, const std::string& encoding, int descendant) {
    // The encoding goes in as written, so the caller passes either a name with its slash, such as
    // "/Identity-H", or a reference such as "132 0 R" to an embedded CMap.
    return "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding " + encoding + " /DescendantFonts [" +
           std::to_string(descendant) + " 0 R] >>";
}
std::string CIDFont(const std::string& name, const std::string& ordering, int supplement) {
    // There is no /FontDescriptor, hence no font program: each font built on this dictionary
    // counts as not embedded. That is why CheckJudgesCMapsAndTellsVerticalText expects
    // not-embedded for all the composite fonts of cjk.pdf.
    return "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + name +
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering + ") /Supplement " +
           std::to_string(supplement) + " >> /DW 1000 >>";
}

// One page: 100 Adobe-Japan1-6 under UniJIS-UCS2-H (Supplement 4: a
// mismatch), 110 Adobe-GB1 under a Japan1 CMap, 120 90ms-RKSJ-V, 130 an
// embedded CMap with /WMode 1, 140 /NoSuchCMap, 150 Ryumin-Light not
// embedded under Identity-H, 160 Helvetica.
std::string CJKFonts() {
    // Each composite font n has its CIDFont at n + 1. The CMap in 132 maps no codes: its writing
    // mode and collection stand only in the stream's dictionary, so a reader that looks at the
    // CMap program alone would not find them.
    return Pages(
        {FontsOnPage("/F1 100 0 R /F2 110 0 R /F3 120 0 R /F4 130 0 R /F5 140 0 R /F6 150 0 R /F7 160 0 R")},
        {{100, Composite("KozMinPr6N-Regular", "/UniJIS-UCS2-H", 101)},
         {101, CIDFont("KozMinPr6N-Regular", "Japan1", 6)},
         {110, Composite("STSong-Light", "/90ms-RKSJ-H", 111)},
         {111, CIDFont("STSong-Light", "GB1", 4)},
         {120, Composite("HeiseiMin-W3", "/90ms-RKSJ-V", 121)},
         {121, CIDFont("HeiseiMin-W3", "Japan1", 2)},
         {130, Composite("HeiseiKakuGo-W5", "132 0 R", 131)},
         {131, CIDFont("HeiseiKakuGo-W5", "Japan1", 2)},
         {132, StreamBody("/Type /CMap /CMapName /Own-V /WMode 1 /CIDSystemInfo << /Registry (Adobe) /Ordering "
                          "(Japan1) /Supplement 2 >>",
                          "/CIDInit /ProcSet findresource begin begincmap endcmap")},
         {140, Composite("MidashiGo-MB31", "/NoSuchCMap", 141)},
         {141, CIDFont("MidashiGo-MB31", "Japan1", 2)},
         {150, Composite("Ryumin-Light", "/Identity-H", 151)},
         {151, CIDFont("Ryumin-Light", "Japan1", 2)},
         {160, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
}

// "object:rule" of each violation in tsv output.
std::set<std::string> RulesBroken(const std::string& tsv) {
    std::set<std::string> found;
    // Field 4 is the object number and field 5 the rule. Rows of another length, or without an
    // object, are passed over. As the result is a set, a rule reported twice for one object counts
    // once.
    for (const auto& fields : TsvRows(tsv))
        if (fields.size() == 6 && !fields[4].empty()) found.insert(fields[4] + ":" + fields[5]);
    return found;
}

// A simple TrueType font (100) embedding the program.
std::string EmbeddedTrueType(const std::string& program) {
    // The program is stored without a filter, and the font is always object 100, which is why the
    // licence test looks for "100:restricted-licence".
    return Pages({FontsOnPage("/F1 100 0 R")},
                 {{100, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+IPAGothic /FontDescriptor 101 0 R >>"},
                  {101, "<< /Type /FontDescriptor /FontName /ABCDEF+IPAGothic /Flags 4 /FontFile2 102 0 R >>"},
                  {102, StreamBody("", program)}});
}

}  // namespace

TEST(CliPrepress, DetailsTellCollectionWritingModeAndCMap) {
    TempDir dir;
    const std::string file = dir.Write("cjk.pdf", CJKFonts());
    const auto r = Cli({"list", "--details", "--format", "json", file});
    ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
    // The facts are matched as one unbroken run of text, so the order of the keys in the row
    // matters as well as their values. A CMap that is missing counts as a mismatch, Identity does
    // not, and a simple font has null for all the CMap facts but still a writing mode.
    struct Case {
        const char* resource;
        const char* facts;
    } cases[] = {
        {"/F1", R"("collection": "Adobe-Japan1-6", "cmap_collection": "Adobe-Japan1-4", "cmap_kind": "predefined", )"
                R"("cmap_mismatch": true, "writing_mode": "horizontal")"},
        {"/F2", R"("collection": "Adobe-GB1-4", "cmap_collection": "Adobe-Japan1-2", "cmap_kind": "predefined", )"
                R"("cmap_mismatch": true, "writing_mode": "horizontal")"},
        {"/F3", R"("collection": "Adobe-Japan1-2", "cmap_collection": "Adobe-Japan1-2", "cmap_kind": "predefined", )"
                R"("cmap_mismatch": false, "writing_mode": "vertical")"},
        {"/F4", R"("collection": "Adobe-Japan1-2", "cmap_collection": "Adobe-Japan1-2", "cmap_kind": "embedded", )"
                R"("cmap_mismatch": false, "writing_mode": "vertical")"},
        {"/F5", R"("collection": "Adobe-Japan1-2", "cmap_collection": null, "cmap_kind": "missing", )"
                R"("cmap_mismatch": true, "writing_mode": "horizontal")"},
        {"/F6", R"("collection": "Adobe-Japan1-2", "cmap_collection": null, "cmap_kind": "identity", )"
                R"("cmap_mismatch": false, "writing_mode": "horizontal")"},
        {"/F7", R"("collection": null, "cmap_collection": null, "cmap_kind": null, "cmap_mismatch": null, )"
                R"("writing_mode": "horizontal")"},
    };
    for (const auto& c : cases) {
        // A row is one line of the JSON. The text searched runs from the "resource" key to the end
        // of that line, so the facts must come after that key, and those of a neighbouring font
        // cannot match.
        const size_t row = r.out.find(std::string("\"resource\": \"") + c.resource + "\"");
        // This must stop the test rather than go on, since substr throws when it is given npos as
        // its start.
        ASSERT_NE(row, std::string::npos) << c.resource;
        const std::string line = r.out.substr(row, r.out.find('\n', row) - row);
        EXPECT_NE(line.find(c.facts), std::string::npos) << c.resource << "\n" << line;
    }
    // The embedded CMap's name is the encoding the list shows, as pdffonts
    // shows it too.
    EXPECT_NE(r.out.find(R"("encoding": "Own-V")"), std::string::npos);
}

// Fonts not embedded under the names producers write: simple ones, some
// with a descriptor whose FixedPitch flag or /FontStretch tells the
// substitute, and composite ones of four collections (objects 200 on).
std::string SubstitutedNames() {
    // A font with an ordering becomes a composite one. Without an ordering it is a simple font,
    // with a descriptor if that text is not empty. A descriptor given next to an ordering would be
    // ignored.
    struct Font {
        std::string name, ordering, descriptor;
    };
    // The two FooBar entries differ only in the lowest bit of /Flags, which is FixedPitch: 33 has
    // it and 32 does not. Their name tells nothing about the face, so the flag alone can make the
    // substitutes differ. There are 17 entries, and SubstitutesAgreeWithPdffonts counts on that
    // number.
    const std::vector<Font> fonts = {{"Arial-BoldMT", "", ""},
                                     {"TimesNewRomanPSMT", "", ""},
                                     {"Courier-Bold", "", ""},
                                     {"Symbol", "", ""},
                                     {"Verdana,Italic", "", ""},
                                     {"Helvetica-Oblique", "", ""},
                                     {"Times-BoldItalic", "", ""},
                                     {"Georgia-Bold", "", ""},
                                     {"Verdana", "", "/Flags 32 /FontStretch /Condensed"},
                                     {"FooBar", "", "/Flags 33"},
                                     {"FooBar", "", "/Flags 32"},
                                     {"MS-Mincho", "Japan1", ""},
                                     {"MS-PGothic", "Japan1", ""},
                                     {"GothicBBB-Medium", "Japan1", ""},
                                     {"STSong-Light", "GB1", ""},
                                     {"MSung-Light", "CNS1", ""},
                                     {"HYSMyeongJo-Medium", "Korea1", ""}};
    std::string names;
    std::vector<std::pair<int, std::string>> objects;
    // Each font takes two numbers: n for itself and n + 1 for its CIDFont or descriptor, left
    // unused when it has neither. The fonts are thus 200, 202 and so on up to 232.
    int n = 200;
    for (const Font& f : fonts) {
        names += "/F" + std::to_string(n) + " " + std::to_string(n) + " 0 R ";
        if (!f.ordering.empty()) {
            objects.push_back({n, Composite(f.name, "/Identity-H", n + 1)});
            objects.push_back({n + 1, CIDFont(f.name, f.ordering, 2)});
        } else if (!f.descriptor.empty()) {
            objects.push_back({n, "<< /Type /Font /Subtype /TrueType /BaseFont /" + f.name + " /FontDescriptor " +
                                      std::to_string(n + 1) + " 0 R >>"});
            // The descriptor has no /FontFile key of any kind, so the font remains one that needs
            // a substitute.
            objects.push_back({n + 1, "<< /Type /FontDescriptor /FontName /" + f.name + " " + f.descriptor +
                                          " /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 "
                                          "/StemV 1 >>"});
        } else {
            objects.push_back({n, "<< /Type /Font /Subtype /Type1 /BaseFont /" + f.name + " >>"});
        }
        n += 2;
    }
    return Pages({FontsOnPage(names)}, objects);
}

// What follows "key": in the row of object in list's JSON.
std::string JsonValueOfRow(const std::string& json, const std::string& object, const std::string& key) {
    // The comma after the number keeps object 20 from matching the row of object 200.
    const size_t row = json.find("\"object\": " + object + ",");
    if (row == std::string::npos) return "(no row)";
    const std::string line = json.substr(row, json.find('\n', row) - row);
    // The quote in front of the key matters: a search for "collection" must not stop at
    // "cmap_collection", which ends in the same word.
    const size_t at = line.find("\"" + key + "\": ");
    if (at == std::string::npos) return "(no key)";
    // The 4 stands for the two quotes, the colon and the blank around the key. For "collection",
    // 10 letters long, the value starts 14 characters on.
    const size_t start = at + key.size() + 4;
    // The value ends at the next comma or brace and keeps its quotes, so callers compare with
    // "\"none\"" for a string and "null" for a null. A string that holds a comma would be cut
    // short.
    return line.substr(start, line.find_first_of(",}", start) - start);
}

// pdffonts -subst names, for each font not embedded, the file this machine
// would use in its place. Where no installed font covers a font's
// collection, pdffonts still names one (without the script's glyphs);
// list says none.
TEST(CliPrepress, SubstitutesAgreeWithPdffonts) {
    // fc-list is needed as well, to find out whether this machine has any font for a collection's
    // language.
    if (!pqtest::HaveTool("pdffonts") || !pqtest::HaveTool("fc-list")) GTEST_SKIP() << "pdffonts is missing";
    TempDir dir;
    size_t compared = 0, uncovered = 0;
    for (const std::string& name : {std::string("cjk.pdf"), std::string("names.pdf")}) {
        SCOPED_TRACE(name);
        const std::string file = dir.Write(name, name == "cjk.pdf" ? CJKFonts() : SubstitutedNames());
        // object -> file, the last word of pdffonts' row (the name before it
        // may hold blanks).
        std::map<std::string, std::string> peer;
        std::istringstream lines(pqtest::Capture("pdffonts -subst " + pqtest::Quote(file) + " 2>/dev/null"));
        std::string line;
        // The first two lines are the column titles and the rule of dashes below them.
        std::getline(lines, line);
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            // The name column is 36 wide and a blank follows it, so the object number is looked
            // for from position 37. Splitting the whole row into words would go wrong on a name
            // with blanks.
            std::istringstream words(line.substr(37));
            std::string object;
            words >> object;
            peer[object] = line.substr(line.find_last_of(' ') + 1);
        }
        if (name == "cjk.pdf") {
            // pdffonts leaves out the fonts whose CMap it cannot load for
            // their collection: the two that list calls missing or made for
            // another collection (the newer supplement of 100 it does not
            // judge).
            std::set<std::string> listed;
            for (const auto& [object, path] : peer) listed.insert(object);
            EXPECT_EQ(listed, (std::set<std::string>{"100", "120", "130", "150", "160"}));
        }
        const auto json = Cli({"list", "--details", "--format", "json", file}).out;
        for (const auto& [object, path] : peer) {
            SCOPED_TRACE(object);
            const std::string ordering = JsonValueOfRow(json, object, "collection");
            // The keys carry quotes because JsonValueOfRow returns them, and Supplement 2 because
            // SubstitutedNames gives that to each of its CIDFonts. Object 110 of cjk.pdf is
            // Adobe-GB1-4 and would not be found here, but pdffonts does not list it. Japanese has
            // no entry, so its fonts are always compared by file.
            const std::map<std::string, const char*> langs = {
                {"\"Adobe-GB1-2\"", "zh-cn"}, {"\"Adobe-CNS1-2\"", "zh-tw"}, {"\"Adobe-Korea1-2\"", "ko"}};
            const auto lang = langs.find(ordering);
            // Empty output from fc-list means that no installed font covers the language. The path
            // pdffonts names is then not compared, and list has to answer "none" with a null file.
            if (lang != langs.end() && pqtest::Capture(std::string("fc-list :lang=") + lang->second).empty()) {
                EXPECT_EQ(JsonValueOfRow(json, object, "substitute"), "\"none\"");
                EXPECT_EQ(JsonValueOfRow(json, object, "substitute_file"), "null");
                ++uncovered;
                continue;
            }
            EXPECT_EQ(JsonValueOfRow(json, object, "substitute_file"), "\"" + path + "\"");
            ++compared;
        }
    }
    // Five fonts from cjk.pdf and 17 from names.pdf make 22. Without this count the test would
    // pass if pdffonts printed no rows, because the loop over them would never run.
    EXPECT_GE(compared + uncovered, 22u);
}

TEST(CliPrepress, CheckJudgesCMapsAndTellsVerticalText) {
    TempDir dir;
    const std::string file = dir.Write("cjk.pdf", CJKFonts());
    const std::set<std::string> unembedded = {"100:not-embedded", "110:not-embedded", "120:not-embedded",
                                              "130:not-embedded", "140:not-embedded", "150:not-embedded",
                                              "160:not-embedded"};
    // The set is taken by value, so each call adds the seven not-embedded entries to a copy of its
    // own. The sets are compared for equality, so a violation too many fails the test just as a
    // missing one does.
    auto with = [&](std::set<std::string> more) {
        more.insert(unembedded.begin(), unembedded.end());
        return more;
    };
    auto r = Cli({"check", "--format", "tsv", file});
    EXPECT_EQ(r.status, pqcli::kExitRuleBroken);
    // Vertical text is left out unless it is asked for: 120 and 130 are vertical, yet they show up
    // only in the next run, with --report-vertical.
    EXPECT_EQ(RulesBroken(r.out), with({"100:cmap-mismatch", "110:cmap-mismatch", "140:cmap-mismatch"}));
    r = Cli({"check", "--format", "tsv", "--report-vertical", file});
    EXPECT_EQ(RulesBroken(r.out), with({"100:cmap-mismatch", "110:cmap-mismatch", "140:cmap-mismatch",
                                        "120:vertical-text", "130:vertical-text"}));

    // Vertical text alone tells and does not fail the file: an embedded
    // font, its program not judged.
    const std::string vertical = dir.Write(
        "vertical.pdf", Pages({FontsOnPage("/F1 100 0 R")},
                              {{100, Composite("HeiseiMin-W3", "/90ms-RKSJ-V", 101)},
                               {101,
                                "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 /CIDSystemInfo << "
                                "/Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 102 0 R >>"},
                               {102, "<< /Type /FontDescriptor /FontName /HeiseiMin-W3 /Flags 4 /FontFile3 103 0 R >>"},
                               {103, StreamBody("/Subtype /CIDFontType0C", "not read")}}));
    // The stream in 103 holds the words "not read" and no font program, so --no-verify-programs is
    // needed for the file to pass.
    r = Cli({"check", "--no-verify-programs", "--report-vertical", "--format", "json", vertical});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.out;
    EXPECT_NE(r.out.find(R"("result": "passed")"), std::string::npos) << r.out;
    // The finding is still listed although the result is "passed". The run below, without
    // --report-vertical, shows that the option alone brings it in.
    EXPECT_NE(r.out.find(R"("rule": "vertical-text")"), std::string::npos) << r.out;
    EXPECT_EQ(RulesBroken(Cli({"check", "--no-verify-programs", "--format", "tsv", vertical}).out),
              std::set<std::string>{});
}

// The standards' CMap clause joins their profiles: a CIDFont's collection
// against its CMap's, Identity exempt.
TEST(CliPrepress, ProfilesJudgeTheCMapsByTheirClause) {
    TempDir dir;
    const std::string file = dir.Write("cjk.pdf", CJKFonts());
    // Each profile maps to the clause number its report must give for cmap-mismatch. A profile
    // added here is run against the same three objects.
    const std::map<std::string, std::string> clauses = {{"pdfa-1b", "6.3.3.1"},
                                                        {"pdfa-2b", "6.2.11.3.1"},
                                                        {"pdfa-3u", "6.2.11.3.1"},
                                                        {"pdfa-4", "6.2.10.3.1"},
                                                        {"pdfua-1", "7.21.3.1"}};
    for (const auto& [profile, clause] : clauses) {
        SCOPED_TRACE(profile);
        const auto r = Cli({"check", "--profile", profile, "--format", "jsonl", file});
        EXPECT_EQ(r.status, pqcli::kExitRuleBroken) << r.err;
        // These are the three mismatches of CJKFonts: a CMap of an older supplement, one of
        // another collection, and one that cannot be found. Object, rule and clause must stand
        // next to each other in the row, so a clause reported for another object does not count.
        for (const char* object : {"100", "110", "140"})
            EXPECT_NE(r.out.find(std::string("\"object\": ") + object + R"(, "rule": "cmap-mismatch", "clause": ")" +
                                 clause + "\""),
                      std::string::npos)
                << object << "\n"
                << r.out;
        // Object 120 has the same collection as its CMap, and 150 uses Identity-H, so neither may
        // be reported.
        EXPECT_EQ(r.out.find(R"("object": 120, "rule": "cmap-mismatch")"), std::string::npos);
        EXPECT_EQ(r.out.find(R"("object": 150, "rule": "cmap-mismatch")"), std::string::npos);
        // A licence is no clause of these standards.
        EXPECT_EQ(r.out.find("restricted-licence"), std::string::npos);
    }
    // PDF/X has no such clause.
    EXPECT_EQ(Cli({"check", "--profile", "pdfx", "--format", "jsonl", file}).out.find("cmap-mismatch"),
              std::string::npos);
}

TEST(CliPrepress, LicenceOfEmbeddedPrograms) {
    TempDir dir;
    // The three flags say whether restricted-licence is expected from a plain check, with
    // --allow-preview-print and with --forbid-editable. For fsType 4 they are true, false, true:
    // only the first option lets it through. For 8 they are false, false, true. The bitmap-only
    // bit, 0x0200, breaks the rule in all three runs although the licence reads "installable",
    // while no-subsetting, 0x0100, breaks it in none.
    struct Case {
        int fsType;
        const char* licence;
        const char* flags;
        bool brokenByDefault, withAllowPreview, withForbidEditable;
    } cases[] = {
        {0, "installable", "[]", false, false, false},
        {2, "restricted", "[]", true, true, true},
        {4, "preview-print", "[]", true, false, true},
        {8, "editable", "[]", false, false, true},
        {0x0100, "installable", R"(["no-subsetting"])", false, false, false},
        {0x0200, "installable", R"(["bitmap-only"])", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fsType);
        const std::string program = pqtest::TrueTypeWithFSType(c.fsType);
        // An empty program means that it could not be made. That fails the test here and does not
        // skip it, unlike a missing pdffonts elsewhere in these tests.
        ASSERT_FALSE(program.empty()) << "fontTools did not run";
        const std::string file = dir.Write("licence.pdf", EmbeddedTrueType(program));
        const auto json = Cli({"list", "--details", "--format", "json", file}).out;
        // The substitute is null because the font is embedded. The match also fixes the order of
        // the three keys.
        EXPECT_NE(json.find(std::string("\"licence\": \"") + c.licence + "\", \"licence_flags\": " + c.flags +
                            ", \"substitute\": null"),
                  std::string::npos)
            << json;
        const std::set<std::string> broken = {"100:restricted-licence"};
        const std::set<std::string> none;
        EXPECT_EQ(RulesBroken(Cli({"check", "--format", "tsv", file}).out), c.brokenByDefault ? broken : none);
        EXPECT_EQ(RulesBroken(Cli({"check", "--format", "tsv", "--allow-preview-print", file}).out),
                  c.withAllowPreview ? broken : none);
        EXPECT_EQ(RulesBroken(Cli({"check", "--format", "tsv", "--forbid-editable", file}).out),
                  c.withForbidEditable ? broken : none);
    }
}

namespace {

// The fixture holds no state. It only carries the Producer, and each test makes its own TempDir.
class PrepressOfProducers : public ::testing::TestWithParam<Producer> {};

// pdffonts' rows by object number: encoding, and for -subst the substitute.
std::map<std::string, std::string> PdffontsColumn(const std::string& file, bool subst) {
    std::map<std::string, std::string> column;
    std::istringstream lines(
        pqtest::Capture("pdffonts " + std::string(subst ? "-subst " : "") + pqtest::Quote(file) + " 2>/dev/null"));
    std::string line;
    // The titles and the line of dashes are dropped, as in SubstitutesAgreeWithPdffonts.
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (line.size() < 40) continue;
        // With -subst the object number follows the name column, from position 37. Without it a
        // type column, 17 wide, stands between, so the encoding starts at 36 + 1 + 17 + 1 = 55.
        // Fixed positions are used because names and types such as "CID TrueType" may hold blanks.
        std::istringstream words(line.substr(subst ? 37 : 55));
        std::string first, object;
        if (subst) {
            std::string generation;
            // Only the first word of the substitute's name is kept, and the file after it is not
            // read.
            words >> object >> generation >> first;
        } else {
            // Encoding, emb, sub, uni, object, generation.
            std::vector<std::string> rest;
            for (std::string word; words >> word;) rest.push_back(word);
            if (rest.size() < 6) continue;
            first = rest[0];
            // Counted from the end, the generation is last and the object number comes before it.
            // In "WinAnsi no no no 8 0" the encoding is WinAnsi and the object 8.
            object = rest[rest.size() - 2];
        }
        // An object listed more than once keeps the value of its last row.
        column[object] = first;
    }
    return column;
}

// The OS/2 fsType of a TrueType program as fontTools reads it; "" when the
// program has no such table, "?" when fontTools cannot read it.
std::string FontToolsFSType(const std::string& path) {
    // The script is passed to the shell inside double quotes, so it may use only single quotes
    // itself, and no dollar sign or backquote that the shell would expand.
    const std::string script =
        "import sys\nfrom fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1])\nprint(f['OS/2'].fsType if 'OS/2' in f else '')\n";
    const auto out = pqtest::CaptureOnSuccess("/usr/bin/python3 -c \"" + script + "\" " + pqtest::Quote(path));
    // A failed run has to stay apart from a program without an OS/2 table. The latter prints an
    // empty line and gives "", which is a valid answer for the caller.
    if (!out) return "?";
    return out->substr(0, out->find('\n'));
}

}  // namespace

// The facts on real producers' files, held against pdffonts where it shows
// the same fact (the CMap's name, the substitute) and against fontTools for
// the licence of each TrueType program.
TEST_P(PrepressOfProducers, FactsAgreeWithPdffontsAndFontTools) {
    const Producer& p = GetParam();
    // The list is copied because the parameter is const. pdffonts is added to the producer's own
    // tools, since both columns compared below come from it.
    std::vector<std::string> tools = p.tools;
    tools.push_back("pdffonts");
    for (const auto& tool : tools)
        if (!pqtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    // needsFile may be null, for a producer that needs no file of its own.
    if (p.needsFile && !fs::exists(p.needsFile)) GTEST_SKIP() << p.needsFile << " is not installed";
    TempDir dir;
    // The inputs have to be in the directory before the producer's command runs there. The command
    // leaves its result as raw.pdf.
    WriteProducerInputs(dir);
    ASSERT_TRUE(pqtest::RunProducer(dir.Path(), p.command)) << p.command;
    const std::string file = dir / "raw.pdf";

    const auto encodings = PdffontsColumn(file, false);
    const auto substitutes = PdffontsColumn(file, true);
    const auto r = Cli({"list", "--details", "--unique", "--format", "tsv", file});
    ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
    // These count how often each kind of comparison was made, and are checked against fixed
    // numbers after the loop.
    size_t composite = 0, programs = 0, substituted = 0;
    for (auto f : TsvRows(r.out)) {
        // A row's empty last fields leave no tab-separated field behind.
        if (f.size() < 8) continue;
        // With 18 fields the highest index used below, 17, exists in every row, and the fields
        // that were dropped read as empty. The loop takes each row by copy so that it can be
        // resized.
        f.resize(18);
        // The field reads like "101 x R", and the part before the first blank is the number by
        // which both pdffonts maps are keyed.
        const std::string object = f[6].substr(0, f[6].find(' '));
        SCOPED_TRACE(f[1] + " " + object);
        if (f[2] == "Type0") {
            ++composite;
            // The entry is checked first because at() would throw for an object that pdffonts does
            // not list.
            ASSERT_EQ(encodings.count(object), 1u);
            const std::string& cmap = encodings.at(object);
            EXPECT_EQ(f[3], cmap);
            // Only two kinds are expected from these producers: a name starting with "Identity-"
            // is identity and anything else predefined. A producer that embeds its own CMap would
            // fail here and need a case of its own.
            EXPECT_EQ(f[15], cmap.starts_with("Identity-") ? "identity" : "predefined");
            EXPECT_EQ(f[14], cmap.ends_with("-V") ? "vertical" : "horizontal");
        } else {
            EXPECT_EQ(f[13], "");
            EXPECT_EQ(f[14], "horizontal");
        }
        if (f[9] == "TrueType") {
            const std::string program = dir / ("program-" + object);
            // The program goes through extract-font first, so fontTools judges the same bytes that
            // the command line hands out.
            ASSERT_EQ(Cli({"extract-font", file, object, "-o", program}).status, pqcli::kExitOk);
            const std::string fsType = FontToolsFSType(program);
            ASSERT_NE(fsType, "?");
            // fontTools prints fsType as a decimal number. The empty key is a program without an
            // OS/2 table, for which the licence column is empty too. A value outside the table,
            // such as 256 for no-subsetting, stops the test at the next line.
            const std::map<std::string, std::string> licence = {
                {"", ""}, {"0", "installable"}, {"2", "restricted"}, {"4", "preview-print"}, {"8", "editable"}};
            ASSERT_EQ(licence.count(fsType), 1u) << fsType;
            EXPECT_EQ(f[16], licence.at(fsType));
            ++programs;
        }
        // This full-width letter marks a font that is not embedded, the only kind that pdffonts
        // -subst lists.
        if (f[4] == "ｘ") {
            ASSERT_EQ(substitutes.count(object), 1u);
            EXPECT_EQ(f[17], substitutes.at(object));
            ++substituted;
        }
    }
    // groff's fonts are not embedded, Ghostscript's DejaVu is a TrueType
    // program, cairo's Japanese font a composite one.
    const std::map<std::string, std::array<size_t, 3>> expected = {{"groff", {0, 0, 3}},
                                                                   {"cairo_type1c", {0, 0, 0}},
                                                                   {"ghostscript_truetype", {0, 1, 0}},
                                                                   {"cairo_composite", {1, 0, 0}}};
    // A producer added to DebianProducers needs an entry in this table, or the test stops here.
    ASSERT_EQ(expected.count(p.name), 1u);
    // The order is composite, programs, substituted. Exact counts show that the loop really
    // compared something: if the rows were lost or a column moved, its conditions would quietly be
    // false. For cairo_type1c all three are zero, so its fonts meet only the checks for simple
    // fonts.
    EXPECT_EQ((std::array<size_t, 3>{composite, programs, substituted}), expected.at(p.name));
    // None of these producers writes a CMap that does not fit its font or a
    // program its licence forbids to embed.
    const auto check = Cli({"check", "--format", "tsv", "--allow-standard14", file}).out;
    // Only these two rules are looked for, and the exit status is not tested, so other findings in
    // a producer's file do not fail the test.
    EXPECT_EQ(check.find("cmap-mismatch"), std::string::npos) << check;
    EXPECT_EQ(check.find("restricted-licence"), std::string::npos) << check;
}

INSTANTIATE_TEST_SUITE_P(Debian, PrepressOfProducers, ::testing::ValuesIn(DebianProducers()), ProducerName);
