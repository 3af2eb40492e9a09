// Cross-reference streams (PDF 1.5 on): the dictionary reader and stream
// body decoding shared with object streams, the predictors, and the
// section reader that fills the object table from a stream's entries.

#include "objects/PDFXrefStream.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string_view>

#include "objects/DecompressionStream.h"
#include "objects/PDFFilter.h"
#include "objects/PDFStreamData.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/Texts.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// /W names three fields; a later version may add some, but not this many.
constexpr size_t kMaxFields = 16;
// A field of an entry is at most 8 bytes: an offset in a file of any size
// fits, and a wider field would not fit the 64 bits it is read into.
constexpr int64_t kMaxFieldWidth = 8;
// Predictor parameters beyond these describe no cross-reference or object
// stream; they would only make a row longer than any real data.
constexpr int64_t kMaxColors = 32;

// The integer after key in a /DecodeParms dictionary (the first of an
// array of them, one per filter, that is a dictionary).
int64_t ParameterOf(const TPDFObject& parms, const char* key, int64_t def) {
    const TPDFObject* dictionary = &parms;
    if (parms.IsArray()) {
        dictionary = &TPDFObject::Null();
        for (const TPDFObject& item : parms.Items())
            if (item.IsDictionary()) {
                dictionary = &item;
                break;
            }
    }
    return IntegerOf(*dictionary, key, def);
}

// Reverses the PNG predictors (10 to 15: a filter type byte before each
// row) and TIFF predictor 2 (each sample the difference to its left one).
std::string Unpredict(TPDFObjectSource& objects, std::string data, const TPDFObject& parms, TErrorCode message) {
    const int64_t predictor = ParameterOf(parms, "/Predictor", 1);
    if (predictor == 1) return data;
    const int64_t colors = ParameterOf(parms, "/Colors", 1);
    const int64_t bits = ParameterOf(parms, "/BitsPerComponent", 8);
    const int64_t columns = ParameterOf(parms, "/Columns", 1);
    const bool png = predictor >= 10 && predictor <= 15;
    if (!png && predictor != 2) objects.Fail(message);
    if (colors < 1 || colors > kMaxColors || columns < 1 ||
        !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16))
        objects.Fail(message);
    if (data.empty()) return data;
    // A row longer than the data cannot be complete: checked before the
    // row buffer is sized by it.
    if (columns > static_cast<int64_t>(data.size()) * 8) objects.Fail(message);
    const int64_t rowBytes = (columns * colors * bits + 7) / 8;
    if (rowBytes > static_cast<int64_t>(data.size())) objects.Fail(message);
    const auto pixelBytes = static_cast<size_t>(std::max<int64_t>(1, colors * bits / 8));
    const auto row = static_cast<size_t>(rowBytes);

    if (!png) {
        // Samples of 8 bits are what cross-reference streams use; other
        // sizes would need bit unpacking no such stream asks for.
        if (bits != 8 || data.size() % row != 0) objects.Fail(message);
        const auto step = static_cast<size_t>(colors);
        for (size_t start = 0; start < data.size(); start += row)
            for (size_t i = step; i < row; ++i)
                data[start + i] = static_cast<char>(data[start + i] + data[start + i - step]);
        return data;
    }

    const size_t stride = row + 1;
    if (data.size() % stride != 0) objects.Fail(message);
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
                    objects.Fail(message);
            }
            current[i] = static_cast<uint8_t>(in[i] + base);
        }
        out.append(reinterpret_cast<const char*>(current.data()), row);
        previous.swap(current);
    }
    return out;
}

