#pragma once
// The one place that knows how PDF bytes fall into tokens: white space,
// delimiters, comments, literal and hexadecimal strings, names, numbers and
// keywords. Every reader that needs a token takes it from here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/Stream.h"

namespace pq {

// The general conversions below: signs, and numbers long enough to
// overflow.
int32_t ParseDecimal32(std::string_view text, int32_t def);
int64_t ParseDecimal64(std::string_view text, int64_t def);

// Digits alone, too few to overflow, are nearly every number of a file
// (object numbers, generations, offsets, lengths, boxes): converted where
// they are asked for, as a call apart cost more than the conversion.
// -1 for any other text.
template <size_t MaxDigits>
int64_t ShortDigitsValue(std::string_view text) {
    if (text.empty() || text.size() > MaxDigits) return -1;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The token as a signed 32-bit decimal integer, or def when it is not one.
inline int32_t StrToIntDef(std::string_view text, int32_t def) {
    const int64_t value = ShortDigitsValue<9>(text);
    return value >= 0 ? static_cast<int32_t>(value) : ParseDecimal32(text, def);
}
// The same, 64-bit: offsets and lengths read from a file may pass 2 GiB.
inline int64_t StrToInt64Def(std::string_view text, int64_t def) {
    const int64_t value = ShortDigitsValue<18>(text);
    return value >= 0 ? value : ParseDecimal64(text, def);
}
std::string IntToStr(int64_t value);

// Restores a stream's position when a reader returns normally. On an
// exception the position is left where the scan stopped, as callers expect.
class TPositionKeeper {
public:
    explicit TPositionKeeper(TStream& stream) : FStream(stream), FPosition(stream.Position()) {}
    void Restore() { FStream.SetPosition(FPosition); }

private:
    TStream& FStream;
    int64_t FPosition;
};

// Character classes: the six white-space bytes NUL, TAB, LF, FF, CR and
// space, the ten delimiters, and everything else.
enum class TCharClass : uint8_t { Regular, White, Delimiter };
constexpr std::array<TCharClass, 256> MakeCharClassTable() {
    std::array<TCharClass, 256> table{};
    for (uint8_t c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) table[c] = TCharClass::White;
    for (uint8_t c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) table[c] = TCharClass::Delimiter;
    return table;
}
inline constexpr std::array<TCharClass, 256> kCharClass = MakeCharClassTable();
inline bool IsWhite(uint8_t c) { return kCharClass[c] == TCharClass::White; }
inline bool IsDelimiter(uint8_t c) { return kCharClass[c] == TCharClass::Delimiter; }
inline bool IsRegular(uint8_t c) { return kCharClass[c] == TCharClass::Regular; }

// The value of a hexadecimal digit, -1 for any other byte: the one reading of
// "#xx" in names and of hexadecimal strings.
inline int HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// White space alone; a comment is left where it starts.
void SkipWhiteSpace(TStream& stream);
// White space and comments, up to the next token's first byte.
void SkipBlanks(TStream& stream);
// Past the next LF or CR (CR LF: the LF is left).
void SkipToLineEnd(TStream& stream);

// The keywords of a file's structure, and the "R" of a reference: the one
// recognition of them, so that no reader above the lexer compares a token's
// bytes with a keyword's.
enum class TKeyword : uint8_t { None, Obj, EndObj, Stream, EndStream, Xref, Trailer, StartXref, R };

// The keyword a token is; None for any other token (a name "/obj" too).
// Sorted by length first: nearly every token is a number, a name or an
// operator whose length alone rules out every keyword.
inline TKeyword KeywordOf(std::string_view token) {
    using namespace std::string_view_literals;
    switch (token.size()) {
        case 1:
            return token[0] == 'R' ? TKeyword::R : TKeyword::None;
        case 3:
            return token == "obj"sv ? TKeyword::Obj : TKeyword::None;
        case 4:
            return token == "xref"sv ? TKeyword::Xref : TKeyword::None;
        case 6:
            if (token == "stream"sv) return TKeyword::Stream;
            return token == "endobj"sv ? TKeyword::EndObj : TKeyword::None;
        case 7:
            return token == "trailer"sv ? TKeyword::Trailer : TKeyword::None;
        case 9:
            if (token == "endstream"sv) return TKeyword::EndStream;
            return token == "startxref"sv ? TKeyword::StartXref : TKeyword::None;
        default:
            return TKeyword::None;
    }
}
// The keyword's bytes as a file writes them ("" for None).
inline constexpr std::array<std::string_view, 9> kKeywordTexts = {"",     "obj",     "endobj",    "stream", "endstream",
                                                                  "xref", "trailer", "startxref", "R"};
constexpr std::string_view KeywordText(TKeyword keyword) { return kKeywordTexts[static_cast<size_t>(keyword)]; }
// The token is that keyword: for a reader that expects one keyword alone,
// a comparison of lengths and then of bytes.
inline bool IsKeyword(std::string_view token, TKeyword keyword) { return token == KeywordText(keyword); }
// A keyword that starts or ends an object or a section: no value runs
// across it ("R" belongs to the value before it).
inline bool IsStructuralKeyword(std::string_view token) {
    const TKeyword keyword = KeywordOf(token);
    return keyword != TKeyword::None && keyword != TKeyword::R;
}
// The keyword's bytes stand at the stream's position, whatever follows
// them; the stream is left just after them (elsewhere when they are not
// there, also past the data's end, where no keyword stands).
bool KeywordAt(TStream& stream, TKeyword keyword);
// "endstream" stands at the stream's position, white space before it
// passed over: the check of a stream's /Length for every reader of stream
// data.
bool EndStreamAt(TStream& stream);
// The one keyword search: reads up to and including the next occurrence of
// the keyword's bytes, wherever it begins (also inside a partial one:
// "endstrendstream"), as readers that cannot trust a /Length or a table
// look for "endstream" or "startxref". False at the data's end, or once
// budget, when given, is spent: each byte read is charged to it.
bool SkipPastKeyword(TStream& stream, TKeyword keyword, int64_t* budget = nullptr);

// The next token, white space and comments before it passed over. A
// delimiter other than "/" is a token of its own ("<<" is two tokens "<");
// a name or a word runs up to white space or a delimiter, which stays
// unread. Throws EReadError when the data ends before a token does.
void ReadToken(TStream& stream, std::string& token);

// The next token as ReadToken would cut it, as a view of the stream's
// window, when the window holds it whole with no comment before it; the
// stream then stands after it. False, with the stream where it was,
// otherwise: ReadToken then reads it. The view is valid until the stream
// reads on.
inline bool TokenInWindow(TStream& stream, std::string_view& token) {
    const uint8_t* p = stream.WindowCursor();
    const uint8_t* const end = stream.WindowEnd();
    while (p < end && IsWhite(*p)) ++p;
    if (p == end || *p == '%') return false;
    const uint8_t* const start = p++;
    const bool single = IsDelimiter(*start) && *start != '/';
    if (!single)
        while (p < end && IsRegular(*p)) ++p;
    // A word that runs to the window's end may go on past it.
    if (p == end && !single) return false;
    stream.Advance(p);
    token = {reinterpret_cast<const char*>(start), static_cast<size_t>(p - start)};
    return true;
}

// The next token as TokenInWindow gives it, else as ReadToken reads it into
// storage: a view valid until the stream reads on. Most tokens are a few
// bytes well inside the window, and copying each cost as much as finding it.
std::string_view ReadTokenViewPastWindow(TStream& stream, std::string& storage);
inline std::string_view ReadTokenView(TStream& stream, std::string& storage) {
    std::string_view token;
    if (TokenInWindow(stream, token)) return token;
    return ReadTokenViewPastWindow(stream, storage);
}

// Reads tokens up to and including the keyword; a literal string is passed
// over as text, so that "(endobj)" ends nothing. Throws EReadError when the
// data ends first.
void SkipTokensPast(TStream& stream, TKeyword keyword);

// After "(": passes over the rest of a literal string, nested pairs of
// parentheses and escapes included. Stops at the end of the data.
void SkipLiteralString(TStream& stream);
// After "(": the string's bytes, escapes undone and each unescaped line end
// made one LF. After "<" (not "<<"): a hexadecimal string's bytes, a byte
// that is no digit taken for a zero. Both throw EReadError when the data ends
// first.
std::string ReadLiteralStringBytes(TStream& stream);
std::string ReadHexStringBytes(TStream& stream);

// What a byte of a name is to a reader of its "#xx" escapes.
enum class TNameByte { Plain, Escaped, BadEscape, CutEscape };
// The one reading of a name's escapes: visit(kind, byte) for each byte of
// text in turn, an escape as the byte it stands for (Escaped). A "#" whose
// next two bytes are not hexadecimal digits (BadEscape), or that the text
// ends before them (CutEscape), comes as itself, the bytes after it as
// plain ones. The walk ends when visit returns false.
template <class TVisit>
void ForEachNameByte(std::string_view text, TVisit&& visit) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        TNameByte kind = TNameByte::Plain;
        if (c == '#') {
            if (i + 2 >= text.size()) {
                kind = TNameByte::CutEscape;
            } else {
                const int high = HexDigitValue(static_cast<uint8_t>(text[i + 1]));
                const int low = HexDigitValue(static_cast<uint8_t>(text[i + 2]));
                if (high >= 0 && low >= 0) {
                    i += 2;
                    if (!visit(TNameByte::Escaped, static_cast<uint8_t>(high * 16 + low))) return;
                    continue;
                }
                kind = TNameByte::BadEscape;
            }
        }
        if (!visit(kind, c)) return;
    }
}

// A name's text with each "#xx" made the byte it stands for; the slash, if
// any, is kept. An escape that is not two hexadecimal digits stays as it is.
std::string DecodeName(const std::string& token);

// Passes over "n g obj", and a comment right after it.
void SkipObjectHeader(TStream& stream);
// The generation of the object whose "n g obj" header starts at the
// stream's position (0 when it is not a number); the position is kept.
int32_t PeekGeneration(TStream& stream);

}  // namespace pq
