#pragma once
// TPDFQuarrier, which analyses one font dictionary into a font record
// (fonts/PDFFontRecords.h) and extracts an embedded font program.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/PDFFontRecords.h"
#include "fonts/PDFStreamDecoder.h"
#include "objects/PDFObjectSource.h"
#include "syntax/Stream.h"

namespace pq {

// Six capital letters and "+" at the start of a font name.
bool HasSubsetTag(std::string_view name);

// The most a font program's stream may decode to. The largest programs
// embedded whole, CJK fonts of tens of thousands of glyphs, stay under
// 25 MB; data that passes this is a bomb or damage, and decoding stops
// there: inflating zeros runs at some 400 MB a second, so a 300 KB file
// whose program inflates a thousandfold ends within a tenth of a second.
inline constexpr int64_t kMaxFontProgramSize = int64_t{32} << 20;
// The most one CMap stream may decode to: a line of under a hundred bytes
// for each of 65,536 codes stays under 7 MB, and the largest predefined
// CMap written out takes 330 KB.
inline constexpr int64_t kMaxCMapStreamSize = int64_t{16} << 20;
// The most the CMap streams of one document may decode to together. A run
// keeps the CMap text of every font it lists, and a file of many small
// streams that each inflate to the size above would hold gigabytes; the
// ToUnicode CMaps of a document of thousands of subset fonts take some
// tens of MB. Streams past it decode no further and are not whole.
inline constexpr int64_t kMaxCMapTextSize = int64_t{128} << 20;

// What extracting a font program found besides the bytes.
struct TFontFileInfo {
    // The data arrived and decoded to its end.
    bool Whole = false;
    // The stream dictionary's "/Subtype", slash included; empty when absent.
    std::string Subtype;
};

class TPDFQuarrier {
public:
    // Raises for a missing source, or one whose open failed or whose
    // encryption it could not undo.
    explicit TPDFQuarrier(TPDFObjectSource* objects);

    // Appends the decoded data of stream object n to target, at most
    // kMaxFontProgramSize bytes; info, when given, receives whether it
    // decoded whole and the stream's subtype.
    void ExtractFontFile(TMemoryStream& target, int32_t n, TFontFileInfo* info = nullptr);
    // The same for any stream object, at most limit bytes (content streams).
    void ExtractStreamData(TMemoryStream& target, int32_t n, int64_t limit, TFontFileInfo* info = nullptr);
    // ExtractFontFile with filtered data left in later, undecoded: DecodeData
    // (on any thread, the document not needed) gives what ExtractFontFile
    // would have appended, and whether it decoded whole.
    void ExtractFontFile(TMemoryStream& target, int32_t n, TFontFileInfo& info, TEncodedData& later);
    // Raises only for an object number outside the table.
    std::unique_ptr<TPDFFontResource> DecodeFont(const std::string& name, int32_t n);
    // A font dictionary written in place in a resource dictionary: the
    // record carries key (see IsDirectResource) instead of an object number.
    std::unique_ptr<TPDFFontResource> DecodeDirectFont(const std::string& name, int32_t key, const TPDFObject& dict);

private:
    TPDFObjectSource& FObjects;
    // What reading an encoding or ToUnicode object adds to a record: fonts
    // of a run share such objects by the thousand, and each decoded copy
    // cost time and memory. The result depends on the object alone, so it
    // is read once and its CMap bytes are shared.
    struct TSubObjectResult {
        std::string Encoding;  // kEncodingUnset when the reader set none
        std::shared_ptr<TMemoryStream> CMap;
        bool CMapPartial = false;
        bool Failed = false;
    };
    std::unordered_map<int32_t, TSubObjectResult> FEncodingObjects;
    std::unordered_map<int32_t, TSubObjectResult> FToUnicodeObjects;
    template <typename Read>
    void ApplySubObject(std::unordered_map<int32_t, TSubObjectResult>& known, int32_t n, const TKeySet* keys,
                        TPDFFontResource& record, Read&& read);
    // What the CMap streams read so far leave of kMaxCMapTextSize.
    int64_t FCMapBytesLeft = kMaxCMapTextSize;
    // Makes record.FCMap a buffer of the record's own before it grows.
    static void OwnCMap(TPDFFontResource& record);

    // The readers of a font dictionary's values. Each takes the value as
    // the dictionary holds it, in place or by reference; object is the
    // object the dictionary belongs to (for its stream data), null for one
    // written in place in another.
    void ReadFont(const TPDFObject& dict, const TIndirectObject* object, TPDFFontResource& record);
    void ReadEncoding(const TPDFObject& value, TPDFFontResource& record);
    void ReadEncodingDict(const TPDFObject& dict, const TIndirectObject* object, TPDFFontResource& record);
    void ReadToUnicodeObject(int32_t n, TPDFFontResource& record);
    void ReadFontDescriptor(const TPDFObject& value, TPDFFontResource& record);
    void ReadFontDescriptorDict(const TPDFObject& dict, const TIndirectObject* object, TPDFFontResource& record);
    // value is null, or a reference to an object that is null or free.
    bool IsNullValue(const TPDFObject& value);
    void ReadDescendantFonts(const TPDFObject& value, TPDFFontResource& record);
    void ReadDescendantFontObject(int32_t n, TPDFFontResource& record);
    void ReadDescendantFont(const TPDFObject& dict, TPDFFontResource& record);

    // Object n's value; a sub-reader's key scope covers its stream data.
    TIndirectObject LoadObject(int32_t n, const TKeySet* keys = nullptr);
    // A "/Filter" value: a name, an array of them, or either by reference.
    void FiltersOf(const TPDFObject& dict, TStringList& filters);
    // Appends the decoded stream data of object, as a piece of CMap text.
    void AppendStreamToCMap(const TIndirectObject& object, TPDFFontResource& record);
    // Reads object's stream data into target with the dictionary's length
    // and filters; whole and limit as for ReadStreamData.
    void ReadObjectData(const TIndirectObject& object, TStream& target, bool* whole, int64_t limit,
                        TEncodedData* later = nullptr);
    void ExtractStreamData(TMemoryStream& target, int32_t n, int64_t limit, TFontFileInfo* info, TEncodedData* later);

    // The object whose stream data is being read, for the key that
    // decrypts it; a scope sets it for a nested object and restores it.
    TObjectKey FKey;
    class TKeyScope;
    const TObjectKey* CurrentKey() const { return FKey.Security ? &FKey : nullptr; }
};

std::string RemoveSlashes(const std::string& text);
std::string DecodeNameEscapes(const std::string& text);

}  // namespace pq
