#include "PDFParser.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "Exceptions.h"
#include "PDFLexer.h"
#include "Texts.h"

namespace pq {

using namespace std::string_view_literals;

// --- TPDFObject --------------------------------------------------------------

TPDFObject TPDFObject::Boolean(bool value) {
    TPDFObject o;
    o.FKind = TPDFKind::Boolean;
    o.FInteger = value ? 1 : 0;
    return o;
}

TPDFObject TPDFObject::Integer(int64_t value) {
    TPDFObject o;
    o.FKind = TPDFKind::Integer;
    o.FInteger = value;
    return o;
}

TPDFObject TPDFObject::Real(std::string text) {
    TPDFObject o;
    o.FKind = TPDFKind::Real;
    o.FText = std::move(text);
    return o;
}

TPDFObject TPDFObject::String(std::string bytes) {
    TPDFObject o;
    o.FKind = TPDFKind::String;
    o.FText = std::move(bytes);
    return o;
}

TPDFObject TPDFObject::Name(std::string token) {
    TPDFObject o;
    o.FKind = TPDFKind::Name;
    o.FText = std::move(token);
    return o;
}

TPDFObject TPDFObject::Reference(int32_t number, int32_t generation) {
    TPDFObject o;
    o.FKind = TPDFKind::Reference;
    o.FInteger = number;
    o.FGeneration = generation;
    return o;
}

TPDFObject TPDFObject::Array() {
    TPDFObject o;
    o.FKind = TPDFKind::Array;
    return o;
}

TPDFObject TPDFObject::Dictionary() {
    TPDFObject o;
    o.FKind = TPDFKind::Dictionary;
    // Pages, fonts and resource dictionaries hold a handful of keys: room
    // for them at once spares the moves of growing one entry at a time.
    // Seven entries stay below 1 KiB, which glibc's allocator serves from
    // its per-thread cache; eight took its slower path on every object.
    o.FEntries.reserve(7);
    return o;
}

bool TPDFObject::NameIs(const std::string& token) const {
    if (FKind != TPDFKind::Name) return false;
    return FText == token || DecodeName(FText) == DecodeName(token);
}

void TPDFObject::Set(std::string key, TPDFObject value) { FEntries.emplace_back(std::move(key), std::move(value)); }

const TPDFObject* TPDFObject::Find(const std::string& key) const {
    // From the back: a key written twice counts with its last value. A
    // linear search, since real dictionaries hold a few dozen keys and
    // keeping an index would cost more than it saves.
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it)
        if (it->first == key || (it->first.find('#') != std::string::npos && DecodeName(it->first) == key))
            return &it->second;
    return nullptr;
}

const TPDFObject& TPDFObject::Null() {
    static const TPDFObject null;
    return null;
}

const TPDFObject& TPDFObject::Get(const std::string& key) const {
    const TPDFObject* found = Find(key);
    return found ? *found : Null();
}

// --- TPDFParser --------------------------------------------------------------

namespace {

[[noreturn]] void NoValue() { throw Exception(kMsgObjectRead); }

bool IsStructuralKeyword(const std::string& token) {
    return token == "endobj"sv || token == "stream"sv || token == "endstream"sv || token == "obj"sv ||
           token == "xref"sv || token == "trailer"sv || token == "startxref"sv;
}

bool IsIntegerText(const std::string& token) {
    size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
    if (i == token.size()) return false;
    for (; i < token.size(); ++i)
        if (token[i] < '0' || token[i] > '9') return false;
    return true;
}

bool IsRealText(const std::string& token) {
    size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
    size_t digits = 0, dots = 0;
    for (; i < token.size(); ++i) {
        if (token[i] == '.')
            ++dots;
        else if (token[i] >= '0' && token[i] <= '9')
            ++digits;
        else
            return false;
    }
    return digits > 0 && dots == 1;
}

}  // namespace

void TPDFParser::NextToken(std::string& token) {
    if (FAheadCount == 0) {
        ReadToken(FStream, token);
        return;
    }
    token.swap(FAhead[0].Text);
    if (--FAheadCount > 0) std::swap(FAhead[0], FAhead[1]);
}

