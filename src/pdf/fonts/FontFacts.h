#pragma once
// What a prepress check asks of a composite font beyond the listing: the
// character collection its CIDFont is made for, the CMap's kind and
// collection, and the writing mode. Read on demand from the font's objects
// (a plain listing never asks), through the object source; the
// predefined CMaps' facts come from their registry.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "fonts/PDFQuarrier.h"
#include "fonts/PredefinedCMaps.h"
#include "objects/PDFObjectSource.h"

namespace pq {

enum class TCMapKind {
    None,        // a simple font: no CMap
    Identity,    // Identity-H or Identity-V
    Predefined,  // a name the registry knows
    Embedded,    // a CMap stream in the file
    Missing,     // a name that is no predefined CMap, or no usable value
};
// "identity", "predefined", "embedded", "missing"; "" for None.
const char* CMapKindName(TCMapKind kind);

struct TFontFacts {
    bool Composite = false;  // a Type0 font; the collection and CMap apply to it alone
    // The descendant CIDFont's /CIDSystemInfo, and the CMap's own (known
    // for an embedded or predefined CMap that states one).
    TCIDSystemInfo Collection;
    TCIDSystemInfo CMapCollection;
    TCMapKind CMapKind = TCMapKind::None;
    std::string CMapName;  // the name the font gives, or the stream's /CMapName; no slash
    bool Vertical = false;
    // From the font's descriptor (a composite font's: its CIDFont's), for
    // the choice of a substitute: the FixedPitch flag, and /FontStretch
    // without its slash ("" when not given).
    bool FixedPitch = false;
    std::string Stretch;
    // The CMap does not fit the CIDFont: a missing CMap, or, but under an
    // Identity CMap, Registry or Ordering differ or the CIDFont's
    // Supplement is newer than the CMap's. Only known collections are
    // compared.
    bool CMapMismatch() const;
};

// The headers of a document's embedded CMap streams read so far, by object
// number: the fonts of a document often share one CMap object.
using TEmbeddedCMapHeaders = std::unordered_map<int32_t, TCMapHeader>;

// The facts of the font of record, read from the document it was listed
// from; known, when given, keeps the embedded CMaps' headers for the next
// font of the same document. A font that could not be analysed, or one written in place in a
// resource dictionary, gives the facts of a simple font. A part that does
// not read gives what was found before it. Throws Exception(TErrorCode::CMapData)
// when a CMap name is to be judged and no predefined CMaps are installed:
// every such font would be called missing.
TFontFacts ReadFontFacts(TPDFObjectSource& objects, TPDFQuarrier& quarrier, const TPDFFontResource& record,
                         const TPredefinedCMaps& cmaps = TPredefinedCMaps::Installed(),
                         TEmbeddedCMapHeaders* known = nullptr);

}  // namespace pq
