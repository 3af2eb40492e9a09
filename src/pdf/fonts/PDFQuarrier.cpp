#include "fonts/PDFQuarrier.h"

#include <algorithm>

#include "syntax/Exceptions.h"
#include "syntax/PDFParser.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

// No name holds a space, so no reader can set this encoding text.
constexpr char kEncodingUnset[] = " ";

// A key as the readers compare it: "#xx" escapes undone.
std::string KeyOf(const std::string& written) {
    return written.find('#') == std::string::npos ? written : DecodeName(written);
}

// Where the keyword "stream" ends, from where its data starts: the stream
// data readers pass over the line end themselves, and a single byte other
// than a line end as well, as they always did.
int64_t KeywordEnd(TStream& s, int64_t dataStart) {
    const int64_t keep = s.Position();
    int64_t at = dataStart;
    auto byteAt = [&](int64_t p) {
        s.SetPosition(p);
        return s.ReadByte();
    };
    if (at > 0) {
        const uint8_t last = byteAt(at - 1);
        if (last == 0x0A) {
            --at;
            if (at > 0 && byteAt(at - 1) == 0x0D) --at;
        } else if (last == 0x0D) {
            --at;
        }
    }
    s.SetPosition(keep);
    return at;
}

}  // namespace

TPDFQuarrier::TPDFQuarrier(TPDFObjectSource* objects) : FObjects(TPDFObjectSource::Readable(objects)) {
    FKey.Security = FObjects.Security();
}

class TPDFQuarrier::TKeyScope {
public:
    TKeyScope(TPDFQuarrier& quarrier, int32_t n, int32_t generation) : FQuarrier(quarrier), FSaved(quarrier.FKey) {
        quarrier.FKey.Number = n;
        quarrier.FKey.Generation = generation;
    }
    ~TKeyScope() { FQuarrier.FKey = FSaved; }
    TKeyScope(const TKeyScope&) = delete;
    TKeyScope& operator=(const TKeyScope&) = delete;

private:
    TPDFQuarrier& FQuarrier;
    TObjectKey FSaved;
};

// --- Objects and stream data -------------------------------------------------

TIndirectObject TPDFQuarrier::LoadObject(int32_t n, const TKeySet* keys) {
    TIndirectObject object = FObjects.ReadObject(n, keys);
    // The number asked for, whatever the header says: it names the object
    // in the records and its stream data's key, as it always did.
    object.Number = n;
    return object;
}

void TPDFQuarrier::FiltersOf(const TPDFObject& dict, TStringList& filters) {
    const TPDFObject* value = &dict.Get("/Filter");
    TIndirectObject referenced;
    if (value->IsReference()) {
        const int32_t n = value->ObjectNumber();
        if (n <= 0 || !FObjects.HasOffset(n)) return;
        referenced = LoadObject(n);
        // Only an array is taken from another object, as a filter list.
        if (!referenced.Value.IsArray()) return;
        value = &referenced.Value;
    }
    if (value->IsName()) {
        filters.push_back(value->Text());
    } else if (value->IsArray()) {
        for (const TPDFObject& item : value->Items())
            if (item.IsName()) filters.push_back(item.Text());
    }
}

void TPDFQuarrier::ReadObjectData(const TIndirectObject& object, TStream& target, bool* whole, int64_t limit,
                                  TEncodedData* later) {
    TStringList filters;
    FiltersOf(object.Value, filters);
    // Whole, however large: one past the file fails as such in the reader.
    const int64_t length = FObjects.LengthValue(object.Value.Get("/Length"));
    TStream& s = *FObjects.Stream();
    TPositionKeeper keep(s);
    s.SetPosition(KeywordEnd(s, object.DataStart));
    if (later)
        ReadStreamData(s, target, length, filters, CurrentKey(), whole, limit, *later);
    else
        ReadStreamData(s, target, length, filters, CurrentKey(), whole, limit);
    keep.Restore();
}

void TPDFQuarrier::AppendStreamToCMap(const TIndirectObject& object, TPDFFontResource& record) {
    OwnCMap(record);
    TMemoryStream& cmap = *record.FCMap;
    cmap.SetPosition(cmap.Size());
    cmap.WriteBuffer("\n\n", 2);
    bool whole = false;
    const int64_t before = cmap.Size();
    ReadObjectData(object, cmap, &whole, std::min(kMaxCMapStreamSize, FCMapBytesLeft));
    FCMapBytesLeft -= cmap.Size() - before;
    if (!whole) record.FCMapPartial = true;
}

