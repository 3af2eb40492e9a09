// Reading a stream object's data and decoding it through its filter list.

#include <algorithm>
#include <exception>
#include <vector>

#include "Exceptions.h"
#include "PDFFilter.h"
#include "PDFStreamDecoder.h"
#include "Texts.h"

namespace pq {

namespace {

constexpr char kFlate[] = "/FlateDecode";
constexpr char kAsciiHex[] = "/ASCIIHexDecode";
constexpr char kAscii85[] = "/ASCII85Decode";

// Unfiltered data is copied in pieces of this size.
constexpr int64_t kCopyPiece = 61440;

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

// What a stream's "/Length" is held against: the bytes the source still has.
int64_t DataLeft(const TStream& source) { return source.Size() - source.Position(); }

// The bytes start .. start + size of another stream, read in place from its
// window. Reading it moves the other stream's position.
class TStreamPart : public TStream {
public:
    TStreamPart(TStream& source, int64_t start, int64_t size) : FSource(source), FStart(start), FSize(size) {
        MoveTo(0);
    }
    int64_t Size() const override { return FSize; }

protected:
    bool Fill() override {
        const int64_t position = Position();
        if (position < 0 || position >= FSize) return false;
        return ShowWindowOf(FSource, FStart + position, position, FSize - position);
    }
    void MoveTo(int64_t position) override { ClearWindow(position); }

private:
    TStream& FSource;
    int64_t FStart;
    int64_t FSize;
};

// Copies up to length bytes piece by piece. A piece that runs past the end
// of source is dropped; what was copied before it stays, and false tells
// that the data is not all there.
bool CopyRaw(TStream& source, TStream& target, int64_t length) {
    std::vector<uint8_t> piece(static_cast<size_t>(std::min(length, kCopyPiece)));
    for (int64_t left = length; left > 0;) {
        const auto n = static_cast<int32_t>(std::min(left, kCopyPiece));
        if (source.Read(piece.data(), n) != n) return false;
        target.Write(piece.data(), n);
        left -= n;
    }
    return true;
}

void HexInto(const uint8_t* data, int64_t length, TStream& target) {
    std::unique_ptr<uint8_t[]> buffer;
    const int64_t count = ASCIIHexDecode(data, length, buffer);
    target.Write(buffer.get(), count);
}

// The data of an encrypted file: its "/Length" counts the encrypted bytes
// exactly, so nothing is trimmed, and a cut piece cannot be decrypted, so
// data that runs past the end of the source gives nothing.
void ReadEncryptedData(TStream& source, TStream& target, int64_t length, const TStringList& filters,
                       const TObjectKey& key, bool& whole) {
    if (!FiltersSupported(filters)) return;
    TMemoryStream copy;
    if (filters.empty()) {
        if (length > DataLeft(source)) return;
        try {
            copy.CopyFrom(source, length);
        } catch (const EReadError&) {
            return;
        }
    } else {
        if (length > DataLeft(source)) throw EReadError(kMsgReadError);
        copy.CopyFrom(source, length);
        std::string token;
        ReadToken(source, token);
        if (token != "endstream") return;
    }
    std::string data = copy.TakeData();
    if (!key.Security->DecryptStream(key.Number, key.Generation, data)) return;
    if (filters.empty()) {
        target.Write(data.data(), static_cast<int64_t>(data.size()));
        whole = true;
        return;
    }
    const auto size = static_cast<int64_t>(data.size());
    TMemoryStream plain(std::move(data));
    try {
        ApplyFilters(plain, size, filters, target, &whole);
    } catch (const std::exception&) {
        // The caller judges the outcome by what reached the target.
    }
}

}  // namespace

bool FiltersSupported(const TStringList& filters) {
    return std::all_of(filters.begin(), filters.end(),
                       [](const std::string& name) { return name == kFlate || name == kAsciiHex || name == kAscii85; });
}

int64_t ApplyFilters(TMemoryStream& data, int64_t length, const TStringList& filters, TStream& target, bool* whole) {
    if (whole) *whole = false;
    // Set only once every filter has run to the end of its data.
    bool done = false;
    const int64_t start = target.Position();
    TMemoryStream decoded;
    // The text decoders size their work by length; never past the bytes held.
    length = std::clamp<int64_t>(length, 0, data.Size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.Memory());

    if (filters.size() == 1) {
        if (filters[0] == kAsciiHex) {
            HexInto(bytes, length, target);
            done = true;
        } else if (filters[0] == kAscii85) {
            done = ASCII85DecodeToStream(bytes, length, target);
        } else if (filters[0] == kFlate) {
            FlateDecodeStream(data, target, &done);
        }
    } else if (filters.size() == 2 && filters[1] == kFlate) {
        bool known = true;
        bool first = true;
        if (filters[0] == kAsciiHex)
            HexInto(bytes, length, decoded);
        else if (filters[0] == kAscii85)
            first = ASCII85DecodeToStream(bytes, length, decoded);
        else
            known = false;
        if (known) {
            decoded.SetPosition(0);
            FlateDecodeStream(decoded, target, &done);
            done = done && first;
        }
    }
    if (whole) *whole = done;
    return target.Position() - start;
}

void ReadStreamData(TStream& source, TStream& target, int64_t length, const TStringList& filters, const TObjectKey* key,
                    bool* whole) {
    bool unused = false;
    bool& complete = whole ? *whole : unused;
    complete = false;
    if (length <= 0) return;

    // The line end after "stream": CR LF, a lone CR, or any single byte.
    if (source.ReadByte() == kCR && source.ReadByte() != kLF) source.Seek(-1);

    if (key && key->Security) {
        ReadEncryptedData(source, target, length, filters, *key, complete);
        return;
    }

    if (filters.empty()) {
        complete = CopyRaw(source, target, length);
        return;
    }
    if (!FiltersSupported(filters)) return;

    // A "/Length" beyond the end of the source fails with the read error,
    // and one that "endstream" does not follow gives nothing: both are
    // told before a byte of the data is copied or decoded.
    if (length > DataLeft(source)) throw EReadError(kMsgReadError);
    const int64_t start = source.Position();
    const int64_t end = start + length;
    source.SetPosition(end);

    // Some writers count the line end before "endstream" in the length;
    // left in, it would follow the zlib data and make inflating fail.
    if (filters[0] == kFlate) {
        const uint8_t next = source.ReadByte();
        if (next != kLF && next != kCR) {
            auto byteAt = [&](int64_t position) {
                source.SetPosition(position);
                return source.ReadByte();
            };
            const uint8_t last = byteAt(end - 1);
            if (last == kCR || last == kLF) {
                --length;
                if (last == kLF && length > 0 && byteAt(start + length - 1) == kCR) --length;
            }
        }
        source.SetPosition(end);
    }

    std::string token;
    ReadToken(source, token);
    if (token != "endstream") return;
    const int64_t after = source.Position();

    try {
        if (filters.size() == 1 && filters[0] == kFlate) {
            // Inflated where it lies: the data is never held raw, so a
            // stream costs what it decodes to, however long it is.
            TStreamPart data(source, start, length);
            FlateDecodeStream(data, target, &complete);
        } else {
            source.SetPosition(start);
            TMemoryStream copy;
            copy.CopyFrom(source, length);
            copy.SetPosition(0);
            ApplyFilters(copy, length, filters, target, &complete);
        }
    } catch (const std::exception&) {
        // The caller judges the outcome by what reached the target.
    }
    source.SetPosition(after);
}

}  // namespace pq
