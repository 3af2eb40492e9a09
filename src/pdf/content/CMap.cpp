/*
 * Reads CMap text into three lists (codespace ranges, CID ranges and text ranges) and answers
 * lookups from them. Parse pulls tokens from TCMapTokens, follows the current section through
 * SectionAfter and hands a complete set of operands to AddEntry; a base named by usecmap goes
 * through the same Parse into the same lists. A caller parses first, then cuts a string with
 * NextCode and passes the code together with its length to Cid or Unicode. Both search from the
 * back, so the order in which entries are appended decides which one wins.
 */
#include "content/CMap.h"

#include <algorithm>

#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/Stream.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// Big-endian, from the first four bytes at most, so that no byte is shifted out of the value: 81
// 40 gives 0x8140. An empty string gives 0.
uint32_t CodeValue(std::string_view bytes) {
    uint32_t value = 0;
    for (const char c : bytes.substr(0, 4)) value = value << 8 | static_cast<uint8_t>(c);
    return value;
}

// Kept beside the value because <20> and <0020> both have the value 0x20 yet are different codes.
// The limit of 4 matches CodeValue.
int32_t CodeLength(std::string_view bytes) { return static_cast<int32_t>(std::min<size_t>(bytes.size(), 4)); }

// The tokens of CMap text as the lexer cuts them, strings read whole.
class TCMapTokens {
public:
    explicit TCMapTokens(std::string_view text) : FData(std::string(text)) {}
    // False at the end. kind: 'h' a hexadecimal string (in bytes), '[' and
    // ']', 'n' a name or a word, 'd' a number.
    bool Next(char& kind, std::string& text) {
        for (;;) {
            std::string_view token;
            try {
                token = ReadTokenView(FData, FStorage);
            } catch (const EReadError&) {
                return false;
            }
            if (token.empty()) return false;
            const char c = token.front();
            try {
                if (c == '<') {
                    const int next = FData.ReadByteOrEnd();
                    // A "<<" is dropped; the dictionary's keys and values then come as tokens of
                    // their own.
                    if (next == '<') continue;
                    // The byte looked at belongs to the string, so it goes back before the digits
                    // are read. At the end of the data there is none to put back.
                    if (next >= 0) FData.Seek(-1);
                    kind = 'h';
                    text = ReadHexStringBytes(FData);
                    return true;
                }
                if (c == '(') {
                    // AddEntry accepts this kind for no operand, yet the string still fills its
                    // place, so the operands after it do not shift.
                    kind = 's';
                    text = ReadLiteralStringBytes(FData);
                    return true;
                }
            } catch (const Exception&) {
                // A damaged string ends the whole reading; the entries Parse added until then
                // stay.
                return false;
            }
            if (c == '>' || c == '{' || c == '}' || c == ')') continue;
            // The first character alone decides. A name and a bare keyword both come as 'n', and
            // Parse tells them apart by the slash.
            kind = c == '[' || c == ']' ? c : (c >= '0' && c <= '9') || c == '-' ? 'd' : 'n';
            text.assign(token);
            return true;
        }
    }

private:
    TMemoryStream FData;
    std::string FStorage;
};

}  // namespace

std::u32string DecodeUtf16(std::string_view bytes) {
    std::u32string out;
    // An odd last byte has no partner and is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint32_t unit =
            static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 8 | static_cast<uint8_t>(bytes[i + 1]);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low =
                static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 2])) << 8 | static_cast<uint8_t>(bytes[i + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Ten bits from each half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                out.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        out.push_back(unit);
    }
    return out;
}

void TCMap::SetIdentity(int32_t wmode) {
    FIdentity = true;
    FWMode = wmode;
    // One two-byte range, 00 00 to FF FF, makes NextCode cut the string into pairs.
    FCodespaces.push_back({{0, 0, 0, 0}, {0xFF, 0xFF, 0, 0}, 2});
}

// Other stands for sections whose entries are not kept, such as notdefrange; Parse treats their
// tokens like those of the header.
enum class TCMap::TSection : uint8_t { None, Codespace, CidChar, CidRange, BfChar, BfRange, Other };

