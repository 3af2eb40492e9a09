#include "objects/PDFFilter.h"

#include <algorithm>
#include <string>

#include "objects/DecompressionStream.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

// One read's output is three times the compressed size, so a typical
// stream inflates in a single call. Bounded so that the count still fits
// Read's 32-bit argument; larger outputs take several reads.
constexpr int64_t kMaxReadSize = int64_t{1} << 30;

// 85 to the powers 4, 3, 2, 1, 0, by a digit's place in its group of five.
constexpr uint32_t kPlaceValues[5] = {52200625, 614125, 7225, 85, 1};

void AppendBigEndian(std::string& out, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(value >> (24 - 8 * i)));
}

}  // namespace

int64_t FlateDecodeStream(TStream& source, TStream& target, bool* ended, int64_t limit) {
    if (ended) *ended = false;
    limit = std::clamp<int64_t>(limit, 0, kMaxInflatedSize);
    // One byte past the limit tells a stream that passes it from one that
    // ends on it, and nothing beyond that byte is ever inflated.
    const auto size =
        static_cast<int32_t>(std::clamp<int64_t>(source.Size() * 3, 1, std::min(kMaxReadSize, limit + 1)));
    TDecompressionStream inflater(source);
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    int64_t total = 0;
    for (;;) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(size, limit + 1 - total));
        const int32_t got = inflater.Read(buffer.get(), want);
        if (got == 0) break;
        if (got < 0) throw Exception(TErrorCode::Flate);
        if (total + got > limit) {
            target.Write(buffer.get(), limit - total);
            return target.Size();
        }
        target.Write(buffer.get(), got);
        total += got;
    }
    if (ended) *ended = inflater.Ended();
    return target.Size();
}

bool ASCII85DecodeToStream(const uint8_t* data, int64_t length, TStream& target) {
    if (length <= 0) return true;
    // Grows as it is filled: the output can reach four times the input
    // (one "z" gives four bytes), but the input is what bounds it.
    std::string out;
    int k = 0;
    uint32_t value = 0;
    bool error = false;
    for (int64_t i = 0; i < length; ++i) {
        const uint8_t c = data[i];
        if (c == 'z') {
            if (k > 0) {
                error = true;
                continue;
            }
            out.append(4, '\0');
        } else if (c == '~') {
            if (i + 1 < length && data[i + 1] == '>') {
                if (k > 0) {
                    value += kPlaceValues[k - 1];
                    AppendBigEndian(out, value, k - 1);
                }
            } else {
                error = true;
            }
            break;
        } else if (c >= '!' && c <= 'u') {
            value += static_cast<uint32_t>(c - '!') * kPlaceValues[k];
            if (++k == 5) {
                AppendBigEndian(out, value, 4);
                k = 0;
                value = 0;
            }
        }
    }
    if (error) return false;
    target.Write(out.data(), static_cast<int64_t>(out.size()));
    return true;
}

int64_t ASCIIHexDecode(const uint8_t* data, int64_t length, std::unique_ptr<uint8_t[]>& buffer) {
    buffer.reset();
    if (length <= 0) return 0;
    buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(length));
    int64_t count = 0;
    int64_t i = 0;
    while (i < length && data[i] != 0) {
        const int high = HexDigitValue(data[i]);
        if (high < 0) {
            ++i;
            continue;
        }
        if (i + 1 >= length || data[i + 1] == 0) break;
        const int low = HexDigitValue(data[i + 1]);
        if (low >= 0) buffer[static_cast<size_t>(count++)] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    return count;
}

}  // namespace pq
