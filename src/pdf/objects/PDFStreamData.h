#pragma once
// Stream data of an object: read, decrypted and decoded through its filters.

#include <cstdint>
#include <string>

#include "objects/PDFFilter.h"
#include "objects/PDFSecurity.h"
#include "syntax/PDFObject.h"
#include "syntax/Stream.h"

namespace pq {

// Source stands on the line end after the keyword "stream". Appends the
// decoded data to target; decoding errors never leave this routine. With a
// key the data is decrypted before the filters; data that does not decrypt
// is handled as data that does not decode. whole, when given, tells
// whether all of the data arrived and decoded to its end: a cut or damaged
// stream leaves what it gave in target, and only this tells it apart.
// limit: the most its use can need; decoding stops once any filter's
// output passes it, without decoding the rest, and the data is not whole.
void ReadStreamData(TStream& source, TStream& target, int64_t length, const TStringList& filters,
                    const TObjectKey* key = nullptr, bool* whole = nullptr, int64_t limit = kMaxInflatedSize);

// Filtered data as it lies in the file, for decoding away from the file:
// its reading needs the document, its decoding (most of the work) does not,
// so another thread may do it.
struct TEncodedData {
    bool Pending = false;  // false: ReadStreamData left nothing to decode
    std::string Bytes;
    TStringList Filters;
    int64_t Limit = 0;
};
// ReadStreamData, but unencrypted data under filters is copied into later
// as it is and not decoded: DecodeData gives what ReadStreamData would
// have appended then. Anything else is read as ReadStreamData reads it.
void ReadStreamData(TStream& source, TStream& target, int64_t length, const TStringList& filters, const TObjectKey* key,
                    bool* whole, int64_t limit, TEncodedData& later);
// Appends the decoded data to target; whole as for ReadStreamData. The
// bytes are given up.
void DecodeData(TEncodedData& data, TStream& target, bool* whole);
bool FiltersSupported(const TStringList& filters);
// data is positioned at 0; any list of the supported filters, applied in
// order. Returns how far target's position advanced. whole and limit as for
// ReadStreamData. Raises when a filter fails (damaged zlib data); what the
// filters gave before stays in target, and whole stays false.
int64_t ApplyFilters(TMemoryStream& data, int64_t length, const TStringList& filters, TStream& target,
                     bool* whole = nullptr, int64_t limit = kMaxInflatedSize);

}  // namespace pq
