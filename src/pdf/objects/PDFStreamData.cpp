// Reading a stream object's data and decoding it through its filter list.

#include "objects/PDFStreamData.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "objects/PDFFilter.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

constexpr char kFlate[] = "/FlateDecode";
constexpr char kAsciiHex[] = "/ASCIIHexDecode";
constexpr char kAscii85[] = "/ASCII85Decode";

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

// Writes at most limit of the count bytes; false when some were left out.
bool WriteBounded(TStream& target, const void* bytes, int64_t count, int64_t limit) {
    target.Write(bytes, std::min(count, limit));
    return count <= limit;
}

// One filter of a list over in (positioned at 0), whose first length bytes
// the text decoders take; true when it decoded to its end within limit.
bool DecodeStage(const std::string& filter, TMemoryStream& in, const uint8_t* bytes, int64_t length, TStream& out,
                 int64_t limit) {
    if (filter == kFlate) {
        bool ended = false;
        FlateDecodeStream(in, out, &ended, limit);
        return ended;
    }
    if (filter == kAsciiHex) {
        std::unique_ptr<uint8_t[]> buffer;
        const int64_t count = ASCIIHexDecode(bytes, length, buffer);
        return WriteBounded(out, buffer.get(), count, limit);
    }
    TMemoryStream decoded;
    if (!ASCII85DecodeToStream(bytes, length, decoded)) return false;
    return WriteBounded(out, decoded.Memory(), decoded.Size(), limit);
}

// The data of an encrypted file: its "/Length" counts the encrypted bytes
// exactly, so nothing is trimmed, and a cut piece cannot be decrypted, so
// data that runs past the end of the source gives nothing.
void ReadEncryptedData(TStream& source, TStream& target, int64_t length, const TStringList& filters,
                       const TObjectKey& key, bool& whole, int64_t limit) {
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
        if (length > DataLeft(source)) throw EReadError(TErrorCode::ReadError);
        copy.CopyFrom(source, length);
        std::string token;
        ReadToken(source, token);
        if (!IsKeyword(token, TKeyword::EndStream)) return;
    }
    std::string data = copy.TakeData();
    if (!key.Security->DecryptStream(key.Number, key.Generation, data)) return;
    if (filters.empty()) {
        whole = WriteBounded(target, data.data(), static_cast<int64_t>(data.size()), limit);
        return;
    }
    const auto size = static_cast<int64_t>(data.size());
    TMemoryStream plain(std::move(data));
    try {
        ApplyFilters(plain, size, filters, target, &whole, limit);
    } catch (const std::exception&) {
        // The caller judges the outcome by what reached the target.
    }
}

}  // namespace

bool FiltersSupported(const TStringList& filters) {
    return std::all_of(filters.begin(), filters.end(),
                       [](const std::string& name) { return name == kFlate || name == kAsciiHex || name == kAscii85; });
}

int64_t ApplyFilters(TMemoryStream& data, int64_t length, const TStringList& filters, TStream& target, bool* whole,
                     int64_t limit) {
    if (whole) *whole = false;
    const int64_t start = target.Position();
    if (filters.empty() || !FiltersSupported(filters)) return 0;
    // Each filter decodes what the one before it gave, as far as that goes:
    // a stage cut short still hands its bytes on, for a caller that keeps
    // partial data, and the whole is whole only when every stage is. A
    // stage that fails raises, as it always did.
    bool done = true;
    TMemoryStream stages[2];
    TMemoryStream* in = &data;
    // The text decoders size their work by length; never past the bytes held.
    int64_t inLength = std::clamp<int64_t>(length, 0, data.Size());
    for (size_t i = 0; i < filters.size(); ++i) {
        const bool last = i + 1 == filters.size();
        TMemoryStream& next = stages[i % 2];
        next.Clear();
        TStream& out = last ? target : next;
        const auto* bytes = reinterpret_cast<const uint8_t*>(in->Memory());
        done = DecodeStage(filters[i], *in, bytes, inLength, out, limit) && done;
        if (last) break;
        in = &next;
        in->SetPosition(0);
        inLength = in->Size();
    }
    if (whole) *whole = done;
    return target.Position() - start;
}

