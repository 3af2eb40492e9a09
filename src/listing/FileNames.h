#pragma once
// File names made from font names, for the window's save dialog and the
// CLI's extraction. A font's name is read from the PDF and, once its "#"
// escapes are decoded, can hold any byte: path separators, "..", control
// bytes, a leading dot. The name made from it must be one plain file name,
// so that the file lands in the folder the user looks at or asked for.

#include <string>

namespace pq {

// The code page 932 file name (without extension) for a font's code page
// 932 name: double-byte characters are kept whole (a trail byte 0x5C is part
// of its character, not a backslash); "/", "\", control bytes, bytes that
// start no character and the characters other systems forbid in names
// (: * ? " < > |) become "_"; leading dots and blanks and trailing dots and
// blanks go; the result is cut at a character boundary so that, converted
// to UTF-8, it leaves room for a suffix and an extension within the usual
// 255-byte limit. An empty result gives the fallback.
std::string SafeFileName(const std::string& fontName, const std::string& fallback = "font");

}  // namespace pq
