#include "syntax/PDFLexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

int ReadOrFail(TStream& stream) {
    const int b = stream.ReadByteOrEnd();
    if (b < 0) throw EReadError(TErrorCode::ReadError);
    return b;
}

template <typename Int>
Int ParseDecimal(std::string_view text, Int def) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (p == end) return def;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (p == end) return def;
    // Up to this many digits cannot overflow, and most numbers of a file
    // are that short: no check per digit.
    if (end - p <= std::numeric_limits<Int>::digits10) {
        Int value = 0;
        for (; p != end; ++p) {
            if (*p < '0' || *p > '9') return def;
            value = value * 10 + (*p - '0');
        }
        return negative ? -value : value;
    }
    // Accumulated as a negative number, whose range holds the minimum too.
    Int value = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9') return def;
        const int digit = *p - '0';
        if (value < (std::numeric_limits<Int>::min() + digit) / 10) return def;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<Int>::min()) return def;
        value = -value;
    }
    return value;
}

}  // namespace

int32_t ParseDecimal32(std::string_view text, int32_t def) { return ParseDecimal<int32_t>(text, def); }

int64_t ParseDecimal64(std::string_view text, int64_t def) { return ParseDecimal<int64_t>(text, def); }

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Each routine runs over the bytes already in the stream's window and only
// falls back to a read of its own where the window ends, so a token costs a
// table lookup per byte and one append.

namespace {

constexpr size_t kMaxKeyword = 9;

// A keyword and, for its search, how much of it is still matched when the
// byte after its first k + 1 matched bytes fails: the longest prefix that
// ends those bytes. "endstre" then "n" goes on as "en".
struct TKeywordPattern {
    std::string_view Text;
    std::array<uint8_t, kMaxKeyword> Fallback{};
};

constexpr TKeywordPattern MakePattern(std::string_view text) {
    TKeywordPattern pattern{text};
    size_t border = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        while (border > 0 && text[i] != text[border]) border = pattern.Fallback[border - 1];
        if (text[i] == text[border]) ++border;
        pattern.Fallback[i] = static_cast<uint8_t>(border);
    }
    return pattern;
}

constexpr std::array<TKeywordPattern, kKeywordTexts.size()> MakePatterns() {
    std::array<TKeywordPattern, kKeywordTexts.size()> patterns{};
    for (size_t k = 0; k < kKeywordTexts.size(); ++k) patterns[k] = MakePattern(kKeywordTexts[k]);
    return patterns;
}
constexpr std::array<TKeywordPattern, kKeywordTexts.size()> kKeywords = MakePatterns();

const TKeywordPattern& PatternOf(TKeyword keyword) { return kKeywords[static_cast<size_t>(keyword)]; }

}  // namespace

bool KeywordAt(TStream& stream, TKeyword keyword) {
    const std::string_view text = PatternOf(keyword).Text;
    char bytes[kMaxKeyword];
    const auto size = static_cast<int32_t>(text.size());
    return size > 0 && stream.Read(bytes, size) == size && std::string_view(bytes, text.size()) == text;
}

bool EndStreamAt(TStream& stream) {
    int b = stream.ReadByteOrEnd();
    while (b >= 0 && IsWhite(static_cast<uint8_t>(b))) b = stream.ReadByteOrEnd();
    if (b < 0) return false;
    stream.Seek(-1);
    return KeywordAt(stream, TKeyword::EndStream);
}

bool SkipPastKeyword(TStream& stream, TKeyword keyword, int64_t* budget) {
    const TKeywordPattern& pattern = PatternOf(keyword);
    const std::string_view text = pattern.Text;
    if (text.empty()) return false;
    const auto first = static_cast<uint8_t>(text[0]);
    size_t matched = 0;
    for (;;) {
        if (matched == 0) {
            // Between matches the window is searched for the keyword's
            // first byte at once, charged as if read byte by byte.
            const uint8_t* const p = stream.WindowCursor();
            const uint8_t* end = stream.WindowEnd();
            if (budget) end = p + std::clamp<int64_t>(*budget, 0, end - p);
            const auto* hit = static_cast<const uint8_t*>(std::memchr(p, first, static_cast<size_t>(end - p)));
            const uint8_t* const stop = hit ? hit : end;
            if (budget) *budget -= stop - p;
            stream.Advance(stop);
        }
        if (budget && --*budget < 0) return false;
        const int b = stream.ReadByteOrEnd();
        if (b < 0) return false;
        while (matched > 0 && b != static_cast<uint8_t>(text[matched])) matched = pattern.Fallback[matched - 1];
        if (b == static_cast<uint8_t>(text[matched]) && ++matched == text.size()) return true;
    }
}

void SkipWhiteSpace(TStream& stream) {
    for (;;) {
        const uint8_t* p = stream.WindowCursor();
        const uint8_t* const end = stream.WindowEnd();
        while (p < end && IsWhite(*p)) ++p;
        stream.Advance(p);
        if (p < end) return;
        if (!IsWhite(stream.ReadByte())) {
            stream.Seek(-1);
            return;
        }
    }
}

void SkipToLineEnd(TStream& stream) {
    for (;;) {
        const uint8_t* p = stream.WindowCursor();
        const uint8_t* const end = stream.WindowEnd();
        while (p < end && *p != 0x0A && *p != 0x0D) ++p;
        if (p < end) {
            stream.Advance(p + 1);
            return;
        }
        stream.Advance(p);
        const uint8_t c = stream.ReadByte();
        if (c == 0x0A || c == 0x0D) return;
    }
}

