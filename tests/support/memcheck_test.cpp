#include "MemCheck.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FontListing.h"
#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "fonts/PDFQuarrier.h"
#include "fonts/PDFStreamDecoder.h"
#include "objects/ZlibMemory.h"
#include "syntax/Texts.h"

using pqtest::Deflate;

namespace {

int32_t Count() { return pq::AllocationCount(); }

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

// Another thread counts on its own and hands its count on when it ends: a
// block taken on one thread and given back on another, either way round,
// is counted once, and the count is whole once the threads are joined.
TEST(MemCheck, BlocksTakenAndGivenBackOnOtherThreadsAreCountedWhenTheyEnd) {
    if (!pq::MemCheckCountsNew()) GTEST_SKIP() << "the sanitizer runtime owns operator new";
    const int32_t start = Count();
    std::unique_ptr<std::string> kept;
    std::thread([&] { kept = std::make_unique<std::string>(100, 'x'); }).join();
    EXPECT_EQ(Count(), start + 2);  // the string and its text
    std::thread([&] { kept.reset(); }).join();
    EXPECT_EQ(Count(), start);
    kept = std::make_unique<std::string>(100, 'y');
    std::thread([&] {
        for (int i = 0; i < 1000; ++i) std::make_unique<int>(i);
        kept.reset();
    }).join();
    EXPECT_EQ(Count(), start);
}

TEST(MemCheck, OpeningListingSavingAndClosingADocumentGivesEveryBlockBack) {
    if (!pq::MemCheckCountsNew()) GTEST_SKIP() << "the sanitizer runtime owns operator new";
    const std::string program = std::string("\x00\x01\x00\x00", 4) + std::string(5000, 'G');
    const std::string cmap = "begincmap 1 beginbfchar <01> <3042> endbfchar endcmap";
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 >>")
        .Obj(3,
             "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> "
             "/XObject << /Fm 4 0 R >> >> >>")
        .StreamObj(4, "/Type /XObject /Subtype /Form /Resources << /Font << /F3 5 0 R >> >>", "BT ET")
        .Obj(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Sample /FontDescriptor 7 0 R >>")
        .Obj(6,
             "<< /Type /Font /Subtype /Type0 /BaseFont /Gothic /Encoding /Identity-H /DescendantFonts [9 0 R] "
             "/ToUnicode 11 0 R >>")
        .Obj(7, "<< /Type /FontDescriptor /FontName /Sample /FontFile2 8 0 R >>")
        .StreamObj(8, "/Filter /FlateDecode", Deflate(program))
        .Obj(9, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Gothic /FontDescriptor 12 0 R >>")
        .Obj(10, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
        .StreamObj(11, "/Filter /FlateDecode", Deflate(cmap))
        .Obj(12, "<< /Type /FontDescriptor /FontName /Gothic >>")
        .Xref("/Root 1 0 R");
    const std::string path = pqtest::WriteTemp("cycle.pdf", b.Build());

    const int32_t start = Count();
    {
        pq::TPDFAnalyst analyst;
        analyst.LoadFromFile(path);
        EXPECT_GT(Count(), start);  // the counter sees the reader's blocks

        pq::TPDFFontResourceList fonts;
        const pq::TListingResult listed = pq::RunFontListing(analyst, fonts, {});
        EXPECT_FALSE(listed.Failed) << listed.Error;
        EXPECT_EQ(listed.Rows, 4);
        EXPECT_EQ(listed.Fonts, 2);

        // The two save commands: the font program and the CMap text.
        bool savedProgram = false, savedCMap = false;
        for (int32_t i = 0; i < fonts.Count(); ++i) {
            const pq::TPDFFontResource& record = fonts.Items(i);
            if (record.FFontFileID != -1 && !savedProgram) {
                pq::TPDFQuarrier quarrier(&analyst.Objects());
                pq::TMemoryStream target;
                quarrier.ExtractFontFile(target, record.FFontFileID);
                EXPECT_EQ(target.Data(), program);
                pqtest::WriteTemp("cycle.ttf", target.Data());
                savedProgram = true;
            }
            if (record.HasCMap() && !savedCMap) {
                EXPECT_NE(record.FCMap->Data().find(cmap), std::string::npos);
                pqtest::WriteTemp("cycle.txt", record.FCMap->Data());
                savedCMap = true;
            }
        }
        EXPECT_TRUE(savedProgram);
        EXPECT_TRUE(savedCMap);

        // A damaged file on the same reader: the failure path frees too.
        EXPECT_ANY_THROW(analyst.LoadFromFile(pqtest::WriteTemp("broken.pdf", "%PDF-1.4\nxref\n%%EOF")));
        fonts.Clear();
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

// A debug build's counter names each block left with the calls that took
// it, before the report: the probe's blocks come from its main.
TEST(MemCheck, ATracingCounterNamesWhereEachBlockLeftWasTaken) {
    const auto leaked = RunProgram(std::string(PQ_MEMCHECK_TRACE_PROBE) + " 2");
    EXPECT_EQ(leaked.status, 0);
    size_t blocks = 0;
    for (size_t at = leaked.err.find("block of 16 bytes, taken at:\n"); at != std::string::npos;
         at = leaked.err.find("block of 16 bytes, taken at:\n", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 2u) << leaked.err;
    EXPECT_NE(leaked.err.find("memcheck_trace_probe("), std::string::npos) << leaked.err;
    EXPECT_NE(leaked.err.find("2 回メモリーを解放し忘れています\n"), std::string::npos) << leaked.err;

    const auto clean = RunProgram(std::string(PQ_MEMCHECK_TRACE_PROBE) + " 0");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
}

TEST(MemCheck, ThePlainProgramEndsWithoutAReport) {
    for (const char* command : {" info '", " list '"}) {
        const auto run = RunProgram(std::string(PQ_CLI_PROGRAM) + command + PQ_FIXTURES "/sample.pdf'");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.err, "") << command;
    }
}

// Worker threads change the count from several threads at once: a lost
// update would show as a leak (or a negative count) at exit.
TEST(MemCheck, TheProgramWithWorkerThreadsEndsWithoutAReport) {
    std::string files;
    for (int i = 0; i < 24; ++i) files += " '" PQ_FIXTURES "/sample.pdf'";
    for (const char* command : {" list -j 4", " check -j 4 --allow-standard14", " info -j 3 --format jsonl"}) {
        const auto run = RunProgram(std::string(PQ_CLI_PROGRAM) + command + files);
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.err, "") << command;
    }
}
