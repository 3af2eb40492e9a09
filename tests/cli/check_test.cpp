// The check command: each rule on one small document, the verdicts and the
// exit statuses.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "CliTestKit.h"
#include "ToolKit.h"

using namespace clitest;

namespace {

// One page with a font for every rule: 100 Helvetica (standard, not
// embedded), 101 an embedded TrueType with ToUnicode, 106 a Type 3 font,
// 107 a subset-tagged Times-Roman (standard, not embedded), 108 a
// multiple-master font, 110 a font whose descriptor cannot be read. The
// TrueType program is a real one, whole.
std::string EveryRule() {
    // The object numbers are the keys of the expected sets below, so renumbering a font here means
    // changing those too. Object 110 points its descriptor at an array instead of a dictionary,
    // and that is what --forbid-errors reports. Only 101 has both a descriptor with a program and
    // a ToUnicode stream, so it stays out of the not-embedded and no-tounicode sets.
    return Pages({FontsOnPage("/F1 100 0 R /F2 101 0 R /F3 106 0 R /F4 107 0 R /F5 108 0 R /F6 110 0 R")},
                 {{100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                  {101,
                   "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Gothic /FontDescriptor 102 0 R "
                   "/ToUnicode 103 0 R >>"},
                  {102, "<< /Type /FontDescriptor /FontName /ABCDEF+Gothic /Flags 4 /FontFile2 104 0 R >>"},
                  {103, std::string("<< /Length ") + std::to_string(std::string(ToUnicodeText()).size()) +
                            " >>\nstream\n" + ToUnicodeText() + "\nendstream"},
                  {104, StreamBody("", RealTrueTypeProgram())},
                  {106, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> >>"},
                  {107, "<< /Type /Font /Subtype /Type1 /BaseFont /QWERTY+Times-Roman >>"},
                  {108, "<< /Type /Font /Subtype /MMType1 /BaseFont /Minion_MM >>"},
                  {110, "<< /Subtype /TrueType /FontDescriptor 111 0 R >>"},
                  {111, "[/NoDictionary]"}});
}

// Only the embedded TrueType font.
std::string Clean() {
    // The name has no subset tag and there is no ToUnicode entry; neither matters to a check run
    // without options, so this document stands for a passing file.
    return Pages({FontsOnPage("/F2 101 0 R")},
                 {{101, "<< /Type /Font /Subtype /TrueType /BaseFont /Gothic /FontDescriptor 102 0 R >>"},
                  {102, "<< /Type /FontDescriptor /FontName /Gothic /Flags 4 /FontFile2 104 0 R >>"},
                  {104, StreamBody("", RealTrueTypeProgram())}});
}

// Clean() with its program in the stream object given.
std::string WithProgram(const std::string& programObject) {
    // The program hangs on /FontFile3 here, not /FontFile2, because there the stream's own
    // /Subtype states the kind of program. That lets a caller pair sound bytes with a wrong label.
    // The argument must be the whole stream object, dictionary included, as StreamBody makes it.
    return Pages({FontsOnPage("/F2 101 0 R")},
                 {{101, "<< /Type /Font /Subtype /TrueType /BaseFont /Gothic /FontDescriptor 102 0 R >>"},
                  {102, "<< /Type /FontDescriptor /FontName /Gothic /Flags 4 /FontFile3 104 0 R >>"},
                  {104, programObject}});
}

// "object:rule" of each violation in tsv output.
std::set<std::string> Violations(const std::string& tsv) {
    // A set drops repeats and order, so the tests compare which rules broke for which object, not
    // how often or in what sequence they were printed.
    std::set<std::string> found;
    // The six columns are file, pages, font name, type, object and rule. A row ending in 108 and
    // not-embedded becomes "108:not-embedded"; rows of another width or with an empty object
    // column are passed over.
    for (const auto& fields : TsvRows(tsv))
        if (fields.size() == 6 && !fields[4].empty()) found.insert(fields[4] + ":" + fields[5]);
    return found;
}

}  // namespace

TEST(CliCheck, EachRuleFindsItsFontsAndRulesCombine) {
    TempDir dir;
    const std::string file = dir.Write("rules.pdf", EveryRule());
    struct Case {
        std::vector<std::string> options;
        std::set<std::string> violations;
    };
    // Object 108 is in every set because it has no program, is no standard font and no option here
    // excuses it. --allow-standard14 takes out 100 and also 107, whose QWERTY+ tag does not stop
    // Times-Roman from counting as standard. The Type 3 font 106 is never expected as
    // not-embedded. --forbid-type3 and --forbid-types report under different rule names, type3 and
    // forbidden-type.
    const std::vector<Case> cases = {
        {{}, {"100:not-embedded", "107:not-embedded", "108:not-embedded"}},
        {{"--allow-standard14"}, {"108:not-embedded"}},
        {{"--allow-standard14", "--forbid-type3"}, {"108:not-embedded", "106:type3"}},
        {{"--allow-standard14", "--forbid-types", "Type3,MMType1"},
         {"108:not-embedded", "106:forbidden-type", "108:forbidden-type"}},
        {{"--allow-standard14", "--require-tounicode"},
         {"108:not-embedded", "100:no-tounicode", "106:no-tounicode", "107:no-tounicode", "108:no-tounicode"}},
        {{"--allow-standard14", "--forbid-errors"}, {"108:not-embedded", "110:font-error"}},
        // Only an embedded program can be a subset: 107's tag is not judged.
        {{"--allow-standard14", "--forbid-subset"}, {"108:not-embedded", "101:subset"}},
        {{"--allow-standard14", "--require-subset"}, {"108:not-embedded"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"check", "--format", "tsv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file);
        const auto r = Cli(args);
        // One status fits all cases, since each leaves at least 108 in violation.
        EXPECT_EQ(r.status, pqcli::kExitRuleBroken) << r.err;
        EXPECT_EQ(Violations(r.out), c.violations) << r.out;
    }
    // A violation names the file, the pages, the font and its type.
    const auto r = Cli({"check", "--format", "tsv", "--allow-standard14", file});
    // With the standard fonts allowed a single violation is left, so the whole output can be
    // compared. This also pins that tsv prints neither a heading nor a total.
    EXPECT_EQ(r.out, file + "\t1\tMinion_MM\tMMType1\t108\tnot-embedded\n");
}

// A damaged, unreadable or mislabelled program fails print, and the check
// reads every program unless told not to.
TEST(CliCheck, ProgramsAreVerifiedUnlessTurnedOff) {
    TempDir dir;
    const std::string& program = RealTrueTypeProgram();
    const std::string deflated = clitest::Deflate(program);
    struct Case {
        const char* name;
        std::string object;
        bool bad;
    };
    // Each bad case fails for a different reason: the deflated data stops after 300 bytes, an
    // intact TrueType program is labelled /Type1C, or the bytes are no font. The first case has
    // the same program and label as the cut one, so the cut alone makes the difference.
    const std::vector<Case> cases = {
        {"whole OpenType", StreamBody("/Subtype /OpenType /Filter /FlateDecode", deflated), false},
        {"cut compressed data", StreamBody("/Subtype /OpenType /Filter /FlateDecode", deflated.substr(0, 300)), true},
        {"TrueType named compact", StreamBody("/Subtype /Type1C", program), true},
        {"no font at all", StreamBody("/Subtype /OpenType", "not a font"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("program.pdf", WithProgram(c.object));
        // No verify option is given, so this run shows the default; the two runs further down
        // compare the explicit switches with it.
        const auto verified = Cli({"check", "--format", "tsv", file});
        EXPECT_EQ(verified.status, c.bad ? pqcli::kExitRuleBroken : pqcli::kExitOk) << verified.out;
        // The violation is reported against the font, 101, and not against the stream object 104
        // that holds the bad bytes.
        EXPECT_EQ(Violations(verified.out), c.bad ? std::set<std::string>{"101:bad-program"} : std::set<std::string>{});
        EXPECT_EQ(Cli({"check", "--verify-programs", file}).status, verified.status);
        // Even the damaged programs pass here: the font still has a program, so it counts as
        // embedded, and nothing looks inside it.
        EXPECT_EQ(Cli({"check", "--no-verify-programs", file}).status, pqcli::kExitOk);
    }
    // The untagged Gothic is not a subset.
    const std::string file = dir.Write("whole.pdf", WithProgram(StreamBody("/Subtype /OpenType", program)));
    EXPECT_EQ(Violations(Cli({"check", "--format", "tsv", "--require-subset", file}).out),
              std::set<std::string>{"101:not-subset"});
    EXPECT_EQ(Cli({"check", "--forbid-subset", file}).status, pqcli::kExitOk);
}

TEST(CliCheck, VerdictsTotalAndExitStatuses) {
    TempDir dir;
    const std::string clean = dir.Write("clean.pdf", Clean());
    const std::string failing = dir.Write("failing.pdf", EveryRule());
    // The text has a header but no end-of-file marker, which is why the JSON further down expects
    // the code no-eof.
    const std::string bad = dir.Write("bad.pdf", "%PDF-1.4\nnot a document\n");
    // The /Encrypt entry in the trailer is what marks this file as encrypted. Its Type 3 font
    // breaks no default rule, so the status comes from the encryption alone.
    const std::string encrypted =
        dir.Write("encrypted.pdf",
                  Pages({FontsOnPage("/F2 101 0 R")}, {{101, "<< /Subtype /Type3 >>"}}, "/Root 1 0 R /Encrypt 9 0 R"));
    struct Case {
        std::vector<std::string> files;
        int status;
    };
    // The pairs fix an order of precedence: an unreadable file outranks an encrypted one, which
    // outranks a broken rule, which outranks a pass. Most pairs are given in both orders, so a
    // status taken from just the first or the last file would fail.
    const std::vector<Case> cases = {
        {{clean}, pqcli::kExitOk},
        {{clean, failing}, pqcli::kExitRuleBroken},
        {{failing, bad}, pqcli::kExitFailed},
        {{bad, failing}, pqcli::kExitFailed},
        {{encrypted}, pqcli::kExitEncrypted},
        {{failing, encrypted}, pqcli::kExitEncrypted},
        {{encrypted, failing}, pqcli::kExitEncrypted},
        {{encrypted, bad}, pqcli::kExitFailed},
        {{dir / "missing.pdf", clean}, pqcli::kExitFailed},
    };
    for (const auto& c : cases) {
        // One job and several must give the same status, so the result may not depend on which
        // file finishes first.
        for (const char* jobs : {"1", "3"}) {
            std::vector<std::string> args = {"check", "-j", jobs};
            args.insert(args.end(), c.files.begin(), c.files.end());
            EXPECT_EQ(Cli(args).status, c.status) << c.files[0] << " -j " << jobs;
        }
    }

    const auto r = Cli({"check", clean, failing, bad, encrypted});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    // The verdict column is 18 characters wide, set by "could not be read" and a space, and the
    // lines follow the command line's order. The encrypted file counts as unreadable: 1 passed, 1
    // failed and 2 not read make 4.
    const std::string verdicts = "passed            " + clean + "\nfailed            " + failing +
                                 "\ncould not be read " + bad + "\ncould not be read " + encrypted +
                                 "\n4 files: 1 passed, 1 failed, 2 could not be read\n";
    // The subtraction in the next check would wrap round on a shorter output and substr would
    // throw, so the test stops here first.
    ASSERT_GE(r.out.size(), verdicts.size());
    EXPECT_EQ(r.out.substr(r.out.size() - verdicts.size()), verdicts);
    // rfind with position 0 tests for a prefix: the output must open with the failing file's
    // table, so the clean file listed before it prints none.
    EXPECT_EQ(r.out.rfind("file: " + failing + "\npages  font  ", 0), 0u) << r.out;
    EXPECT_NE(r.err.find(bad + ": "), std::string::npos);
    EXPECT_NE(r.err.find(encrypted + ": "), std::string::npos);

    // The expected message is cut out of stderr, which must hold just one line, "path: message".
    // For a path of 10 characters and a message of 20, stderr has 33 with the newline, and
    // substr(12, 20) yields the message. Paths and message are inserted unescaped, so they must
    // hold nothing that JSON would escape.
    const auto json = Cli({"check", "--format", "json", clean, bad});
    EXPECT_EQ(json.out, "[\n  {\n    \"file\": \"" + clean +
                            "\",\n    \"version\": \"1.4\",\n    \"pages\": 1,\n    \"result\": \"passed\",\n"
                            "    \"violations\": [],\n    \"error\": null\n  },\n  {\n    \"file\": \"" +
                            bad +
                            "\",\n    \"version\": null,\n    \"pages\": null,\n    \"result\": \"unreadable\",\n"
                            "    \"violations\": [],\n    \"error\": {\"code\": \"no-eof\", \"message\": \"" +
                            json.err.substr(bad.size() + 2, json.err.size() - bad.size() - 3) +
                            "\", \"object\": null, \"offset\": null}\n  }\n]\n");
}

TEST(CliCheck, CommandLineErrorsExitWithTwo) {
    // No a.pdf is created: a usage error has to be found before a file is opened, or the status
    // would be kExitFailed, as for a missing file. The list also covers a type list of nothing but
    // a comma, an option without its value, and pairs of options that contradict each other.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"check"},
                                               {"check", "--forbid-types", ",", "a.pdf"},
                                               {"check", "--forbid-types"},
                                               {"check", "--format", "xml", "a.pdf"},
                                               {"check", "--frobnicate", "a.pdf"},
                                               {"check", "-j", "0", "a.pdf"},
                                               {"check", "--verify-programs", "--no-verify-programs", "a.pdf"},
                                               {"check", "--require-subset", "--forbid-subset", "a.pdf"},
                                               {"list", "-j", "x", "a.pdf"},
                                               {"info", "--format", "table", "a.pdf"}}) {
        const auto r = Cli(args);
        EXPECT_EQ(r.status, pqcli::kExitUsage) << args.back();
        EXPECT_EQ(r.out, "");
    }
}

// A font program that is null, written so or as a reference to an object
// that is null or free, is an absent key: the font is not embedded, as
// pdffonts says, and fails for that alone, not as a bad program.
TEST(CliCheck, ANullProgramIsNoProgram) {
    struct Case {
        const char* name;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"null written", "null"},
        {"null object", "104 0 R"},
        {"free object", "105 0 R"},
        {"object 0, the head of the free list", "0 0 R"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is built by hand because it needs an object that is null, 104, and a free
        // entry in the cross-reference table, 105. Both are there in every case; only the value of
        // /FontFile3 changes.
        pqtest::PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] " + FontsOnPage("/F1 101 0 R") + " >>")
            .Obj(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Gothic /FontDescriptor 102 0 R >>")
            .Obj(102, std::string("<< /Type /FontDescriptor /FontName /Gothic /Flags 32 /FontFile3 ") + c.value + " >>")
            .Obj(104, "null")
            .Free(105)
            .Xref("/Root 1 0 R");
        const std::string file = dir.Write("null.pdf", b.Build());
        const auto list = Cli({"list", "--format", "tsv", file});
        ASSERT_EQ(list.status, pqcli::kExitOk) << list.err;
        const auto rows = TsvRows(list.out);
        ASSERT_GE(rows.size(), 1u) << list.out;
        ASSERT_GE(rows[0].size(), 5u) << list.out;
        // The fifth column of list's rows is the embedded mark. The expected character is a
        // full-width letter, not an ASCII x, so retyping it would break the comparison.
        EXPECT_EQ(rows[0][4], "ｘ");
        const auto json = Cli({"list", "--format", "json", file});
        EXPECT_NE(json.out.find("\"embedded\": false"), std::string::npos) << json.out;
        // The program_error key must be missing altogether, since a null program is no failed
        // read.
        EXPECT_EQ(json.out.find("program_error"), std::string::npos) << json.out;
        // Verification is asked for outright, so the single expected violation shows that it adds
        // no bad-program for a null.
        const auto check = Cli({"check", "--format", "tsv", "--verify-programs", file});
        EXPECT_EQ(check.status, pqcli::kExitRuleBroken);
        EXPECT_EQ(Violations(check.out), std::set<std::string>{"101:not-embedded"});
        if (pqtest::HaveTool("pdffonts")) {
            // Name, "Type 1", encoding, then emb.
            std::istringstream peer(pqtest::Capture("pdffonts " + pqtest::Quote(file) + " 2>/dev/null"));
            // These live outside the loop so that emb stays empty when no row matches, which fails
            // the comparison below. "Type 1" is two words, hence the extra variable between type
            // and encoding.
            std::string name, type, one, encoding, emb;
            for (std::string line; std::getline(peer, line);)
                if (line.rfind("Gothic ", 0) == 0) std::istringstream(line) >> name >> type >> one >> encoding >> emb;
            EXPECT_EQ(emb, "no");
        }
    }
}
