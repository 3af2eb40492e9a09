#pragma once
// The object table: where each object of a document stands. One entry per
// object number, of one kind: free, in the file at an offset (with its
// generation), compressed in an object stream at an index, or laid out from
// its object stream in the region the object source's stream shows behind the
// file. The sections of the file (classic tables, cross-reference streams,
// the rebuild's scan) fill it through the setters; the newest section
// reads first, so an entry once set is kept.

#include <cstdint>
#include <string>
#include <vector>

#include "syntax/Stream.h"

namespace pq {

// The PDF 1.4 reference allows 8,388,607 indirect objects. Every reader of
// the object table (sections, cross-reference streams, the rebuilt table)
// holds to it, so that no number taken from the file sizes the table past it.
inline constexpr int64_t kMaxObjects = 8388607;

enum class TEntryKind : uint8_t {
    // No section names the number, or the entry named nothing usable (a
    // compressed object its stream did not deliver).
    Missing,
    Free,
    InFile,
    Compressed,
    // Laid out from its object stream: its offset, where its first byte
    // stands in the stream's decoded data, lies behind the file.
    Laid,
};

class TPDFObjectTable {
public:
    void Clear();
    // The number of entries; every kind of section widens the table to the
    // numbers it names.
    int32_t Count() const { return static_cast<int32_t>(FKinds.size()); }
    void Grow(int64_t end);

    TEntryKind Kind(int32_t n) const {
        return Has(n) ? static_cast<TEntryKind>(FKinds[Index(n)]) : TEntryKind::Missing;
    }
    // An older section does not overwrite what a newer one set.
    bool IsSet(int32_t n) const { return Kind(n) != TEntryKind::Missing; }
    bool IsFree(int32_t n) const { return Kind(n) == TEntryKind::Free; }
    bool IsCompressed(int32_t n) const { return Kind(n) == TEntryKind::Compressed; }
    bool IsLaid(int32_t n) const { return Kind(n) == TEntryKind::Laid; }
    // The position of an object in the file or in the region; -1 for any
    // other kind.
    int64_t Offset(int32_t n) const {
        const TEntryKind kind = Kind(n);
        return kind == TEntryKind::InFile || kind == TEntryKind::Laid ? FValues[Index(n)] : -1;
    }
    // An entry of the file whose offset lies inside the first size bytes.
    bool InFileBefore(int32_t n, int64_t size) const {
        return Kind(n) == TEntryKind::InFile && FValues[Index(n)] >= 0 && FValues[Index(n)] < size;
    }
    int32_t Generation(int32_t n) const { return Kind(n) == TEntryKind::InFile ? FGenerations[Index(n)] : 0; }
    // A compressed entry's object stream and index in it.
    int32_t StreamOf(int32_t n) const { return IsCompressed(n) ? static_cast<int32_t>(FValues[Index(n)] >> 32) : -1; }
    int32_t IndexOf(int32_t n) const {
        return IsCompressed(n) ? static_cast<int32_t>(FValues[Index(n)] & 0xFFFFFFFF) : -1;
    }
    bool HasCompressed() const { return FCompressedCount > 0; }

    void SetMissing(int32_t n);
    void SetFree(int32_t n);
    void SetInFile(int32_t n, int64_t offset, int32_t generation);
    void SetCompressed(int32_t n, int32_t stream, int32_t index);
    void SetLaid(int32_t n, int64_t offset);

    // One classic subsection's count entries for the numbers from first on,
    // read from the stream's position: 20-byte lines "oooooooooo ggggg n",
    // their line ends as producers write them (CR LF, LF, CR, space and CR
    // or LF). Numbers already set keep their entries. Offsets are taken
    // plus base. Throws Exception(TErrorCode::XrefEntryCount) on an entry that
    // gives no offset.
    void ReadClassicEntries(TStream& stream, int32_t first, int32_t count, int64_t base);

private:
    bool Has(int32_t n) const { return n >= 0 && static_cast<size_t>(n) < FKinds.size(); }
    static size_t Index(int32_t n) { return static_cast<size_t>(n); }
    void SetKind(int32_t n, TEntryKind kind);
    // Flat arrays, so that a table of millions of entries costs 11 bytes
    // each: the offset, or a compressed entry's stream (high half) and
    // index (low half); the kind; the generation of an entry in the file.
    std::vector<int64_t> FValues;
    std::vector<uint8_t> FKinds;
    std::vector<uint16_t> FGenerations;
    int64_t FCompressedCount = 0;
};

}  // namespace pq