TCMap::TSection TCMap::SectionAfter(const std::string& keyword, TSection section) {
    if (keyword == "begincodespacerange") return TSection::Codespace;
    if (keyword == "begincidchar") return TSection::CidChar;
    if (keyword == "begincidrange") return TSection::CidRange;
    if (keyword == "beginbfchar") return TSection::BfChar;
    if (keyword == "beginbfrange") return TSection::BfRange;
    // Tested after the full names, which start with "begin" too. A word with neither prefix leaves
    // the section as it was.
    if (keyword.rfind("begin", 0) == 0) return TSection::Other;
    if (keyword.rfind("end", 0) == 0) return TSection::None;
    return section;
}

void TCMap::Parse(std::string_view text, const TBaseSource& base, int32_t depth) {
    TCMapTokens tokens(text);
    char kind = 0;
    std::string token, previous;
    TArgs args;
    bool usedBase = false;
    TSection section = TSection::None;
    while (tokens.Next(kind, token)) {
        if (kind == 'n' && token.front() != '/') {
            if (token == "usecmap") {
                const std::string name =
                    previous.size() > 1 && previous.front() == '/' ? DecodeName(previous).substr(1) : std::string();
                if (!name.empty() && base && !usedBase && depth < kMaxCMapChain &&
                    std::find(FBases.begin(), FBases.end(), name) == FBases.end()) {
                    // The name is recorded before its text is read, so a CMap that leads back to
                    // itself finds its name in FBases and is not read again.
                    usedBase = true;
                    FBases.push_back(name);
                    if (const std::optional<std::string> parent = base(name)) Parse(*parent, base, depth + 1);
                }
            } else if (token == "def" && previous == "1" && args.size() >= 2 &&
                       args[args.size() - 2].second == "/WMode") {
                // In "/WMode 1 def" the key is the last operand but one and "1" is the token just
                // before "def".
                FWMode = 1;
            } else {
                section = SectionAfter(token, section);
            }
            // A word ends the operands before it. Without this the 2 of "2 beginbfchar" would be
            // taken for the first code.
            args.clear();
            previous = token;
            continue;
        }
        previous = token;
        if (section == TSection::None || section == TSection::Other) {
            // Keys and values of the header: the last few tell /WMode.
            args.emplace_back(kind, token);
            if (args.size() > 4) args.erase(args.begin());
            continue;
        }
        if (kind == '[') {
            // A bfrange's array of texts.
            std::vector<std::u32string> each;
            // Runs to the "]" or the end of the text; texts past the limit are read but not kept.
            while (tokens.Next(kind, token) && kind != ']')
                if (kind == 'h' && each.size() < 0x10000) each.push_back(DecodeUtf16(token));
            if (section == TSection::BfRange && args.size() == 2 && args[0].first == 'h' && args[1].first == 'h' &&
                Room())
                FTexts.push_back({CodeValue(args[0].second),
                                  CodeValue(args[1].second),
                                  CodeLength(args[0].second),
                                  {},
                                  std::move(each)});
            args.clear();
            continue;
        }
        args.emplace_back(kind, token);
        const size_t wanted =
            section == TSection::Codespace || section == TSection::CidChar || section == TSection::BfChar ? 2 : 3;
        if (args.size() < wanted) continue;
        AddEntry(section, args);
        args.clear();
    }
}

