// Object streams (PDF 1.5 on). Each object stream that holds an object of
// the table is decoded once, while the file is opened, and its decoded data
// is shown in a region that the object source's stream shows after the last
// byte of the file. The table then gives every compressed object the place
// of its first byte in that region, and the source reads it there. The
// region is pieces: the blocks of decoded data, which are held once and
// never copied.

#include "objects/PDFObjectStreams.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "objects/DecompressionStream.h"
#include "objects/PDFObjectSource.h"
#include "objects/PDFXrefStream.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/Texts.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// The decoded data of all object streams together. Object streams hold
// dictionaries only, a few megabytes in the largest documents; the bound
// stops a file whose streams inflate to the Flate limit one after another,
// and keeps what a hostile file can make the reader hold well below what a
// font program may take.
constexpr int64_t kMaxRegionBytes = int64_t{256} << 20;
// Decoded data is held in blocks of this size: a block is filled once and
// never moved, where one growing buffer would be copied at each doubling.
constexpr int64_t kBlockBytes = int64_t{1} << 20;
// What a block takes first, before it is known to fill.
constexpr int64_t kFirstStepBytes = int64_t{64} << 10;

// One stretch of the region: a block's bytes.
struct TPiece {
    int64_t Start;  // position in the region
    int32_t Block;  // index into the blocks
    int64_t Size;
};

// The decoded data of one object stream, in blocks of kBlockBytes (the last
// one shorter), or in a single block when a filter chain other than plain
// Flate decoded it whole.
struct TDecodedStream {
    size_t FirstBlock;  // index of its first block in the region's blocks
    int64_t BlockSize;
    int64_t Size;
};

// The file followed by the decoded data of its object streams. Only reads: the
// region is complete before the stream is made.
class TObjectRegionStream : public TStream {
public:
    TObjectRegionStream(std::unique_ptr<TStream> file, std::vector<std::string> blocks,
                        const std::vector<TPiece>& pieces)
        : FFile(std::move(file)), FFileSize(FFile->Size()), FBlocks(std::move(blocks)) {
        FPieces.reserve(pieces.size());
        for (const TPiece& piece : pieces) {
            const std::string& from = FBlocks[static_cast<size_t>(piece.Block)];
            FPieces.push_back({FFileSize + piece.Start, reinterpret_cast<const uint8_t*>(from.data()), piece.Size});
            FRegionSize = piece.Start + piece.Size;
        }
        MoveTo(0);
    }
    int64_t Size() const override { return FFileSize + FRegionSize; }

protected:
    bool Fill() override {
        const int64_t position = Position();
        if (position < 0 || position >= Size()) return false;
        if (position >= FFileSize) {
            // The last piece that starts at or before the position.
            const auto after = std::upper_bound(FPieces.begin(), FPieces.end(), position,
                                                [](int64_t at, const TView& piece) { return at < piece.Start; });
            const TView& piece = *(after - 1);
            FBegin = piece.Data;
            FEnd = FBegin + piece.Size;
            FWindowStart = piece.Start;
            FCur = FBegin + (position - piece.Start);
            return true;
        }
        // The file stream's own window becomes this one's.
        return ShowWindowOf(*FFile, position, position, FFileSize - position);
    }
    void MoveTo(int64_t position) override { ClearWindow(position); }

private:
    struct TView {
        int64_t Start;  // position in the whole stream
        const uint8_t* Data;
        int64_t Size;
    };
    std::unique_ptr<TStream> FFile;
    int64_t FFileSize;
    std::vector<std::string> FBlocks;
    std::vector<TView> FPieces;
    int64_t FRegionSize = 0;
};

// The header of an object stream: n pairs "number offset" in its first
// bytes. False when they are not all there.
template <typename TByteAt>
bool ReadHeaderPairs(const TByteAt& byteAt, int64_t first, int64_t n, std::vector<std::pair<int64_t, int64_t>>& pairs) {
    int64_t at = 0;
    const int64_t end = first;
    auto isDigit = [&](int64_t i) { return byteAt(i) >= '0' && byteAt(i) <= '9'; };
    auto number = [&](int64_t& value) {
        while (at < end && IsWhite(static_cast<uint8_t>(byteAt(at)))) ++at;
        const int64_t start = at;
        value = 0;
        while (at < end && isDigit(at) && at - start < 10) value = value * 10 + (byteAt(at++) - '0');
        return at > start && (at == end || !isDigit(at));
    };
    for (int64_t i = 0; i < n; ++i) {
        int64_t number1, offset;
        if (!number(number1) || !number(offset)) return false;
        pairs.emplace_back(number1, offset);
    }
    return true;
}

