/*
 * Reads one font's dictionary into a record of facts and judges whether a composite font's CMap
 * fits its character collection. ReadFontFacts drives the work: a simple font yields its
 * descriptor's facts alone, a Type0 font also its first descendant's collection and then its
 * encoding. The encoding is either a name, settled through the predefined CMaps, or an embedded
 * stream, whose header can be kept in the caller's map between fonts. Facts are written as they
 * are found, so a later failure leaves the earlier ones standing.
 */
#include "fonts/FontFacts.h"

#include <cstdint>
#include <utility>

#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

const TKeySet kFontKeys = {"/Subtype", "/Encoding", "/DescendantFonts", "/FontDescriptor"};
const TKeySet kDescendantKeys = {"/CIDSystemInfo", "/FontDescriptor"};
const TKeySet kDescriptorKeys = {"/Flags", "/FontStretch"};
const TKeySet kCMapKeys = {"/CMapName", "/CIDSystemInfo", "/WMode", "/UseCMap", "/Length", "/Filter"};

// A reference to a part of the font: object 0 heads the free list.
bool IsPart(const TPDFObject& value, const TPDFObjectSource& objects) {
    return value.IsReference() && value.ObjectNumber() > 0 && objects.HasOffset(value.ObjectNumber());
}

// Drops the leading slash after decoding: "/Identity-H" gives "Identity-H". Callers check IsName
// first, as substr(1) throws on an empty text.
std::string NameText(const TPDFObject& name) { return DecodeName(name.Text()).substr(1); }

// Takes the dictionary directly or by reference; anything else gives the default info, which
// callers test with Known().
TCIDSystemInfo SystemInfoOf(TPDFObjectSource& objects, const TPDFObject& value) {
    TCIDSystemInfo info;
    const TPDFObject dict = objects.Resolve(value);
    if (!dict.IsDictionary()) return info;
    const auto text = [&](const char* key) {
        const TPDFObject& item = dict.Get(key);
        return item.IsString() ? item.Text() : item.IsName() ? NameText(item) : std::string();
    };
    info.Registry = text("/Registry");
    info.Ordering = text("/Ordering");
    const TPDFObject& supplement = dict.Get("/Supplement");
    // The range is checked before the cast to 32 bits: -1 or 2147483648 leaves the supplement at
    // its default.
    if (supplement.IsInteger() && supplement.IntegerValue() >= 0 && supplement.IntegerValue() <= INT32_MAX)
        info.Supplement = static_cast<int32_t>(supplement.IntegerValue());
    return info;
}

bool IsIdentityName(const std::string& name) { return name == "Identity-H" || name == "Identity-V"; }

void ApplyPredefined(const TPredefinedCMaps& cmaps, const std::string& name, TFontFacts& facts) {
    facts.CMapName = name;
    // The identity names are settled before the check for CMap data, so a font using them reads
    // even when that data is absent.
    if (IsIdentityName(name)) {
        facts.CMapKind = TCMapKind::Identity;
        facts.Vertical = name == "Identity-V";
        return;
    }
    if (!cmaps.Available()) throw Exception(TErrorCode::CMapData);
    const auto header = cmaps.HeaderOf(name);
    if (!cmaps.IsPredefined(name)) {
        // The name is already stored, so a CMap that is not found can still be reported by it.
        facts.CMapKind = TCMapKind::Missing;
        return;
    }
    facts.CMapKind = TCMapKind::Predefined;
    if (header) {
        facts.CMapCollection = header->SystemInfo;
        facts.Vertical = header->WMode == 1;
    }
}

// An embedded CMap: its dictionary's entries first, then its text's header,
// then, for the writing mode, the predefined CMap it builds on.
// The reading of one font's facts: the document's readers and what is
// known of its embedded CMaps.
struct TFactsReader {
    TPDFObjectSource& Objects;
    TPDFQuarrier& Quarrier;
    const TPredefinedCMaps& CMaps;
    // May be null; each embedded header is then read anew.
    TEmbeddedCMapHeaders* Known;
};

