// extract-font on files written by real producers, made at test time: the
// bytes saved must equal the font files that mutool extracts for the same
// descriptors.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "CliTestKit.h"
#include "FontListing.h"
#include "ProducerInputs.h"
#include "ToolKit.h"

using namespace clitest;

using namespace pqtest;

namespace {

// Holds no state of its own: each parameter brings the tools it needs, the shell command that
// leaves raw.pdf and, where there is one, a font file that must be installed.
class ExtractFromProducers : public ::testing::TestWithParam<Producer> {};

// The object of the font program a descriptor's text names (/FontFile,
// /FontFile2 or /FontFile3 N 0 R), or -1.
int32_t FontFileOf(const std::string& text) {
    // The search also stops at longer keys that begin the same way, so a hit counts only if white
    // space follows the optional 2 or 3. Otherwise the loop goes on to the next hit.
    for (size_t at = text.find("/FontFile"); at != std::string::npos; at = text.find("/FontFile", at + 1)) {
        size_t after = at + 9;
        if (after < text.size() && (text[after] == '2' || text[after] == '3')) ++after;
        if (after >= text.size() || !std::isspace(static_cast<unsigned char>(text[after]))) continue;
        std::istringstream reference(text.substr(after));
        int32_t object = -1, generation = -1;
        std::string keyword;
        // Only the first letter of the keyword is tested, since the next token may follow without
        // a space: "/FontFile2 12 0 R/Flags 4" reads as 12, 0 and "R/Flags", and gives 12. A
        // generation other than 0 is passed over.
        if (reference >> object >> generation >> keyword && generation == 0 && keyword.rfind('R', 0) == 0)
            return object;
    }
    return -1;
}

}  // namespace

TEST_P(ExtractFromProducers, SavedProgramsEqualMutoolsFontFiles) {
    const Producer& p = GetParam();
    std::vector<std::string> tools = p.tools;
    tools.insert(tools.end(), {"qpdf", "mutool"});
    for (const auto& tool : tools)
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    if (p.needsFile && !fs::exists(p.needsFile)) GTEST_SKIP() << p.needsFile << " is not installed";

    TempDir dir;
    WriteProducerInputs(dir);
    const std::string cd = "cd " + Quote(dir.Path()) + " && ";
    ASSERT_TRUE(RunProducer(dir.Path(), p.command)) << p.command;
    // qpdf exits with 3 when it only warned; the file is written then.
    std::system((cd + "qpdf --object-streams=disable --force-version=1.4 raw.pdf out.pdf >/dev/null 2>&1").c_str());
    ASSERT_TRUE(fs::exists(dir.Path() / "out.pdf"));
    const std::string file = dir / "out.pdf";

    // mutool writes font-NNNN.ext for each descriptor NNNN with a program.
    fs::create_directories(dir.Path() / "mutool");
    std::system(("cd " + Quote(dir.Path() / "mutool") + " && mutool extract ../out.pdf >/dev/null 2>&1").c_str());
    pq::TPDFAnalyst analyst;
    analyst.LoadFromFile(file);
    std::map<int32_t, std::string> mutoolByProgram;  // font-file object -> bytes
    for (const auto& entry : fs::directory_iterator(dir.Path() / "mutool")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("font-", 0) != 0) continue;
        const int32_t descriptor = std::atoi(name.c_str() + 5);
        const int32_t program = FontFileOf(analyst.Objects().GetObjectStream(descriptor)->Data());
        ASSERT_NE(program, -1) << name;
        mutoolByProgram[program] = ReadFile(entry.path().string());
    }
    ASSERT_FALSE(mutoolByProgram.empty()) << "mutool extracted no font";

    // Every embedded font of the list, saved by its object number.
    pq::TPDFFontResourceList fonts;
    ASSERT_FALSE(pq::RunFontListing(analyst, fonts, {}).Failed);
    std::set<int32_t> saved, programs;
    for (const auto& record : fonts.FList) {
        if (!record->FEmbedded || !saved.insert(record->FObjectNumber).second) continue;
        SCOPED_TRACE("font object " + std::to_string(record->FObjectNumber));
        const std::string target = dir / ("ours-" + std::to_string(record->FObjectNumber));
        const auto r = Cli({"extract-font", file, std::to_string(record->FObjectNumber), "-o", target});
        ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
        ASSERT_EQ(mutoolByProgram.count(record->FFontFileID), 1u) << "object " << record->FFontFileID;
        EXPECT_TRUE(ReadFile(target) == mutoolByProgram[record->FFontFileID]);
        programs.insert(record->FFontFileID);
    }
    // And no font program that mutool found was missed.
    EXPECT_EQ(programs.size(), mutoolByProgram.size());
}

INSTANTIATE_TEST_SUITE_P(Debian, ExtractFromProducers, ::testing::ValuesIn(EmbeddingProducers()), ProducerName);
