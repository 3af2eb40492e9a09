/*
 * Checks the byte streams under the parser. The file stream is compared with a memory stream over
 * the same bytes, so the memory stream serves as the reference, and its own reading, writing,
 * resizing and copying are then checked against fixed answers. The last test covers paths that
 * must fail on opening.
 */
#include "syntax/Stream.h"

#include <gtest/gtest.h>

#include <random>

#include "PdfBuilder.h"
#include "syntax/Exceptions.h"

using namespace pq;

namespace {
// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    std::mt19937 rng(7);
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}
}  // namespace

// The file stream must read exactly what a memory stream holding the same
// bytes reads, wherever the reader jumps: across block ends, backwards,
// beyond the cache's bound (the file is larger than the cache) and outside
// the file.
TEST(FileStream, ReadsLikeAMemoryStreamWhereverItJumps) {
    const std::string bytes = Pattern(10 * 1024 * 1024 + 123);
    TFileStream file(pqtest::WriteTemp("stream.bin", bytes));
    TMemoryStream memory(bytes);
    ASSERT_EQ(file.Size(), memory.Size());
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        // Gives -20 to size + 19, so some jumps land before the start or past the end.
        const int64_t at = static_cast<int64_t>(rng() % (bytes.size() + 40)) - 20;
        const int32_t count = static_cast<int32_t>(rng() % (i % 100 == 0 ? 70000 : 40));
        file.SetPosition(at);
        memory.SetPosition(at);
        std::string a(static_cast<size_t>(count), '\0'), b(static_cast<size_t>(count), '\0');
        const int32_t got = file.Read(a.data(), count);
        ASSERT_EQ(got, memory.Read(b.data(), count)) << at;
        ASSERT_EQ(a, b) << at;
        ASSERT_EQ(file.Position(), memory.Position());
        file.Seek(-1);
        memory.Seek(-1);
        ASSERT_EQ(file.ReadByteOrEnd(), memory.ReadByteOrEnd());
    }
}

TEST(Streams, StrictReadRaisesAndPlainReadCounts) {
    TMemoryStream m(std::string("abc"));
    char buffer[8];
    EXPECT_EQ(m.Read(buffer, 8), 3);
    m.SetPosition(1);
    EXPECT_THROW(m.ReadBuffer(buffer, 3), EReadError);
    m.SetPosition(-5);
    EXPECT_EQ(m.Read(buffer, 2), 0);
    EXPECT_EQ(m.ReadByteOrEnd(), -1);
    EXPECT_THROW(m.ReadByte(), EReadError);

    TMemoryStream w;
    w.Write("hello", 5);
    w.SetPosition(2);
    // Overwrites "llo" from position 2 and grows the data from 5 to 10 bytes.
    w.Write("LLOWORLD", 8);
    EXPECT_EQ(w.Data(), "heLLOWORLD");
    w.SetSize(3);
    // The position was 10 and is pulled back to the new end.
    EXPECT_EQ(w.Position(), 3);
    TMemoryStream copy;
    // A count of 0 copies the whole source from its start, though w stands at its end.
    copy.CopyFrom(w, 0);
    EXPECT_EQ(copy.Data(), "heL");
    w.SetPosition(1);
    // From position 1 just 2 bytes are left, so asking for 5 raises.
    EXPECT_THROW(copy.CopyFrom(w, 5), EReadError);
}

TEST(FileStream, RefusesWhatIsNotARegularFile) {
    EXPECT_THROW(TFileStream("/nonexistent/x.pdf"), EFOpenError);
    EXPECT_THROW(TFileStream("/tmp"), EFOpenError);
}
