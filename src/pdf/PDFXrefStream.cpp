// Cross-reference streams (PDF 1.5 on): the dictionary reader and stream
// body decoding shared with object streams, the predictors, and the
// section reader that fills the object table from a stream's entries.

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string_view>

#include "Exceptions.h"
#include "PDFStreamDecoder.h"
#include "PDFStreamObject.h"
#include "Texts.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// Dictionaries of these two kinds of stream nest one level (/DecodeParms);
// the bound only keeps a hostile file from piling up brackets.
constexpr int kMaxNesting = 32;
// /W names three fields; a later version may add some, but not this many.
constexpr size_t kMaxFields = 16;
// A field of an entry is at most 8 bytes: an offset in a file of any size
// fits, and a wider field would not fit the 64 bits it is read into.
constexpr int64_t kMaxFieldWidth = 8;
// Predictor parameters beyond these describe no cross-reference or object
// stream; they would only make a row longer than any real data.
constexpr int64_t kMaxColors = 32;
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

bool ParseInt64(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -v : v;
    return true;
}

// Reads the next token with "<<", ">>", strings and hex strings each taken
// as one token, comments passed over.
void ReadDictionaryToken(TStream& s, std::string& token) {
    for (;;) {
        ReadToken(s, token);
        if (token == "("sv) {
            SkipLiteralString(s);
            token = "()";
        } else if (token == "<"sv) {
            if (s.ReadByte() == '<') {
                token = "<<";
            } else {
                s.Seek(-1);
                while (s.ReadByte() != '>') {
                }
                token = "<>";
            }
        } else if (token == ">"sv) {
            if (s.ReadByte() == '>')
                token = ">>";
            else
                s.Seek(-1);
        }
        return;
    }
}

// After "<<": reads the entries up to the matching ">>".
bool ReadDictionaryBody(TStream& s, TStreamDictionary& dictionary) {
    std::string token, generation, r;
    std::vector<std::string>* value = nullptr;
    bool expectKey = true;
    int depth = 0;
    for (;;) {
        ReadDictionaryToken(s, token);
        if (token == "endobj"sv || token == "stream"sv || token == ">"sv) return false;
        if (depth == 0 && expectKey) {
            if (token == ">>"sv) return true;
            if (token[0] != '/') return false;
            value = &dictionary.FEntries[token];
            value->clear();
            expectKey = false;
            continue;
        }
        value->push_back(token);
        if (token == "<<"sv || token == "["sv) {
            if (++depth > kMaxNesting) return false;
            continue;
        }
        if (token == ">>"sv || token == "]"sv) {
            if (depth == 0) return false;
            if (--depth == 0) expectKey = true;
            continue;
        }
        if (depth > 0) continue;
        int64_t number;
        if (ParseInt64(token, number)) {
            // A number may open a reference "n g R".
            const int64_t mark = s.Position();
            ReadToken(s, generation);
            ReadToken(s, r);
            if (ParseInt64(generation, number) && r == "R"sv) {
                value->push_back(generation);
                value->push_back(r);
            } else {
                s.SetPosition(mark);
            }
        }
        expectKey = true;
    }
}

// The integer after key inside a value's tokens (a /DecodeParms dictionary).
int64_t ParameterOf(const std::vector<std::string>* tokens, std::string_view key, int64_t def) {
    if (!tokens) return def;
    for (size_t i = 0; i + 1 < tokens->size(); ++i) {
        int64_t value;
        if ((*tokens)[i] == key && ParseInt64((*tokens)[i + 1], value)) return value;
    }
    return def;
}

