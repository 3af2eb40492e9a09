#pragma once
// The three stream decoders: zlib-format data, ASCII base-85 and hex.

#include <cstdint>
#include <memory>

#include "syntax/Stream.h"

namespace pq {

// The most any stream decodes to: deflate reaches about a thousand to one,
// so a stream of a few kilobytes could ask for gigabytes.
inline constexpr int64_t kMaxInflatedSize = int64_t{256} << 20;

// Inflates the zlib data from source's position on into target and returns
// target's size. Raises Exception(TErrorCode::Flate) when inflating fails; the
// output of reads before the failing one stays in target. ended, when
// given, tells whether the data reached its end marker: compressed data
// that is merely cut short inflates without an error. Inflating stops as
// soon as the output passes limit: target then holds its first limit bytes
// and the data counts as not ended, however much of it is left.
int64_t FlateDecodeStream(TStream& source, TStream& target, bool* ended = nullptr, int64_t limit = kMaxInflatedSize);

// Decodes length bytes of base-85 text and writes the result to target in
// one write, or writes nothing when the text is faulty (returns false).
bool ASCII85DecodeToStream(const uint8_t* data, int64_t length, TStream& target);

// Decodes length bytes of hex text into a new buffer of length bytes (none
// when length is 0 or less) and returns the number of bytes decoded.
int64_t ASCIIHexDecode(const uint8_t* data, int64_t length, std::unique_ptr<uint8_t[]>& buffer);

}  // namespace pq
