#pragma once
// The stream objects the object table itself depends on: cross-reference
// streams and object streams. Their dictionaries are read whole by the
// parser, because their entries decide how the bytes after "stream" are to
// be taken.

#include <cstdint>
#include <string>

#include "objects/PDFObjectSource.h"

namespace pq {

// A stream object as far as its dictionary: the object number from its
// header, the dictionary, and where the data after "stream" begins.
struct TStreamObjectHead {
    int32_t FNumber = -1;
    TPDFObject FDictionary;
    int64_t FDataStart = -1;
};

// Reads "n g obj << ... >> stream" at the stream's position. Returns false
// when the bytes there are not an object header followed by a dictionary
// and "stream".
bool ReadStreamObjectHead(TStream& stream, TStreamObjectHead& head);

// A direct integer of the dictionary, or def when the value is anything else.
int64_t IntegerOf(const TPDFObject& dictionary, const char* key, int64_t def);

// The raw bytes decoded through /Filter and the predictor of /DecodeParms.
// A filter this reader cannot apply, data that does not inflate and rows
// the predictor cannot take all fail with message (predictor faults of a
// cross-reference stream with their own). With wanted at 0 or more, plain
// Flate data is inflated only as far as the first wanted bytes after the
// predictor need.
std::string DecodeStreamBody(TPDFObjectSource& objects, const std::string& raw, const TPDFObject& dictionary,
                             TErrorCode message, TErrorCode predictorMessage, int64_t wanted = -1);

}  // namespace pq
