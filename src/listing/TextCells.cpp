#include "TextCells.h"

#include <unistr.h>
#include <uniwidth.h>

namespace pq {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Decodes the sequence at text[i]; returns its length, or 0 when the bytes
// there are not a well-formed sequence (overlong forms, surrogates and
// cut-off sequences included), so that each such byte stands alone.
size_t DecodeAt(std::string_view text, size_t i, char32_t& c) {
    ucs4_t uc;
    const int n = u8_mbtoucr(&uc, reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i);
    if (n <= 0) return 0;
    c = uc;
    return static_cast<size_t>(n);
}

}  // namespace

int CodePointWidth(char32_t c) {
    // Latin-1 and the controls take one cell, as they always did here.
    if (c < 0x300) return 1;
    // A locale-neutral encoding name: the East Asian ambiguous characters
    // stay narrow, as on the usual terminals.
    const int width = uc_width(c, "UTF-8");
    return width < 0 ? 1 : width;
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
    if (u8_check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == nullptr) return std::string(bytes);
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

}  // namespace pq
