#pragma once
#include <string>
#include <unordered_map>

namespace pq {
// Code page 932 bytes (everything the core hands out) to UTF-8; bytes that
// do not convert come out as U+FFFD so that a damaged name still prints.
std::string ToUtf8(const std::string& cp932);
// UTF-8 to code page 932, for texts given on the command line; unconvertible
// characters become "?".
std::string FromUtf8(const std::string& utf8);

bool IsAscii(const std::string& text);

// ToUtf8 for texts that repeat: a listing shows the same few names on
// thousands of rows, so each distinct text is converted and measured once.
class TUtf8Memo {
public:
    struct TEntry {
        const std::string* Text;  // the UTF-8 text
        int32_t Width;            // its terminal cells
    };
    // ASCII is UTF-8 already and is handed back as it stands; the entry
    // then points at the argument, which must outlive its use.
    TEntry Get(const std::string& cp932);

private:
    std::unordered_map<std::string, std::pair<std::string, int32_t>> FMemo;
};

}  // namespace pq
