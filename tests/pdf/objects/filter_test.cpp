#include <gtest/gtest.h>

#include <cstdlib>

#include "FilterTestData.h"
#include "objects/DecompressionStream.h"
#include "objects/PDFFilter.h"
#include "objects/ZlibMemory.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;
using namespace pqtest;

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// What ASCII85DecodeToStream wrote, or "<nothing>" when it made no write.
std::string A85(const std::string& text) {
    struct Probe : TMemoryStream {
        int writes = 0;
        void Write(const void* b, int64_t n) override {
            ++writes;
            TMemoryStream::Write(b, n);
        }
    } target;
    ASCII85DecodeToStream(Bytes(text), static_cast<int64_t>(text.size()), target);
    return target.writes == 0 ? "<nothing>" : target.Data();
}

std::string HexDecoded(const std::string& text) {
    std::unique_ptr<uint8_t[]> buffer;
    const int64_t n = ASCIIHexDecode(Bytes(text), static_cast<int64_t>(text.size()), buffer);
    return std::string(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(n));
}

struct FlateResult {
    std::string output;
    bool raised = false;
};

FlateResult Inflate(const std::string& zlibData) {
    TMemoryStream source(zlibData);
    TMemoryStream target;
    FlateResult r;
    try {
        const int64_t size = FlateDecodeStream(source, target);
        EXPECT_EQ(size, target.Size());
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kMsgFlate);
        r.raised = true;
    }
    r.output = target.Data();
    return r;
}

}  // namespace

TEST(ASCII85Decode, DecodesGroupsAndEndMarker) {
    const std::string nothing = "<nothing>";
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"87cURDZ~>", "Hello"},
        {"9jqo~>", "Man"},
        {"s8W-!~>", std::string(4, '\xFF')},
        {"z~>", std::string(4, '\0')},
        {"zz9jqo~>", std::string(8, '\0') + "Man"},
        {"87c UR\r\nD\tZ~>", "Hello"},   // blanks and controls between digits
        {"87cU{|}vRDZ\x80~>", "Hello"},  // bytes outside the digits are skipped
        {"87cURDZ", "Hell"},             // no end marker: the open group is lost
        {"9jqo~>87cUR", "Man"},          // nothing after the end marker counts
        {"9~>", ""},                     // one digit makes no byte
        {"~>", ""},
        {"87z~>", nothing},      // "z" inside a group
        {"87cURDZ~x", nothing},  // "~" without ">"
        {"87cURDZ~", nothing},   // "~" as the last byte
    };
    for (const auto& c : cases) EXPECT_EQ(A85(c.text), c.expected) << c.text;
    EXPECT_EQ(A85(""), nothing);
}

TEST(ASCII85Decode, RoundTripsEveryTailLength) {
    std::string data = NoiseBytes(40);
    data.replace(8, 4, std::string(4, '\0'));  // a zero group becomes "z"
    for (size_t n = 0; n <= data.size(); ++n) {
        const std::string part = data.substr(0, n);
        EXPECT_EQ(A85(Ascii85(part)), part) << n;
    }
}

TEST(ASCIIHexDecode, PairsDigitsAndSkipsTheRest) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"48656C6C6F>", "Hello"},
        {"6c6C", "ll"},
        {"48 65", "He"},
        {"4 8", ""},   // the 4 takes the blank with it; the 8 has no partner
        {"486", "H"},  // trailing odd digit
        {std::string("48\0"
                     "65",
                     5),
         "H"},  // a zero byte ends the data
        {std::string("4\0"
                     "8",
                     3),
         ""},
        {">48>65", "He"},  // ">" does not end the data
        {"4G65", "e"},     // digit and non-digit skipped together
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HexDecoded(c.text), c.expected) << c.text;

    auto buffer = std::make_unique<uint8_t[]>(1);
    EXPECT_EQ(ASCIIHexDecode(Bytes("48"), 0, buffer), 0);
    EXPECT_EQ(buffer, nullptr);
}

