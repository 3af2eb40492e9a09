#include "FileNames.h"

#include <cstdint>

namespace pq {
namespace {

bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Names are limited to 255 bytes on the usual file systems; every non-ASCII
// unit converts to at most three UTF-8 bytes, and room is kept for an
// extension that the save dialog may add.
constexpr size_t kMaxUtf8Bytes = 240;

}  // namespace

std::string SafeFileName(const std::string& fontName) {
    std::string out;
    size_t utf8 = 0;
    for (size_t i = 0; i < fontName.size();) {
        const auto c = static_cast<uint8_t>(fontName[i]);
        std::string unit;
        size_t cost = 3;
        if (IsLeadByte(c) && i + 1 < fontName.size() && IsTrailByte(static_cast<uint8_t>(fontName[i + 1]))) {
            unit = fontName.substr(i, 2);
        } else if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
            unit = "_";
            cost = 1;
        } else {
            unit = std::string(1, static_cast<char>(c));
            if (c < 0x80) cost = 1;
        }
        i += unit.size() == 2 ? 2 : 1;
        if (out.empty() && unit == ".") continue;
        if (utf8 + cost > kMaxUtf8Bytes) break;
        out += unit;
        utf8 += cost;
    }
    return out.empty() ? "font" : out;
}

}  // namespace pq