// The decoded bytes that give wanted bytes once the predictor of parms is
// undone: whole rows, each with its filter type byte for PNG.
int64_t DecodedBytesFor(const TPDFObject& parms, int64_t wanted) {
    const int64_t predictor = ParameterOf(parms, "/Predictor", 1);
    if (predictor == 1) return wanted;
    const int64_t colors = ParameterOf(parms, "/Colors", 1);
    const int64_t bits = ParameterOf(parms, "/BitsPerComponent", 8);
    const int64_t columns = ParameterOf(parms, "/Columns", 1);
    // Parameters the predictor refuses are left for it to refuse.
    if (colors < 1 || colors > kMaxColors || columns < 1 || columns > (int64_t{1} << 24) || bits < 1 || bits > 16)
        return -1;
    const int64_t row = (columns * colors * bits + 7) / 8;
    const int64_t rows = (wanted + row - 1) / row;
    return rows * (predictor >= 10 ? row + 1 : row);
}

// Inflates raw up to limit bytes.
std::string InflateWanted(const std::string& raw, int64_t limit, TErrorCode message, TPDFObjectSource& objects) {
    TMemoryStream source(raw);
    std::string out;
    try {
        TDecompressionStream inflater(source);
        constexpr int64_t kChunk = int64_t{1} << 16;
        while (static_cast<int64_t>(out.size()) < limit) {
            const int64_t want = std::min(kChunk, limit - static_cast<int64_t>(out.size()));
            const size_t at = out.size();
            out.resize(at + static_cast<size_t>(want));
            const int32_t got = inflater.Read(out.data() + at, static_cast<int32_t>(want));
            if (got < 0) objects.Fail(message);
            out.resize(at + static_cast<size_t>(got));
            if (got == 0) break;
        }
    } catch (const EDecompressionError&) {
        objects.Fail(message);
    }
    return out;
}

bool ReadIntegerArray(const TPDFObject& array, std::vector<int64_t>& values) {
    if (!array.IsArray()) return false;
    for (const TPDFObject& item : array.Items()) {
        if (!item.IsInteger()) return false;
        values.push_back(item.IntegerValue());
    }
    return true;
}

}  // namespace

int64_t IntegerOf(const TPDFObject& dictionary, const char* key, int64_t def) {
    const TPDFObject& value = dictionary.Get(key);
    return value.IsInteger() ? value.IntegerValue() : def;
}

// --- Stream objects ------------------------------------------------------------

