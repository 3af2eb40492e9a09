#include "JsonWriter.h"

#include "TextCells.h"

namespace pq {

void TJsonWriter::Separate() {
    TLevel& level = FLevels.back();
    if (level.Layout == TLayout::Inline) {
        if (!level.Empty) FOut += ", ";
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
    if (level.Layout == TLayout::Block && !level.Empty) {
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

TJsonWriter& TJsonWriter::Key(std::string_view name) {
    Separate();
    AppendJsonString(FOut, name);
    FOut += ": ";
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
    FOut += std::to_string(value);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
    BeforeValue();
    FOut += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    BeforeValue();
    FOut += "null";
    return *this;
}

}  // namespace pq