// Inflates raw into blocks appended to blocks, at most limit bytes in all.
// False when the data is not valid zlib data; throws TErrorCode::TooMuchData past
// the limit. Data that ends early gives what it holds, as the stream reader
// takes it.
bool InflateToBlocks(std::string raw, int64_t limit, std::vector<std::string>& blocks, int64_t& size) {
    TMemoryStream source(std::move(raw));
    TDecompressionStream inflater(source);
    size = 0;
    for (;;) {
        // A block's first bytes, then, when they fill, room for the whole
        // block: most object streams decode to a few dozen kilobytes, and
        // a whole block cleared for each of them wrote and paged in 64 MB
        // for the 61 streams of a 3,000-page document.
        std::string block;
        for (int64_t want = kFirstStepBytes; want > 0; want = kBlockBytes - static_cast<int64_t>(block.size())) {
            const size_t have = block.size();
            if (have > 0) block.reserve(static_cast<size_t>(kBlockBytes));
            block.resize(have + static_cast<size_t>(want));
            const int32_t got = inflater.Read(block.data() + have, static_cast<int32_t>(want));
            if (got < 0) return false;
            block.resize(have + static_cast<size_t>(got));
            if (got < want) break;
        }
        const auto got = static_cast<int64_t>(block.size());
        if (got == 0) return true;
        size += got;
        if (size > limit) throw Exception(TErrorCode::TooMuchData);
        if (got < kBlockBytes) block.shrink_to_fit();
        blocks.push_back(std::move(block));
        if (got < kBlockBytes) return true;
    }
}

// Sets the source's trial flag for a scope, so that a fault of the reads
// inside throws ETableBroken and leaves the source as it is.
struct TTrialScope {
    explicit TTrialScope(bool& flag) : Flag(flag), Was(flag) { Flag = true; }
    ~TTrialScope() { Flag = Was; }
    TTrialScope(const TTrialScope&) = delete;
    TTrialScope& operator=(const TTrialScope&) = delete;
    bool& Flag;
    bool Was;
};

// What follows an object's own bytes.
constexpr std::string_view kObjectEnd = "\nendobj\n";

}  // namespace

TLaidObjectStream::TLaidObjectStream(TStream& region, int64_t start, int64_t stop)
    : FRegion(region), FStart(start), FStop(stop) {
    ClearWindow(start);
}

int64_t TLaidObjectStream::Size() const { return FStop + static_cast<int64_t>(kObjectEnd.size()); }

bool TLaidObjectStream::Fill() {
    const int64_t position = Position();
    if (position < FStart || position >= Size()) return false;
    if (position < FStop) return ShowWindowOf(FRegion, position, position, FStop - position);
    FBegin = reinterpret_cast<const uint8_t*>(kObjectEnd.data());
    FEnd = FBegin + kObjectEnd.size();
    FWindowStart = FStop;
    FCur = FBegin + (position - FStop);
    return true;
}