void TPDFQuarrier::OwnCMap(TPDFFontResource& record) {
    if (!record.FCMap)
        record.FCMap = std::make_shared<TMemoryStream>();
    else if (record.FCMap.use_count() > 1)
        record.FCMap = std::make_shared<TMemoryStream>(record.FCMap->Data());
}

template <typename Read>
void TPDFQuarrier::ApplySubObject(std::unordered_map<int32_t, TSubObjectResult>& known, int32_t n, const TKeySet* keys,
                                  TPDFFontResource& record, Read&& read) {
    auto found = known.find(n);
    if (found == known.end()) {
        // The reader runs on a blank record; what it sets there, up to an
        // error included, is what it would have set on any record.
        TPDFFontResource blank(record.FName, record.FObjectNumber);
        blank.FEncoding = kEncodingUnset;
        TSubObjectResult result;
        try {
            const TIndirectObject object = LoadObject(n, keys);
            TKeyScope scope(*this, n, object.Generation);
            read(object, blank);
        } catch (const std::exception&) {
            result.Failed = true;
        }
        result.Encoding = std::move(blank.FEncoding);
        result.CMap = std::move(blank.FCMap);
        result.CMapPartial = blank.FCMapPartial;
        found = known.emplace(n, std::move(result)).first;
    }
    const TSubObjectResult& result = found->second;
    if (result.Encoding != kEncodingUnset) record.FEncoding = result.Encoding;
    if (result.CMap) {
        if (!record.FCMap) {
            record.FCMap = result.CMap;
        } else {
            OwnCMap(record);
            TMemoryStream& cmap = *record.FCMap;
            cmap.SetPosition(cmap.Size());
            cmap.WriteBuffer(result.CMap->Memory(), result.CMap->Size());
        }
    }
    if (result.CMapPartial) record.FCMapPartial = true;
    if (result.Failed) throw Exception(TErrorCode::ObjectRead);
}

namespace {

// The keys each reader takes; the values of the others (widths, boxes,
// metrics) are passed over unbuilt.
const TKeySet kFontKeys = {"/Encoding", "/FontDescriptor", "/DescendantFonts", "/Subtype",
                           "/BaseFont", "/ToUnicode",      "/Length",          "/Filter"};
const TKeySet kEncodingKeys = {"/Differences", "/CMapName", "/UseCMap", "/Length", "/Filter"};
const TKeySet kStreamKeys = {"/Length", "/Filter"};
const TKeySet kDescriptorKeys = {"/FontName", "/FontFile", "/FontFile2", "/FontFile3"};
const TKeySet kDescendantKeys = {"/FontDescriptor"};
const TKeySet kFontFileKeys = {"/Length", "/Filter", "/Subtype"};
// Whether an object is null needs none of its values.
const TKeySet kNoKeys = {};

// A reference the font readers follow: object 0 is the free list's head
// and never a font's part.
bool IsPartReference(const TPDFObject& value, const TPDFObjectSource& objects) {
    return value.IsReference() && value.ObjectNumber() > 0 && objects.IsValidObjectNumber(value.ObjectNumber());
}

}  // namespace

// --- Encoding ----------------------------------------------------------------

void TPDFQuarrier::ReadEncoding(const TPDFObject& value, TPDFFontResource& record) {
    if (value.IsName()) {
        record.FEncoding = value.Text();
    } else if (value.IsDictionary()) {
        ReadEncodingDict(value, nullptr, record);
    } else if (IsPartReference(value, FObjects)) {
        ApplySubObject(FEncodingObjects, value.ObjectNumber(), &kEncodingKeys, record,
                       [this](const TIndirectObject& object, TPDFFontResource& blank) {
                           // A name kept in an object of its own is the name.
                           if (object.Value.IsName())
                               blank.FEncoding = object.Value.Text();
                           else if (object.Value.IsDictionary())
                               ReadEncodingDict(object.Value, &object, blank);
                       });
    }
}