// Reverses the PNG predictors (10 to 15: a filter type byte before each
// row) and TIFF predictor 2 (each sample the difference to its left one).
std::string Unpredict(TPDFAnalyst& analyst, std::string data, const std::vector<std::string>* parms,
                      const char* message) {
    const int64_t predictor = ParameterOf(parms, "/Predictor"sv, 1);
    if (predictor == 1) return data;
    const int64_t colors = ParameterOf(parms, "/Colors"sv, 1);
    const int64_t bits = ParameterOf(parms, "/BitsPerComponent"sv, 8);
    const int64_t columns = ParameterOf(parms, "/Columns"sv, 1);
    const bool png = predictor >= 10 && predictor <= 15;
    if (!png && predictor != 2) analyst.Fail(message);
    if (colors < 1 || colors > kMaxColors || columns < 1 ||
        !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16))
        analyst.Fail(message);
    if (data.empty()) return data;
    // A row longer than the data cannot be complete: checked before the
    // row buffer is sized by it.
    if (columns > static_cast<int64_t>(data.size()) * 8) analyst.Fail(message);
    const int64_t rowBytes = (columns * colors * bits + 7) / 8;
    if (rowBytes > static_cast<int64_t>(data.size())) analyst.Fail(message);
    const auto pixelBytes = static_cast<size_t>(std::max<int64_t>(1, colors * bits / 8));
    const auto row = static_cast<size_t>(rowBytes);

    if (!png) {
        // Samples of 8 bits are what cross-reference streams use; other
        // sizes would need bit unpacking no such stream asks for.
        if (bits != 8 || data.size() % row != 0) analyst.Fail(message);
        const auto step = static_cast<size_t>(colors);
        for (size_t start = 0; start < data.size(); start += row)
            for (size_t i = step; i < row; ++i)
                data[start + i] = static_cast<char>(data[start + i] + data[start + i - step]);
        return data;
    }

    const size_t stride = row + 1;
    if (data.size() % stride != 0) analyst.Fail(message);
    std::string out;
    out.reserve(data.size() / stride * row);
    std::vector<uint8_t> previous(row, 0), current(row);
    for (size_t start = 0; start < data.size(); start += stride) {
        const auto type = static_cast<uint8_t>(data[start]);
        const auto* in = reinterpret_cast<const uint8_t*>(data.data() + start + 1);
        for (size_t i = 0; i < row; ++i) {
            const int left = i >= pixelBytes ? current[i - pixelBytes] : 0;
            const int up = previous[i];
            const int upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            int base;
            switch (type) {
                case 0:
                    base = 0;
                    break;
                case 1:
                    base = left;
                    break;
                case 2:
                    base = up;
                    break;
                case 3:
                    base = (left + up) / 2;
                    break;
                case 4: {
                    const int p = left + up - upLeft;
                    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                    base = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
                    break;
                }
                default:
                    analyst.Fail(message);
            }
            current[i] = static_cast<uint8_t>(in[i] + base);
        }
        out.append(reinterpret_cast<const char*>(current.data()), row);
        previous.swap(current);
    }
    return out;
}

// A length, a count or an offset of these dictionaries: a direct integer,
// or a reference to an integer object that lies in the file itself.
int64_t ResolveInteger(TPDFAnalyst& analyst, const TStreamDictionary& dictionary, const std::string& key) {
    const int64_t direct = dictionary.Integer(key, std::numeric_limits<int64_t>::min());
    if (direct != std::numeric_limits<int64_t>::min()) return direct;
    const int32_t n = dictionary.Reference(key);
    if (!analyst.IsValidObjectNumber(n) || analyst.FFreeObjects[static_cast<size_t>(n)]) return -1;
    const int64_t offset = analyst.FOffsets[static_cast<size_t>(n)];
    if (offset < 0 || offset >= analyst.FStream->Size()) return -1;
    return analyst.ReadIntegerObject(n);
}

bool ReadIntegerArray(const std::vector<std::string>* tokens, std::vector<int64_t>& values) {
    if (!tokens || tokens->size() < 2 || tokens->front() != "["sv || tokens->back() != "]"sv) return false;
    for (size_t i = 1; i + 1 < tokens->size(); ++i) {
        int64_t value;
        if (!ParseInt64((*tokens)[i], value)) return false;
        values.push_back(value);
    }
    return true;
}

}  // namespace

// --- TStreamDictionary -------------------------------------------------------

const std::vector<std::string>* TStreamDictionary::Find(const std::string& key) const {
    const auto it = FEntries.find(key);
    return it == FEntries.end() ? nullptr : &it->second;
}

int64_t TStreamDictionary::Integer(const std::string& key, int64_t def) const {
    const auto* value = Find(key);
    int64_t result;
    if (!value || value->size() != 1 || !ParseInt64(value->front(), result)) return def;
    return result;
}

int32_t TStreamDictionary::Reference(const std::string& key) const {
    const auto* value = Find(key);
    if (!value || value->size() != 3 || (*value)[2] != "R"sv) return -1;
    const int32_t n = StrToIntDef((*value)[0], -1);
    return n < 0 ? -1 : n;
}

