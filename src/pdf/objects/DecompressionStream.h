#pragma once
// A read-only stream that inflates zlib-format data taken from another
// stream. Only creation, Read and destruction are used.

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "syntax/Stream.h"

namespace pq {

// The state shared by zlib stream wrappers: the source, where its next
// compressed input starts, the inflater and the input buffer.
class TCustomZlibStream {
public:
    TCustomZlibStream(const TCustomZlibStream&) = delete;
    TCustomZlibStream& operator=(const TCustomZlibStream&) = delete;

protected:
    explicit TCustomZlibStream(TStream& source);
    ~TCustomZlibStream() = default;

    static constexpr int32_t kInputSize = 65536;

    TStream* FSource;  // not owned
    int64_t FSourcePosition;
    z_stream FZStream{};
    std::unique_ptr<uint8_t[]> FInput;
};

class TDecompressionStream : public TCustomZlibStream {
public:
    // Reads from source's current position on. Raises EDecompressionError
    // when the inflater cannot be started.
    explicit TDecompressionStream(TStream& source);
    ~TDecompressionStream();

    // The number of bytes produced: count, fewer (down to 0) when the
    // compressed input runs out, or -1 on any failure.
    int32_t Read(void* buffer, int32_t count);
    // The zlib data reached its end marker, so the output is complete; data
    // that just runs out reads as fewer bytes and leaves this false.
    bool Ended() const { return FEnded; }

    // Calls of inflate one Read may make before it gives up.
    static constexpr int32_t kMaxInflateCalls = 1000000;

private:
    // inflate has reported the end of the zlib data: the output is whole.
    bool FEnded = false;
};

}  // namespace pq
