#pragma once
// Rebuilding the object table of a file whose cross-reference sections
// cannot be read: a "startxref" a few bytes off, entries shifted by an edit,
// a "/Prev" into nowhere, a table cut short, line ends changed in transfer.
// One pass over the file finds every "n g obj" header (the last one of a
// number wins, as an update would), the trailers and the cross-reference
// and object streams; the object source then reads the sections found and
// opens the file as usual on the table they give. The same pass corrects a
// single wrong entry of a sound table.

#include <cstdint>
#include <utility>
#include <vector>

#include "objects/PDFObjectTable.h"
#include "syntax/PDFObject.h"
#include "syntax/Stream.h"

namespace pq {

// What the pass over a file found. The pass runs at most once per file,
// when first needed: most files never need it, and one that does needs it
// only once however many entries it corrects.
class TPDFObjectScan {
public:
    // A section the pass found: the bytes after a "trailer", or the header
    // of a cross-reference stream.
    struct TSection {
        int64_t Position;
        bool Stream;
    };

    // Forgets the file and what its pass found.
    void Clear();
    // The file's size, past which no header or trailer is taken.
    void SetFileEnd(int64_t end) { FEnd = end; }
    // The pass over the stream, unless it ran already; the stream's
    // position is kept. The stream is the object source's as it stands
    // when the pass is first needed (its owner may put another in front of
    // the file's), so it is given with each question, never kept.
    void Run(TStream& stream);

    // Where the last header of object n starts; -1 when the file has none.
    int64_t HeaderOffset(int64_t n) const {
        return n >= 0 && static_cast<size_t>(n) < FOffsets.size() ? FOffsets[static_cast<size_t>(n)] : -1;
    }
    // Every number's last header (-1: none), up to the highest number that
    // has one: empty when no header was found.
    const std::vector<int64_t>& HeaderOffsets() const { return FOffsets; }
    // The trailers and cross-reference streams, newest first, as the
    // "/Prev" chain would read them: by their place in the file.
    std::vector<TSection> SectionsNewestFirst() const;
    // The trailer dictionary whose bytes start at position; null when it is
    // damaged or cut short.
    TPDFObject TrailerAt(TStream& stream, int64_t position) const;
    // Object streams by number and header position, in file order.
    const std::vector<std::pair<int32_t, int64_t>>& ObjectStreams() const { return FObjectStreams; }

    // The headers found win over a rebuilt table's entries of objects
    // outside object streams; numbers nobody places are free.
    void PlaceHeaders(TPDFObjectTable& table) const;
    // A rebuilt table's entries need no check of their own.
    void MarkChecked(int32_t count) { FEntryChecked.assign(static_cast<size_t>(count), true); }
    // The table's entry of object n, the stream standing at its offset,
    // checked on its first use: when no "n g obj" header stands there, it
    // is corrected from the pass and the stream moved to the header found.
    void CheckEntry(TStream& stream, TPDFObjectTable& table, int32_t n);

private:
    int64_t FEnd = 0;
    bool FScanned = false;
    // The offset of each object's last header (-1: none), where trailers
    // and cross-reference streams stand.
    std::vector<int64_t> FOffsets;
    std::vector<int64_t> FTrailers;
    std::vector<int64_t> FXrefStreams;
    std::vector<std::pair<int32_t, int64_t>> FObjectStreams;
    std::vector<bool> FEntryChecked;
};

}  // namespace pq