std::string TStreamDictionary::Name(const std::string& key) const {
    const auto* value = Find(key);
    if (!value || value->size() != 1 || (*value)[0][0] != '/') return {};
    return value->front();
}

// --- Stream objects ------------------------------------------------------------

bool ReadStreamObjectHead(TStream& s, TStreamObjectHead& head) {
    std::string token;
    ReadToken(s, token);
    head.FNumber = StrToIntDef(token, -1);
    if (head.FNumber < 0) return false;
    ReadToken(s, token);
    if (StrToIntDef(token, -1) < 0) return false;
    ReadToken(s, token);
    if (token != "obj"sv) return false;
    ReadDictionaryToken(s, token);
    if (token != "<<"sv || !ReadDictionaryBody(s, head.FDictionary)) return false;
    ReadToken(s, token);
    if (token != "stream"sv) return false;
    // The line end after "stream": CR LF, LF, or a lone CR some writers use.
    const uint8_t c = s.ReadByte();
    if (c == kCR) {
        if (s.ReadByte() != kLF) s.Seek(-1);
    } else if (c != kLF) {
        s.Seek(-1);
    }
    return true;
}

std::string ReadRawStreamBody(TPDFAnalyst& analyst, TStream& s, int64_t length, const char* message) {
    if (length < 0 || length > s.Size() - s.Position() || length > std::numeric_limits<int32_t>::max())
        analyst.Fail(message);
    std::string raw(static_cast<size_t>(length), '\0');
    s.ReadBuffer(raw.data(), static_cast<int32_t>(length));
    return raw;
}

std::string DecodeStreamBody(TPDFAnalyst& analyst, const std::string& raw, const TStreamDictionary& dictionary,
                             const char* message, const char* predictorMessage) {
    TStringList filters;
    if (const auto* value = dictionary.Find("/Filter")) {
        for (const auto& token : *value) {
            if (token == "["sv || token == "]"sv) continue;
            if (token[0] != '/') analyst.Fail(message);
            filters.push_back(token);
        }
    }
    std::string decoded;
    if (filters.empty()) {
        decoded = raw;
    } else {
        // Flate alone or behind one text filter: the lists the filter
        // reader applies whole; any other would give a silent empty result.
        const bool applies = filters.size() == 1 ||
                             (filters.size() == 2 && filters[1] == "/FlateDecode"sv && filters[0] != "/FlateDecode"sv);
        if (!applies || !FiltersSupported(filters)) analyst.Fail(message);
        TMemoryStream data(raw);
        TMemoryStream target;
        try {
            ApplyFilters(data, static_cast<int32_t>(raw.size()), filters, target);
        } catch (const std::exception&) {
            analyst.Fail(message);
        }
        decoded = target.TakeData();
    }
    return Unpredict(analyst, std::move(decoded), dictionary.Find("/DecodeParms"), predictorMessage);
}

// --- TPDFAnalyst: cross-reference streams --------------------------------------

const char* TPDFAnalyst::XrefKind() const {
    if (FHasXrefStm || (FHasXrefTable && FHasXrefStream)) return "hybrid";
    return FHasXrefStream ? "stream" : "table";
}

void TPDFAnalyst::ClearWideReading() {
    FHasXrefTable = FHasXrefStream = FHasXrefStm = false;
    FObjectStreamCount = 0;
    FCompressed = {};
}

void TPDFAnalyst::ReadCatalogVersion() {
    std::string token;
    ReadToken(*FStream, token);
    // "/1.7": the catalog's own version wins when it is the newer one and
    // one this reader opens at all.
    if (token.size() != 4 || token[0] != '/' || token[2] != '.') return;
    const int32_t version = StrToIntDef(std::string{token[1], token[3]}, -1);
    const int32_t current = FVersion.size() >= 3 ? StrToIntDef(std::string{FVersion[0], FVersion[2]}, -1) : -1;
    if (version > current && version <= 20) FVersion = token.substr(1);
}