// One pass over the object streams that builds the region the table's
// compressed entries then point into: the pieces, the objects' ends and the bound
// on all streams together are shared by every stream of the pass, and a
// stream that fails must leave them as the streams before it left them.
void TPDFObjectSource::LoadObjectStreams() {
    if (!FTable.HasCompressed()) return;
    // The objects of an encrypted file's object streams can only be read
    // once the stream's data is decrypted; without the handler such a file
    // is refused anyway.
    if (FEncrypted && !FSecurity) return;
    TStream& s = *FStream;
    const int64_t fileSize = s.Size();

    std::vector<int32_t> streams;
    for (int32_t n = 0; n < FTable.Count(); ++n)
        if (FTable.IsCompressed(n)) streams.push_back(FTable.StreamOf(n));
    std::sort(streams.begin(), streams.end());
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());

    std::vector<std::string> blocks;
    std::vector<TPiece> pieces;
    int64_t regionSize = 0, held = 0;
    FLaidEnds.assign(static_cast<size_t>(FTable.Count()), -1);
    // A damaged object stream (data that does not decode, a header pair
    // that is no pair) gives none of its objects, and an object whose
    // place lies past the data is missing alone: the other objects of the
    // file are read, as the peers read them. Only the catalog lost so
    // makes the file unreadable; it fails with the stream then.
    int32_t catalogLostIn = -1;
    for (const int32_t number : streams) {
        // An object stream must be an object of the file itself. An entry
        // naming anything else is ignored until its object is wanted, and
        // then missing like any object no section names.
        if (!FTable.InFileBefore(number, fileSize)) continue;
        ++FObjectStreamCount;
        const size_t firstBlock = blocks.size();
        TDecodedStream decoded{firstBlock, kBlockBytes, 0};
        int64_t n = -1, first = -1;
        std::vector<std::pair<int64_t, int64_t>> pairs;
        bool tooMuch = false;
        auto byteAt = [&](int64_t i) {
            return blocks[firstBlock + static_cast<size_t>(i / decoded.BlockSize)]
                         [static_cast<size_t>(i % decoded.BlockSize)];
        };
        // The stream's data and header, or false when they do not read;
        // the faults of the reads below are the stream's alone.
        auto decode = [&] {
            TTrialScope trial(FTableTrial);
            s.SetPosition(FTable.Offset(number));
            TStreamObjectHead head;
            if (!ReadStreamObjectHead(s, head) || head.FNumber != number ||
                !head.FDictionary.Get("/Type").NameIs("/ObjStm"))
                return false;
            const TPDFObject& d = head.FDictionary;
            n = IntegerOf(d, "/N", -1);
            first = IntegerOf(d, "/First", -1);
            if (n < 0 || first < 0) return false;
            try {
                // The one place an object stream's data is read. Its objects
                // are encrypted with the stream as a whole, never one by one.
                std::string raw = ReadStreamData(head, TErrorCode::ObjectStream);
                if (FSecurity) {
                    s.SetPosition(FTable.Offset(number));
                    if (!FSecurity->DecryptStream(number, PeekGeneration(s), raw)) return false;
                }
                // Plain Flate, what producers write, is inflated into blocks;
                // any other chain is decoded whole by the stream reader's
                // filters.
                const TPDFObject& filter = d.Get("/Filter");
                const bool plainFlate =
                    !d.Has("/DecodeParms") &&
                    (filter.NameIs("/FlateDecode") ||
                     (filter.IsArray() && filter.Items().size() == 1 && filter.Items()[0].NameIs("/FlateDecode")));
                if (plainFlate) {
                    if (!InflateToBlocks(std::move(raw), kMaxRegionBytes - held, blocks, decoded.Size)) return false;
                } else {
                    std::string whole =
                        DecodeStreamBody(*this, raw, d, TErrorCode::ObjectStream, TErrorCode::ObjectStream);
                    decoded.Size = static_cast<int64_t>(whole.size());
                    decoded.BlockSize = std::max<int64_t>(decoded.Size, 1);
                    if (held + decoded.Size > kMaxRegionBytes) {
                        tooMuch = true;
                        return false;
                    }
                    blocks.push_back(std::move(whole));
                }
            } catch (const ETableBroken&) {
                return false;
            }
            // /Extends only groups streams: the table says where each object
            // lies, so a lookup never follows it, and a chain that loops or
            // names no object stream harms nothing.
            return first <= decoded.Size && n <= first && ReadHeaderPairs(byteAt, first, n, pairs);
        };
        const bool decodes = decode();
        // The bound on what all streams hold together is a bound on the
        // file, not a fault of this stream.
        if (tooMuch) Fail(TErrorCode::TooMuchData);
        if (!decodes) {
            blocks.resize(firstBlock);
            if (FTable.StreamOf(FRootID) == number && catalogLostIn == -1) catalogLostIn = number;
            continue;
        }
        held += decoded.Size;
        std::vector<int64_t> starts;
        for (const auto& [object, offset] : pairs)
            if (offset <= decoded.Size - first) starts.push_back(first + offset);
        std::sort(starts.begin(), starts.end());
        // Where the stream's data will stand in the region, if it is kept.
        const int64_t streamAt = fileSize + regionSize;
        bool used = false;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const int64_t object = pairs[i].first;
            // Only the objects the table places here: a newer section may
            // have replaced the others.
            if (object > std::numeric_limits<int32_t>::max() ||
                FTable.StreamOf(static_cast<int32_t>(object)) != number ||
                FTable.IndexOf(static_cast<int32_t>(object)) != static_cast<int64_t>(i))
                continue;
            if (pairs[i].second > decoded.Size - first) {
                if (object == FRootID && catalogLostIn == -1) catalogLostIn = number;
                continue;
            }
            const int64_t start = first + pairs[i].second;
            const auto next = std::upper_bound(starts.begin(), starts.end(), start);
            const int64_t stop = next == starts.end() ? decoded.Size : *next;
            FTable.SetLaid(static_cast<int32_t>(object), streamAt + start);
            FLaidEnds[static_cast<size_t>(object)] = streamAt + stop;
            used = true;
        }
        // A stream none of whose objects the table still names is not kept.
        if (!used) {
            blocks.resize(firstBlock);
            held -= decoded.Size;
            continue;
        }
        for (size_t block = firstBlock; block < blocks.size(); ++block) {
            const auto size = static_cast<int64_t>(blocks[block].size());
            if (size == 0) continue;
            pieces.push_back({regionSize, static_cast<int32_t>(block), size});
            regionSize += size;
        }
    }
    if (catalogLostIn != -1) Fail(TErrorCode::ObjectStream, catalogLostIn);
    // Compressed entries no object stream delivered name no object. An
    // offset past the file would now land in the region, on some other
    // object; like any offset outside the file it names no object.
    for (int32_t n = 0; n < FTable.Count(); ++n)
        if (FTable.IsCompressed(n) || (FTable.Kind(n) == TEntryKind::InFile && FTable.Offset(n) >= fileSize))
            FTable.SetMissing(n);
    FStream = std::make_unique<TObjectRegionStream>(std::move(FStream), std::move(blocks), pieces);
}

}  // namespace pq

