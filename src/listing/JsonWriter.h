#pragma once
// The JSON of every command, written as it goes onto the end of a buffer
// that the caller may hand on at any point between two calls.
//
// Two layouts: a block puts each member on a line of its own, indented two
// spaces a level (the objects of the files and their lists of rows); an
// inline container keeps its members on one line, ", " apart (a row, a box).
// The layouts are the output's and the tests compare it byte for byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pq {

class TJsonWriter {
public:
    enum class TLayout { Block, Inline };

    // depth: the level of the first value, which the caller has indented.
    TJsonWriter(std::string& out, int depth) : FOut(out), FDepth(depth) {}

    TJsonWriter& BeginObject(TLayout layout);
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray(TLayout layout);
    TJsonWriter& EndArray();
    // The key of the next member of the open object.
    TJsonWriter& Key(std::string_view name);

    // Values. Text must be valid UTF-8.
    TJsonWriter& String(std::string_view utf8);
    TJsonWriter& Number(int64_t value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();
    // A known number, or null.
    TJsonWriter& NumberOrNull(bool known, int64_t value) { return known ? Number(value) : Null(); }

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
    std::vector<TLevel> FLevels;
    bool FAfterKey = false;
};

}  // namespace pq