// Headers are keyed by the CMap's object number, so fonts sharing one CMap extract it once. An
// entry is added only after a successful read; one that throws is tried again for the next font.
TCMapHeader EmbeddedHeader(const TFactsReader& reader, int32_t n) {
    if (reader.Known) {
        const auto found = reader.Known->find(n);
        if (found != reader.Known->end()) return found->second;
    }
    TMemoryStream text;
    reader.Quarrier.ExtractFontFile(text, n);
    text.SetPosition(0);
    TCMapHeader header = ReadCMapHeader(text);
    if (reader.Known) reader.Known->emplace(n, header);
    return header;
}

void ApplyEmbedded(const TFactsReader& reader, int32_t n, const TPDFObject& dict, TFontFacts& facts) {
    TPDFObjectSource& objects = reader.Objects;
    // Set before the stream is read: if extraction throws, the CMap still counts as embedded.
    facts.CMapKind = TCMapKind::Embedded;
    const TCMapHeader header = EmbeddedHeader(reader, n);

    const TPDFObject& name = dict.Get("/CMapName");
    facts.CMapName = name.IsName() ? NameText(name) : header.Name;
    facts.CMapCollection = SystemInfoOf(objects, dict.Get("/CIDSystemInfo"));
    // The collection is replaced whole, never merged field by field from the two sources.
    if (!facts.CMapCollection.Known()) facts.CMapCollection = header.SystemInfo;

    // The first source that states a writing mode decides, even when it says horizontal: a
    // dictionary's /WMode 0 wins over a 1 in the text. HasWMode tells a written 0 from none.
    const TPDFObject wmode = objects.Resolve(dict.Get("/WMode"));
    if (wmode.IsInteger()) {
        facts.Vertical = wmode.IntegerValue() == 1;
    } else if (header.HasWMode) {
        facts.Vertical = header.WMode == 1;
    } else {
        const TPDFObject& base = dict.Get("/UseCMap");
        const std::string used = base.IsName() ? NameText(base) : header.UseCMap;
        if (IsIdentityName(used)) {
            facts.Vertical = used == "Identity-V";
        } else if (!used.empty()) {
            // Only the header of the CMap named here is asked. With no header, Vertical keeps its
            // value.
            const auto usedHeader = reader.CMaps.HeaderOf(used);
            if (usedHeader) facts.Vertical = usedHeader->WMode == 1;
        }
    }
}

void ReadEncoding(const TFactsReader& reader, const TPDFObject& value, TFontFacts& facts) {
    TPDFObjectSource& objects = reader.Objects;
    const TPredefinedCMaps& cmaps = reader.CMaps;
    // The answer unless a branch below finds better: an absent encoding, one of the wrong type or
    // one whose read throws all end as missing.
    facts.CMapKind = TCMapKind::Missing;
    if (value.IsName()) {
        ApplyPredefined(cmaps, NameText(value), facts);
        return;
    }
    if (!IsPart(value, objects)) return;
    // Read as a whole object, since DataStart is needed to tell a stream from a plain dictionary;
    // only a stream can hold an embedded CMap.
    const TIndirectObject object = objects.ReadObject(value.ObjectNumber(), &kCMapKeys);
    if (object.Value.IsName())
        ApplyPredefined(cmaps, NameText(object.Value), facts);
    else if (object.Value.IsDictionary() && object.DataStart >= 0)
        ApplyEmbedded(reader, value.ObjectNumber(), object.Value, facts);
}

