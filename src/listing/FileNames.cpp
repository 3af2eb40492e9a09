#include "FileNames.h"

#include <cstdint>
#include <string_view>

namespace pq {

namespace {

bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

bool IsForbidden(uint8_t c) {
    return c < 0x20 || c == 0x7F ||
           std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// A single byte that code page 932 maps to no character.
bool IsUnmapped(uint8_t c) { return c == 0x80 || c == 0xA0 || c >= 0xFD || IsLeadByte(c); }

// Room for "-" and an object number, a further "-N", and ".ttf".
constexpr size_t kMaxUtf8Bytes = 200;

}  // namespace

std::string SafeFileName(const std::string& fontName, const std::string& fallback) {
    std::string name;
    size_t utf8 = 0;  // its length once converted
    for (size_t i = 0; i < fontName.size();) {
        const auto c = static_cast<uint8_t>(fontName[i]);
        std::string_view unit;
        size_t cost = 1;
        if (IsLeadByte(c) && i + 1 < fontName.size() && IsTrailByte(static_cast<uint8_t>(fontName[i + 1]))) {
            unit = std::string_view(fontName).substr(i, 2);
            cost = 3;
        } else if (IsForbidden(c) || IsUnmapped(c)) {
            unit = "_";
        } else {
            unit = std::string_view(fontName).substr(i, 1);
            if (c >= 0x80) cost = 3;  // halfwidth katakana
        }
        i += unit.size() == 2 ? 2 : 1;
        if (name.empty() && (unit == "." || unit == " ")) continue;
        if (utf8 + cost > kMaxUtf8Bytes) break;
        name.append(unit);
        utf8 += cost;
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        // A trail byte can be "." or " " only when it is 0x40 or above, and
        // both are below, so this never splits a double-byte character.
        name.pop_back();
    }
    return name.empty() ? fallback : name;
}

}  // namespace pq
