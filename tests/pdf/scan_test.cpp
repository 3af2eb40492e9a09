// The one object scan: what each rule passes over and where the scan stops.

#include <gtest/gtest.h>

#include <string>

#include "ObjectScan.h"
#include "PDFAnalyst.h"
#include "Stream.h"

using namespace pq;

TEST(ScanObject, EachRulePassesOverOrStopsWhereItSays) {
    struct TCase {
        const char* name;
        TScanRules rules;
        std::string bytes;
        std::string keys;     // the names the handler saw, in order
        int64_t endPosition;  // where the stream is left
    };
    const std::string streamObject = "<< /Length 6 /A 1 >>\nstream\n/B ( )\nendstream /C endobj";
    const TCase cases[] = {
        {"strings skipped", {}, "/A (/B) /C endobj", "/A/C", 17},
        {"strings read", {.SkipStrings = false}, "/A (/B) /C endobj", "/A/B/C", 17},
        {"comments skipped", {}, "/A % /B\n/C endobj", "/A/C", 17},
        {"stream data jumped over", {.SkipStreamData = true}, streamObject, "/Length/A/C", 54},
        {"stream data read as tokens", {}, streamObject, "/Length/A/B/C", 54},
        {"stop at stream", {.StopAtStream = true}, streamObject, "/Length/A", 27},
        {"inline dictionary end", {.StopAtDictionaryEnd = true}, "/A 1 >> /B endobj", "/A", 8},
        {"a stream's dictionary end is none", {.StopAtDictionaryEnd = true}, "/A >> stream /B endobj", "/A/B", 22},
        {"endobj handed back", {.HandBackEndObj = true}, "/A endobj", "/A", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPDFAnalyst analyst;
        TMemoryStream s(c.bytes + "\n");
        std::string keys;
        const bool stopped = ScanObject(analyst, s, c.rules, [&](const std::string& token) {
            if (token[0] == '/') keys += token;
            return false;
        });
        EXPECT_FALSE(stopped) << c.name;
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(s.Position(), c.endPosition) << c.name;
    }
}

TEST(ScanObject, TheHandlerEndsTheScanAtItsKey) {
    TPDFAnalyst analyst;
    TMemoryStream s(std::string("/A /Stop /B endobj\n"));
    std::string keys;
    EXPECT_TRUE(ScanObject(analyst, s, {}, [&](const std::string& token) {
        keys += token;
        return token == "/Stop";
    }));
    EXPECT_EQ(keys, "/A/Stop");
    EXPECT_EQ(s.Position(), 8);
}
