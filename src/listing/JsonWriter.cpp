#include "JsonWriter.h"

#include <charconv>

#include "TextCells.h"

namespace pq {

void TJsonWriter::Separate() {
    TLevel& level = FLevels.back();
    if (level.Layout == TLayout::Inline) {
        if (!level.Empty) FOut += ", ";
    } else if (FOneLine) {
        if (!level.Empty) FOut += ',';
    } else {
        FOut += level.Empty ? "\n" : ",\n";
        FOut.append(2 * static_cast<size_t>(FDepth + static_cast<int>(FLevels.size())), ' ');
    }
    level.Empty = false;
}

void TJsonWriter::BeforeValue() {
    if (FAfterKey)
        FAfterKey = false;
    else if (!FLevels.empty())
        Separate();
}

void TJsonWriter::Begin(char bracket, TLayout layout) {
    BeforeValue();
    FOut += bracket;
    FLevels.push_back({layout, true});
}

void TJsonWriter::End(char bracket) {
    const TLevel level = FLevels.back();
    FLevels.pop_back();
    if (level.Layout == TLayout::Block && !level.Empty && !FOneLine) {
        FOut += '\n';
        FOut.append(2 * static_cast<size_t>(FDepth + static_cast<int>(FLevels.size())), ' ');
    }
    FOut += bracket;
}

TJsonWriter& TJsonWriter::BeginObject(TLayout layout) {
    Begin('{', layout);
    return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
    End('}');
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray(TLayout layout) {
    Begin('[', layout);
    return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
    End(']');
    return *this;
}

TJsonWriter& TJsonWriter::Key(const TJsonKey& key) {
    Separate();
    FOut += key.Text();
    FAfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view utf8) {
    BeforeValue();
    AppendJsonString(FOut, utf8);
    return *this;
}

TJsonWriter& TJsonWriter::Number(int64_t value) {
    BeforeValue();
    char digits[24];
    FOut.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
    BeforeValue();
    FOut += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Json(std::string_view json) {
    BeforeValue();
    FOut += json;
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    BeforeValue();
    FOut += "null";
    return *this;
}

}  // namespace pq
