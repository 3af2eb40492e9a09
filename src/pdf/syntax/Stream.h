#pragma once
// The byte stream under every reader: absolute positioning, the strict and
// the plain read, write, set-size and copy-from.
//
// The token reader fetches one byte per call. To keep that a memory access,
// the base class holds a window of readable bytes (the whole buffer of a
// memory stream, the current block of a file stream) and reads from it
// inline; only running off the window's end reaches a virtual call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pq {

class TStream {
public:
    virtual ~TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    int64_t Position() const { return FWindowStart + (FCur - FBegin); }
    void SetPosition(int64_t position);
    // The token reader steps back over the byte that ended a token after
    // nearly every token; inside the window that is a pointer move.
    void Seek(int64_t delta) {
        if (delta >= FBegin - FCur && delta <= FEnd - FCur)
            FCur += delta;
        else
            SetPosition(Position() + delta);
    }
    virtual int64_t Size() const = 0;

    // Plain read: returns the number of bytes obtained, never raises.
    int32_t Read(void* buffer, int32_t count);
    // Strict read: raises EReadError when fewer than count bytes remain.
    // 64-bit, as a whole object or stream of a large file may need.
    void ReadBuffer(void* buffer, int64_t count);

    // One byte through the strict read.
    uint8_t ReadByte() {
        if (FCur < FEnd) return *FCur++;
        return ReadByteSlow();
    }
    // One byte through the plain read: -1 at the end of the data.
    int ReadByteOrEnd() {
        if (FCur < FEnd) return *FCur++;
        return ReadByteOrEndSlow();
    }

    // The bytes from the position to the end of the window, for scanners
    // that look at a run of bytes at once instead of one read per byte;
    // Advance moves the position to a point inside that run. At the end of
    // the run they go on with ReadByte, which brings in the next window.
    const uint8_t* WindowCursor() const { return FCur; }
    const uint8_t* WindowEnd() const { return FEnd; }
    void Advance(const uint8_t* to) { FCur = to; }

    virtual void Write(const void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count) { Write(buffer, count); }
    virtual void SetSize(int64_t size);
    // Copies count bytes from source's position on (count 0: the whole
    // source from its start). Raises EReadError when source runs short.
    int64_t CopyFrom(TStream& source, int64_t count);

protected:
    TStream() = default;
    // Makes the window hold the bytes at Position(), as many as the stream
    // can give from there. Returns false when none are left.
    virtual bool Fill() = 0;
    // Called before the position moves outside the window.
    virtual void MoveTo(int64_t position) = 0;
    // An empty window standing at position: the next read calls Fill.
    void ClearWindow(int64_t position) {
        FBegin = FCur = FEnd = kNoBytes;
        FWindowStart = position;
    }
    // For a stream read in place from another: source's window from
    // sourcePosition on, at most limit bytes of it, becomes this stream's
    // window at position. False when source has no byte there. The bytes
    // stay valid until source's window moves, so only Fill may move it.
    bool ShowWindowOf(TStream& source, int64_t sourcePosition, int64_t position, int64_t limit);

    const uint8_t* FBegin = nullptr;
    const uint8_t* FCur = nullptr;
    const uint8_t* FEnd = nullptr;
    int64_t FWindowStart = 0;

private:
    uint8_t ReadByteSlow();
    int ReadByteOrEndSlow();
    static const uint8_t kNoBytes[1];
};

// A growable buffer in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream();
    explicit TMemoryStream(std::string data);

    int64_t Size() const override { return static_cast<int64_t>(FData.size()); }
    void Write(const void* buffer, int64_t count) override;
    void SetSize(int64_t size) override;
    void Clear() { SetSize(0); }

    const char* Memory() const { return FData.data(); }
    char* Memory() { return FData.data(); }
    const std::string& Data() const { return FData; }
    // Hands the bytes over and leaves the stream empty.
    std::string TakeData();

protected:
    bool Fill() override;
    void MoveTo(int64_t position) override;

private:
    void Rewindow(int64_t position);
    std::string FData;
};

// A file opened read-only, read in blocks of which the last few used stay
// cached. The readers seek back and forth between a page, its resources and
// the fonts they share, and those lie close together or are met again soon,
// so a few blocks catch nearly every revisit. Keeping more was measured to
// save hardly a read: a listing walks the file twice, front to back, and
// every further block kept only cost fresh memory. Four blocks: a block
// read again costs less than the first touch of a fresh one's pages, and
// sixteen, filled once by the cross-reference table alone, made 49 of the
// 351 page faults of a 3,000-page listing for 15 % fewer reads over 411
// real files. The block used longest ago gives way: dropping the one loaded
// first instead read the pages' block again after every few blocks of the
// fonts that a listing reads between one page and the next.
class TFileStream : public TStream {
public:
    // Raises EFOpenError when the file cannot be opened.
    explicit TFileStream(const std::string& fileName);
    ~TFileStream() override;

    int64_t Size() const override { return FSize; }

protected:
    bool Fill() override;
    void MoveTo(int64_t position) override;

private:
    // 32 KiB blocks: half the reads of 16 KiB ones for the same bytes,
    // which the kernel copies either way; a listing of 3,000 pages took 3 %
    // less time for 16 KiB more memory. 64 KiB ones gained no more.
    static constexpr int32_t kBlockShift = 15;
    static constexpr int32_t kBlockSize = 1 << kBlockShift;
    static constexpr size_t kCachedBlocks = 4;

    const uint8_t* LoadBlock(int64_t index, int32_t& length);

    // One cached block; its buffer is taken once and refilled.
    struct TSlot {
        int64_t Index = -1;
        int32_t Length = 0;
        uint64_t LastUse = 0;
        std::unique_ptr<uint8_t[]> Data;
    };

    int FHandle = -1;
    int64_t FSize = 0;
    TSlot FSlots[kCachedBlocks];
    uint64_t FUses = 0;
};

}  // namespace pq