// What a substitute's choice takes from the descriptor: its fixed pitch
// and its width. A descriptor that does not read leaves them unsaid.
void ReadDescriptor(TPDFObjectSource& objects, const TPDFObject& value, TFontFacts& facts) {
    const TPDFObject descriptor = objects.Resolve(value, &kDescriptorKeys);
    if (!descriptor.IsDictionary()) return;
    const TPDFObject flags = objects.Resolve(descriptor.Get("/Flags"));
    // The lowest bit marks fixed pitch: 33 (32 + 1) gives true, 32 gives false.
    if (flags.IsInteger()) facts.FixedPitch = (flags.IntegerValue() & 1) != 0;
    const TPDFObject& stretch = descriptor.Get("/FontStretch");
    if (stretch.IsName()) facts.Stretch = NameText(stretch);
}

// Accepts an array or the descendant itself. An empty array gives an object that is no dictionary,
// so the caller skips the collection and descriptor.
TPDFObject FirstDescendant(TPDFObjectSource& objects, const TPDFObject& value) {
    TPDFObject fonts = objects.Resolve(value);
    if (fonts.IsArray()) {
        if (fonts.Items().empty()) return {};
        // The element lives inside fonts, so it is copied out before fonts is overwritten.
        TPDFObject first = fonts.Items().front();
        fonts = std::move(first);
    }
    return objects.Resolve(fonts, &kDescendantKeys);
}

}  // namespace

const char* CMapKindName(TCMapKind kind) {
    switch (kind) {
        case TCMapKind::None:
            return "";
        case TCMapKind::Identity:
            return "identity";
        case TCMapKind::Predefined:
            return "predefined";
        case TCMapKind::Embedded:
            return "embedded";
        case TCMapKind::Missing:
            return "missing";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

bool TFontFacts::CMapMismatch() const {
    switch (CMapKind) {
        case TCMapKind::None:
        case TCMapKind::Identity:
            return false;
        case TCMapKind::Missing:
            return true;
        case TCMapKind::Predefined:
        case TCMapKind::Embedded:
            break;
    }
    // With either collection unknown there is nothing to compare, and no mismatch is claimed.
    if (!Collection.Known() || !CMapCollection.Known()) return false;
    if (Collection.Registry != CMapCollection.Registry || Collection.Ordering != CMapCollection.Ordering) return true;
    // A font needing a newer supplement than the CMap covers is a mismatch: font 6 with CMap 4 is,
    // font 4 with CMap 6 is not. A negative supplement on either side settles nothing.
    return Collection.Supplement >= 0 && CMapCollection.Supplement >= 0 &&
           Collection.Supplement > CMapCollection.Supplement;
}

TFontFacts ReadFontFacts(TPDFObjectSource& objects, TPDFQuarrier& quarrier, const TPDFFontResource& record,
                         const TPredefinedCMaps& cmaps, TEmbeddedCMapHeaders* known) {
    TFontFacts facts;
    if (record.FError || IsDirectResource(record.FObjectNumber) || !objects.HasOffset(record.FObjectNumber))
        return facts;
    try {
        const TPDFObject font = objects.ReadObjectValue(record.FObjectNumber, &kFontKeys);
        if (!font.IsDictionary()) return facts;
        if (!font.Get("/Subtype").NameIs("/Type0")) {
            ReadDescriptor(objects, font.Get("/FontDescriptor"), facts);
            return facts;
        }
        facts.Composite = true;
        const TPDFObject descendant = FirstDescendant(objects, font.Get("/DescendantFonts"));
        if (descendant.IsDictionary()) {
            facts.Collection = SystemInfoOf(objects, descendant.Get("/CIDSystemInfo"));
            ReadDescriptor(objects, descendant.Get("/FontDescriptor"), facts);
        }
        // Last, because it can throw CMapData or fail in a broken stream; by now the collection
        // and descriptor facts are in place.
        ReadEncoding({objects, quarrier, cmaps, known}, font.Get("/Encoding"), facts);
    } catch (const Exception& e) {
        // Absent CMap data concerns every font that needs it, not this one's bytes, so the caller
        // must hear of it.
        if (e.Code() == TErrorCode::CMapData) throw;
        // A part cut off or unreadable: the facts found before it stand.
    }
    return facts;
}

}  // namespace pq
