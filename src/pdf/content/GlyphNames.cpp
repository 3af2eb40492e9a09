/*
 * Translates between character codes, glyph names and Unicode text by means of constant tables.
 * Encoding lookups index a 256-entry table by code, and the reverse lookup for MacRoman scans its
 * table. For text, a name is stripped of its suffix and split into components, each resolved
 * through the sorted glyph list first and the hexadecimal name forms after that; one unresolved
 * component empties the whole result.
 */
#include "content/GlyphNames.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace pq {

namespace {

struct TGlyphListEntry {
    const char* Name;
    char32_t Points[3];
};

#include "content/GlyphTables.inc"

// The digit check comes first because from_chars would also accept lowercase letters, which are
// refused here. Too many digits for 32 bits fail as well.
bool HexRun(std::string_view digits, uint32_t& value) {
    if (digits.empty()) return false;
    for (const char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return std::from_chars(digits.data(), digits.data() + digits.size(), value, 16).ec == std::errc();
}

// Surrogates, 0xD800 to 0xDFFF, are excluded because they are not characters on their own.
bool Scalar(uint32_t value) { return value < 0xD800 || (value > 0xDFFF && value <= 0x10FFFF); }

std::u32string ComponentUnicode(std::string_view name) {
    const auto* const end = std::end(kGlyphList);
    // The binary search needs kGlyphList sorted by the byte order of its names; an entry out of
    // place may not be found.
    const auto* found = std::lower_bound(std::begin(kGlyphList), end, name,
                                         [](const TGlyphListEntry& e, std::string_view n) { return e.Name < n; });
    if (found != end && found->Name == name) {
        std::u32string text;
        // Zero marks an unused slot, as an entry holds up to three code points.
        for (const char32_t p : found->Points)
            if (p != 0) text.push_back(p);
        return text;
    }
    uint32_t value = 0;
    // Groups of four digits each give one character: "uni00410042" becomes "AB". One bad group
    // rejects the name.
    if (name.size() >= 7 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
        std::u32string text;
        for (size_t i = 3; i < name.size(); i += 4) {
            if (!HexRun(name.substr(i, 4), value) || !Scalar(value)) return {};
            text.push_back(value);
        }
        return text;
    }
    // Four to six digits after the "u" make a single character, so "u1F600" gives U+1F600.
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u' && HexRun(name.substr(1), value) && Scalar(value))
        return std::u32string(1, value);
    return {};
}

}  // namespace

// Symbol and ZapfDingbats are never returned here; a caller has to choose them itself.
TBaseEncoding BaseEncodingByName(std::string_view name) {
    if (name == "/StandardEncoding") return TBaseEncoding::Standard;
    if (name == "/WinAnsiEncoding") return TBaseEncoding::WinAnsi;
    if (name == "/MacRomanEncoding") return TBaseEncoding::MacRoman;
    if (name == "/MacExpertEncoding") return TBaseEncoding::MacExpert;
    if (name == "/PDFDocEncoding") return TBaseEncoding::PDFDoc;
    return TBaseEncoding::None;
}

const char* EncodedGlyphName(TBaseEncoding encoding, uint8_t code) {
    switch (encoding) {
        case TBaseEncoding::Standard:
            return kStandardNames[code];
        case TBaseEncoding::WinAnsi:
            return kWinAnsiNames[code];
        case TBaseEncoding::MacRoman:
            return kMacRomanNames[code];
        case TBaseEncoding::MacExpert:
            return kMacExpertNames[code];
        case TBaseEncoding::PDFDoc:
            return kPDFDocNames[code];
        case TBaseEncoding::Symbol:
            return kSymbolNames[code];
        case TBaseEncoding::ZapfDingbats:
            return kZapfDingbatsNames[code];
        case TBaseEncoding::None:
            break;
    }
    return nullptr;
}

int32_t MacRomanCode(std::string_view name) {
    // Empty slots are skipped because a null pointer cannot be compared as a string. If a name
    // occurs twice, the lowest code wins.
    for (int32_t code = 0; code < 256; ++code)
        if (kMacRomanNames[code] != nullptr && name == kMacRomanNames[code]) return code;
    return -1;
}

std::u32string GlyphNameUnicode(std::string_view name) {
    // The part before a period names the glyph ("a.sc"); components joined
    // by underscores make a ligature's text ("f_f_i").
    name = name.substr(0, name.find('.'));
    std::u32string text;
    while (!name.empty()) {
        const size_t cut = name.find('_');
        const std::u32string part = ComponentUnicode(name.substr(0, cut));
        if (part.empty()) return {};
        text += part;
        if (cut == std::string_view::npos) break;
        name.remove_prefix(cut + 1);
    }
    return text;
}

}  // namespace pq