void TPDFQuarrier::ReadEncodingDict(const TPDFObject& dict, const TIndirectObject* object, TPDFFontResource& record) {
    for (const auto& [written, value] : dict.Entries()) {
        const std::string key = KeyOf(written);
        if (key == "/Differences") {
            // Differences make the encoding the font's own, whatever it
            // starts from; nothing after the key was ever read, the data of
            // an embedded CMap included.
            record.FEncoding = kTextCustom;
            return;
        }
        if (key == "/CMapName") {
            if (value.IsName()) record.FEncoding = value.Text();
        } else if (key == "/UseCMap") {
            // A named CMap is one of the predefined ones, which are not in
            // the file; one given by reference is appended like ToUnicode.
            if (value.IsReference() && FObjects.IsValidObjectNumber(value.ObjectNumber()))
                ReadToUnicodeObject(value.ObjectNumber(), record);
        }
    }
    // An embedded CMap's stream data is appended as the font's CMap text.
    if (object && object->DataStart >= 0) AppendStreamToCMap(*object, record);
}

// --- ToUnicode ---------------------------------------------------------------

void TPDFQuarrier::ReadToUnicodeObject(int32_t n, TPDFFontResource& record) {
    ApplySubObject(FToUnicodeObjects, n, &kStreamKeys, record,
                   [this](const TIndirectObject& object, TPDFFontResource& blank) {
                       // A dictionary without data (or given in place) holds no CMap text.
                       if (object.Value.IsDictionary() && object.DataStart >= 0) AppendStreamToCMap(object, blank);
                   });
}

// --- Font descriptor ---------------------------------------------------------

void TPDFQuarrier::ReadFontDescriptor(const TPDFObject& value, TPDFFontResource& record) {
    if (value.IsDictionary()) {
        ReadFontDescriptorDict(value, nullptr, record);
    } else if (IsPartReference(value, FObjects)) {
        // A descriptor that cannot be read, or is no dictionary, fails the
        // font: whether the font is embedded cannot be told.
        const TIndirectObject object = LoadObject(value.ObjectNumber(), &kDescriptorKeys);
        if (!object.Value.IsDictionary()) throw Exception(TErrorCode::ObjectRead, value.ObjectNumber());
        ReadFontDescriptorDict(object.Value, &object, record);
    }
}

bool TPDFQuarrier::IsNullValue(const TPDFObject& value) {
    if (value.IsNull()) return true;
    if (!value.IsReference()) return false;
    // A number outside the table is a damaged reference, reported as such;
    // an entry of the table that is free (object 0 always is) says there is
    // no object.
    const int32_t n = value.ObjectNumber();
    if (!FObjects.IsValidObjectNumber(n)) return false;
    if (n == 0 || !FObjects.HasOffset(n)) return true;
    // An object that does not parse is no null: the program is damaged.
    try {
        return LoadObject(n, &kNoKeys).Value.IsNull();
    } catch (const std::exception&) {
        return false;
    }
}

void TPDFQuarrier::ReadFontDescriptorDict(const TPDFObject& dict, const TIndirectObject* object,
                                          TPDFFontResource& record) {
    for (const auto& [written, value] : dict.Entries()) {
        const std::string key = KeyOf(written);
        if (key == "/FontName") {
            // Some producers give the name as a string: its text is the
            // name (the parser has decrypted it in an encrypted file).
            if (value.IsName() || value.IsString()) record.FBaseFont = value.Text();
        } else if (key == "/FontFile" || key == "/FontFile2" || key == "/FontFile3") {
            // The key marks the font embedded, as it always did, unless its
            // value is null: written so, or a reference to an object that
            // is null or free, which is an absent key.
            // The last one with a valid reference names the program.
            if (IsNullValue(value)) continue;
            record.FEmbedded = true;
            if (IsPartReference(value, FObjects)) {
                record.FFontFileID = value.ObjectNumber();
                record.FFontFileKey = key.substr(1);
            }
        }
    }
    if (object && object->DataStart >= 0) {
        // The descriptor carries the font program as its own data.
        record.FEmbedded = true;
        record.FFontFileID = object->Number;
    }
}

// --- Descendant font -----------------------------------------------------------

void TPDFQuarrier::ReadDescendantFonts(const TPDFObject& value, TPDFFontResource& record) {
    // The first descendant alone: a composite font has exactly one.
    if (value.IsArray()) {
        if (value.Items().empty()) return;
        const TPDFObject& first = value.Items().front();
        if (first.IsDictionary())
            ReadDescendantFont(first, record);
        else if (IsPartReference(first, FObjects))
            ReadDescendantFontObject(first.ObjectNumber(), record);
    } else if (value.IsDictionary()) {
        ReadDescendantFont(value, record);
    } else if (IsPartReference(value, FObjects)) {
        // An array that is not in the file names no descendant: the font
        // is listed as one without any.
        if (!FObjects.HasOffset(value.ObjectNumber())) return;
        const TIndirectObject array = LoadObject(value.ObjectNumber());
        if (!array.Value.IsArray()) return;
        for (const TPDFObject& item : array.Value.Items()) {
            if (item.IsReference() && FObjects.IsValidObjectNumber(item.ObjectNumber())) {
                ReadDescendantFontObject(item.ObjectNumber(), record);
                return;
            }
        }
    }
}

