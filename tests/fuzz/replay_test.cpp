// Every input that once made a fuzzer find a fault (a crash, a hang, a
// runaway allocation, an output that broke its format) goes through the
// same roads again, from memory and from the file, and through the command
// line's output, and must come back normally.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FontListing.h"
#include "FuzzContent.h"
#include "FuzzDocument.h"
#include "FuzzOutput.h"
#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Inputs() {
    std::vector<fs::path> files;
    for (const char* dir : {PQ_FIXTURES, PQ_FIXTURES "/fuzz"}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The kept findings must be there: a missing folder would pass unseen.
TEST(FuzzFindings, KeptInputsAreThere) { ASSERT_FALSE(fs::is_empty(PQ_FIXTURES "/fuzz")); }

// One test per input: the findings are the slowest inputs there are, and
// ctest spreads them over the cores.
class KeptInput : public testing::TestWithParam<fs::path> {};

TEST_P(KeptInput, RunsThroughTheWholeRoad) {
    const fs::path& file = GetParam();
    const std::string bytes = ReadAll(file);
    pqfuzz::FuzzDocument(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    pqfuzz::FuzzOutput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

    // The file stream reads in blocks and refills at their ends; the
    // same bytes must give the same outcome through it.
    pq::TPDFAnalyst analyst;
    try {
        analyst.LoadFromFile(file.string());
        std::vector<int32_t> pages;
        analyst.Pages().GetPageList(&pages);
    } catch (const pq::Exception&) {
    }
}

INSTANTIATE_TEST_SUITE_P(FuzzFindings, KeptInput, testing::ValuesIn(Inputs()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             std::string name =
                                 info.param.parent_path().filename().string() + "_" + info.param.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

namespace {

// Pages that all use the same resources: 16 forms, each naming the next one
// twice (2^16 - 1 paths to the last for every page), the first also naming
// wideForms more, each form with the same dictionary of fontsPerForm fonts
// (none without any), and a dictionary of sharedFonts fonts.
std::string SharedResourcesDocument(int pages, int fontsPerForm, int sharedFonts, int wideForms = 0) {
    pqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(1000 + i) + " 0 R ";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>")
        .Obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string shared;
    for (int k = 0; k < sharedFonts; ++k) shared += "/S" + std::to_string(k) + " 3 0 R ";
    b.Obj(4, "<< /Font << " + shared + ">> " + (fontsPerForm > 0 ? "/XObject << /A 10 0 R >> " : "") + ">>");
    std::string formFonts;
    for (int k = 0; k < fontsPerForm; ++k) formFonts += "/F" + std::to_string(k) + " 3 0 R ";
    b.Obj(5, "<< " + formFonts + ">>");
    std::string wide;
    for (int w = 0; w < wideForms; ++w) {
        wide += "/W" + std::to_string(w) + " " + std::to_string(2000 + w) + " 0 R ";
        b.StreamObj(2000 + w, "/Type /XObject /Subtype /Form /Resources << /Font 5 0 R >>", "");
    }
    for (int f = 0; f < 16; ++f) {
        const std::string next = std::to_string(11 + f);
        b.StreamObj(
            10 + f,
            "/Type /XObject /Subtype /Form /Resources << /Font 5 0 R " +
                (f < 15 ? "/XObject << /A " + next + " 0 R /B " + next + " 0 R " + (f == 0 ? wide : "") + ">> " : "") +
                ">>",
            "");
    }
    for (int i = 0; i < pages; ++i) b.Obj(1000 + i, "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>");
    b.Xref("/Root 1 0 R");
    return b.Build();
}

}  // namespace

// Forms that use one another over and over, and pages that share them or a
// large dictionary, multiply a small file into many list rows. Each form
// gives its fonts once per page however many paths reach it; a page within
// the per-page bounds lists whole, however many pages share it; a single page
// beyond them ends the run with an error, having kept what it listed.
TEST(FuzzFindings, RepeatedUsesOfSharedResourcesAreBoundedPerPage) {
    struct TCase {
        const char* name;
        int pages, fontsPerForm, sharedFonts, wideForms;
        const char* error;  // "" when the run lists whole
        int32_t rows;
    };
    const TCase cases[] = {
        {"forms on a few pages", 3, 1, 0, 0, "", 3 * 16},
        {"many forms with many fonts", 1, 4000, 0, 300, pq::kMsgTooManyResources, 0},
        {"one large dictionary on many pages", 40, 0, 2500, 0, "", 40 * 2500},
    };
    for (const auto& c : cases) {
        pq::TPDFAnalyst analyst;
        analyst.LoadFromFile(pqtest::WriteTemp(
            "shared.pdf", SharedResourcesDocument(c.pages, c.fontsPerForm, c.sharedFonts, c.wideForms)));
        pq::TPDFFontResourceList fonts;
        const auto result = pq::RunFontListing(analyst, fonts, {});
        EXPECT_EQ(result.Failed, *c.error != '\0') << c.name;
        EXPECT_EQ(result.Error, c.error) << c.name;
        EXPECT_EQ(result.Rows, c.rows) << c.name;
        EXPECT_EQ(result.Fonts, result.Rows > 0 ? 1 : 0) << c.name;
    }
}

// Fonts that share one ToUnicode stream used to decode it again each; a
// stream that inflates a thousandfold left every record holding a copy. It
// is decoded once, as far as a CMap can reach, and every font has it.
TEST(FuzzFindings, SharedInflationBombsAreDecodedOnce) {
    const std::string zeros(40 << 20, '\0');
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
              static_cast<uLong>(zeros.size()), 9);
    packed.resize(size);

    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3,
             "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 11 0 R /F2 12 0 R /F3 13 0 R /F4 14 0 R "
             ">> >> >>")
        .StreamObj(4, "/Filter /FlateDecode", packed);
    for (int k = 1; k <= 4; ++k)
        b.Obj(10 + k, "<< /Type /Font /Subtype /Type1 /BaseFont /Bomb" + std::to_string(k) + " /ToUnicode 4 0 R >>");
    b.Xref("/Root 1 0 R");

    pq::TPDFAnalyst analyst;
    analyst.LoadFromFile(pqtest::WriteTemp("bomb.pdf", b.Build()));
    pq::TPDFFontResourceList fonts;
    const auto result = pq::RunFontListing(analyst, fonts, {});
    ASSERT_EQ(result.Rows, 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(fonts.Items(i).FError) << i;
        ASSERT_TRUE(fonts.Items(i).HasCMap()) << i;
        EXPECT_EQ(fonts.Items(i).FCMap.get(), fonts.Items(0).FCMap.get()) << i;
    }
    // Decoding stopped at the most a CMap can need, and says so.
    EXPECT_EQ(fonts.Items(0).FCMap->Size(), 2 + pq::kMaxCMapStreamSize);
    EXPECT_TRUE(fonts.Items(0).FCMapPartial);
}

// The content layer's finds, through its own road.
TEST(FuzzFindings, ContentInputsRunThroughTheContentLayer) {
    const fs::path dir = PQ_FIXTURES "/fuzz/content";
    ASSERT_TRUE(fs::is_directory(dir));
    for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = ReadAll(entry.path());
        pqfuzz::FuzzContent(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}