void SkipBlanks(TStream& stream) {
    for (;;) {
        SkipWhiteSpace(stream);
        const uint8_t* p = stream.WindowCursor();
        if (p == stream.WindowEnd() || *p != '%') return;
        SkipToLineEnd(stream);
    }
}

void ReadToken(TStream& stream, std::string& token) {
    std::string_view inWindow;
    if (!TokenInWindow(stream, inWindow)) {
        // A comment is white space too; producers that end every line with
        // one put one between almost any two tokens. SkipBlanks leaves the
        // stream on the token's first byte, inside the window, so that only
        // a token running to the window's end is left for the loop below.
        SkipBlanks(stream);
        if (!TokenInWindow(stream, inWindow)) {
            const uint8_t* const start = stream.WindowCursor();
            const uint8_t* const end = stream.WindowEnd();
            token.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
            stream.Advance(end);
            // The token runs on into the next window, and perhaps further.
            for (;;) {
                const uint8_t c = stream.ReadByte();
                if (!IsRegular(c)) {
                    stream.Seek(-1);
                    return;
                }
                token.push_back(static_cast<char>(c));
                const uint8_t* const more = stream.WindowCursor();
                const uint8_t* const moreEnd = stream.WindowEnd();
                const uint8_t* p = more;
                while (p < moreEnd && IsRegular(*p)) ++p;
                token.append(reinterpret_cast<const char*>(more), static_cast<size_t>(p - more));
                stream.Advance(p);
                if (p < moreEnd) return;
            }
        }
    }
    token.assign(inWindow);
}

std::string_view ReadTokenViewPastWindow(TStream& stream, std::string& storage) {
    std::string_view token;
    // After a seek the window is empty; the blanks bring it in, and the
    // token is most often whole in it.
    SkipBlanks(stream);
    if (TokenInWindow(stream, token)) return token;
    ReadToken(stream, storage);
    return storage;
}

void SkipTokensPast(TStream& stream, TKeyword keyword) {
    std::string token;
    for (;;) {
        ReadToken(stream, token);
        if (IsKeyword(token, keyword)) return;
        if (token.size() == 1 && token[0] == '(') SkipLiteralString(stream);
    }
}

void SkipLiteralString(TStream& stream) {
    int depth = 1;
    for (;;) {
        const uint8_t* p = stream.WindowCursor();
        const uint8_t* const end = stream.WindowEnd();
        while (p < end && *p != ')' && *p != '(' && *p != '\\') ++p;
        stream.Advance(p);
        const int b = stream.ReadByteOrEnd();
        if (b < 0) return;
        if (b == '(') {
            ++depth;
        } else if (b == ')') {
            if (--depth == 0) return;
        } else if (b == '\\' && stream.ReadByteOrEnd() < 0) {
            // The escaped byte, whatever it is, is no parenthesis of the
            // string's own; octal digits after it are plain bytes.
            return;
        }
    }
}

std::string ReadLiteralStringBytes(TStream& stream) {
    std::string out;
    int depth = 1;
    for (;;) {
        int c = ReadOrFail(stream);
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return out;
        } else if (c == '\r') {
            // An unescaped line end of any kind stands for one LF.
            c = '\n';
            if (ReadOrFail(stream) != '\n') stream.Seek(-1);
        } else if (c == '\\') {
            c = ReadOrFail(stream);
            switch (c) {
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case '\r':
                    if (ReadOrFail(stream) != '\n') stream.Seek(-1);
                    continue;
                case '\n':
                    continue;
                default:
                    if (c >= '0' && c <= '7') {
                        int v = c - '0';
                        for (int k = 0; k < 2; ++k) {
                            const int d = ReadOrFail(stream);
                            if (d < '0' || d > '7') {
                                stream.Seek(-1);
                                break;
                            }
                            v = v * 8 + (d - '0');
                        }
                        c = v & 0xFF;
                    }
            }
        }
        out.push_back(static_cast<char>(c));
    }
}

std::string ReadHexStringBytes(TStream& stream) {
    std::string out;
    int high = -1;
    for (;;) {
        const int c = ReadOrFail(stream);
        if (c == '>') break;
        if (IsWhite(static_cast<uint8_t>(c))) continue;
        // A byte that is no digit stands for a zero digit, as other readers
        // take it: a fuzzed string no longer costs its whole object (an
        // encryption dictionary, a font), and a string the password check
        // needs still fails that check, as it does there.
        const int v = std::max(HexDigitValue(c), 0);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    // An odd last digit stands for its high half.
    if (high >= 0) out.push_back(static_cast<char>(high * 16));
    return out;
}

std::string DecodeName(const std::string& token) {
    if (token.find('#') == std::string::npos) return token;
    std::string out;
    out.reserve(token.size());
    ForEachNameByte(token, [&](TNameByte, uint8_t byte) {
        out.push_back(static_cast<char>(byte));
        return true;
    });
    return out;
}

void SkipObjectHeader(TStream& stream) {
    // The fourth token is read and handed back, so that the stream stands
    // on the object's first byte, past any comment after "obj".
    std::string token;
    for (int i = 0; i < 4; ++i) ReadToken(stream, token);
    stream.Seek(-static_cast<int64_t>(token.size()));
}

int32_t PeekGeneration(TStream& stream) {
    TPositionKeeper keep(stream);
    std::string number, generation;
    ReadToken(stream, number);
    ReadToken(stream, generation);
    keep.Restore();
    const int32_t g = StrToIntDef(generation, 0);
    return g >= 0 && g <= 65535 ? g : 0;
}

}  // namespace pq
