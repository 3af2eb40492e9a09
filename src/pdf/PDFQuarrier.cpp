#include "PDFQuarrier.h"

#include "Exceptions.h"
#include "ObjectScan.h"
#include "Texts.h"

namespace pq {

namespace {

// No token holds a space, so no scan can set this encoding text.
constexpr char kEncodingUnset[] = " ";

// The scans of a dictionary that may be given inline, inside the font's
// own object (an encoding, a descriptor, a descendant): they end at the
// dictionary's ">>" or hand "endobj" back to the scan of the font, strings
// and comments passed over. The caller reads any stream data itself.
constexpr TScanRules kInlineDictionary{.StopAtDictionaryEnd = true, .HandBackEndObj = true};

// Reads tokens up to a ">" and then one more: two ">" in a row end it. A
// dictionary's inner hexadecimal strings and nested dictionaries pass, as
// their single ">" is followed by something else.
void SkipToDoubleClose(TStream& stream) {
    std::string token;
    for (;;) {
        do {
            ReadToken(stream, token);
        } while (token != ">");
        ReadToken(stream, token);
        if (token == ">") return;
    }
}

}  // namespace

TPDFQuarrier::TPDFQuarrier(TPDFAnalyst* analyst) : FAnalyst(analyst) {
    TPDFAnalyst::RequireReadable(analyst);
    FKey.Security = analyst->FSecurity.get();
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

// --- Scanning helpers --------------------------------------------------------

void TPDFQuarrier::SkipValue(TStream& stream) {
    std::string token;
    ReadToken(stream, token);
    if (token == "[") {
        do {
            ReadToken(stream, token);
        } while (token != "]");
    } else if (token == "<") {
        SkipToDoubleClose(stream);
    }
}

bool TPDFQuarrier::IsDictionaryEnd(TStream& stream) { return AtDictionaryEnd(stream); }

void TPDFQuarrier::AppendStreamToCMap(TStream& stream, TPDFFontResource& record, int32_t length,
                                      const TStringList& filters) {
    OwnCMap(record);
    TMemoryStream& cmap = *record.FCMap;
    cmap.SetPosition(cmap.Size());
    cmap.WriteBuffer("\n\n", 2);
    bool whole = false;
    ReadStreamData(stream, cmap, length, filters, CurrentKey(), &whole);
    if (!whole) record.FCMapPartial = true;
}

void TPDFQuarrier::OwnCMap(TPDFFontResource& record) {
    if (!record.FCMap)
        record.FCMap = std::make_shared<TMemoryStream>();
    else if (record.FCMap.use_count() > 1)
        record.FCMap = std::make_shared<TMemoryStream>(record.FCMap->Data());
}

template <typename Scan>
void TPDFQuarrier::ApplySubObject(std::unordered_map<int32_t, TSubObjectResult>& known, int32_t n,
                                  TPDFFontResource& record, Scan&& scan) {
    auto found = known.find(n);
    if (found == known.end()) {
        // The scan runs on a blank record; what it sets there, up to an
        // error included, is what it would have set on any record.
        TPDFFontResource blank(record.FName, record.FObjectNumber);
        blank.FEncoding = kEncodingUnset;
        TSubObjectResult result;
        try {
            int32_t generation;
            auto copy = LoadObject(n, generation);
            TKeyScope scope(*this, n, generation);
            scan(*copy, blank);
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
            cmap.WriteBuffer(result.CMap->Memory(), static_cast<int32_t>(result.CMap->Size()));
        }
    }
    if (result.CMapPartial) record.FCMapPartial = true;
    if (result.Failed) throw Exception(kMsgObjectRead);
}

void TPDFQuarrier::SkipStreamData(TStream& stream, int32_t length) {
    if (stream.ReadByte() == 0x0D) stream.ReadByte();
    // A negative length would step back before "stream" and meet it again.
    if (length > 0) stream.Seek(length);
}

std::unique_ptr<TMemoryStream> TPDFQuarrier::LoadObject(int32_t n, int32_t& generation) {
    auto copy = FAnalyst->GetObjectStream(n);
    generation = GenerationAt(*copy);
    SkipObjectHeader(*copy);
    std::string token;
    do {
        ReadToken(*copy, token);
    } while (token != "<");
    copy->Seek(1);
    return copy;
}

// --- Encoding ----------------------------------------------------------------

void TPDFQuarrier::ReadEncoding(TStream& stream, TPDFFontResource& record) {
    std::string token;
    ReadToken(stream, token);
    if (token[0] == '/') {
        record.FEncoding = token;
    } else if (token == "<") {
        stream.Seek(1);
        ScanEncoding(stream, record);
    } else if (IsReferenceText(token)) {
        const int32_t n = StrToIntDef(token, -1);
        if (FAnalyst->IsValidObjectNumber(n)) ReadEncodingObject(n, record);
    }
}

void TPDFQuarrier::ReadEncodingObject(int32_t n, TPDFFontResource& record) {
    ApplySubObject(FEncodingObjects, n, record,
                   [this](TStream& copy, TPDFFontResource& blank) { ScanEncoding(copy, blank); });
}

void TPDFQuarrier::ScanEncoding(TStream& stream, TPDFFontResource& record) {
    int32_t length = 0;
    TStringList filters;
    std::string value;
    // An embedded CMap's stream data is appended as the font's CMap text.
    ScanObject(*FAnalyst, stream, kInlineDictionary, [&](const std::string& token) {
        if (token == "/Differences") {
            // The array is passed over up to the first ">", which need not
            // be the dictionary's end: the scan stops there all the same.
            record.FEncoding = kTextCustom;
            do {
                ReadToken(stream, value);
            } while (value != ">");
            return true;
        }
        if (token == "/CMapName") {
            ReadToken(stream, record.FEncoding);
        } else if (token == "/Length") {
            length = FAnalyst->ReadIntegerValue(stream);
        } else if (token == "/Filter") {
            FAnalyst->ReadNameList(stream, filters);
        } else if (token == "/CIDSystemInfo") {
            SkipValue(stream);
        } else if (token == "/UseCMap") {
            // A named CMap is one of the predefined ones, which are not in
            // the file; one given by reference is appended like ToUnicode.
            ReadToken(stream, value);
            if (value[0] != '/') {
                const int32_t n = StrToIntDef(value, -1);
                if (FAnalyst->IsValidObjectNumber(n)) ReadToUnicodeObject(n, record);
            }
        } else if (token == "stream") {
            AppendStreamToCMap(stream, record, length, filters);
        }
        return false;
    });
}

// --- ToUnicode ---------------------------------------------------------------

void TPDFQuarrier::ReadToUnicode(TStream& stream, TPDFFontResource& record) {
    std::string token;
    ReadToken(stream, token);
    if (token == "<") {
        stream.Seek(1);
        ScanToUnicode(stream, record);
    } else if (IsReferenceText(token)) {
        const int32_t n = StrToIntDef(token, -1);
        if (FAnalyst->IsValidObjectNumber(n)) ReadToUnicodeObject(n, record);
    }
}

void TPDFQuarrier::ReadToUnicodeObject(int32_t n, TPDFFontResource& record) {
    ApplySubObject(FToUnicodeObjects, n, record,
                   [this](TStream& copy, TPDFFontResource& blank) { ScanToUnicode(copy, blank); });
}

void TPDFQuarrier::ScanToUnicode(TStream& stream, TPDFFontResource& record) {
    int32_t length = 0;
    TStringList filters;
    // Up to "endobj" alone, handed back as the inline scans do: neither
    // strings nor comments are passed over and ">>" does not end it, as it
    // never did. A ToUnicode stream's dictionary holds no strings, and the
    // CMap text is read from the stream data, not scanned.
    constexpr TScanRules kToUnicodeKeys{.SkipStrings = false, .HandBackEndObj = true};
    ScanObject(*FAnalyst, stream, kToUnicodeKeys, [&](const std::string& token) {
        if (token == "/Length") {
            length = FAnalyst->ReadIntegerValue(stream);
        } else if (token == "/Filter") {
            FAnalyst->ReadNameList(stream, filters);
        } else if (token == "stream") {
            AppendStreamToCMap(stream, record, length, filters);
        }
        return false;
    });
}

// --- Font descriptor ---------------------------------------------------------

void TPDFQuarrier::ReadFontDescriptor(TStream& stream, TPDFFontResource& record) {
    std::string token;
    ReadToken(stream, token);
    if (token == "<") {
        stream.Seek(1);
        ScanFontDescriptor(stream, record, record.FObjectNumber);
    } else if (IsReferenceText(token)) {
        const int32_t n = StrToIntDef(token, -1);
        if (FAnalyst->IsValidObjectNumber(n)) ReadFontDescriptorObject(n, record);
    }
}

void TPDFQuarrier::ReadFontDescriptorObject(int32_t n, TPDFFontResource& record) {
    int32_t generation;
    auto copy = LoadObject(n, generation);
    TKeyScope scope(*this, n, generation);
    ScanFontDescriptor(*copy, record, n);
}

void TPDFQuarrier::ScanFontDescriptor(TStream& stream, TPDFFontResource& record, int32_t objectNumber) {
    int32_t length = 0;
    std::string value;
    ScanObject(*FAnalyst, stream, kInlineDictionary, [&](const std::string& token) {
        if (token == "/FontName") {
            ReadFontName(stream, record);
        } else if (token == "/FontFile" || token == "/FontFile2" || token == "/FontFile3") {
            record.FEmbedded = true;
            ReadToken(stream, value);
            if (IsReferenceText(value)) {
                const int32_t n = StrToIntDef(value, -1);
                if (FAnalyst->IsValidObjectNumber(n)) {
                    record.FFontFileID = n;
                    record.FFontFileKey = token.substr(1);
                }
            }
        } else if (token == "stream") {
            // The descriptor carries the font program as its own data.
            record.FEmbedded = true;
            record.FFontFileID = objectNumber;
            SkipStreamData(stream, length);
        } else if (token == "/Length") {
            length = FAnalyst->ReadIntegerValue(stream);
        } else if (token == "/Style" || token == "/FD") {
            // Their nested dictionaries and hexadecimal strings would show
            // ">" tokens that end the descriptor early.
            ReadToken(stream, value);
            if (value == "<") SkipToDoubleClose(stream);
        }
        return false;
    });
}

void TPDFQuarrier::ReadFontName(TStream& stream, TPDFFontResource& record) {
    ReadToken(stream, record.FBaseFont);
    // Some producers give the name as a string: its text is the name, and
    // in an encrypted file it is decrypted like any string of the object.
    bool string = false;
    if (record.FBaseFont == "(") {
        record.FBaseFont = ReadLiteralStringBytes(stream);
        string = true;
    } else if (record.FBaseFont == "<") {
        if (stream.ReadByte() == '<') {
            stream.Seek(-1);
            return;
        }
        stream.Seek(-1);
        record.FBaseFont = ReadHexStringBytes(stream);
        string = true;
    }
    const TObjectKey* key = CurrentKey();
    if (string && key && !FAnalyst->FromObjectStream(key->Number))
        key->Security->DecryptString(key->Number, key->Generation, record.FBaseFont);
}

// --- Descendant font -----------------------------------------------------------

void TPDFQuarrier::ReadDescendantFonts(TStream& stream, TPDFFontResource& record) {
    TStringList list;
    std::string token;
    ReadToken(stream, token);
    if (token == "[") {
        ReadToken(stream, token);
        if (token == "<") {
            stream.Seek(1);
            ScanDescendantFont(stream, record);
        } else if (IsReferenceText(token)) {
            const int32_t n = StrToIntDef(token, -1);
            if (FAnalyst->IsValidObjectNumber(n)) ReadDescendantFontObject(n, record);
        }
        while (token != "]") ReadToken(stream, token);
    } else if (token == "<") {
        stream.Seek(1);
        ScanDescendantFont(stream, record);
    } else if (IsReferenceText(token)) {
        const int32_t n = StrToIntDef(token, -1);
        // An array that is not in the file names no descendant: the font
        // is listed as one without any.
        if (FAnalyst->IsValidObjectNumber(n) && FAnalyst->HasOffset(n)) {
            FAnalyst->ReadReferenceArrayObject(n, list);
            if (!list.empty()) ReadDescendantFontObject(StrToIntDef(list.front(), -1), record);
        }
    }
}

void TPDFQuarrier::ReadDescendantFontObject(int32_t n, TPDFFontResource& record) {
    // A free or missing descendant is no descendant; reading it would fail
    // the whole font.
    if (!FAnalyst->HasOffset(n)) return;
    int32_t generation;
    auto copy = LoadObject(n, generation);
    TKeyScope scope(*this, n, generation);
    ScanDescendantFont(*copy, record);
}

void TPDFQuarrier::ScanDescendantFont(TStream& stream, TPDFFontResource& record) {
    // A descendant's stream data (it has none that matters) is jumped over.
    constexpr TScanRules kDescendantKeys{.SkipStreamData = true, .StopAtDictionaryEnd = true, .HandBackEndObj = true};
    ScanObject(*FAnalyst, stream, kDescendantKeys, [&](const std::string& token) {
        if (token == "/FontDescriptor") {
            ReadFontDescriptor(stream, record);
        } else if (token == "/CIDSystemInfo") {
            SkipValue(stream);
        }
        return false;
    });
}

// --- Font dictionary -----------------------------------------------------------

std::unique_ptr<TPDFFontResource> TPDFQuarrier::DecodeFont(const std::string& name, int32_t n) {
    if (!FAnalyst->IsValidObjectNumber(n)) throw Exception(kMsgBadObjectNumber, n);
    if (!FAnalyst->FStream) throw Exception(kMsgBadStream);
    auto record = std::make_unique<TPDFFontResource>(name, n);
    TStringList filters;
    int32_t length = 0;
    TStream& s = *FAnalyst->FStream;
    const int64_t position = s.Position();
    try {
        // A free entry or one without an offset names no dictionary; what
        // lies at its stored value belongs to some other object.
        if (!FAnalyst->HasOffset(n)) throw Exception(kMsgObjectRead, n);
        FAnalyst->SeekObject(n);
        TKeyScope scope(*this, n, GenerationAt(s));
        SkipObjectHeader(s);
        // The font's own object, up to "endobj" with strings and comments
        // passed over. ">>" does not end it, so that keys after a nested
        // dictionary are read; the stream data of an inline CMap is taken
        // here as the font's CMap text.
        constexpr TScanRules kFontKeys{};
        ScanObject(*FAnalyst, s, kFontKeys, [&](const std::string& token) {
            if (token == "/Encoding") {
                ReadEncoding(s, *record);
            } else if (token == "/FontDescriptor") {
                ReadFontDescriptor(s, *record);
            } else if (token == "/DescendantFonts") {
                ReadDescendantFonts(s, *record);
            } else if (token == "/Subtype") {
                ReadToken(s, record->FFontType);
            } else if (token == "/BaseFont") {
                // A descriptor's "/FontName" wins, before or after this key.
                if (record->FBaseFont == kTextUnknown) ReadToken(s, record->FBaseFont);
            } else if (token == "/ToUnicode") {
                ReadToUnicode(s, *record);
            } else if (token == "stream") {
                AppendStreamToCMap(s, *record, length, filters);
            } else if (token == "/Length") {
                length = FAnalyst->ReadIntegerValue(s);
            } else if (token == "/Filter") {
                FAnalyst->ReadNameList(s, filters);
            }
            return false;
        });

        if (record->FEncoding == kTextUnknown) record->FEncoding = record->FEmbedded ? kTextBuiltin : kTextStandard;
        if (record->FBaseFont == kTextUnknown) record->FBaseFont = record->FName;
        record->FFontType = RemoveSlashes(record->FFontType);
        record->FBaseFont = RemoveSlashes(record->FBaseFont);
        record->FEncoding = RemoveSlashes(record->FEncoding);
        record->FSubset = HasSubsetTag(record->FBaseFont);
        if (record->FBaseFont.find('#') != std::string::npos) {
            record->FBaseFont = DecodeNameEscapes(record->FBaseFont);
        } else {
            // A subset font's name starts with its tag, six capitals and "+".
            const size_t plus = record->FBaseFont.find('+');
            if (plus != std::string::npos) record->FBaseFont.erase(0, plus + 1);
        }
    } catch (const std::exception&) {
        record->FError = true;
    }
    s.SetPosition(position);
    return record;
}

// --- Font file -------------------------------------------------------------------

void TPDFQuarrier::ExtractFontFile(TMemoryStream& target, int32_t n, TFontFileInfo* info) {
    TFontFileInfo unused;
    TFontFileInfo& found = info ? *info : unused;
    found = {};
    if (!FAnalyst->IsValidObjectNumber(n)) return;
    // Without a position of its own the object has no data to give, and the
    // bytes at its stored value would be another object's stream.
    if (!FAnalyst->HasOffset(n)) return;
    TStringList filters;
    TStream& s = *FAnalyst->FStream;
    const int64_t position = s.Position();
    FAnalyst->SeekObject(n);
    TKeyScope scope(*this, n, GenerationAt(s));
    int32_t length = 0;
    SkipObjectHeader(s);
    // Up to "endobj", strings and comments passed over; the data after
    // "stream" is the font program, taken whole into target.
    constexpr TScanRules kFontFileKeys{};
    ScanObject(*FAnalyst, s, kFontFileKeys, [&](const std::string& token) {
        if (token == "/Length") {
            length = FAnalyst->ReadIntegerValue(s);
        } else if (token == "/Filter") {
            FAnalyst->ReadNameList(s, filters);
        } else if (token == "/Subtype") {
            // A compact font program says here what kind it is.
            ReadToken(s, found.Subtype);
        } else if (token == "stream") {
            ReadStreamData(s, target, length, filters, CurrentKey(), &found.Whole);
        }
        return false;
    });
    s.SetPosition(position);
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

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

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
    try {
        int lead = -1;  // a pending Shift-JIS lead byte
        auto takeTrail = [&](uint8_t b) {
            if (!IsTrailByte(b)) throw Exception(kMsgNotSjis);
            result.push_back(static_cast<char>(lead));
            result.push_back(static_cast<char>(b));
            lead = -1;
        };
        for (size_t i = 0; i < end; ++i) {
            const auto c = static_cast<uint8_t>(text[i]);
            if (c != '#') {
                if (lead < 0)
                    result.push_back(static_cast<char>(c));
                else
                    takeTrail(c);
                continue;
            }
            // An escape cut off by the end of the name is dropped.
            if (i + 2 >= end) break;
            const int high = HexDigit(static_cast<uint8_t>(text[i + 1]));
            const int low = HexDigit(static_cast<uint8_t>(text[i + 2]));
            if (high < 0 || low < 0) throw Exception(kMsgNotSjis);
            const auto b = static_cast<uint8_t>(high * 16 + low);
            i += 2;
            if (lead >= 0) {
                takeTrail(b);
            } else if (IsLeadByte(b)) {
                lead = b;
            } else if (IsSingleByte(b)) {
                result.push_back(static_cast<char>(b));
            } else {
                throw Exception(kMsgNotSjis);
            }
        }
        // A lead byte without its trail byte at the end is dropped.
    } catch (const Exception&) {
        return text;
    }
    return result;
}

}  // namespace pq
