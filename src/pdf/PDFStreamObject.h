#pragma once
// The stream objects the object table itself depends on: cross-reference
// streams and object streams. Their dictionaries are read whole, unlike
// every other object, because their entries decide how the bytes after
// "stream" are to be taken; only these two kinds of object pass through
// here.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PDFAnalyst.h"

namespace pq {

// The top-level entries of one dictionary: each key with the tokens of its
// value ("<<", ">>", "[" and "]" included for nested values; a string
// stands as one token "()" or "<...>").
class TStreamDictionary {
public:
    const std::vector<std::string>* Find(const std::string& key) const;
    bool Has(const std::string& key) const { return Find(key) != nullptr; }
    // A direct integer, or def when the value is anything else.
    int64_t Integer(const std::string& key, int64_t def) const;
    // The object number of a value "n g R", or -1.
    int32_t Reference(const std::string& key) const;
    // The name of a value that is one name, or empty.
    std::string Name(const std::string& key) const;

    std::map<std::string, std::vector<std::string>> FEntries;
};

// A stream object as far as its dictionary: the object number from its
// header and the dictionary; the stream stands after the keyword "stream".
struct TStreamObjectHead {
    int32_t FNumber = -1;
    TStreamDictionary FDictionary;
};

// Reads "n g obj << ... >> stream" at the stream's position. Returns false
// when the bytes there are not an object header followed by a dictionary
// and "stream"; raises only through the stream's read error.
bool ReadStreamObjectHead(TStream& stream, TStreamObjectHead& head);

// The bytes after "stream", as many as the stream's /Length gives (length
// resolved by the caller). Fails with message when they are not all there.
std::string ReadRawStreamBody(TPDFAnalyst& analyst, TStream& stream, int64_t length, const char* message);

// The raw bytes decoded through /Filter and the predictor of /DecodeParms.
// A filter this reader cannot apply, data that does not inflate and rows
// the predictor cannot take all fail with message (predictor faults of a
// cross-reference stream with their own).
std::string DecodeStreamBody(TPDFAnalyst& analyst, const std::string& raw, const TStreamDictionary& dictionary,
                             const char* message, const char* predictorMessage);

}  // namespace pq
