#pragma once
// Objects of object streams, read where they lie in the stream's decoded
// data. The object source's stream shows that data after the last byte of
// the file; the table gives each such object its first byte there, and the
// source keeps where it ends.

#include <cstdint>

#include "syntax/Stream.h"

namespace pq {

// One object of an object stream as the parser reads it: its own bytes,
// from start to stop in the stream that shows them (positions as there),
// then "endobj". An object stream marks no end of its objects; with the
// keyword, a value cut short fails as it would in the file, where "endobj"
// follows, and not as a file cut short, which would end the whole reading.
class TLaidObjectStream : public TStream {
public:
    TLaidObjectStream(TStream& region, int64_t start, int64_t stop);
    int64_t Size() const override;

protected:
    bool Fill() override;
    void MoveTo(int64_t position) override { ClearWindow(position); }

private:
    TStream& FRegion;
    int64_t FStart;
    int64_t FStop;
};

}  // namespace pq