TEST(FlateDecode, InflatesAndJudgesTheEndOfTheData) {
    // Shrinks by less than a third, so the whole output fits into one read.
    const std::string text = NoiseBytes(3000) + SampleText(1000);
    const std::string z = Zlib(text);
    ASSERT_LE(text.size(), z.size() * 3);
    std::string badSum = z;
    badSum.back() = static_cast<char>(badSum.back() ^ 0x55);

    struct Case {
        const char* name;
        std::string data;
        bool raised;
    } cases[] = {
        {"complete", z, false},
        // The end of the zlib data ends the output, whatever follows.
        {"extra bytes after the zlib data", z + "\r\nxyz", false},
        {"damaged checksum", badSum, true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        const FlateResult r = Inflate(c.data);
        EXPECT_EQ(r.raised, c.raised) << c.name;
        // Each output fits into the first read, so a failure leaves nothing.
        EXPECT_EQ(r.output, c.raised || c.data.empty() ? "" : text) << c.name;
    }
}

TEST(FlateDecode, DataCutShortGivesWhatItHolds) {
    const std::string text = SampleText(20000);
    const std::string z = Zlib(text);
    const FlateResult r = Inflate(z.substr(0, z.size() / 2));
    EXPECT_FALSE(r.raised);
    EXPECT_GT(r.output.size(), 0u);
    EXPECT_LT(r.output.size(), text.size());
    EXPECT_EQ(r.output, text.substr(0, r.output.size()));
}

TEST(FlateDecode, LargeOutputTakesSeveralReadsAndKeepsThemOnLaterFailure) {
    const std::string text = std::string(200000, 'a') + SampleText(1000);
    const std::string z = Zlib(text);
    const size_t readSize = z.size() * 3;
    ASSERT_LT(readSize * 3, text.size());

    EXPECT_EQ(Inflate(z).output, text);

    std::string badSum = z;
    badSum.back() = static_cast<char>(badSum.back() ^ 0x55);
    const FlateResult r = Inflate(badSum);
    EXPECT_TRUE(r.raised);
    // Only whole reads before the failing one reach the target.
    EXPECT_GT(r.output.size(), 0u);
    EXPECT_EQ(r.output.size() % readSize, 0u);
    EXPECT_EQ(r.output, text.substr(0, r.output.size()));
}

TEST(DecompressionStream, ReadReportsShortEndAndFailure) {
    const std::string text = SampleText(3000);
    const std::string z = Zlib(text);
    char buffer[4096];
    {
        TMemoryStream source(z);
        TDecompressionStream inflater(source);
        EXPECT_EQ(inflater.Read(buffer, 1000), 1000);
        EXPECT_EQ(inflater.Read(buffer, 4096), 2000);
        EXPECT_EQ(inflater.Read(buffer, 4096), 0);
    }
    {
        // The zlib data ends but input stays pending: the output is whole.
        TMemoryStream source(z + "x");
        TDecompressionStream inflater(source);
        EXPECT_EQ(inflater.Read(buffer, 4096), 3000);
        EXPECT_EQ(inflater.Read(buffer, 4096), 0);
    }
}

TEST(DecompressionStream, StartsAtTheSourcePositionAndKeepsItsOwn) {
    // Larger than one input buffer, so the source is read several times.
    const std::string data = NoiseBytes(150000);
    TMemoryStream source("junk" + Zlib(data));
    source.SetPosition(4);
    TDecompressionStream inflater(source);
    std::string out;
    char buffer[7000];
    for (;;) {
        const int32_t n = inflater.Read(buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
        source.SetPosition(0);  // someone else reads the shared stream
    }
    EXPECT_EQ(out, data);
}

namespace {
int gLiveBlocks = 0;
void* CountingAlloc(std::size_t size) {
    ++gLiveBlocks;
    return std::malloc(size);
}
void CountingFree(void* block) {
    --gLiveBlocks;
    std::free(block);
}
void* RefusingAlloc(std::size_t) { return nullptr; }
}  // namespace

TEST(DecompressionStream, InflaterMemoryGoesThroughTheAllocatorPair) {
    const TZlibAllocator previous = SetZlibAllocator({&CountingAlloc, &CountingFree});
    {
        TMemoryStream source(Zlib(SampleText(1000)));
        TDecompressionStream inflater(source);
        char buffer[2000];
        EXPECT_EQ(inflater.Read(buffer, sizeof buffer), 1000);
        EXPECT_GT(gLiveBlocks, 0);
    }
    EXPECT_EQ(gLiveBlocks, 0);

    SetZlibAllocator({&RefusingAlloc, &CountingFree});
    TMemoryStream source(std::string("x"));
    try {
        TDecompressionStream inflater(source);
        ADD_FAILURE() << "no inflater without memory";
    } catch (const EDecompressionError& e) {
        EXPECT_EQ(e.Message(), "error");
    }
    SetZlibAllocator(previous);
}