bool TPDFAnalyst::ReadXrefStream(int64_t offset, int64_t& prev, bool entriesOnly) {
    TStream& s = *FStream;
    if (offset < 0 || offset >= s.Size()) return false;
    s.SetPosition(offset);
    TStreamObjectHead head;
    if (!ReadStreamObjectHead(s, head) || head.FDictionary.Name("/Type") != "/XRef"sv) return false;
    const TStreamDictionary& d = head.FDictionary;

    std::vector<int64_t> widths, index;
    if (!ReadIntegerArray(d.Find("/W"), widths) || widths.size() < 3 || widths.size() > kMaxFields)
        Fail(kMsgXrefStream);
    int64_t entrySize = 0;
    for (const int64_t w : widths) {
        if (w < 0 || w > kMaxFieldWidth) Fail(kMsgXrefStream);
        entrySize += w;
    }
    if (entrySize == 0) Fail(kMsgXrefStream);
    const int64_t size = d.Integer("/Size", -1);
    if (size < 0 || size > kMaxObjects) Fail(kMsgXrefStream);
    if (d.Has("/Index")) {
        if (!ReadIntegerArray(d.Find("/Index"), index) || index.size() % 2 != 0) Fail(kMsgXrefStream);
    } else {
        index = {0, size};
    }
    int64_t entries = 0, end = 0;
    for (size_t i = 0; i < index.size(); i += 2) {
        if (index[i] < 0 || index[i + 1] < 0 || index[i] + index[i + 1] > size) Fail(kMsgXrefStream);
        entries += index[i + 1];
        end = std::max(end, index[i] + index[i + 1]);
        // More entries than the table may hold only repeat numbers.
        if (entries > kMaxObjects) Fail(kMsgXrefStream);
    }

    const std::string raw = ReadRawStreamBody(*this, s, ResolveInteger(*this, d, "/Length"), kMsgXrefStream);
    const std::string data = DecodeStreamBody(*this, raw, d, kMsgXrefStream, kMsgXrefPredictor);
    if (static_cast<int64_t>(data.size()) < entries * entrySize) Fail(kMsgXrefStream);

    GrowTable(end);
    (entriesOnly ? FHasXrefStm : FHasXrefStream) = true;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    auto field = [&](int64_t width, uint64_t def) {
        if (width == 0) return def;
        uint64_t value = 0;
        for (int64_t i = 0; i < width; ++i) value = value << 8 | *p++;
        return value;
    };
    for (size_t i = 0; i < index.size(); i += 2) {
        for (int64_t j = 0; j < index[i + 1]; ++j) {
            const uint64_t type = field(widths[0], 1);
            const uint64_t second = field(widths[1], 0);
            const uint64_t third = field(widths[2], 0);
            for (size_t k = 3; k < widths.size(); ++k) p += widths[k];
            const auto n = static_cast<size_t>(index[i] + j);
            // The newest section wins, as with tables.
            if (FOffsets[n] != -1) continue;
            constexpr auto kMaxInt = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
            if (type == 1) {
                if (second > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) Fail(kMsgXrefStream);
                FOffsets[n] = static_cast<int64_t>(second);
            } else if (type == 2) {
                if (second > kMaxInt || third > kMaxInt) Fail(kMsgCompressedEntry);
                // Marks the entry as taken until its object stream is laid out.
                FOffsets[n] = -2;
                if (FCompressed.size() < FOffsets.size()) FCompressed.resize(FOffsets.size(), {-1, -1});
                FCompressed[n] = {static_cast<int32_t>(second), static_cast<int32_t>(third)};
            } else {
                // Type 0, and the types a later version may add, which are
                // to be read as the null object: no object here.
                FOffsets[n] = 0;
                FFreeObjects[n] = true;
            }
        }
    }

    if (entriesOnly) return true;
    if (FRootID == -1 && d.Has("/Root")) {
        FRootID = d.Reference("/Root");
        if (FRootID == -1) Fail(kMsgRootId);
    }
    if (FInfoID == -1 && d.Has("/Info")) {
        FInfoID = d.Reference("/Info");
        if (FInfoID == -1) Fail(kMsgInfoId);
    }
    if (d.Has("/Encrypt")) FEncrypted = true;
    if (d.Has("/Encrypt") || d.Has("/ID")) ReadStreamTrailerCrypt(offset);
    prev = -1;
    if (d.Has("/Prev")) {
        const int64_t older = d.Integer("/Prev", -1);
        if (older < 0) Fail(kMsgPrevId);
        prev = older;
    }
    return true;
}

}  // namespace pq
