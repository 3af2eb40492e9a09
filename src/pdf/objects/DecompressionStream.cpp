#include "objects/DecompressionStream.h"

#include <cstdlib>
#include <exception>
#include <limits>

#include "objects/ZlibMemory.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

TZlibAllocator gZlibAllocator{&std::malloc, &std::free};

// zlib's own text for a refused start or a damaged stream; it never reaches
// the user, since the stream reader swallows every decoding error.
constexpr char kMsgInflate[] = "error";

}  // namespace

TZlibAllocator SetZlibAllocator(TZlibAllocator allocator) {
    const TZlibAllocator previous = gZlibAllocator;
    gZlibAllocator = allocator;
    return previous;
}

void* ZlibAlloc(void*, unsigned items, unsigned size) {
    if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size) return Z_NULL;
    return gZlibAllocator.Allocate(static_cast<std::size_t>(items) * size);
}

void ZlibFree(void*, void* address) {
    if (address != Z_NULL) gZlibAllocator.Free(address);
}

TCustomZlibStream::TCustomZlibStream(TStream& source)
    : FSource(&source),
      FSourcePosition(source.Position()),
      FInput(std::make_unique_for_overwrite<uint8_t[]>(kInputSize)) {
    FZStream.zalloc = &ZlibAlloc;
    FZStream.zfree = &ZlibFree;
    FZStream.opaque = Z_NULL;
    FZStream.next_in = Z_NULL;
    FZStream.avail_in = 0;
}

TDecompressionStream::TDecompressionStream(TStream& source) : TCustomZlibStream(source) {
    if (inflateInit_(&FZStream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) < 0)
        throw EDecompressionError(TErrorCode::None, kMsgInflate);
}

TDecompressionStream::~TDecompressionStream() { inflateEnd(&FZStream); }

int32_t TDecompressionStream::Read(void* buffer, int32_t count) {
    if (count < 0) return -1;
    if (FEnded) return 0;
    FZStream.next_out = static_cast<Bytef*>(buffer);
    FZStream.avail_out = static_cast<uInt>(count);
    try {
        if (FSource->Position() != FSourcePosition) FSource->SetPosition(FSourcePosition);
        // Once the zlib data has ended, inflate consumes nothing more:
        // bytes after it (a line end counted in "/Length") would keep this
        // loop turning, so the end is where the output is complete.
        int32_t calls = 0;
        while (FZStream.avail_out > 0) {
            if (FZStream.avail_in == 0) {
                const int32_t got = FSource->Read(FInput.get(), kInputSize);
                if (got == 0) return count - static_cast<int32_t>(FZStream.avail_out);
                FZStream.next_in = FInput.get();
                FZStream.avail_in = static_cast<uInt>(got);
                FSourcePosition = FSource->Position();
            }
            const int result = inflate(&FZStream, Z_NO_FLUSH);
            if (result < 0) throw EDecompressionError(TErrorCode::None, kMsgInflate);
            if (result == Z_STREAM_END) {
                FEnded = true;
                return count - static_cast<int32_t>(FZStream.avail_out);
            }
            if (++calls >= kMaxInflateCalls) throw Exception(TErrorCode::Flate);
        }
        return count;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace pq
