#pragma once
// File names made from font names. A font's name is read from the PDF and,
// once its "#" escapes are decoded, can hold any byte: path separators,
// "..", control bytes, a leading dot. The name made from it must be one
// plain file name, so that the file lands in the folder asked for.

#include <cstdint>
#include <string>

namespace pqcli {

// The UTF-8 file name (without extension) for a font's code page 932 name,
// cleaned as pq::SafeFileName does; an empty result gives "font-N" with the
// object number.
std::string SafeFileName(const std::string& fontName, int32_t objectNumber);
// The same with "font-" and tag, for a font without an object number.
std::string SafeFileName(const std::string& fontName, const std::string& tag);

}  // namespace pqcli
