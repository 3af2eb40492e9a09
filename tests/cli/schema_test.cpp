// The JSON of list, check and info against the schemas published in
// docs/schema: the documents of real producers (as they come, as classic
// 1.4 twins and encrypted), small fixtures for what producers do not write,
// every reading and the options that add keys. A key the program writes
// that a schema does not name fails (the schemas close every object).
#include <gtest/gtest.h>

#include <cstdlib>

#include "CliTestKit.h"
#include "ProducerInputs.h"
#include "ToolKit.h"

using namespace clitest;

using namespace pqtest;

namespace {

const char kValidator[] = "/usr/bin/python3";

bool HaveJsonSchema() {
    return std::system((std::string(kValidator) + " -c 'import jsonschema' >/dev/null 2>&1").c_str()) == 0;
}

// Every JSON producing command with every option that changes the keys,
// in both readings and both JSON formats, over the files at once, and
// glyphs for each font object of each file (and one it does not have); the
// outputs are written into DIR as COMMAND-N.json(l) for the validator.
std::vector<std::string> WriteOutputs(const TempDir& dir, const std::vector<std::string>& files) {
    const std::vector<std::vector<std::string>> commands = {
        {"list"},
        {"list", "--details"},
        {"list", "--unique", "--details"},
        {"list", "--annotations", "--via"},
        {"list", "--unique", "--annotations", "--via", "--details"},
        {"list", "--glyphs"},
        {"list", "--unique", "--annotations", "--glyphs", "--details"},
        {"check"},
        {"check", "--no-annotations", "--allow-standard14", "--require-tounicode", "--forbid-errors"},
        {"check", "--profile", "pdfa-2u"},
        {"check", "--profile", "pdfx"},
        {"info"},
    };
    fs::create_directories(dir.Path() / "json");
    std::vector<std::string> outputs;
    const auto run = [&](const std::vector<std::string>& command, const std::vector<std::string>& operands) {
        for (const bool strict : {false, true})
            for (const char* format : {"json", "jsonl"}) {
                std::vector<std::string> args = command;
                if (strict) args.push_back("--strict");
                args.insert(args.end(), {"--format", format});
                args.insert(args.end(), operands.begin(), operands.end());
                const auto r = Cli(args);
                EXPECT_NE(r.status, pqcli::kExitUsage) << r.err;
                EXPECT_FALSE(r.out.empty()) << args[0];
                const std::string name = "json/" + command[0] + "-" + std::to_string(outputs.size()) + "." + format;
                dir.Write(name, r.out);
                outputs.push_back(dir / name);
            }
    };
    for (const auto& command : commands) run(command, files);
    for (const auto& file : files) {
        std::set<std::string> objects = {"999999"};
        for (const auto& row : TsvRows(Cli({"list", "--unique", "--format", "tsv", file}).out))
            if (row.size() >= 8 && row[6].size() > 4 && row[6].compare(row[6].size() - 4, 4, " x R") == 0)
                objects.insert(row[6].substr(0, row[6].size() - 4));
        for (const auto& object : objects) run({"glyphs"}, {file, object});
    }
    return outputs;
}

// Runs the validator over the outputs; its report when it fails.
void ExpectValid(const TempDir& dir, const std::vector<std::string>& outputs) {
    std::string command = std::string(kValidator) + " " +
                          Quote(fs::path(PQ_SOURCE_DIR) / "tests/cli/validate_json.py") + " " +
                          Quote(fs::path(PQ_SOURCE_DIR) / "docs/schema");
    for (const auto& output : outputs) command += " " + Quote(output);
    const std::string report = dir / "report.txt";
    const int status = std::system((command + " >" + Quote(report) + " 2>&1").c_str());
    EXPECT_EQ(status, 0) << ReadFile(report);
}

class SchemaOfProducers : public ::testing::TestWithParam<Producer> {};

}  // namespace

