// libFuzzer entry: the lexer alone, over any bytes. Every token is cut and
// every string read as the parser reads it, so a fault in the lexer shows
// here without a whole document around it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pq::TMemoryStream s(std::string(reinterpret_cast<const char*>(data), size));
    std::string token;
    try {
        for (;;) {
            const int64_t before = s.Position();
            pq::ReadToken(s, token);
            if (token.empty() || s.Position() <= before) __builtin_trap();
            if (token == "(") {
                // Both readers of a literal string must end where each other do.
                const int64_t start = s.Position();
                pq::SkipLiteralString(s);
                const int64_t skipped = s.Position();
                s.SetPosition(start);
                try {
                    pq::ReadLiteralStringBytes(s);
                    if (s.Position() != skipped) __builtin_trap();
                } catch (const pq::EReadError&) {
                    s.SetPosition(skipped);
                }
            } else if (token == "<") {
                pq::ReadHexStringBytes(s);
            } else if (token[0] == '/') {
                if (pq::DecodeName(token).size() > token.size()) __builtin_trap();
            }
        }
    } catch (const pq::Exception&) {
    }
    return 0;
}
