/*
 * Serves bytes out of a window of memory: FBegin, FCur and FEnd bound it, and FWindowStart is the
 * stream position of its first byte. Reads and seeks move FCur inside the window; a read that
 * finds it used up calls Fill, and a seek beyond it calls MoveTo. MoveTo only records the position
 * in an empty window, so a position outside the data shows up at the next read, not at the seek. A
 * memory stream's window is its whole string, a file stream's is one cached block.
 */
#include "syntax/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

void TStream::SetPosition(int64_t position) {
    // The end itself counts as inside: FCur then equals FEnd and the next read calls Fill. With a
    // window of 32768 bytes at 0, position 32768 is still a pointer move.
    if (position >= FWindowStart && position <= FWindowStart + (FEnd - FBegin)) {
        FCur = FBegin + (position - FWindowStart);
        return;
    }
    MoveTo(position);
}

// Relies on Fill leaving at least one byte at FCur whenever it returns true.
uint8_t TStream::ReadByteSlow() {
    if (!Fill()) throw EReadError(TErrorCode::ReadError);
    return *FCur++;
}

int TStream::ReadByteOrEndSlow() {
    if (!Fill()) return -1;
    return *FCur++;
}

int32_t TStream::Read(void* buffer, int32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        // A failed Fill ends the loop with a short count; a zero or negative count never enters
        // it.
        if (FCur >= FEnd && !Fill()) break;
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(FEnd - FCur, count - done));
        std::memcpy(out + done, FCur, piece);
        FCur += piece;
        done += piece;
    }
    return done;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count < 0) throw EReadError(TErrorCode::ReadError);
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const auto piece = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
        // On a short read the bytes obtained are already in the buffer and the position has moved
        // past them.
        if (Read(out, piece) != piece) throw EReadError(TErrorCode::ReadError);
        out += piece;
        count -= piece;
    }
}

void TStream::Write(const void*, int64_t) { throw Exception(TErrorCode::BadStream); }

void TStream::SetSize(int64_t) { throw Exception(TErrorCode::BadStream); }

const uint8_t TStream::kNoBytes[1] = {0};

bool TStream::ShowWindowOf(TStream& source, int64_t sourcePosition, int64_t position, int64_t limit) {
    source.SetPosition(sourcePosition);
    // Reading a byte makes source fill a used-up window. The step back stays inside that window,
    // so it remains loaded and WindowCursor points at sourcePosition.
    if (source.ReadByteOrEnd() < 0) return false;
    source.Seek(-1);
    FBegin = FCur = source.WindowCursor();
    FEnd = FBegin + std::min<int64_t>(source.WindowEnd() - FBegin, limit);
    FWindowStart = position;
    return true;
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr int32_t kPiece = 61440;
    // The max keeps a negative count from turning into a huge size; such a count copies nothing
    // and is returned as it came.
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(count, 0), kPiece)));
    int64_t left = count;
    while (left > 0) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(left, kPiece));
        // A count of 150000 goes in pieces of 61440, 61440 and 27120. If source runs short, the
        // pieces before the failing one have already been written.
        source.ReadBuffer(piece.data(), n);
        Write(piece.data(), n);
        left -= n;
    }
    return count;
}

// --- TMemoryStream -------------------------------------------------------

TMemoryStream::TMemoryStream() { Rewindow(0); }

TMemoryStream::TMemoryStream(std::string data) : FData(std::move(data)) { Rewindow(0); }

// Must follow every change to FData, since resizing or moving the string can move its bytes.
// FWindowStart is set before SetPosition, which measures against it.
void TMemoryStream::Rewindow(int64_t position) {
    FBegin = reinterpret_cast<const uint8_t*>(FData.data());
    FEnd = FBegin + FData.size();
    FWindowStart = 0;
    SetPosition(position);
}

// Needed after a seek outside the data: the window is then empty, so seeking back inside goes
// through MoveTo as well, and only this brings the whole string into view again.
bool TMemoryStream::Fill() {
    const int64_t position = Position();
    if (position < 0 || position >= Size()) return false;
    Rewindow(position);
    return true;
}

void TMemoryStream::MoveTo(int64_t position) {
    // Outside the data: an empty window that remembers where it stands.
    FBegin = FCur = FEnd = reinterpret_cast<const uint8_t*>(FData.data());
    FWindowStart = position;
}

void TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return;
    const int64_t position = Position();
    if (position < 0) throw Exception(TErrorCode::BadStream);
    const auto end = static_cast<size_t>(position) + static_cast<size_t>(count);
    // Writing beyond the end fills the gap with zeros: 3 bytes at position 10 of a 4-byte stream
    // give 13 bytes, of which 4 to 9 are zero.
    if (end > FData.size()) FData.resize(end);
    std::memcpy(FData.data() + position, buffer, static_cast<size_t>(count));
    Rewindow(static_cast<int64_t>(end));
}

void TMemoryStream::SetSize(int64_t size) {
    const int64_t position = Position();
    FData.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    Rewindow(std::min(position, Size()));
}

std::string TMemoryStream::TakeData() {
    std::string data = std::move(FData);
    // A moved-from string has unspecified contents, hence the clear; the window must then leave
    // the bytes just handed over.
    FData.clear();
    Rewindow(0);
    return data;
}

// --- TFileStream ---------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName) {
    auto fail = [&] { throw EFOpenError(TErrorCode::OpenError, TErrorValue(fileName.c_str())); };
    // Non-blocking so that a FIFO given as a file name cannot hang the open.
    FHandle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (FHandle < 0) fail();
    struct stat info {};
    if (::fstat(FHandle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(FHandle);
        // The destructor does not run when a constructor throws, so the handle is closed here.
        FHandle = -1;
        fail();
    }
    // A shared lock tells well-behaved writers that the file is being read.
    struct flock lock {};
    // The start and length left at zero cover the whole file. The result is ignored, so a refused
    // lock does not stop reading.
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(FHandle, F_SETLK, &lock);
    FSize = info.st_size;
    MoveTo(0);
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

const uint8_t* TFileStream::LoadBlock(int64_t index, int32_t& length) {
    // Unused slots have LastUse 0 and real uses count from 1, so empty slots are taken before any
    // cached block is dropped.
    TSlot* slot = &FSlots[0];
    for (TSlot& s : FSlots) {
        if (s.Index == index) {
            s.LastUse = ++FUses;
            length = s.Length;
            return s.Data.get();
        }
        if (s.LastUse < slot->LastUse) slot = &s;
    }
    // The window never shows a block being loaded (Fill lets go of it
    // first), so the one used longest ago is refilled in place.
    const int64_t start = index << kBlockShift;
    // The last block is usually short: in a file of 70000 bytes, block 2 starts at 65536 and holds
    // 4464.
    length = static_cast<int32_t>(std::min<int64_t>(kBlockSize, FSize - start));
    if (!slot->Data) slot->Data.reset(new uint8_t[kBlockSize]);
    // Unmarked before its buffer is overwritten, so a failed read cannot leave a half-filled block
    // to be found later; LastUse 0 makes the slot the next to be reused.
    slot->Index = -1;
    slot->LastUse = 0;
    int32_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(FHandle, slot->Data.get() + done, static_cast<size_t>(length - done), start + done);
        if (got < 0 && errno == EINTR) continue;
        // The file shrank under us: the block counts as missing.
        if (got <= 0) return nullptr;
        done += static_cast<int32_t>(got);
    }
    slot->Index = index;
    slot->Length = length;
    slot->LastUse = ++FUses;
    return slot->Data.get();
}

bool TFileStream::Fill() {
    const int64_t position = Position();
    if (position < 0 || position >= FSize) return false;
    // Loading may drop the block the window shows; let go of it first.
    MoveTo(position);
    const int64_t index = position >> kBlockShift;
    int32_t length = 0;
    const uint8_t* data = LoadBlock(index, length);
    const int64_t start = index << kBlockShift;
    // On failure the window stays empty at the same position, so a later read tries the load
    // again.
    if (!data || position - start >= length) return false;
    FBegin = data;
    FEnd = data + length;
    FWindowStart = start;
    // Position 40000 lies in block 1, which starts at 32768, so FCur lands 7232 bytes into it.
    FCur = data + (position - start);
    return true;
}

void TFileStream::MoveTo(int64_t position) {
    // An empty window; the next read loads the block at the position. The
    // current block stays the window's home only while it is cached, so an
    // empty window never points into freed memory.
    ClearWindow(position);
}

}  // namespace pq
