#include "Encoding.h"

#include <iconv.h>

#include <cerrno>

#include "TextCells.h"

namespace pq {

namespace {
std::string Convert(const char* to, const char* from, const std::string& text, const std::string& replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    out.reserve(text.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: replace one byte and go on.
            out += replacement;
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}
}  // namespace

bool IsAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Code page 932 keeps 0x00-0x7F as ASCII (0x5C and 0x7E included), so those
// texts need no converter.
std::string ToUtf8(const std::string& cp932) {
    if (IsAscii(cp932)) return cp932;
    return Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD");
}

std::string FromUtf8(const std::string& utf8) {
    if (IsAscii(utf8)) return utf8;
    return Convert("CP932", "UTF-8", utf8, "?");
}

TUtf8Memo::TEntry TUtf8Memo::Get(const std::string& cp932) {
    if (IsAscii(cp932)) return {&cp932, static_cast<int32_t>(cp932.size())};
    auto it = FMemo.find(cp932);
    if (it == FMemo.end()) {
        std::string text = ToUtf8(cp932);
        const int32_t width = DisplayWidth(text);
        it = FMemo.emplace(cp932, std::make_pair(std::move(text), width)).first;
    }
    return {&it->second.first, it->second.second};
}

}  // namespace pq
