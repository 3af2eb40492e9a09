#pragma once
// File names offered for a save. A font's name comes from the file being
// read and, once its "#" escapes are decoded, may hold path separators,
// control bytes or a leading dot; the name offered must stay a single plain
// name inside the folder the user looks at.

#include <string>

namespace pq {

// The code page 932 font name made into a file name: "/", "\" and control
// bytes become "_" (double-byte characters are kept whole, so a trail byte
// 0x5C stays part of its character), leading dots go, and the result is cut
// so that it stays a valid name once converted to UTF-8. Never empty.
std::string SafeFileName(const std::string& fontName);

}  // namespace pq
