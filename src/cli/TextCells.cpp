#include "TextCells.h"

namespace pqcli {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Decodes the sequence at text[i]; returns its length, or 0 when the bytes
// there are not a well-formed sequence (overlong forms and surrogates
// included).
size_t DecodeAt(std::string_view text, size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    size_t length;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

struct TRange {
    char32_t First, Last;
};

// East Asian Wide and Fullwidth blocks, in order.
constexpr TRange kWide[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3041, 0x3247},   {0x3250, 0x4DBF},
    {0x4E00, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and zero-width characters, in order.
constexpr TRange kZero[] = {
    {0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

template <size_t N>
bool InRanges(char32_t c, const TRange (&ranges)[N]) {
    for (const auto& r : ranges) {
        if (c < r.First) return false;
        if (c <= r.Last) return true;
    }
    return false;
}

}  // namespace

int CodePointWidth(char32_t c) {
    if (c < 0x300) return 1;
    if (InRanges(c, kZero)) return 0;
    return InRanges(c, kWide) ? 2 : 1;
}

int32_t DisplayWidth(std::string_view utf8) {
    int32_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        const size_t n = DecodeAt(utf8, i, c);
        if (n == 0) {
            ++width;
            ++i;
            continue;
        }
        width += CodePointWidth(c);
        i += n;
    }
    return width;
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t c;
        const size_t n = DecodeAt(bytes, i, c);
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

void AppendPrintable(std::string& out, std::string_view utf8) {
    size_t start = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x20 || b == 0x7F) {
            out.append(utf8.substr(start, i - start));
            out += kReplacement;
            start = i + 1;
        }
    }
    out.append(utf8.substr(start));
}

void AppendJsonString(std::string& out, std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    size_t start = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0x20 && b != '"' && b != '\\') continue;
        out.append(utf8.substr(start, i - start));
        start = i + 1;
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
        }
    }
    out.append(utf8.substr(start));
    out += '"';
}

void AppendCsvField(std::string& out, std::string_view text) {
    if (text.find_first_of("\",\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace pqcli
