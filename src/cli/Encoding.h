#pragma once
#include <string>

namespace pqcli {
// Code page 932 bytes (everything the core hands out) to UTF-8; bytes that
// do not convert come out as U+FFFD so that a damaged name still prints.
std::string ToUtf8(const std::string& cp932);
// UTF-8 to code page 932, for texts given on the command line; unconvertible
// characters become "?".
std::string FromUtf8(const std::string& utf8);
}  // namespace pqcli