bool ReadStreamObjectHead(TStream& s, TStreamObjectHead& head) {
    try {
        TIndirectObject object = TPDFParser(s).ReadIndirect();
        if (object.DataStart < 0) return false;
        head.FNumber = object.Number;
        head.FDictionary = std::move(object.Value);
        head.FDataStart = object.DataStart;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

namespace {

// A filter's name as the filter reader knows it. Some writers give the
// stream's filters the short names of inline images; the peers read them
// in any stream.
std::string FullFilterName(const TPDFObject& name) {
    static const std::pair<const char*, const char*> kShort[] = {
        {"/Fl", "/FlateDecode"}, {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"}};
    for (const auto& [abbreviation, full] : kShort)
        if (name.NameIs(abbreviation)) return full;
    return name.Text();
}

}  // namespace

std::string DecodeStreamBody(TPDFObjectSource& objects, const std::string& raw, const TPDFObject& dictionary,
                             TErrorCode message, TErrorCode predictorMessage, int64_t wanted) {
    TStringList filters;
    const TPDFObject& filter = dictionary.Get("/Filter");
    if (filter.IsName()) {
        filters.push_back(FullFilterName(filter));
    } else if (filter.IsArray()) {
        for (const TPDFObject& item : filter.Items()) {
            if (!item.IsName()) objects.Fail(message);
            filters.push_back(FullFilterName(item));
        }
    } else if (!filter.IsNull()) {
        objects.Fail(message);
    }
    const TPDFObject& parms = dictionary.Get("/DecodeParms");
    std::string decoded;
    if (filters.empty()) {
        decoded = raw;
    } else if (wanted >= 0 && filters.size() == 1 && filters[0] == "/FlateDecode"sv &&
               DecodedBytesFor(parms, wanted) >= 0) {
        decoded = InflateWanted(raw, DecodedBytesFor(parms, wanted), message, objects);
    } else {
        // Flate alone or behind one text filter: the lists the filter
        // reader applies whole; any other would give a silent empty result.
        const bool applies = filters.size() == 1 ||
                             (filters.size() == 2 && filters[1] == "/FlateDecode"sv && filters[0] != "/FlateDecode"sv);
        if (!applies || !FiltersSupported(filters)) objects.Fail(message);
        TMemoryStream data(raw);
        TMemoryStream target;
        try {
            ApplyFilters(data, static_cast<int64_t>(raw.size()), filters, target);
        } catch (const std::exception&) {
            objects.Fail(message);
        }
        decoded = target.TakeData();
    }
    decoded = Unpredict(objects, std::move(decoded), parms, predictorMessage);
    if (wanted >= 0 && static_cast<int64_t>(decoded.size()) > wanted) decoded.resize(static_cast<size_t>(wanted));
    return decoded;
}

// --- Cross-reference streams --------------------------------------

const char* TPDFObjectSource::XrefKind() const {
    if (FHasXrefStm || (FHasXrefTable && FHasXrefStream)) return "hybrid";
    return FHasXrefStream ? "stream" : "table";
}

void TPDFObjectSource::ClearWideReading() {
    FHasXrefTable = FHasXrefStream = FHasXrefStm = false;
    FObjectStreamCount = 0;
}

int64_t TPDFObjectSource::StreamLength(const TPDFObject& dictionary) {
    const TPDFObject& value = dictionary.Get("/Length");
    if (value.IsInteger()) return value.IntegerValue();
    // A reference to an integer object that lies in the file itself.
    if (!value.IsReference() || !FTable.InFileBefore(value.ObjectNumber(), FFileEnd)) return -1;
    try {
        return ReadIntegerObject(value.ObjectNumber());
    } catch (const Exception&) {
        return -1;
    }
}

std::string TPDFObjectSource::ReadStreamData(const TStreamObjectHead& head, TErrorCode message) {
    TStream& s = *FStream;
    const int64_t start = head.FDataStart;
    int64_t length = StreamLength(head.FDictionary);
    const int64_t fileEnd = FFileEnd;
    if (length < 0 || length > fileEnd - start || (s.SetPosition(start + length), !EndStreamAt(s))) {
        // A /Length that does not end at "endstream" is wrong: the data
        // runs up to the next one, its line end not counted. The search
        // is charged to a budget of the file's size, so that many such
        // streams cannot make the open quadratic.
        s.SetPosition(start);
        if (!SkipPastKeyword(s, TKeyword::EndStream, &FEndSearchBudget)) Fail(message);
        length = s.Position() - static_cast<int64_t>(KeywordText(TKeyword::EndStream).size()) - start;
        s.SetPosition(start + length - 1);
        if (length > 0 && s.ReadByte() == 0x0A) --length;
        s.SetPosition(start + length - 1);
        if (length > 0 && s.ReadByte() == 0x0D) --length;
    }
    // The raw data is held whole: past 2 GiB no cross-reference or object
    // stream decodes within the bounds on its decoded data anyway.
    if (length > std::numeric_limits<int32_t>::max()) Fail(message);
    std::string raw(static_cast<size_t>(length), '\0');
    s.SetPosition(start);
    s.ReadBuffer(raw.data(), length);
    return raw;
}

// The stream's entries and its trailer keys are read in one place, as the
// rebuild's budget and the wider reading's tolerance decide, for each
// stream, which of the two it gives.
bool TPDFObjectSource::ReadXrefStream(int64_t offset, int64_t& prev, bool entriesOnly) {
    TStream& s = *FStream;
    if (offset < 0 || offset >= s.Size()) return false;
    s.SetPosition(offset);
    TStreamObjectHead head;
    if (!ReadStreamObjectHead(s, head) || !head.FDictionary.Get("/Type").NameIs("/XRef")) return false;
    const TPDFObject& d = head.FDictionary;

    // The entries into the table. A stream past the rebuild's budget gives
    // none.
    auto readEntries = [&] {
        std::vector<int64_t> widths, index;
        if (!ReadIntegerArray(d.Get("/W"), widths) || widths.size() < 3 || widths.size() > kMaxFields)
            Fail(TErrorCode::XrefStream);
        int64_t entrySize = 0;
        for (const int64_t w : widths) {
            if (w < 0 || w > kMaxFieldWidth) Fail(TErrorCode::XrefStream);
            entrySize += w;
        }
        if (entrySize == 0) Fail(TErrorCode::XrefStream);
        const int64_t size = IntegerOf(d, "/Size", -1);
        if (size < 0 || size > kMaxObjects) Fail(TErrorCode::XrefStream);
        if (d.Has("/Index")) {
            if (!ReadIntegerArray(d.Get("/Index"), index) || index.size() % 2 != 0) Fail(TErrorCode::XrefStream);
        } else {
            index = {0, size};
        }
        int64_t entries = 0, end = 0;
        for (size_t i = 0; i < index.size(); i += 2) {
            // A subsection past /Size is read all the same, as the peers read
            // it: the table grows to the numbers it names, as with tables.
            if (index[i] < 0 || index[i + 1] < 0 || index[i] + index[i + 1] > kMaxObjects) Fail(TErrorCode::XrefStream);
            entries += index[i + 1];
            end = std::max(end, index[i] + index[i + 1]);
            // More entries than the table may hold only repeat numbers.
            if (entries > kMaxObjects) Fail(TErrorCode::XrefStream);
        }

        // In the rebuild every stream the scan found is read, each once; what
        // they decode to is charged to a budget set by the file's size, so that
        // streams that inflate far beyond their bytes cannot make the rebuild
        // slow. A stream past the budget gives its trailer keys alone.
        const int64_t wanted = entries * entrySize;
        if (FRebuildBudget >= 0 && wanted > FRebuildBudget) return;
        if (FRebuildBudget >= 0) FRebuildBudget -= wanted;
        const std::string raw = ReadStreamData(head, TErrorCode::XrefStream);
        // Only the entries /Size and /Index name are decoded: a stream that
        // inflates further holds nothing this table reads.
        const std::string data =
            DecodeStreamBody(*this, raw, d, TErrorCode::XrefStream, TErrorCode::XrefPredictor, wanted);
        if (static_cast<int64_t>(data.size()) < entries * entrySize) Fail(TErrorCode::XrefStream);

        GrowTable(end);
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
                const auto number = static_cast<int32_t>(n);
                if (FTable.IsSet(number)) continue;
                constexpr auto kMaxInt = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
                if (type == 1) {
                    // An offset no file reaches names nothing, like any offset
                    // past the file's end.
                    constexpr auto kMaxOffset = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
                    const int64_t offset = second > kMaxOffset - static_cast<uint64_t>(FBase)
                                               ? std::numeric_limits<int64_t>::max()
                                               : static_cast<int64_t>(second) + FBase;
                    FTable.SetInFile(number, offset, static_cast<int32_t>(third));
                } else if (type == 2) {
                    // An object stream or index past 32 bits is no object of
                    // any file: like an offset past the file's end, the entry
                    // keeps the number and names nothing, which only a read of
                    // that object finds.
                    if (second > kMaxInt || third > kMaxInt)
                        FTable.SetCompressed(number, -1, -1);
                    else
                        FTable.SetCompressed(number, static_cast<int32_t>(second), static_cast<int32_t>(third));
                } else {
                    // Type 0, and the types a later version may add, which are
                    // to be read as the null object: no object here.
                    FTable.SetFree(number);
                }
            }
        }
    };
    if (FRebuildBudget < 0) {
        readEntries();
    } else {
        // In the rebuild the scan finds the objects; a stream whose
        // entries do not read (data damaged by fuzzing or in transfer, a
        // /W that makes no entries) is still the trailer its dictionary
        // holds, and names the catalog.
        try {
            readEntries();
        } catch (const Exception&) {
        }
    }
    (entriesOnly ? FHasXrefStm : FHasXrefStream) = true;

    if (entriesOnly) return true;
    ReadTrailerKeys(d, &prev);
    return true;
}

}  // namespace pq
