#include "MemCheck.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PDFAnalyst.h"
#include "PDFStreamDecoder.h"
#include "PdfBuilder.h"
#include "Texts.h"
#include "ZlibMemory.h"

namespace {

int32_t Count() { return pq::AllocationCount.load(); }

std::string Deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

struct TProcessResult {
    int status = -1;
    std::string err;
};

// Runs a program with standard error caught (standard output is dropped).
TProcessResult RunProgram(const std::string& commandLine) {
    const std::string errFile = pqtest::WriteTemp("stderr.txt", "");
    TProcessResult result;
    const int raw = std::system((commandLine + " >/dev/null 2>" + errFile).c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errFile, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

}  // namespace

TEST(MemCheck, CountToTextWritesDecimalDigitsAndNothingForZero) {
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, ""},    {1, "1"},     {2, "2"},
        {10, "10"}, {305, "305"}, {2147483647, "2147483647"},
        {-1, "-1"}, {-40, "-40"}, {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(pq::CountToText(n), text) << n;
}

namespace {
std::vector<std::array<std::string, 2>> gReports;
void CatchReport(const std::string& text, const std::string& caption) { gReports.push_back({text, caption}); }
}  // namespace

TEST(MemCheck, ReportNamesTheCountOnlyWhenBlocksAreLeft) {
    const pq::TLeakReporter previous = pq::SetLeakReporter(&CatchReport);
    gReports.clear();
    pq::ReportLeaks(0);
    pq::ReportLeaks(-3);
    EXPECT_TRUE(gReports.empty());
    pq::ReportLeaks(2);
    pq::ReportLeaks(31);
    pq::SetLeakReporter(previous);
    ASSERT_EQ(gReports.size(), 2u);
    EXPECT_EQ(gReports[0][0], std::string("2") + pq::kMsgMemoryLeak);
    EXPECT_EQ(gReports[0][1], pq::kCaptionMemoryLeak);
    EXPECT_EQ(gReports[1][0], std::string("31") + pq::kMsgMemoryLeak);
    // The text begins with a blank after the digits.
    EXPECT_EQ(gReports[1][0][2], ' ');
}

TEST(MemCheck, ReallocationCountsOnlyBlocksGainedOrLost) {
    const int32_t start = Count();
    EXPECT_EQ(pq::CountingReallocMem(nullptr, 0), nullptr);
    EXPECT_EQ(pq::CountingFreeMem(nullptr), 0);
    EXPECT_EQ(Count(), start);

    // From no block: one more.
    void* block = pq::CountingReallocMem(nullptr, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Count(), start + 1);
    static_cast<char*>(block)[999] = 'x';

    // Shrinking, then growing far past a neighbour: whether the block stays
    // or moves, it is still the one block. The C library's allocator keeps
    // the first in place and moves the second; a sanitizer's moves both.
    void* shrunk = pq::CountingReallocMem(block, 500);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(Count(), start + 1);
    void* neighbour = pq::CountingGetMem(64);
    EXPECT_EQ(Count(), start + 2);
    static_cast<char*>(shrunk)[0] = 'a';
    void* moved = pq::CountingReallocMem(shrunk, 4 << 20);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(static_cast<char*>(moved)[0], 'a');
    EXPECT_EQ(Count(), start + 2);
    if (pq::MemCheckCountsNew()) {
        EXPECT_EQ(shrunk, block);
        EXPECT_NE(moved, shrunk);
    }

    // To size 0: the block is given back and none returned.
    EXPECT_EQ(pq::CountingReallocMem(moved, 0), nullptr);
    EXPECT_EQ(Count(), start + 1);
    EXPECT_EQ(pq::CountingFreeMem(neighbour), 0);
    EXPECT_EQ(Count(), start);
}

TEST(MemCheck, ZlibWorkingMemoryIsCountedAndFailuresAreNot) {
    const int32_t start = Count();
    void* block = pq::ZlibAlloc(nullptr, 100, 8);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Count(), start + 1);
    pq::ZlibFree(nullptr, block);
    EXPECT_EQ(Count(), start);
    // A size that cannot be had gives no block, and no count.
    EXPECT_EQ(pq::CountingGetMem(SIZE_MAX - 8), nullptr);
    EXPECT_EQ(Count(), start);
}

TEST(MemCheck, EveryFormOfNewAndDeleteIsCountedFromTheProgramsCode) {
    if (!pq::MemCheckCountsNew()) GTEST_SKIP() << "the sanitizer runtime owns operator new";
    const int32_t start = Count();
    {
        auto one = std::make_unique<int>(1);
        auto many = std::make_unique<int[]>(100);
        struct alignas(64) TWide {
            char bytes[64];
        };
        auto wide = std::make_unique<TWide>();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 64, 0u);
        std::unique_ptr<char> quiet(new (std::nothrow) char('q'));
        std::string text(100, 'x');
        text.append(1000, 'y');  // growth moves the text: one block still
        EXPECT_EQ(Count(), start + 5);
    }
    EXPECT_EQ(Count(), start);
}

TEST(MemCheck, OpeningReadingAndClosingADocumentGivesEveryBlockBack) {
    if (!pq::MemCheckCountsNew()) GTEST_SKIP() << "the sanitizer runtime owns operator new";
    const std::string content = std::string(3000, 'q') + " BT /F1 12 Tf (Hello) Tj ET";
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .StreamObj(4, "/Filter /FlateDecode", Deflate(content))
        .Xref("/Root 1 0 R");
    const std::string path = pqtest::WriteTemp("cycle.pdf", b.Build());

    const int32_t start = Count();
    {
        pq::TPDFAnalyst analyst;
        analyst.LoadFromFile(path);
        EXPECT_GT(Count(), start);  // the counter sees the reader's blocks
        pq::TStringList pages;
        analyst.GetPageList(&pages);
        ASSERT_EQ(pages.size(), 1u);

        analyst.SeekObject(4);
        pq::SkipObjectHeader(*analyst.FStream);
        std::string token;
        while (token != "stream") pq::ReadToken(*analyst.FStream, token);
        pq::TMemoryStream decoded;
        pq::ReadStreamData(*analyst.FStream, decoded, b.Build().find("endstream") - analyst.FStream->Position() - 1,
                           {"/FlateDecode"});
        EXPECT_EQ(decoded.Data(), content);
        pqtest::WriteTemp("cycle.txt", decoded.Data());

        // A damaged file on the same reader: the failure path frees too.
        EXPECT_ANY_THROW(analyst.LoadFromFile(pqtest::WriteTemp("broken.pdf", "%PDF-1.4\nxref\n%%EOF")));
    }
    EXPECT_EQ(Count(), start);
}

// The probe is a program linked with the counter that leaves blocks unfreed
// on request; the counter must report them after everything else has gone.
TEST(MemCheck, AProgramThatEndsWithBlocksHeldReportsThemOnExit) {
    const auto leaked = RunProgram(std::string(PQ_MEMCHECK_PROBE) + " 2");
    EXPECT_EQ(leaked.status, 0);
    EXPECT_EQ(leaked.err, "2 回メモリーを解放し忘れています\n");

    const auto clean = RunProgram(std::string(PQ_MEMCHECK_PROBE) + " 0");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
}

TEST(MemCheck, ThePlainProgramEndsWithoutAReport) {
    const auto run = RunProgram(std::string(PQ_CLI_PROGRAM) + " info '" + PQ_FIXTURES "/sample.pdf'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}