bool TPDFParser::ReadAhead(size_t count) {
    while (FAheadCount < count) {
        TAhead& next = FAhead[FAheadCount];
        next.Start = FStream.Position();
        try {
            ReadToken(FStream, next.Text);
        } catch (const EReadError&) {
            // The data ends: what came before stays, read as it stands.
            FStream.SetPosition(next.Start);
            return false;
        }
        ++FAheadCount;
    }
    return true;
}

bool TPDFParser::ReferenceFollows(int32_t& generation) {
    // "n g R": the two tokens after the number decide; they stay queued
    // for the next reads when they are no generation and "R".
    if (!ReadAhead(1)) return false;
    const std::string& g = FAhead[0].Text;
    if (!IsIntegerText(g) || g[0] == '-' || g[0] == '+') return false;
    if (!ReadAhead(2) || FAhead[1].Text != "R"sv) return false;
    generation = StrToIntDef(g, 0);
    FAheadCount = 0;
    return true;
}

void TPDFParser::DropAhead() {
    if (FAheadCount == 0) return;
    FStream.SetPosition(FAhead[0].Start);
    FAheadCount = 0;
}

bool TPDFParser::Kept(const std::string& key) const {
    auto wanted = [this](std::string_view name) {
        for (const std::string_view keep : *FKeep)
            if (name == keep) return true;
        return false;
    };
    return key.find('#') == std::string::npos ? wanted(key) : wanted(DecodeName(key));
}

void TPDFParser::SkipValue(std::string& token, int64_t& values, size_t depth) {
    // The containers being passed over, innermost last: '[' or '<'.
    std::string open;
    for (;;) {
        if (++values > kMaxParseValues) throw Exception(kMsgTooMuchData);
        if (token == "["sv || (token == "<"sv && FStream.ReadByte() == '<')) {
            if (depth + open.size() >= static_cast<size_t>(kMaxParseDepth)) throw Exception(kMsgNestingDepth);
            open.push_back(token[0]);
        } else if (token == "<"sv) {
            FStream.Seek(-1);
            ReadHexStringBytes(FStream);
        } else if (token == "("sv) {
            ReadLiteralStringBytes(FStream);
        } else if (token == "]"sv || token == ">"sv) {
            if (token == ">"sv && FStream.ReadByte() != '>') NoValue();
            if (open.empty() || open.back() != (token == "]"sv ? '[' : '<')) NoValue();
            open.pop_back();
        } else if (IsDelimiter(static_cast<uint8_t>(token[0])) && token[0] != '/') {
            NoValue();
        } else if (IsStructuralKeyword(token)) {
            NoValue();
        } else if (open.empty() && IsIntegerText(token)) {
            const int64_t number = StrToInt64Def(token, 0);
            int32_t generation = 0;
            if (number >= 0 && number <= INT32_MAX) ReferenceFollows(generation);
        }
        if (open.empty()) return;
        NextToken(token);
    }
}