namespace pq {

void TPDFObjectSource::RecoverCompressedObjects() {
    TStream& s = *FStream;
    // Where each number's newest definition found so far stands: its
    // header, or the object stream that holds it.
    std::vector<int64_t> definedAt(FScan.HeaderOffsets());
    std::vector<bool> fromStreams(static_cast<size_t>(FTable.Count()), false);
    for (int32_t k = 0; k < FTable.Count(); ++k) fromStreams[static_cast<size_t>(k)] = FTable.IsCompressed(k);
    for (const auto& [number, position] : FScan.ObjectStreams()) {
        // A newer header of the same number replaced this stream.
        if (FScan.HeaderOffset(number) != position) continue;
        try {
            s.SetPosition(position);
            TStreamObjectHead head;
            if (!ReadStreamObjectHead(s, head) || !head.FDictionary.Get("/Type").NameIs("/ObjStm")) continue;
            const int64_t n = IntegerOf(head.FDictionary, "/N", -1), first = IntegerOf(head.FDictionary, "/First", -1);
            if (n < 0 || first < 0 || n > first || first > FRebuildBudget) continue;
            // Plain Flate or no filter, what producers write (Flate under
            // its short name too): data that only a chain of filters decodes
            // would be decoded whole here.
            const TPDFObject& filter = head.FDictionary.Get("/Filter");
            if (!filter.IsNull() && !filter.NameIs("/FlateDecode") && !filter.NameIs("/Fl")) continue;
            // Only the header of number and offset pairs is decoded here;
            // the stream is laid out whole later if an object is wanted.
            const std::string raw = ReadStreamData(head, TErrorCode::ObjectStream);
            const std::string data = DecodeStreamBody(*this, raw, head.FDictionary, TErrorCode::ObjectStream,
                                                      TErrorCode::ObjectStream, first);
            FRebuildBudget -= first;
            if (static_cast<int64_t>(data.size()) < first) continue;
            std::vector<std::pair<int64_t, int64_t>> pairs;
            if (!ReadHeaderPairs([&](int64_t i) { return data[static_cast<size_t>(i)]; }, first, n, pairs)) continue;
            for (size_t i = 0; i < pairs.size(); ++i) {
                const int64_t object = pairs[i].first;
                if (object >= std::min(kMaxObjects, FFileEnd) || object == number) continue;
                const auto index = static_cast<size_t>(object);
                if (index >= definedAt.size()) definedAt.resize(index + 1, -1);
                GrowTable(object + 1);
                // Entries of cross-reference streams decide; a header or
                // an object stream later in the file is a newer update.
                if ((index < fromStreams.size() && fromStreams[index]) || definedAt[index] > position) continue;
                definedAt[index] = position;
                FTable.SetCompressed(static_cast<int32_t>(object), number, static_cast<int32_t>(i));
            }
        } catch (const Exception&) {
            // A damaged object stream gives none of its objects.
        }
    }
}

}  // namespace pq

namespace pq {

TLaidObjectStream TPDFObjectSource::LaidObject(int32_t n) {
    return TLaidObjectStream(*FStream, FTable.Offset(n), FLaidEnds[static_cast<size_t>(n)]);
}

}  // namespace pq
