#pragma once
// The JSON of every command, written as it goes onto the end of a buffer
// that the caller may hand on at any point between two calls.
//
// Two layouts: a block puts each member on a line of its own, indented two
// spaces a level (the objects of the files and their lists of rows); an
// inline container keeps its members on one line, ", " apart (a row, a box).
// A writer made for one line (JSON Lines) writes a block as the other
// format's lines joined, without their breaks and indents.
// The layouts are the output's and the tests compare it byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pq {

// A member's name as it is written, quotes, colon and blank included, made
// when the program is compiled: a listing writes the same few names on
// every row, and escaping them each time was a quarter of its work. Any
// string literal of plain ASCII converts: w.Key("name").
class TJsonKey {
public:
    template <size_t N>
    consteval TJsonKey(const char (&name)[N]) : FSize(static_cast<uint8_t>(N + 3)) {
        static_assert(N + 3 <= kRoom, "a JSON key this long needs more room");
        FText[0] = '"';
        for (size_t i = 0; i + 1 < N; ++i) {
            // Not a constant expression, so a name that would need escaping
            // does not compile.
            if (name[i] < 0x20 || name[i] == '"' || name[i] == '\\' || name[i] > 0x7e) throw "an escaped key";
            FText[i + 1] = name[i];
        }
        FText[N] = '"';
        FText[N + 1] = ':';
        FText[N + 2] = ' ';
    }
    constexpr std::string_view Text() const { return {FText, FSize}; }

private:
    static constexpr size_t kRoom = 40;
    char FText[kRoom] = {};
    uint8_t FSize;
};

class TJsonWriter {
public:
    enum class TLayout { Block, Inline };

    // depth: the level of the first value, which the caller has indented.
    TJsonWriter(std::string& out, int depth, bool oneLine = false) : FOut(out), FDepth(depth), FOneLine(oneLine) {}

    TJsonWriter& BeginObject(TLayout layout);
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray(TLayout layout);
    TJsonWriter& EndArray();
    // The key of the next member of the open object.
    TJsonWriter& Key(const TJsonKey& key);

    // Values. Text must be valid UTF-8.
    TJsonWriter& String(std::string_view utf8);
    TJsonWriter& Number(int64_t value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();
    // A known number, or null.
    TJsonWriter& NumberOrNull(bool known, int64_t value) { return known ? Number(value) : Null(); }
    // A known flag, or null.
    TJsonWriter& BoolOrNull(bool known, bool value) { return known ? Bool(value) : Null(); }
    // A value written elsewhere as valid JSON in an inline layout, such as
    // one kept to be written again.
    TJsonWriter& Json(std::string_view json);

private:
    struct TLevel {
        TLayout Layout;
        bool Empty;
    };
    // What goes before a member: its separator, and for a block the line
    // break and indent.
    void Separate();
    // What goes before a value: nothing after a key, else a new element.
    void BeforeValue();
    void Begin(char bracket, TLayout layout);
    void End(char bracket);

    std::string& FOut;
    int FDepth;
    bool FOneLine;
    std::vector<TLevel> FLevels;
    bool FAfterKey = false;
};

}  // namespace pq