TEST_P(SchemaOfProducers, EveryJsonOutputMatchesTheSchemas) {
    const Producer& p = GetParam();
    std::vector<std::string> tools = p.tools;
    tools.push_back("qpdf");
    for (const auto& tool : tools)
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    if (p.needsFile && !fs::exists(p.needsFile)) GTEST_SKIP() << p.needsFile << " is not installed";
    if (!HaveJsonSchema()) GTEST_SKIP() << "python3-jsonschema is not installed";

    TempDir dir;
    WriteProducerInputs(dir);
    ASSERT_TRUE(RunProducer(dir.Path(), p.command)) << p.command;
    const std::string cd = "cd " + Quote(dir.Path()) + " && ";
    // qpdf exits with 3 when it only warned; the files are written then.
    std::system((cd + "qpdf --object-streams=disable --force-version=1.4 raw.pdf plain.pdf >/dev/null 2>&1").c_str());
    std::system((cd + "qpdf --object-streams=generate raw.pdf objstm.pdf >/dev/null 2>&1").c_str());
    std::system((cd + "qpdf --encrypt '' owner 256 -- plain.pdf aes256.pdf >/dev/null 2>&1").c_str());
    std::system((cd + "qpdf --encrypt user owner 128 --use-aes=y -- plain.pdf locked.pdf >/dev/null 2>&1").c_str());
    const std::vector<std::string> files = {dir / "raw.pdf", dir / "plain.pdf", dir / "objstm.pdf", dir / "aes256.pdf",
                                            dir / "locked.pdf"};
    for (const auto& file : files) ASSERT_TRUE(fs::exists(file)) << file;
    const auto outputs = WriteOutputs(dir, files);
    ExpectValid(dir, outputs);
    std::string all;
    for (const auto& output : outputs) all += ReadFile(output);
    for (const char* key : {"\"security\"", "\"code\": \"password-needed\"", "\"xref_kind\": \"stream\""})
        EXPECT_NE(all.find(key), std::string::npos) << key;
}

INSTANTIATE_TEST_SUITE_P(Debian, SchemaOfProducers, ::testing::ValuesIn(DebianProducers()), ProducerName);

// What the producers above do not write: fonts in place, annotations,
// patterns, a rebuilt table, bytes before the header, files that fail.
TEST(SchemaOfFixtures, EveryJsonOutputMatchesTheSchemas) {
    if (!HaveJsonSchema()) GTEST_SKIP() << "python3-jsonschema is not installed";
    TempDir dir;
    const std::string annotated = Pages(
        {"/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
         "/Pattern << /P1 30 0 R >> >> /Annots [20 0 R]"},
        {{20, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /AP << /N 21 0 R >> >>"},
         {21,
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /ZaDb 22 0 R >> >>", "")},
         {22, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
         {30, StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                         "/Resources << /Font << /F9 31 0 R >> >>",
                         "")},
         {31,
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
          "/Encoding << /Differences [] >> /FirstChar 0 /LastChar 0 /Widths [0] >>"}});
    std::string shifted = "junk before the header\n" + TwoPages();
    std::string brokenXref = TwoPages();
    brokenXref.replace(brokenXref.rfind("startxref") + 10, 2, "99");
    const std::vector<std::string> files = {
        dir.Write("two.pdf", TwoPages()),  dir.Write("annotated.pdf", annotated),
        dir.Write("shifted.pdf", shifted), dir.Write("rebuilt.pdf", brokenXref),
        dir.Write("notpdf.pdf", "no PDF"), std::string(PQ_FIXTURES) + "/sample.pdf",
    };
    const auto outputs = WriteOutputs(dir, files);
    ExpectValid(dir, outputs);
    // The keys that only some files or options write were written, so the
    // schemas were held against them.
    std::string all;
    for (const auto& output : outputs) all += ReadFile(output);
    for (const char* key :
         {"\"via\": \"pattern\"", "\"annotation\": true", "\"object\": null", "\"xref_rebuilt\"", "\"header_offset\"",
          "\"pages\": \"1", "\"glyphs\": 20", "\"code\": \"not-pdf\"", "\"result\": \"unreadable\"",
          "\"rule\": \"no-tounicode\"", "\"state\": \"present\"", "\"state\": \"not-embedded\""})
        EXPECT_NE(all.find(key), std::string::npos) << key;
}