// Room() is the last condition in each case, so a set with operands of the wrong kind is dropped
// without using up any of the allowance. Parse calls this with three operands for the two range
// sections, which is what makes args[2] valid there.
void TCMap::AddEntry(TSection section, const TArgs& args) {
    auto number = [](const std::string& t) { return static_cast<uint32_t>(std::max<int64_t>(0, StrToInt64Def(t, 0))); };
    const auto& [k0, a0] = args[0];
    const auto& [k1, a1] = args[1];
    switch (section) {
        case TSection::Codespace:
            // NextCode compares byte by byte, so both ends need the same length, 1 to 4.
            if (k0 == 'h' && k1 == 'h' && !a0.empty() && a0.size() == a1.size() && a0.size() <= 4 && Room()) {
                TCodespace range{{0, 0, 0, 0}, {0, 0, 0, 0}, static_cast<int32_t>(a0.size())};
                for (size_t i = 0; i < a0.size(); ++i) {
                    range.Low[i] = static_cast<uint8_t>(a0[i]);
                    range.High[i] = static_cast<uint8_t>(a1[i]);
                }
                FCodespaces.push_back(range);
            }
            break;
        case TSection::CidChar:
            if (k0 == 'h' && k1 == 'd' && Room())
                FCids.push_back({CodeValue(a0), CodeValue(a0), CodeLength(a0), number(a1)});
            break;
        case TSection::CidRange:
            if (k0 == 'h' && k1 == 'h' && args[2].first == 'd' && Room())
                FCids.push_back({CodeValue(a0), CodeValue(a1), CodeLength(a0), number(args[2].second)});
            break;
        case TSection::BfChar:
            if (k0 == 'h' && k1 == 'h' && Room())
                FTexts.push_back({CodeValue(a0), CodeValue(a0), CodeLength(a0), DecodeUtf16(a1), {}});
            break;
        case TSection::BfRange:
            if (k0 == 'h' && k1 == 'h' && args[2].first == 'h' && Room())
                FTexts.push_back({CodeValue(a0), CodeValue(a1), CodeLength(a0), DecodeUtf16(args[2].second), {}});
            break;
        default:
            break;
    }
}

// pos must lie before the end of bytes, as the fallback reads bytes[pos] without a test.
int32_t TCMap::NextCode(std::string_view bytes, size_t pos, uint32_t& code) const {
    const size_t left = bytes.size() - pos;
    auto take = [&](size_t n) {
        n = std::min(n, left);
        code = CodeValue(bytes.substr(pos, n));
        return static_cast<int32_t>(n);
    };
    if (FCodespaces.empty()) return take(1);
    // Shorter codes are tried first, so a one-byte range wins over a two-byte range that starts
    // with the same byte.
    for (size_t n = 1; n <= 4 && n <= left; ++n) {
        for (const TCodespace& range : FCodespaces) {
            if (static_cast<size_t>(range.Length) != n) continue;
            bool inside = true;
            for (size_t i = 0; i < n && inside; ++i) {
                const auto b = static_cast<uint8_t>(bytes[pos + i]);
                // Each byte has its own bounds: with <8140> to <9FFC>, the bytes 85 20 are
                // outside, as 20 is below 40, although 0x8520 lies between the two as a number.
                inside = b >= range.Low[i] && b <= range.High[i];
            }
            if (inside) return take(n);
        }
    }
    // No range holds the bytes: as many as the shortest range whose first
    // byte fits takes, else the shortest range's length.
    size_t shortest = 4;
    for (const TCodespace& range : FCodespaces) {
        const auto b = static_cast<uint8_t>(bytes[pos]);
        if (b >= range.Low[0] && b <= range.High[0]) return take(static_cast<size_t>(range.Length));
        shortest = std::min(shortest, static_cast<size_t>(range.Length));
    }
    return take(shortest);
}

std::optional<uint32_t> TCMap::Cid(uint32_t code, int32_t length) const {
    // An identity map needs no entries, and any that were added are not looked at.
    if (FIdentity) return code;
    // The last entry that holds the code wins: a CMap's own entries come
    // after those of its base.
    for (auto it = FCids.rbegin(); it != FCids.rend(); ++it)
        if (it->Length == length && code >= it->Low && code <= it->High) return it->Cid + (code - it->Low);
    return std::nullopt;
}

std::optional<std::u32string> TCMap::Unicode(uint32_t code, int32_t length) const {
    for (auto it = FTexts.rbegin(); it != FTexts.rend(); ++it) {
        if (it->Length != length || code < it->Low || code > it->High) continue;
        const uint32_t offset = code - it->Low;
        if (!it->Each.empty()) {
            if (offset < it->Each.size()) return it->Each[offset];
            // The newest entry holding the code decides, even if its array is too short; older
            // entries are not tried.
            return std::nullopt;
        }
        std::u32string text = it->First;
        // With <0041> <0043> <0061>, code 0x42 has offset 1 and gives U+0062. The last element is
        // a whole code point, so counting up works past U+FFFF too.
        if (!text.empty()) text.back() += offset;
        return text;
    }
    return std::nullopt;
}

}  // namespace pq