void TPDFQuarrier::ReadDescendantFontObject(int32_t n, TPDFFontResource& record) {
    // A free or missing descendant is no descendant; reading it would fail
    // the whole font.
    if (!FObjects.HasOffset(n)) return;
    const TIndirectObject object = LoadObject(n, &kDescendantKeys);
    if (object.Value.IsDictionary()) ReadDescendantFont(object.Value, record);
}

void TPDFQuarrier::ReadDescendantFont(const TPDFObject& dict, TPDFFontResource& record) {
    // Its name and type are the composite font's business; the descriptor
    // tells the name of the program and whether it is embedded.
    for (const auto& [written, value] : dict.Entries())
        if (KeyOf(written) == "/FontDescriptor") ReadFontDescriptor(value, record);
}

// --- Font dictionary -----------------------------------------------------------

void TPDFQuarrier::ReadFont(const TPDFObject& dict, const TIndirectObject* object, TPDFFontResource& record) {
    // In the order of the file: the record keeps what was read before an
    // error, and an encoding's and a ToUnicode's CMap texts follow each
    // other as their keys do.
    for (const auto& [written, value] : dict.Entries()) {
        const std::string key = KeyOf(written);
        if (key == "/Encoding") {
            ReadEncoding(value, record);
        } else if (key == "/FontDescriptor") {
            ReadFontDescriptor(value, record);
        } else if (key == "/DescendantFonts") {
            ReadDescendantFonts(value, record);
        } else if (key == "/Subtype") {
            if (value.IsName()) record.FFontType = value.Text();
        } else if (key == "/BaseFont") {
            // A descriptor's "/FontName" wins, before or after this key.
            if (record.FBaseFont == kTextUnknown && value.IsName()) record.FBaseFont = value.Text();
        } else if (key == "/ToUnicode") {
            if (IsPartReference(value, FObjects)) ReadToUnicodeObject(value.ObjectNumber(), record);
        }
    }
    // A font object that is a stream (some producers put the CMap there):
    // its data is taken as the font's CMap text.
    if (object && object->DataStart >= 0) AppendStreamToCMap(*object, record);

    if (record.FEncoding == kTextUnknown) record.FEncoding = record.FEmbedded ? kTextBuiltin : kTextStandard;
    if (record.FBaseFont == kTextUnknown) record.FBaseFont = record.FName;
    record.FFontType = RemoveSlashes(record.FFontType);
    record.FBaseFont = RemoveSlashes(record.FBaseFont);
    record.FEncoding = RemoveSlashes(record.FEncoding);
    record.FSubset = HasSubsetTag(record.FBaseFont);
    if (record.FBaseFont.find('#') != std::string::npos) {
        record.FBaseFont = DecodeNameEscapes(record.FBaseFont);
    } else {
        // A subset font's name starts with its tag, six capitals and "+".
        const size_t plus = record.FBaseFont.find('+');
        if (plus != std::string::npos) record.FBaseFont.erase(0, plus + 1);
    }
}

std::unique_ptr<TPDFFontResource> TPDFQuarrier::DecodeFont(const std::string& name, int32_t n) {
    if (!FObjects.IsValidObjectNumber(n)) throw Exception(TErrorCode::BadObjectNumber, n);
    if (!FObjects.Stream()) throw Exception(TErrorCode::BadStream);
    auto record = std::make_unique<TPDFFontResource>(name, n);
    try {
        // A free entry or one without an offset names no dictionary; what
        // lies at its stored value belongs to some other object.
        if (!FObjects.HasOffset(n)) throw Exception(TErrorCode::ObjectRead, n);
        const TIndirectObject object = LoadObject(n, &kFontKeys);
        TKeyScope scope(*this, n, object.Generation);
        // Any other value is read as a dictionary without keys, as it was.
        ReadFont(object.Value.IsDictionary() ? object.Value : TPDFObject::Dictionary(), &object, *record);
    } catch (const std::exception&) {
        record->FError = true;
    }
    return record;
}

