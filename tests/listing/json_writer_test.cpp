/*
 * Runs each sample through two TJsonWriter objects that both start at depth 1, one writing the
 * block layout and one writing everything on a single line. The block text is checked against a
 * literal, and the one-line text against that same block text with its breaks taken out by
 * JoinedLines. A sample is a function that writes to the writer it is handed, so both modes get
 * exactly the same calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "JsonWriter.h"

using pq::TJsonWriter;

namespace {

using TJsonLayout = TJsonWriter::TLayout;

// The block layout's lines joined as JSON Lines joins them: each break and
// the indent after it dropped.
std::string JoinedLines(const std::string& json) {
    // Spaces are dropped only straight after a raw newline, so "[\n    1,\n    [" becomes "[1,["
    // while the space after a colon or an inline comma stays. A newline within a string value does
    // not count as a break, because the writer has already turned it into a backslash and an n.
    std::string line;
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\n') {
            line += json[i];
            continue;
        }
        while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
    }
    return line;
}

struct TJsonShape {
    const char* name;
    std::function<void(TJsonWriter&)> write;
    const char* block;  // as written at depth 1
};

}  // namespace

TEST(JsonWriter, OneLineWriterWritesTheBlockLayoutJoined) {
    const std::vector<TJsonShape> shapes = {
        {"empty containers",
         [](TJsonWriter& w) {
             w.BeginObject(TJsonLayout::Block).Key("rows").BeginArray(TJsonLayout::Block).EndArray();
             w.Key("box").BeginObject(TJsonLayout::Inline).EndObject().EndObject();
         },
         "{\n    \"rows\": [],\n    \"box\": {}\n  }"},
        {"values known or not",
         [](TJsonWriter& w) {
             w.BeginObject(TJsonLayout::Inline).Key("a").BoolOrNull(true, false).Key("b").BoolOrNull(false, true);
             w.Key("c").NumberOrNull(true, 0).Key("d").NumberOrNull(false, 7).EndObject();
         },
         "{\"a\": false, \"b\": null, \"c\": 0, \"d\": null}"},
        {"rows in a block",
         [](TJsonWriter& w) {
             w.BeginObject(TJsonLayout::Block).Key("file").String("a \"b\"\n").Key("rows");
             w.BeginArray(TJsonLayout::Block);
             w.BeginObject(TJsonLayout::Inline).Key("page").Number(-3).Key("error").Bool(false).EndObject();
             // Ready-made JSON text goes in as one more array element and must still get its
             // comma, break and indent from the writer.
             w.Json("{\"page\": 2}");
             w.EndArray().Key("pages").Null().EndObject();
         },
         "{\n    \"file\": \"a \\\"b\\\"\\n\",\n    \"rows\": [\n      {\"page\": -3, \"error\": false},\n"
         "      {\"page\": 2}\n    ],\n    \"pages\": null\n  }"},
        {"blocks in a block",
         [](TJsonWriter& w) {
             w.BeginArray(TJsonLayout::Block).Number(1);
             w.BeginArray(TJsonLayout::Block).BeginArray(TJsonLayout::Inline).Number(2).Number(3).EndArray();
             w.EndArray().EndArray();
         },
         "[\n    1,\n    [\n      [2, 3]\n    ]\n  ]"},
    };
    for (const TJsonShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::string block, line;
        TJsonWriter blockWriter(block, 1), lineWriter(line, 1, true);
        shape.write(blockWriter);
        shape.write(lineWriter);
        EXPECT_EQ(block, shape.block);
        EXPECT_EQ(line, JoinedLines(block));
    }
}
