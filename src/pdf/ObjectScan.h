#pragma once
// The one loop that reads an object's tokens up to its end. The readers of
// catalogs, page trees, resources and fonts differ only in the keys they
// take and in the rules below; each call names its rules and why they are
// what they are, so that a kept quirk reads as one and not as an oversight.
// Several rules are narrower than the syntax allows (a key inside a string
// is taken when strings are not skipped); the answers depend on them.

#include <string>
#include <string_view>

#include "PDFAnalyst.h"
#include "Stream.h"

namespace pq {

struct TScanRules {
    // "(": the literal string is passed over, so that nothing in it is
    // taken for a key or for the end.
    bool SkipStrings = true;
    // "stream" ends the scan (the dictionary is all that is wanted).
    bool StopAtStream = false;
    // "stream": the data is jumped over by the last "/Length" read, so its
    // bytes are not read as tokens.
    bool SkipStreamData = false;
    // ">" followed by ">" (and not by "stream") ends the scan: the
    // dictionary was given inline, inside another object.
    bool StopAtDictionaryEnd = false;
    // At "endobj" the scan steps back before it, so that the scan of its
    // caller, reading the same stream, meets it too and ends as well.
    bool HandBackEndObj = false;
};

// The end of an inline dictionary: after one ">" the next token is ">" and
// the one after it not "stream". That last token is left to be read again;
// when the answer is no, so is the one after the first ">".
inline bool AtDictionaryEnd(TStream& stream) {
    std::string token;
    ReadToken(stream, token);
    if (token != ">") {
        stream.Seek(-static_cast<int64_t>(token.size()));
        return false;
    }
    ReadToken(stream, token);
    stream.Seek(-static_cast<int64_t>(token.size()));
    return token != "stream";
}

// Reads tokens from the stream's position. onToken sees every token first
// and returns true to end the scan there (it reads any value after a key
// itself, into a string of its own); the rules then apply to the token.
// The scan also ends at "endobj". Returns true when onToken ended it.
template <typename OnToken>
bool ScanObject(TPDFAnalyst& analyst, TStream& stream, const TScanRules& rules, OnToken&& onToken) {
    using namespace std::string_view_literals;
    std::string token;
    int32_t length = 0;
    for (;;) {
        ReadToken(stream, token);
        if (onToken(static_cast<const std::string&>(token))) return true;
        if (token == "("sv) {
            if (rules.SkipStrings) SkipLiteralString(stream);
        } else if (token == "/Length"sv) {
            if (rules.SkipStreamData) length = analyst.ReadIntegerValue(stream);
        } else if (token == "stream"sv) {
            if (rules.StopAtStream) return false;
            if (rules.SkipStreamData) {
                if (stream.ReadByte() == 0x0D) stream.ReadByte();
                // A negative length would step back before "stream" and
                // meet it again for ever; such data is jumped over as empty.
                if (length > 0) stream.Seek(length);
            }
        } else if (token == ">"sv) {
            if (rules.StopAtDictionaryEnd && AtDictionaryEnd(stream)) return false;
        } else if (token == "endobj"sv) {
            if (rules.HandBackEndObj) stream.Seek(-7);
            return false;
        }
    }
}

}  // namespace pq
