#include "syntax/PDFParser.h"

#include <cctype>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>

#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/Texts.h"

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
    o.ReserveEntries();
    return o;
}

void TPDFObject::ReserveEntries() {
    // Pages, fonts and resource dictionaries hold a handful of keys: room
    // for them at once spares the moves of growing one entry at a time.
    // Seven entries stay below 1 KiB, which glibc's allocator serves from
    // its per-thread cache; eight took its slower path on every object.
    FEntries.reserve(7);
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
        // Only a key longer than the one asked for can stand for it with
        // an escape ("#xx" is three bytes for one).
        if (it->first == key ||
            (it->first.size() > key.size() && it->first.find('#') != std::string::npos && DecodeName(it->first) == key))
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

[[noreturn]] void NoValue() { throw Exception(TErrorCode::ObjectRead); }

bool IsIntegerText(std::string_view token) {
    size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
    if (i == token.size()) return false;
    for (; i < token.size(); ++i)
        if (token[i] < '0' || token[i] > '9') return false;
    return true;
}

bool IsRealText(std::string_view token) {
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

std::string_view TPDFParser::NextTokenView(std::string& storage) {
    if (FAheadCount == 0) return ReadTokenView(FStream, storage);
    NextToken(storage);
    return storage;
}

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

namespace {

// An integer too large for 64 bits reads as 0. Its text is kept as well, so
// that a reader that converts numbers on its own terms (the media box) can
// tell it from a written 0.
inline bool Overflows(int64_t number, std::string_view text) {
    return number == 0 && text.find_first_not_of("+-0") != std::string_view::npos;
}

// Whether the bytes from p, after a number, hold "g R": 1 with p past the
// "R" and generation the digits of g; 0 when they hold no reference; -1
// when a comment or the window's end comes before they tell.
inline int ScanReference(const uint8_t*& p, const uint8_t* end, std::string_view& generation) {
    const uint8_t* q = p;
    while (q < end && IsWhite(*q)) ++q;
    const uint8_t* const digits = q;
    while (q < end && *q >= '0' && *q <= '9') ++q;
    if (q == end || *q == '%') return -1;
    // The generation is a token of digits alone, unsigned.
    if (q == digits || IsRegular(*q)) return 0;
    generation = std::string_view(reinterpret_cast<const char*>(digits), static_cast<size_t>(q - digits));
    while (q < end && IsWhite(*q)) ++q;
    if (end - q < 2 || *q == '%') return -1;
    if (q[0] != 'R' || IsRegular(q[1])) return 0;
    p = q + 1;
    return 1;
}

}  // namespace

int TPDFParser::ReferenceInWindow(int32_t& generation) {
    // The bytes after a number, where they lie in the window, tell "g R"
    // without cutting them into tokens: most numbers of a page or a font
    // are references, and two tokens read ahead for each cost as much as
    // the rest of the object. A comment or the window's end on the way is
    // left to the token reads (-1).
    const uint8_t* p = FStream.WindowCursor();
    std::string_view g;
    const int found = ScanReference(p, FStream.WindowEnd(), g);
    if (found != 1) return found;
    generation = StrToIntDef(g, 0);
    FStream.Advance(p);
    return 1;
}

bool TPDFParser::ReferenceFollows(int32_t& generation) {
    if (FAheadCount == 0) {
        const int inWindow = ReferenceInWindow(generation);
        if (inWindow >= 0) return inWindow == 1;
    }
    // "n g R": the two tokens after the number decide; they stay queued
    // for the next reads when they are no generation and "R".
    if (!ReadAhead(1)) return false;
    const std::string& g = FAhead[0].Text;
    if (!IsIntegerText(g) || g[0] == '-' || g[0] == '+') return false;
    if (!ReadAhead(2) || !IsKeyword(FAhead[1].Text, TKeyword::R)) return false;
    generation = StrToIntDef(g, 0);
    FAheadCount = 0;
    return true;
}

void TPDFParser::DropAhead() {
    if (FAheadCount == 0) return;
    FStream.SetPosition(FAhead[0].Start);
    FAheadCount = 0;
}

int TPDFParser::KeyRole(const std::string& key) const {
    // Escapes are undone once for both sets of keys.
    const bool escaped = key.find('#') != std::string::npos;
    const std::string decoded = escaped ? DecodeName(key) : std::string();
    const std::string_view name = escaped ? std::string_view(decoded) : std::string_view(key);
    // Most keys differ from a wanted one in their length or their first
    // letter after the slash.
    auto same = [&name](std::string_view want) {
        return name.size() == want.size() && (name.size() < 2 || name[1] == want[1]) && name == want;
    };
    if (FCollected != nullptr && same(FCollectKey)) return kCollectedKey;
    for (const std::string_view keep : *FKeep)
        if (same(keep)) return kKeptKey;
    if (FLocate != nullptr) {
        int index = 0;
        for (const std::string_view want : *FLocate) {
            if (same(want)) return index;
            ++index;
        }
    }
    return kOtherKey;
}

// Kept whole for the same reason as ReadValueInWindow: the cursor, the
// stack of open brackets and the count are one state that a token left
// unread must find as it was.
bool TPDFParser::SkipValueInWindow(int64_t& values, size_t depth, std::string& open) {
    // A value that is not kept is most of a page or font object (boxes,
    // content references, widths); cutting it into tokens cost more than
    // everything else read from the object. Here it is passed over in one
    // run over the bytes in the stream's window, counting its tokens as
    // the token reads would. A token that needs more (the window's end, or
    // bytes the token reads refuse) is left unread: the stream stands on
    // it, open holds the containers still open and values the count before
    // it, and the token reads go on from there and fail the same way.
    const uint8_t* p = FStream.WindowCursor();
    const uint8_t* const end = FStream.WindowEnd();
    char stack[kMaxParseDepth];
    size_t opened = 0;
    int64_t count = values;
    const uint8_t* start = p;
    auto handOver = [&] {
        FStream.Advance(start);
        values = count;
        open.assign(stack, opened);
        return false;
    };
    for (;;) {
        while (p < end && IsWhite(*p)) ++p;
        start = p;
        if (p == end) return handOver();
        const uint8_t c = *p;
        if (c == '%') {
            while (p < end && *p != 0x0A && *p != 0x0D) ++p;
            if (p == end) return handOver();
            ++p;
            continue;
        }
        if (count >= kMaxParseValues) return handOver();
        if (c == '[' || (c == '<' && end - p > 1 && p[1] == '<')) {
            if (depth + opened >= static_cast<size_t>(kMaxParseDepth)) return handOver();
            stack[opened++] = static_cast<char>(c);
            p += c == '[' ? 1 : 2;
        } else if (c == ']' || c == '>') {
            if (c == '>' && (end - p < 2 || p[1] != '>')) return handOver();
            if (opened == 0 || stack[opened - 1] != (c == ']' ? '[' : '<')) return handOver();
            --opened;
            p += c == ']' ? 1 : 2;
        } else if (c == '<') {
            for (++p; p < end && *p != '>'; ++p)
                if (!IsWhite(*p) && !std::isxdigit(*p)) return handOver();
            if (p == end) return handOver();
            ++p;
        } else if (c == '(') {
            int nesting = 1;
            for (++p; p < end && nesting > 0; ++p) {
                if (*p == '\\') {
                    if (++p == end) return handOver();
                } else if (*p == '(') {
                    ++nesting;
                } else if (*p == ')') {
                    --nesting;
                }
            }
            if (nesting > 0) return handOver();
        } else if (IsDelimiter(c) && c != '/') {
            return handOver();
        } else {
            // A name or a word; one that runs to the window's end may go on
            // past it.
            ++p;
            while (p < end && IsRegular(*p)) ++p;
            if (p == end) return handOver();
            const std::string_view word(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
            if (c >= 'a' && c <= 'z' && IsStructuralKeyword(word)) return handOver();
            // "n g R" counts as one value wherever it stands, as when built:
            // counted as three tokens inside an array, a flat page tree of
            // 700,000 pages passed over went past the bound its build keeps.
            if (c != '/' && IsIntegerText(word)) {
                // Nine digits or fewer, unsigned, always lie in the range
                // of object numbers; only others need converting.
                const bool small = word.size() <= 9 && c >= '0' && c <= '9';
                const int64_t number = small ? 0 : StrToInt64Def(word, 0);
                std::string_view generation;
                if (number >= 0 && number <= INT32_MAX && ScanReference(p, end, generation) < 0) return handOver();
            }
        }
        ++count;
        if (opened == 0) {
            FStream.Advance(p);
            values = count;
            return true;
        }
    }
}

void TPDFParser::SkipValue(int64_t& values, size_t depth) {
    DropAhead();
    // The containers being passed over, innermost last: '[' or '<'.
    std::string open;
    if (SkipValueInWindow(values, depth, open)) return;
    std::string word;
    for (;;) {
        SkipBlanks(FStream);
        const int c = FStream.ReadByteOrEnd();
        if (c < 0) throw EReadError(TErrorCode::ReadError);
        if (++values > kMaxParseValues) throw Exception(TErrorCode::TooMuchData);
        switch (c) {
            case '<':
                if (FStream.ReadByte() != '<') {
                    FStream.Seek(-1);
                    ReadHexStringBytes(FStream);
                    break;
                }
                [[fallthrough]];
            case '[':
                if (depth + open.size() >= static_cast<size_t>(kMaxParseDepth))
                    throw Exception(TErrorCode::NestingDepth);
                open.push_back(c == '[' ? '[' : '<');
                break;
            case '(':
                ReadLiteralStringBytes(FStream);
                break;
            case ']':
            case '>':
                if (c == '>' && FStream.ReadByte() != '>') NoValue();
                if (open.empty()) NoValue();
                // Passed over as the build reads it: a stray "]" in a
                // dictionary is a value of its own, ">>" in an array no value.
                if (open.back() == (c == ']' ? '[' : '<'))
                    open.pop_back();
                else if (c == '>')
                    NoValue();
                break;
            case ')':
            case '{':
            case '}':
                // Stray tokens, read as null by the build.
                break;
            default:
                // A name or a word, read as the token reads would.
                FStream.Seek(-1);
                ReadToken(FStream, word);
                if (c == '/') break;
                if (IsStructuralKeyword(word)) NoValue();
                if (IsIntegerText(word)) {
                    const int64_t number = StrToInt64Def(word, 0);
                    int32_t generation = 0;
                    if (number >= 0 && number <= INT32_MAX) ReferenceFollows(generation);
                    // A number that opens no reference leaves the bytes
                    // after it unread, as they were.
                    DropAhead();
                }
        }
        if (open.empty()) return;
    }
}

void TPDFParser::OpenContainer(std::vector<TFrame>& open, TPDFKind kind) {
    const bool compact = kind == TPDFKind::Array && open.size() == 1 && open.back().HasKey && open.back().KeyCollects;
    // Built in its frame: a container made elsewhere and moved in cost a
    // move and a destruction on every array and dictionary.
    TFrame& frame = open.emplace_back();
    TPDFObject& container = frame.Container;
    container.FKind = kind;
    if (compact) {
        frame.Compact = true;
        FCollected->clear();
    } else if (kind == TPDFKind::Dictionary) {
        container.ReserveEntries();
    } else {
        // Boxes and the procedure sets of pages: four items at once spare
        // growing one at a time.
        container.FItems.reserve(4);
    }
}

void TPDFParser::CollectItem() {
    if (FCollectItem.IsReference()) {
        FCollected->push_back(FCollectItem.ObjectNumber());
        return;
    }
    FCollectItem = TPDFObject();
}

// One loop over the window's bytes: every token kind moves the same cursor
// and fills the same open container, and handing over to the token reads
// must leave that state exactly as it was before the token, which
// functions of their own per kind could not do without passing it all.
bool TPDFParser::ReadValueInWindow(TPDFObject& result, std::vector<TFrame>& open, int64_t& values) {
    // Page, resource and font dictionaries are names, numbers, references
    // and brackets in the window; cut into tokens one by one, each cost
    // more than building the value from its bytes. A token that needs more
    // (the window's end, a string, a comment, bytes the token reads refuse,
    // a bound reached) is left unread, with the state as it was before it:
    // the stream stands on it for ReadValue's token reads.
    const uint8_t* p = FStream.WindowCursor();
    const uint8_t* const end = FStream.WindowEnd();
    auto handOver = [&](const uint8_t* at) {
        FStream.Advance(at);
        return false;
    };
    // Where the next value goes, built in place: result, the array's next
    // item or the waiting key's entry. Called once the value is known to
    // be one and where it may stand.
    auto target = [&]() -> TPDFObject& {
        if (open.empty()) return result;
        TFrame& frame = open.back();
        if (frame.Compact) return FCollectItem;
        if (frame.Container.IsArray()) return frame.Container.FItems.emplace_back();
        frame.HasKey = false;
        return frame.Container.FEntries.back().second;
    };
    auto collect = [&] {
        if (!open.empty() && open.back().Compact) CollectItem();
    };
    // What a value passed over leaves open where the window ends; the key
    // is read again by the token reads then, and its value with it.
    std::string skipped;
    // A dictionary waiting for a key takes no other value.
    auto waitsForKey = [&] { return !open.empty() && open.back().Container.IsDictionary() && !open.back().HasKey; };
    for (;;) {
        while (p < end && IsWhite(*p)) ++p;
        if (p == end) return handOver(p);
        const uint8_t c = *p;
        if (c == '[' || c == '<') {
            if (c == '<' && (end - p < 2 || p[1] != '<')) return handOver(p);
            if (open.size() >= static_cast<size_t>(kMaxParseDepth)) return handOver(p);
            OpenContainer(open, c == '[' ? TPDFKind::Array : TPDFKind::Dictionary);
            p += c == '[' ? 1 : 2;
            continue;
        }
        if (c == ']' || c == '>') {
            if (c == '>' && (end - p < 2 || p[1] != '>')) return handOver(p);
            const TPDFKind kind = c == ']' ? TPDFKind::Array : TPDFKind::Dictionary;
            if (open.empty() || !open.back().Container.Is(kind)) return handOver(p);
            if (open.back().HasKey) open.back().Container.FEntries.pop_back();
            TPDFObject done = std::move(open.back().Container);
            open.pop_back();
            p += c == ']' ? 1 : 2;
            // A container where a key is awaited is dropped, as the token
            // reads drop any value there.
            if (waitsForKey()) continue;
            target() = std::move(done);
            collect();
        } else if (IsDelimiter(c) && c != '/') {
            // A string, a comment or a stray delimiter.
            return handOver(p);
        } else {
            const uint8_t* const start = p++;
            while (p < end && IsRegular(*p)) ++p;
            // A name or a word that runs to the window's end may go on.
            if (p == end) return handOver(start);
            const std::string_view word(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
            if (values >= kMaxParseValues) return handOver(start);
            if (c == '/' && waitsForKey()) {
                TFrame& frame = open.back();
                auto& entries = frame.Container.FEntries;
                entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(word), std::forward_as_tuple());
                ++values;
                frame.HasKey = true;
                const int role = FKeep != nullptr && open.size() == 1 ? KeyRole(entries.back().first) : kKeptKey;
                frame.KeyCollects = role == kCollectedKey;
                if (role == kKeptKey || role == kCollectedKey) continue;
                // Passed over as ReadKey passes it; a dictionary's end right
                // after the key drops the key when it closes.
                auto undo = [&] {
                    entries.pop_back();
                    --values;
                    frame.HasKey = false;
                    return handOver(start);
                };
                while (p < end && IsWhite(*p)) ++p;
                if (p == end || *p == '%') return undo();
                if (*p == '>' || *p == ']') continue;
                FStream.Advance(p);
                // A key written twice counts with its last value, as lookups
                // take it.
                if (role >= 0) FPositions[role] = FStream.Position();
                const int64_t before = values;
                if (!SkipValueInWindow(values, open.size(), skipped)) {
                    values = before;
                    return undo();
                }
                p = FStream.WindowCursor();
                frame.HasKey = false;
                continue;
            }
            if (waitsForKey()) return handOver(start);
            if (c >= 'a' && c <= 'z' && IsStructuralKeyword(word)) return handOver(start);
            TPDFKind kind = TPDFKind::Null;
            int64_t number = 0;
            int32_t generation = 0;
            if (c == '/') {
                kind = TPDFKind::Name;
            } else if (word == "true"sv || word == "false"sv) {
                kind = TPDFKind::Boolean;
                number = word == "true"sv ? 1 : 0;
            } else if (IsIntegerText(word)) {
                kind = TPDFKind::Integer;
                number = StrToInt64Def(word, 0);
                if (number >= 0 && number <= INT32_MAX) {
                    FStream.Advance(p);
                    const int reference = ReferenceInWindow(generation);
                    if (reference < 0) return handOver(start);
                    if (reference == 1) kind = TPDFKind::Reference;
                    p = FStream.WindowCursor();
                }
            } else if (IsRealText(word)) {
                kind = TPDFKind::Real;
            }
            // "null" and any other word stay null.
            ++values;
            TPDFObject& value = target();
            value.FKind = kind;
            value.FInteger = number;
            value.FGeneration = generation;
            if (kind == TPDFKind::Name || kind == TPDFKind::Real ||
                (kind == TPDFKind::Integer && Overflows(number, word)))
                value.FText = word;
            collect();
        }
        if (open.empty()) {
            FStream.Advance(p);
            return true;
        }
    }
}

// One loop over a stack of open containers of its own, so that no file
// can deepen a recursion: each token kind adds to the innermost container
// or closes it, and the value count is charged across all of them.
TPDFObject TPDFParser::ReadValue() {
    // The containers being read, innermost last.
    std::vector<TFrame> open;
    open.reserve(4);
    int64_t values = 0;
    if (FAheadCount == 0) {
        // What the window holds is read from its bytes; the token reads go
        // on from the first token it cannot give, with what was built. The
        // window is first moved onto the value: an object laid out from an
        // object stream has its header in a window of its own, whose end
        // left every value of such objects to the token reads.
        SkipWhiteSpace(FStream);
        TPDFObject value;
        if (ReadValueInWindow(value, open, values)) return value;
    }
    // The token's bytes, where they are not read in the window.
    std::string storage;
    // The closing delimiter already read after a key that is not kept, to
    // see whether it has a value at all; 0 when none waits.
    char carried = 0;
    for (;;) {
        // A view of the token, valid until the stream reads on.
        std::string_view token;
        if (carried != 0) {
            token = carried == '>' ? ">"sv : "]"sv;
            carried = 0;
        } else {
            token = NextTokenView(storage);
        }
        TPDFObject value;
        bool closed = false;
        const char first = token[0];
        if (IsDelimiter(static_cast<uint8_t>(first)) && first != '/') {
            if (!ReadDelimited(first, open, value, closed)) continue;
        } else if (first == '/') {
            if (!open.empty() && !open.back().HasKey && open.back().Container.IsDictionary()) {
                if (++values > kMaxParseValues) throw Exception(TErrorCode::TooMuchData);
                ReadKey(token, open.back(), open.size(), values, carried);
                continue;
            }
            // Set in place: a value built elsewhere and moved here cost more
            // than the token itself, on every value of every object.
            value.FKind = TPDFKind::Name;
            value.FText = token;
        } else {
            ReadWord(token, value);
        }
        if (value.IsString() && FKey.Security) FKey.Security->DecryptString(FKey.Number, FKey.Generation, value.FText);
        if (!closed && ++values > kMaxParseValues) throw Exception(TErrorCode::TooMuchData);
        if (open.empty()) {
            DropAhead();
            return value;
        }
        AddToFrame(open.back(), value);
    }
}

bool TPDFParser::ReadDelimited(char first, std::vector<TFrame>& open, TPDFObject& value, bool& closed) {
    // A delimiter other than "/" is a token of its own.
    if (first == '[' || (first == '<' && FStream.ReadByte() == '<')) {
        if (open.size() >= static_cast<size_t>(kMaxParseDepth)) throw Exception(TErrorCode::NestingDepth);
        OpenContainer(open, first == '[' ? TPDFKind::Array : TPDFKind::Dictionary);
        return false;
    }
    if (first == '<') {
        FStream.Seek(-1);
        value.FKind = TPDFKind::String;
        value.FText = ReadHexStringBytes(FStream);
    } else if (first == '(') {
        value.FKind = TPDFKind::String;
        value.FText = ReadLiteralStringBytes(FStream);
    } else if (first == ']' || first == '>') {
        if (first == '>' && FStream.ReadByte() != '>') NoValue();
        const TPDFKind kind = first == ']' ? TPDFKind::Array : TPDFKind::Dictionary;
        if (open.empty()) NoValue();
        if (open.back().Container.Is(kind)) {
            // A key without a value is dropped, as if it were not there.
            if (open.back().HasKey) open.back().Container.FEntries.pop_back();
            value = std::move(open.back().Container);
            open.pop_back();
            closed = true;
        } else if (first == '>') {
            // ">>" inside an array: the array's end is missing, and
            // reading on would take the rest of the object into it.
            NoValue();
        }
        // A "]" with no array open in the dictionary is a stray token,
        // read as null like the ones below.
    } else if (open.empty()) {
        NoValue();
    } else {
        // A stray ")", "{" or "}" inside a container is read as null, as
        // other readers take it, so that one careless byte in a trailer or
        // a font does not cost the whole object.
    }
    return true;
}

void TPDFParser::ReadWord(std::string_view token, TPDFObject& value) {
    if (token == "true"sv || token == "false"sv) {
        value.FKind = TPDFKind::Boolean;
        value.FInteger = token == "true"sv ? 1 : 0;
    } else if (token == "null"sv) {
        // value stays null
    } else if (IsIntegerText(token)) {
        const int64_t number = StrToInt64Def(token, 0);
        value.FKind = TPDFKind::Integer;
        value.FInteger = number;
        if (Overflows(number, token)) value.FText = token;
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
    } else if (IsStructuralKeyword(token)) {
        // A keyword that ends or starts objects: no container may run
        // across it.
        NoValue();
    } else {
        // Any other word ("1.2.3", "R" alone, a misspelt keyword) is read
        // as null, as careless producers write such and the rest of the
        // object still counts.
    }
}

void TPDFParser::AddToFrame(TFrame& frame, TPDFObject& value) {
    if (frame.Compact) {
        FCollectItem = std::move(value);
        CollectItem();
    } else if (frame.Container.IsArray()) {
        frame.Container.Items().push_back(std::move(value));
    } else if (!frame.HasKey) {
        // Names were taken as keys above; anything else where a key is
        // awaited (a stray word or number) is dropped, and the keys after
        // it still count.
    } else {
        frame.Container.FEntries.back().second = std::move(value);
        frame.HasKey = false;
    }
}

void TPDFParser::ReadKey(std::string_view token, TFrame& frame, size_t depth, int64_t& values, char& carried) {
    auto& entries = frame.Container.FEntries;
    entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(token), std::forward_as_tuple());
    frame.HasKey = true;
    const int role = FKeep != nullptr && depth == 1 ? KeyRole(entries.back().first) : kKeptKey;
    frame.KeyCollects = role == kCollectedKey;
    if (role == kKeptKey || role == kCollectedKey) return;
    // The dictionary's end right after the key: no value to pass over, and
    // the key is dropped at the end as when built. (Past the blanks the
    // stream stands on the next token's first byte, in the window.)
    DropAhead();
    SkipBlanks(FStream);
    const uint8_t* const next = FStream.WindowCursor();
    if (*next == '>' || *next == ']') {
        carried = static_cast<char>(*next);
        FStream.Advance(next + 1);
        return;
    }
    if (role >= 0) FPositions[role] = FStream.Position();
    SkipValue(values, depth);
    frame.HasKey = false;
}

void TPDFParser::ReadIndirectBody(TIndirectObject& result, std::string& token) {
    if (FKey.Security) {
        FKey.Number = result.Number;
        FKey.Generation = result.Generation;
    }
    result.Value = ReadValue();
    if (!result.Value.IsDictionary()) return;
    const int64_t mark = FStream.Position();
    // The data's end after the dictionary is no stream either.
    bool stream = false;
    try {
        stream = IsKeyword(NextTokenView(token), TKeyword::Stream);
    } catch (const EReadError&) {
    }
    if (stream) {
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
        return;
    }
    FStream.SetPosition(mark);
}

TIndirectObject TPDFParser::ReadIndirect() {
    TIndirectObject result;
    std::string token;
    result.Number = StrToIntDef(NextTokenView(token), -1);
    result.Generation = StrToIntDef(NextTokenView(token), -1);
    if (result.Number < 0 || result.Generation < 0) NoValue();
    if (!IsKeyword(NextTokenView(token), TKeyword::Obj)) NoValue();
    ReadIndirectBody(result, token);
    return result;
}

TIndirectObject TPDFParser::ReadIndirectValue(int32_t number, int32_t generation) {
    TIndirectObject result;
    result.Number = number;
    result.Generation = generation;
    std::string token;
    ReadIndirectBody(result, token);
    return result;
}

}  // namespace pq