TPDFObject TPDFParser::ReadValue() {
    // The containers being read, innermost last; a dictionary's key waits
    // in Key until its value is read.
    struct TFrame {
        TPDFObject Container;
        std::string Key;
        bool HasKey = false;
    };
    std::vector<TFrame> open;
    open.reserve(4);
    int64_t values = 0;
    std::string token;
    // The next token is already in token (read to see whether a key that
    // is not kept has a value at all).
    bool haveToken = false;
    for (;;) {
        if (!haveToken) NextToken(token);
        haveToken = false;
        TPDFObject value;
        bool closed = false;
        if (token == "["sv || (token == "<"sv && FStream.ReadByte() == '<')) {
            if (open.size() >= static_cast<size_t>(kMaxParseDepth)) throw Exception(kMsgNestingDepth);
            open.push_back({token == "["sv ? TPDFObject::Array() : TPDFObject::Dictionary(), {}, false});
            continue;
        }
        if (token == "<"sv) {
            FStream.Seek(-1);
            value.FKind = TPDFKind::String;
            value.FText = ReadHexStringBytes(FStream);
        } else if (token == "("sv) {
            value.FKind = TPDFKind::String;
            value.FText = ReadLiteralStringBytes(FStream);
        } else if (token == "]"sv || token == ">"sv) {
            if (token == ">"sv && FStream.ReadByte() != '>') NoValue();
            const TPDFKind kind = token == "]"sv ? TPDFKind::Array : TPDFKind::Dictionary;
            if (open.empty() || !open.back().Container.Is(kind)) NoValue();
            // A key without a value is dropped, as if it were not there.
            value = std::move(open.back().Container);
            open.pop_back();
            closed = true;
        } else if (token[0] == '/') {
            // Set in place: a value built elsewhere and moved here cost more
            // than the token itself, on every value of every object.
            value.FKind = TPDFKind::Name;
            value.FText = token;
        } else if (token == "true"sv || token == "false"sv) {
            value.FKind = TPDFKind::Boolean;
            value.FInteger = token == "true"sv ? 1 : 0;
        } else if (token == "null"sv) {
            // value stays null
        } else if (IsIntegerText(token)) {
            const int64_t number = StrToInt64Def(token, 0);
            value.FKind = TPDFKind::Integer;
            value.FInteger = number;
            // "n g R": two more tokens decide; anything else is read next.
            // Object 0 is taken too: it is the free list's head, and the
            // readers find no object there.
            int32_t generation = 0;
            if (number >= 0 && number <= INT32_MAX && ReferenceFollows(generation)) {
                value.FKind = TPDFKind::Reference;
                value.FGeneration = generation;
            }
        } else if (IsRealText(token)) {
            value.FKind = TPDFKind::Real;
            value.FText = token;
        } else if (IsDelimiter(static_cast<uint8_t>(token[0])) || IsStructuralKeyword(token)) {
            // A stray delimiter, or a keyword that ends or starts objects:
            // no container may run across it.
            NoValue();
        } else {
            // Any other word ("1.2.3", "R" alone, a misspelt keyword) is
            // read as null, as careless producers write such and the rest
            // of the object still counts.
        }
        if (value.IsString() && FKey.Security) FKey.Security->DecryptString(FKey.Number, FKey.Generation, value.FText);
        if (!closed && ++values > kMaxParseValues) throw Exception(kMsgTooMuchData);
        if (open.empty()) {
            DropAhead();
            return value;
        }
        TFrame& frame = open.back();
        if (frame.Container.IsArray()) {
            frame.Container.Items().push_back(std::move(value));
        } else if (!frame.HasKey) {
            if (!value.IsName()) NoValue();
            frame.Key = std::move(value.FText);
            frame.HasKey = true;
            if (FKeep != nullptr && open.size() == 1 && !Kept(frame.Key)) {
                NextToken(token);
                // The dictionary's end right after the key: no value to
                // pass over, and the key is dropped as when built.
                if (token == ">"sv || token == "]"sv) {
                    haveToken = true;
                    continue;
                }
                SkipValue(token, values, open.size());
                frame.Container.FEntries.emplace_back(std::move(frame.Key), TPDFObject());
                frame.Key.clear();
                frame.HasKey = false;
            }
        } else {
            frame.Container.FEntries.emplace_back(std::move(frame.Key), std::move(value));
            frame.Key.clear();
            frame.HasKey = false;
        }
    }
}

TIndirectObject TPDFParser::ReadIndirect() {
    TIndirectObject result;
    std::string token;
    ReadToken(FStream, token);
    result.Number = StrToIntDef(token, -1);
    ReadToken(FStream, token);
    result.Generation = StrToIntDef(token, -1);
    if (result.Number < 0 || result.Generation < 0) NoValue();
    ReadToken(FStream, token);
    if (token != "obj"sv) NoValue();
    if (FKey.Security) {
        FKey.Number = result.Number;
        FKey.Generation = result.Generation;
    }
    result.Value = ReadValue();
    if (!result.Value.IsDictionary()) return result;
    const int64_t mark = FStream.Position();
    bool more = true;
    try {
        ReadToken(FStream, token);
    } catch (const EReadError&) {
        more = false;
    }
    if (more) {
        if (token == "stream"sv) {
            // The keyword's line end: CR LF or LF, and a lone CR as some
            // producers write it.
            int c = FStream.ReadByteOrEnd();
            if (c == 0x0D) {
                c = FStream.ReadByteOrEnd();
                if (c >= 0 && c != 0x0A) FStream.Seek(-1);
            } else if (c >= 0 && c != 0x0A) {
                FStream.Seek(-1);
            }
            result.DataStart = FStream.Position();
            return result;
        }
    }
    FStream.SetPosition(mark);
    return result;
}

}  // namespace pq