namespace {

// Decodes length bytes of data (positioned at 0) through filters, catching
// what a damaged stream raises: the caller judges the outcome by what
// reached the target. Data a caller already holds in memory (held is data)
// goes to the filter list as it is, without a second copy.
void DecodeFiltered(TStream& data, int64_t length, const TStringList& filters, TStream& target, bool& complete,
                    int64_t limit, TMemoryStream* held = nullptr) {
    try {
        if (filters.size() == 1 && filters[0] == kFlate) {
            FlateDecodeStream(data, target, &complete, limit);
        } else if (held) {
            ApplyFilters(*held, length, filters, target, &complete, limit);
        } else {
            TMemoryStream copy;
            copy.CopyFrom(data, length);
            copy.SetPosition(0);
            ApplyFilters(copy, length, filters, target, &complete, limit);
        }
    } catch (const std::exception&) {
        // What reached the target stays; complete tells it was not all.
    }
}

bool CopyForLater(TStream& data, int64_t length, TEncodedData& later) {
    try {
        TMemoryStream copy;
        copy.CopyFrom(data, length);
        later.Bytes = copy.TakeData();
        later.Pending = true;
        return true;
    } catch (const std::exception&) {
        // Decoded here instead, which judges what it can read.
        return false;
    }
}

void ReadData(TStream& source, TStream& target, int64_t length, const TStringList& filters, const TObjectKey* key,
              bool* whole, int64_t limit, TEncodedData* later) {
    bool unused = false;
    bool& complete = whole ? *whole : unused;
    complete = false;
    if (length <= 0) return;

    // The line end after "stream": CR LF, a lone CR, or any single byte.
    if (source.ReadByte() == kCR && source.ReadByte() != kLF) source.Seek(-1);

    if (key && key->Security) {
        ReadEncryptedData(source, target, length, filters, *key, complete, limit);
        return;
    }

    if (filters.empty()) {
        // Data that runs past the end of the source keeps the pieces copied
        // before the short one, and is not whole.
        const int64_t count = std::min(length, limit);
        try {
            if (count > 0) target.CopyFrom(source, count);
        } catch (const EReadError&) {
            return;
        }
        complete = length <= limit;
        return;
    }
    if (!FiltersSupported(filters)) return;

    // A "/Length" beyond the end of the source fails with the read error,
    // and one that "endstream" does not follow gives nothing: both are
    // told before a byte of the data is copied or decoded. Bytes the length
    // counts after the end of the zlib data (a line end some writers count)
    // stay in: inflate stops at the end and never reads them, whereas one
    // taken away could be the checksum's last byte.
    if (length > DataLeft(source)) throw EReadError(TErrorCode::ReadError);
    const int64_t start = source.Position();
    source.SetPosition(start + length);

    std::string token;
    ReadToken(source, token);
    if (!IsKeyword(token, TKeyword::EndStream)) return;
    const int64_t after = source.Position();

    // Inflated where it lies unless it is wanted for later: the data is
    // never held raw, so a stream costs what it decodes to, however long
    // it is. Data for later is held raw only up to the size its decoding
    // may reach, so that it costs no more than its decoded bytes would.
    TStreamPart data(source, start, length);
    if (later && length <= limit && CopyForLater(data, length, *later)) {
        later->Filters = filters;
        later->Limit = limit;
    } else {
        data.SetPosition(0);
        DecodeFiltered(data, length, filters, target, complete, limit);
    }
    source.SetPosition(after);
}

}  // namespace

void ReadStreamData(TStream& source, TStream& target, int64_t length, const TStringList& filters, const TObjectKey* key,
                    bool* whole, int64_t limit) {
    ReadData(source, target, length, filters, key, whole, limit, nullptr);
}

void ReadStreamData(TStream& source, TStream& target, int64_t length, const TStringList& filters, const TObjectKey* key,
                    bool* whole, int64_t limit, TEncodedData& later) {
    later = {};
    ReadData(source, target, length, filters, key, whole, limit, &later);
}

void DecodeData(TEncodedData& data, TStream& target, bool* whole) {
    bool unused = false;
    bool& complete = whole ? *whole : unused;
    complete = false;
    if (!data.Pending) return;
    TEncodedData taken = std::exchange(data, {});
    const auto length = static_cast<int64_t>(taken.Bytes.size());
    TMemoryStream bytes(std::move(taken.Bytes));
    DecodeFiltered(bytes, length, taken.Filters, target, complete, taken.Limit, &bytes);
}

}  // namespace pq
