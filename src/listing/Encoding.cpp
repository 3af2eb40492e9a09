#include "Encoding.h"

#include <iconv.h>

#include <cerrno>

#include "TextCells.h"

namespace pq {

namespace {

// One converter each way per thread, opened when first asked for and reset
// before each text: opening one takes the C library's lock on its table of
// converters, which the threads of a batch fought over for the few texts
// of every file.
class TConverter {
public:
    TConverter(const char* to, const char* from) : FTo(to), FFrom(from) {}
    ~TConverter() {
        if (FOpen) iconv_close(FDescriptor);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    // False when the converter cannot be opened.
    bool Ready() {
        if (FOpen) {
            iconv(FDescriptor, nullptr, nullptr, nullptr, nullptr);
            return true;
        }
        FDescriptor = iconv_open(FTo, FFrom);
        FOpen = FDescriptor != reinterpret_cast<iconv_t>(-1);
        return FOpen;
    }
    iconv_t Get() const { return FDescriptor; }

private:
    const char* FTo;
    const char* FFrom;
    iconv_t FDescriptor = reinterpret_cast<iconv_t>(-1);
    bool FOpen = false;
};

std::string Convert(TConverter& converter, const std::string& text, const std::string& replacement) {
    if (!converter.Ready()) return text;
    iconv_t cd = converter.Get();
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
    return out;
}

thread_local TConverter tToUtf8("UTF-8", "CP932");
thread_local TConverter tFromUtf8("CP932", "UTF-8");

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
    return Convert(tToUtf8, cp932, "\xEF\xBF\xBD");
}

std::string FromUtf8(const std::string& utf8) {
    if (IsAscii(utf8)) return utf8;
    return Convert(tFromUtf8, utf8, "?");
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
