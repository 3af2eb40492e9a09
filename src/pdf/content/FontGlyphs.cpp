/*
 * Works out, for a PDF font dictionary, which glyph a character code shows, how wide it is
 * declared and drawn, and what Unicode text it stands for. The constructor reads everything once,
 * through ReadSimple or ReadComposite, into shared members: names, widths, code maps and the
 * embedded program. After that a caller cuts a shown string with NextCode and passes the code and
 * its length to Describe, which only reads those members. Damaged or absent parts do not raise
 * errors here; they leave defaults that the lookups allow for.
 */
#include "content/FontGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "fonts/PredefinedCMaps.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"

namespace pq {

namespace {

// Widths differ when they do by more than this, in 1/1000 em: a program's
// advance in units of another em size never rounds to exactly the
// declared width.
constexpr double kWidthTolerance = 1.0;
// CIDs a /W array or a CIDSet may give: 16-bit glyph indexes bound every
// real collection, and a range wider than this in /W is damage.
constexpr uint32_t kMaxCid = 0x10000;
// The descriptor's flag of a font whose glyphs lie outside the standard
// Latin set.
constexpr int64_t kSymbolicFlag = 4;

// No value for anything but a number, so that a caller can tell a missing width from a width of 0.
std::optional<double> NumberOf(const TPDFObject& value) {
    if (value.IsInteger()) return static_cast<double>(value.IntegerValue());
    if (value.Is(TPDFKind::Real)) {
        try {
            return std::stod(value.Text());
        } catch (const std::exception&) {
            // std::stod throws on text it cannot convert and on a value out of range; both count
            // as no number.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Has the shape of TCMap's base source, so Parse can call it to fetch the CMaps that a "usecmap"
// names.
std::optional<std::string> PredefinedText(const std::string& name) {
    const std::string file = TPredefinedCMaps::Installed().FileOf(name);
    if (file.empty()) return std::nullopt;
    return ReadFile(file);
}

// U+0000, the byte order mark and the noncharacter U+FFFE do not count as text.
bool Invalid(char32_t c) { return c == 0 || c == 0xFEFF || c == 0xFFFE; }

// poppler-data's CID to Unicode tables, beside its CMaps: one hexadecimal
// value a line, the line after CID n holding n's.
constexpr char kCidToUnicodeFolder[] = "/usr/share/poppler/cidToUnicode";

// The collection's table, read once a run; threads of a batch share it.
std::shared_ptr<const std::vector<char32_t>> CollectionUnicode(const std::string& ordering) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const std::vector<char32_t>>> tables;
    if (ordering != "Japan1" && ordering != "GB1" && ordering != "CNS1" && ordering != "Korea1") return nullptr;
    // Held while the file is read too, so a second thread that wants the same table waits for it
    // and does not read it again.
    const std::lock_guard<std::mutex> lock(mutex);
    const auto known = tables.find(ordering);
    if (known != tables.end()) return known->second;
    auto table = std::make_shared<std::vector<char32_t>>();
    std::ifstream in(std::string(kCidToUnicodeFolder) + "/Adobe-" + ordering);
    // The position in the table is the CID, so a line that holds no number still takes its place,
    // as 0.
    for (std::string line; std::getline(in, line) && table->size() < kMaxCid;)
        table->push_back(static_cast<char32_t>(std::strtoul(line.c_str(), nullptr, 16)));
    std::shared_ptr<const std::vector<char32_t>> shared = table->empty() ? nullptr : std::move(table);
    // A null result is stored as well, so a missing file is tried once and not for each font.
    tables.emplace(ordering, shared);
    return shared;
}

}  // namespace

bool TGlyphInfo::WidthMismatch() const {
    // Both widths must be known. With 500 declared, 501 in the program still matches and 501.5
    // does not.
    return Present && DeclaredWidth && ProgramWidth && std::fabs(*DeclaredWidth - *ProgramWidth) > kWidthTolerance;
}

// One invalid character is enough, even among valid ones.
bool TGlyphInfo::NoUnicode() const { return Unicode.empty() || std::any_of(Unicode.begin(), Unicode.end(), Invalid); }

TFontGlyphs::TFontGlyphs(TPDFObjectSource& objects, TPDFQuarrier& quarrier, const TPDFObject& dict)
    : FObjects(objects), FQuarrier(quarrier) {
    if (!dict.IsDictionary()) return;
    const TPDFObject subtype = Resolve(dict.Get("/Subtype"));
    if (subtype.IsName()) FSubtype = DecodeName(subtype.Text());
    // Set before either reader runs, as CheckCharset, reached through both of them, depends on it.
    FComposite = FSubtype == "/Type0";
    if (FComposite)
        ReadComposite(dict);
    else
        ReadSimple(dict);
    // StreamData needs an object number, so a value that is no reference is passed over. Once the
    // stream has any data FToUnicode is set, and Describe then asks it before the glyph names.
    if (dict.Get("/ToUnicode").IsReference()) {
        const std::string text = StreamData(dict.Get("/ToUnicode"));
        if (!text.empty()) {
            FToUnicode = std::make_unique<TCMap>();
            FToUnicode->Parse(text);
        }
    }
}

TFontGlyphs::~TFontGlyphs() = default;

// An object that cannot be read becomes an empty one. The readers test the kind before use, so it
// ends up treated like a missing entry.
TPDFObject TFontGlyphs::Resolve(const TPDFObject& value) const {
    try {
        return FObjects.Resolve(value);
    } catch (const Exception&) {
        return TPDFObject();
    }
}

// Used for each stream read here, not only font programs. An empty result stands for a missing,
// unreadable or empty stream alike, and what was extracted before an error is dropped.
std::string TFontGlyphs::StreamData(const TPDFObject& value) const {
    if (!value.IsReference()) return {};
    TMemoryStream data;
    try {
        FQuarrier.ExtractFontFile(data, value.ObjectNumber());
    } catch (const Exception&) {
        return {};
    }
    return data.TakeData();
}

void TFontGlyphs::ReadSimple(const TPDFObject& dict) {
    FNames.assign(256, std::string());
    const TPDFObject descriptor = Resolve(dict.Get("/FontDescriptor"));
    // Comes first because the choice of the starting encoding below needs FProgram and FSymbolic.
    ReadDescriptor(descriptor);
    const TPDFObject base = Resolve(dict.Get("/BaseFont"));
    const std::string baseName = base.IsName() ? DecodeName(base.Text()) : std::string();
    // A font without an encoding of its own: the program's, or for the
    // standard fonts without one the encoding their metrics carry.
    TBaseEncoding start = TBaseEncoding::None;
    if (!FProgram) {
        if (baseName.find("Symbol") != std::string::npos)
            start = TBaseEncoding::Symbol;
        else if (baseName.find("Dingbats") != std::string::npos)
            start = TBaseEncoding::ZapfDingbats;
        else if (FSubtype != "/Type3" && !FSymbolic)
            start = TBaseEncoding::Standard;
    } else if (FProgram->IsSfnt() && !FSymbolic) {
        // Symbolic TrueType fonts and Type 1 or CFF programs keep empty names here. SimpleGlyph
        // then goes by the code or by the program's own encoding, unless ReadEncoding fills the
        // names in.
        start = TBaseEncoding::Standard;
    }
    for (int c = 0; c < 256; ++c)
        if (const char* name = EncodedGlyphName(start, static_cast<uint8_t>(c))) FNames[c] = name;
    // After the starting names, as it replaces them or changes single ones.
    ReadEncoding(dict.Get("/Encoding"));

    const TPDFObject first = Resolve(dict.Get("/FirstChar"));
    FFirstChar = first.IsInteger() ? static_cast<int32_t>(std::clamp<int64_t>(first.IntegerValue(), 0, 255)) : 0;
    const TPDFObject widths = Resolve(dict.Get("/Widths"));
    for (const TPDFObject& item : widths.Items()) {
        if (FWidths.size() >= 256) break;
        // An item that is no number is stored as no value and not skipped, since the position
        // gives the code: with /FirstChar 32, code 65 is at index 33.
        FWidths.push_back(NumberOf(Resolve(item)));
    }
    if (FSubtype == "/Type3") {
        const TPDFObject procs = Resolve(dict.Get("/CharProcs"));
        for (const auto& entry : procs.Entries()) FCharProcNames.push_back(DecodeName(entry.first).substr(1));
        // Describe looks the names up with a binary search, which needs them sorted.
        std::sort(FCharProcNames.begin(), FCharProcNames.end());
    }
}

// A base encoding replaces the whole table, then /Differences changes single codes on top of it.
// Without a known base the names set by ReadSimple stay underneath.
void TFontGlyphs::ReadEncoding(const TPDFObject& written) {
    const TPDFObject value = Resolve(written);
    auto setBase = [&](const TPDFObject& name) {
        if (!name.IsName()) return;
        const TBaseEncoding base = BaseEncodingByName(DecodeName(name.Text()));
        if (base == TBaseEncoding::None) return;
        FExplicitEncoding = true;
        // Lets TrueTypeGlyph go by name even when the descriptor calls the font symbolic.
        FNamedLatin = base == TBaseEncoding::WinAnsi || base == TBaseEncoding::MacRoman;
        for (int c = 0; c < 256; ++c) {
            const char* glyph = EncodedGlyphName(base, static_cast<uint8_t>(c));
            // Codes the base leaves out are emptied, so no name of the starting encoding shows
            // through.
            FNames[c] = glyph ? glyph : "";
        }
    };
    if (value.IsName()) {
        setBase(value);
        return;
    }
    if (!value.IsDictionary()) return;
    setBase(Resolve(value.Get("/BaseEncoding")));
    const TPDFObject differences = Resolve(value.Get("/Differences"));
    // Negative until the first number, so names written before any code are ignored.
    int64_t code = -1;
    for (const TPDFObject& item : differences.Items()) {
        if (item.IsInteger()) {
            code = item.IntegerValue();
        } else if (item.IsName() && code >= 0) {
            if (code < 256) {
                FNames[static_cast<size_t>(code)] = DecodeName(item.Text()).substr(1);
                FExplicitEncoding = true;
            }
            // A name moves on to the next code: [39 /quotesingle 96 /grave /a] sets 39, 96 and 97.
            // Codes past 255 are counted but not stored.
            ++code;
        }
    }
}

void TFontGlyphs::ReadDescriptor(const TPDFObject& descriptor) {
    if (!descriptor.IsDictionary()) return;
    const TPDFObject flags = Resolve(descriptor.Get("/Flags"));
    FSymbolic = flags.IsInteger() && (flags.IntegerValue() & kSymbolicFlag) != 0;
    FMissingWidth = NumberOf(Resolve(descriptor.Get("/MissingWidth")));
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
        const TPDFObject& file = descriptor.Get(key);
        if (file.IsNull()) continue;
        std::string data = StreamData(file);
        if (!data.empty()) {
            auto program = std::make_unique<TProgramGlyphs>(std::move(data));
            // A program that cannot be used is dropped, and the font is then handled as one that
            // is not embedded.
            if (program->Ok()) FProgram = std::move(program);
        }
        // The first key present decides, even when its program turns out unusable.
        break;
    }
    // Last, as it compares the descriptor's list with the program loaded above.
    CheckCharset(descriptor);
}

// Compares the glyphs the descriptor lists with those the program holds, by name for simple fonts
// and by CID for composite ones. The flag is set by a difference in either direction. Without a
// program or a list there is nothing to compare and the flag is left alone.
void TFontGlyphs::CheckCharset(const TPDFObject& descriptor) {
    if (!FProgram) return;
    const TPDFObject charset = Resolve(descriptor.Get("/CharSet"));
    if (!FComposite && charset.IsString() && !FProgram->IsSfnt()) {
        std::set<std::string> listed, held;
        const std::string& text = charset.Text();
        size_t at = 0;
        while ((at = text.find('/', at)) != std::string::npos) {
            // A name runs to the next slash or white space, so "/A/B" and "/A /B" give the same
            // two names.
            size_t end = at + 1;
            while (end < text.size() && text[end] != '/' && !IsWhite(static_cast<uint8_t>(text[end]))) ++end;
            if (end > at + 1) listed.insert(DecodeName(text.substr(at, end - at)).substr(1));
            at = end;
        }
        for (int32_t g = 0; g < FProgram->GlyphCount(); ++g) held.insert(FProgram->GlyphName(g));
        // Taken out of both sets, so listing .notdef or leaving it out makes no difference.
        listed.erase(".notdef");
        held.erase(".notdef");
        FCharsetIncomplete = listed != held;
        return;
    }
    const TPDFObject& cidSetValue = descriptor.Get("/CIDSet");
    if (!FComposite || !cidSetValue.IsReference()) return;
    const std::string bits = StreamData(cidSetValue);
    std::set<uint32_t> listed, held;
    // One bit per CID, the highest bit of a byte first: 0x40 in the second byte is CID 1 * 8 + 1 =
    // 9.
    for (size_t i = 0; i < bits.size() && i * 8 < kMaxCid; ++i)
        for (int b = 0; b < 8; ++b)
            if (static_cast<uint8_t>(bits[i]) & (0x80 >> b)) listed.insert(static_cast<uint32_t>(i * 8 + b));
    // The CIDs held come from the program if it is CID-keyed, are the glyph indexes under an
    // identity mapping, and otherwise are those that /CIDToGIDMap sends to a glyph the program
    // has.
    if (FProgram->CidKeyed()) {
        for (const uint32_t cid : FProgram->Cids()) held.insert(cid);
    } else if (FIdentityGlyphs) {
        for (int32_t g = 0; g < FProgram->GlyphCount(); ++g) held.insert(static_cast<uint32_t>(g));
    } else {
        for (size_t cid = 0; cid * 2 + 1 < FCidToGid.size() && cid < kMaxCid; ++cid) {
            const int32_t gid =
                static_cast<uint8_t>(FCidToGid[cid * 2]) << 8 | static_cast<uint8_t>(FCidToGid[cid * 2 + 1]);
            // Glyph 0 is .notdef, so a CID sent there does not count as held.
            if (gid > 0 && gid < FProgram->GlyphCount()) held.insert(static_cast<uint32_t>(cid));
        }
    }
    listed.erase(0);
    held.erase(0);
    FCharsetIncomplete = listed != held;
}

void TFontGlyphs::ReadComposite(const TPDFObject& dict) {
    ReadCMap(dict.Get("/Encoding"), 0);
    const TPDFObject descendants = Resolve(dict.Get("/DescendantFonts"));
    // Only the first descendant is read; PDF allows a Type 0 font just one.
    const TPDFObject cidFont = descendants.Items().empty() ? TPDFObject() : Resolve(descendants.Items().front());
    if (!cidFont.IsDictionary()) return;
    const TPDFObject subtype = Resolve(cidFont.Get("/Subtype"));
    if (subtype.IsName()) FCidSubtype = DecodeName(subtype.Text());
    if (const std::optional<double> dw = NumberOf(Resolve(cidFont.Get("/DW")))) FDefaultWidth = *dw;
    ReadWidths(Resolve(cidFont.Get("/W")));
    const TPDFObject& map = cidFont.Get("/CIDToGIDMap");
    if (map.IsReference()) {
        FCidToGid = StreamData(map);
        // Stays false even if the stream gave no data; Describe then finds no pair for a CID and
        // takes glyph 0.
        FIdentityGlyphs = false;
    }
    // Must follow the /CIDToGIDMap, since CheckCharset, called from there, reads FCidToGid and
    // FIdentityGlyphs.
    ReadDescriptor(Resolve(cidFont.Get("/FontDescriptor")));
}

// Fills FCodes from a CMap given by name or as a stream. If neither works FCodes has no codespace,
// and NextCode and Describe fall back to two-byte codes that are their own CIDs.
void TFontGlyphs::ReadCMap(const TPDFObject& written, int32_t depth) {
    const TPDFObject value = Resolve(written);
    if (value.IsName()) {
        const std::string name = DecodeName(value.Text()).substr(1);
        if (name == "Identity-H" || name == "Identity-V") {
            FCodes.SetIdentity(name == "Identity-V" ? 1 : 0);
        } else if (const std::optional<std::string> text = PredefinedText(name)) {
            FCodes.Parse(*text, PredefinedText);
            if (const std::optional<TCMapHeader> header = TPredefinedCMaps::Installed().HeaderOf(name))
                FCidUnicode = CollectionUnicode(header->SystemInfo.Ordering);
        }
        return;
    }
    // The depth limit also ends a /UseCMap chain that leads back to itself.
    if (!written.IsReference() || !value.IsDictionary() || depth >= kMaxCMapChain) return;
    // A stream's /UseCMap is its base, read before its own mappings.
    if (value.Has("/UseCMap")) ReadCMap(value.Get("/UseCMap"), depth + 1);
    // Later entries win in TCMap, so the stream's own mappings override the base read just before.
    FCodes.Parse(StreamData(written), PredefinedText);
}

// /W mixes two forms, a first CID with an array of widths and a first and last CID with one width.
// [10 [500 600] 20 22 250] gives CID 10 width 500, CID 11 width 600 and CIDs 20 to 22 width 250.
void TFontGlyphs::ReadWidths(const TPDFObject& w) {
    const auto& items = w.Items();
    for (size_t i = 0; i + 1 < items.size();) {
        const std::optional<double> first = NumberOf(items[i]);
        const TPDFObject second = Resolve(items[i + 1]);
        // Past a bad first CID it is unclear where the next group starts, so reading stops; the
        // widths found so far stay.
        if (!first || *first < 0) break;
        // Limited before the conversion, as a double too large for uint32_t has no defined result.
        const auto start = static_cast<uint32_t>(std::min<double>(*first, kMaxCid));
        if (second.IsArray()) {
            uint32_t cid = start;
            for (const TPDFObject& width : second.Items()) {
                if (cid >= kMaxCid) break;
                if (const std::optional<double> value = NumberOf(Resolve(width))) FCidWidths[cid] = *value;
                // Counts on even when an item was no number, so the widths after it keep their
                // CIDs.
                ++cid;
            }
            i += 2;
            continue;
        }
        if (i + 2 >= items.size()) break;
        const std::optional<double> last = NumberOf(second);
        const std::optional<double> width = NumberOf(Resolve(items[i + 2]));
        // The upper bound keeps a damaged range from filling the map: 0 to 4000000000 stops at CID
        // 65535.
        if (last && width && *last >= *first)
            for (uint32_t cid = start; cid <= std::min<double>(*last, kMaxCid - 1); ++cid) FCidWidths[cid] = *width;
        i += 3;
    }
}

// pos must lie before the end of bytes. The returned length belongs to the code and has to reach
// Describe with it, because TCMap matches on both.
int32_t TFontGlyphs::NextCode(std::string_view bytes, size_t pos, uint32_t& code) const {
    if (!FComposite) {
        code = static_cast<uint8_t>(bytes[pos]);
        return 1;
    }
    if (!FCodes.HasCodespace()) {
        // A CMap that could not be read: two bytes a code, as Identity.
        const size_t n = std::min<size_t>(2, bytes.size() - pos);
        code = 0;
        // 01 02 gives 0x0102; a single byte left at the end becomes a one-byte code.
        for (size_t i = 0; i < n; ++i) code = code << 8 | static_cast<uint8_t>(bytes[pos + i]);
        return static_cast<int32_t>(n);
    }
    return FCodes.NextCode(bytes, pos, code);
}

// Gives 0 when no glyph is found, which SimpleGlyph turns into -1. Needs FProgram to be set.
int32_t TFontGlyphs::TrueTypeGlyph(uint32_t code, const std::string& name) const {
    const TProgramGlyphs& p = *FProgram;
    // Nonsymbolic fonts go by the glyph name: its Unicode value in the
    // (3,1) subtable, its Mac Roman code in the (1,0) one, the program's
    // own names last.
    if (!FSymbolic || FNamedLatin) {
        if (!name.empty()) {
            const std::u32string text = GlyphNameUnicode(name);
            // A cmap maps one character at a time, so a name that stands for several cannot be
            // looked up here and goes on to the next ways.
            if (p.HasCmap(3, 1) && text.size() == 1)
                if (const int32_t g = p.CmapGlyph(3, 1, text[0]); g > 0) return g;
            if (p.HasCmap(1, 0))
                if (const int32_t mac = MacRomanCode(name); mac >= 0)
                    if (const int32_t g = p.CmapGlyph(1, 0, static_cast<uint32_t>(mac)); g > 0) return g;
            if (const int32_t g = p.NameGlyph(name); g > 0) return g;
        }
        // With an explicit encoding a name that led nowhere means no glyph. Otherwise the code
        // itself is tried, provided a (3,0) or (1,0) subtable exists.
        if (FExplicitEncoding || (!p.HasCmap(3, 0) && !p.HasCmap(1, 0))) return 0;
    }
    // Symbolic fonts by the code itself: in the (3,0) subtable, also in
    // the private-use rows producers put symbol fonts in, or in (1,0).
    if (p.HasCmap(3, 0)) {
        // Code 0x41 is tried as 0x41, 0xF041, 0xF141 and 0xF241, and the first hit wins.
        for (const uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u})
            if (const int32_t g = p.CmapGlyph(3, 0, base + code); g > 0) return g;
        // A (3,0) subtable settles the matter; (1,0) is not asked after it.
        return 0;
    }
    if (p.HasCmap(1, 0)) return p.CmapGlyph(1, 0, code);
    if (p.HasCmap(3, 1)) return p.CmapGlyph(3, 1, code);
    // No subtable at all: the code is the glyph index.
    return code < static_cast<uint32_t>(p.GlyphCount()) ? static_cast<int32_t>(code) : 0;
}

// Tells a missing glyph from .notdef asked for on purpose: -1 means the program lacks the glyph,
// while 0 with notdef set means the code itself leads to .notdef. Describe counts the second as
// present.
int32_t TFontGlyphs::SimpleGlyph(uint32_t code, const std::string& name, bool& notdef) const {
    const TProgramGlyphs& p = *FProgram;
    // With neither glyph names nor one of the three subtables there is nothing to look up, so the
    // code serves as the glyph index.
    if (p.IsSfnt() && !p.HasGlyphNames() && !p.HasCmap(3, 1) && !p.HasCmap(3, 0) && !p.HasCmap(1, 0))
        return code < static_cast<uint32_t>(p.GlyphCount()) ? static_cast<int32_t>(code) : -1;
    if (p.IsSfnt()) {
        const int32_t g = TrueTypeGlyph(code, name);
        return g > 0 ? g : -1;
    }
    if (name.empty()) {
        // No name from the font: the program's own encoding decides.
        const int32_t g = p.BuiltInGlyph(code);
        if (g <= 0) notdef = true;
        return g > 0 ? g : 0;
    }
    if (name == ".notdef") {
        // Set without asking the program, since the encoding names .notdef itself.
        notdef = true;
        return 0;
    }
    return p.NameGlyph(name);
}

// Works in steps: name or CID first, then the glyph in the program, then the declared width, and
// the Unicode text last. Glyph is 0 when none was found, so Present has to be read along with it.
TGlyphInfo TFontGlyphs::Describe(uint32_t code, int32_t length) const {
    TGlyphInfo info;
    info.Code = code;
    info.CodeLength = length;
    if (!FComposite) {
        // FNames is empty if the font was no dictionary, and a code may exceed 255; both give an
        // empty name.
        const std::string& name = code < FNames.size() ? FNames[code] : std::string();
        info.Name = name;
        if (FSubtype == "/Type3") {
            info.Present = !name.empty() && std::binary_search(FCharProcNames.begin(), FCharProcNames.end(), name);
            info.Notdef = name.empty() || name == ".notdef";
        } else if (FProgram) {
            bool notdef = false;
            const int32_t g = SimpleGlyph(code, name, notdef);
            info.Notdef = notdef;
            info.Glyph = g < 0 ? 0 : g;
            // Glyph 0 counts as present just when the code asks for .notdef.
            info.Present = g > 0 || (g == 0 && notdef);
            if (info.Name.empty() && g > 0) info.Name = FProgram->GlyphName(g);
            if (info.Present && !notdef) info.ProgramWidth = FProgram->Advance(info.Glyph);
        } else {
            // Without a program an unnamed code is taken as .notdef, except in a TrueType font,
            // where the code may reach a glyph without a name.
            info.Notdef = name.empty() && FSubtype != "/TrueType";
        }
        // Signed and wide, so that a code below /FirstChar gives a negative slot and not a huge
        // one.
        const int64_t slot = int64_t{code} - FFirstChar;
        if (slot >= 0 && slot < static_cast<int64_t>(FWidths.size())) info.DeclaredWidth = FWidths[slot];
        // Type 3 widths are in the font's own glyph space and cannot be compared in 1/1000 em.
        if (FSubtype == "/Type3") info.DeclaredWidth.reset();
        // With a /ToUnicode map the name has to wait, and is used at the end if the map gives no
        // text.
        if (!info.Name.empty() && !FToUnicode) info.Unicode = GlyphNameUnicode(info.Name);
    } else {
        const std::optional<uint32_t> cid = FCodes.HasCodespace() ? FCodes.Cid(code, length) : code;
        // A code without a CID is shown as CID 0, which is .notdef.
        info.Cid = cid.value_or(0);
        info.Notdef = info.Cid == 0;
        const auto widthOf = FCidWidths.find(static_cast<uint32_t>(info.Cid));
        info.DeclaredWidth = widthOf == FCidWidths.end() ? FDefaultWidth : widthOf->second;
        if (FProgram) {
            const TProgramGlyphs& p = *FProgram;
            int32_t g = -1;
            if (p.CidKeyed()) {
                g = info.Cid == 0 ? 0 : p.CidGlyph(static_cast<uint32_t>(info.Cid));
            } else if (FIdentityGlyphs || FCidSubtype != "/CIDFontType2") {
                // Here the CID is the glyph index itself, if the program has that many glyphs.
                g = info.Cid < p.GlyphCount() ? static_cast<int32_t>(info.Cid) : -1;
            } else {
                // Two bytes per CID, high byte first: CID 5 is at bytes 10 and 11. A CID past the
                // end of the map gets glyph 0.
                const size_t at = static_cast<size_t>(info.Cid) * 2;
                g = at + 1 < FCidToGid.size()
                        ? (static_cast<uint8_t>(FCidToGid[at]) << 8 | static_cast<uint8_t>(FCidToGid[at + 1]))
                        : 0;
                // An index past the last glyph is a missing glyph, and must not reach GlyphName or
                // Advance.
                if (g >= p.GlyphCount()) g = -1;
            }
            // A glyph index 0 for a CID other than 0 is the .notdef glyph
            // standing in for one the program lacks.
            info.Present = g > 0 || (g == 0 && info.Cid == 0);
            info.Glyph = g < 0 ? 0 : g;
            // A CID-keyed program identifies its glyphs by CID and has no names to give.
            if (!p.CidKeyed()) info.Name = p.GlyphName(info.Glyph);
            if (info.Present && !info.Notdef) info.ProgramWidth = p.Advance(info.Glyph);
        }
    }
    if (FToUnicode) {
        if (const std::optional<std::u32string> text = FToUnicode->Unicode(code, length)) info.Unicode = *text;
    } else if (FCidUnicode && info.Cid > 0 && static_cast<size_t>(info.Cid) < FCidUnicode->size()) {
        // The collection's table is used only without a /ToUnicode map; an entry of 0 in it means
        // no text.
        const char32_t c = (*FCidUnicode)[static_cast<size_t>(info.Cid)];
        if (c != 0) info.Unicode = std::u32string(1, c);
    }
    // Simple fonts fall back to the glyph name for codes their /ToUnicode map leaves out;
    // composite fonts keep an empty text.
    if (info.Unicode.empty() && !FComposite && FToUnicode && !info.Name.empty())
        info.Unicode = GlyphNameUnicode(info.Name);
    return info;
}

}  // namespace pq
