#pragma once
// Reads PDF values from a stream into TPDFObject: one value at the stream's
// position, or a whole indirect object "n g obj ... endobj" whose stream
// data, if any, is left in the file and given by its position.

#include <cstdint>

#include "PDFObject.h"
#include "PDFSecurity.h"
#include "Stream.h"

namespace pq {

// Arrays and dictionaries nest a handful of levels in real files (a font's
// /W array in an array, an annotation's appearance dictionaries); deeper
// nesting only ever comes from damaged or hostile files. The parser keeps
// its own stack, so the bound guards memory, not the call stack.
inline constexpr int32_t kMaxParseDepth = 256;
// Values in one object. The largest real objects are CID fonts' width
// arrays and name trees, tens of thousands of numbers; this leaves ample
// room while a value of some 100 bytes keeps one object below about 200 MB.
inline constexpr int64_t kMaxParseValues = int64_t{1} << 21;

struct TIndirectObject {
    int32_t Number = -1;
    int32_t Generation = 0;
    TPDFObject Value;
    // Where the data after "stream" and its line end begins; -1 for an
    // object that is no stream.
    int64_t DataStart = -1;
};

class TPDFParser {
public:
    // With key.Security set, strings are decrypted with the key of the
    // object key names (ReadIndirect takes the number and generation from
    // the object's header).
    explicit TPDFParser(TStream& stream, TObjectKey key = {}) : FStream(stream), FKey(key) {}

    // The value at the stream's position. Throws Exception(kMsgObjectRead)
    // on bytes that are no value, kMsgNestingDepth past kMaxParseDepth and
    // kMsgTooMuchData past kMaxParseValues; EReadError at the data's end.
    TPDFObject ReadValue();
    // "n g obj", its value and, after a dictionary, "stream" if it follows.
    TIndirectObject ReadIndirect();

private:
    TStream& FStream;
    TObjectKey FKey;
};

}  // namespace pq