std::unique_ptr<TPDFFontResource> TPDFQuarrier::DecodeDirectFont(const std::string& name, int32_t key,
                                                                 const TPDFObject& dict) {
    if (!FObjects.Stream()) throw Exception(TErrorCode::BadStream);
    auto record = std::make_unique<TPDFFontResource>(name, key);
    try {
        ReadFont(dict, nullptr, *record);
    } catch (const std::exception&) {
        record->FError = true;
    }
    return record;
}

// --- Font file -------------------------------------------------------------------

void TPDFQuarrier::ExtractFontFile(TMemoryStream& target, int32_t n, TFontFileInfo* info) {
    ExtractStreamData(target, n, kMaxFontProgramSize, info);
}

void TPDFQuarrier::ExtractFontFile(TMemoryStream& target, int32_t n, TFontFileInfo& info, TEncodedData& later) {
    later = {};
    ExtractStreamData(target, n, kMaxFontProgramSize, &info, &later);
}

void TPDFQuarrier::ExtractStreamData(TMemoryStream& target, int32_t n, int64_t limit, TFontFileInfo* info) {
    ExtractStreamData(target, n, limit, info, nullptr);
}

void TPDFQuarrier::ExtractStreamData(TMemoryStream& target, int32_t n, int64_t limit, TFontFileInfo* info,
                                     TEncodedData* later) {
    TFontFileInfo unused;
    TFontFileInfo& found = info ? *info : unused;
    found = {};
    if (!FObjects.IsValidObjectNumber(n)) return;
    // Without a position of its own the object has no data to give, and the
    // bytes at its stored value would be another object's stream.
    if (!FObjects.HasOffset(n)) return;
    TIndirectObject object;
    try {
        object = LoadObject(n, &kFontFileKeys);
    } catch (const std::exception&) {
        // An object that does not parse gives no program, as one without data.
        return;
    }
    // A compact font program says in "/Subtype" what kind it is.
    const TPDFObject& subtype = object.Value.Get("/Subtype");
    if (subtype.IsName()) found.Subtype = subtype.Text();
    if (!object.Value.IsDictionary() || object.DataStart < 0) return;
    TKeyScope scope(*this, n, object.Generation);
    ReadObjectData(object, target, &found.Whole, limit, later);
}

bool HasSubsetTag(std::string_view name) {
    if (name.size() < 7 || name[6] != '+') return false;
    for (size_t i = 0; i < 6; ++i)
        if (name[i] < 'A' || name[i] > 'Z') return false;
    return true;
}

// --- Name texts ------------------------------------------------------------------

std::string RemoveSlashes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c == '\0') break;
        if (c != '/') result.push_back(c);
    }
    return result;
}

namespace {

bool InRange(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }
bool IsLeadByte(uint8_t b) { return InRange(b, 0x80, 0x9F) || InRange(b, 0xE0, 0xFC); }
bool IsSingleByte(uint8_t b) { return InRange(b, 0x20, 0x7E) || InRange(b, 0xA1, 0xDF); }
bool IsTrailByte(uint8_t b) { return InRange(b, 0x40, 0x7E) || InRange(b, 0x80, 0xFC); }

}  // namespace

std::string DecodeNameEscapes(const std::string& text) {
    size_t end = text.find('\0');
    if (end == std::string::npos) end = text.size();
    std::string result;
    result.reserve(end);
    bool failed = false;
    int lead = -1;  // a pending Shift-JIS lead byte
    ForEachNameByte(std::string_view(text).substr(0, end), [&](TNameByte kind, uint8_t b) {
        // An escape cut off by the end of the name is dropped.
        if (kind == TNameByte::CutEscape) return false;
        if (lead >= 0) {
            failed = !IsTrailByte(b);
            result.push_back(static_cast<char>(lead));
            result.push_back(static_cast<char>(b));
            lead = -1;
        } else if (kind == TNameByte::Plain) {
            result.push_back(static_cast<char>(b));
        } else if (kind == TNameByte::Escaped && IsLeadByte(b)) {
            lead = b;
        } else if (kind == TNameByte::Escaped && IsSingleByte(b)) {
            result.push_back(static_cast<char>(b));
        } else {
            failed = true;
        }
        return !failed;
    });
    // A lead byte without its trail byte at the end is dropped.
    return failed ? text : result;
}

}  // namespace pq
