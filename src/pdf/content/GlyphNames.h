#pragma once
// Glyph names: the encodings a simple font starts from (the built-in ones
// of the PDF format, as data tables), and the names' Unicode text through
// the Adobe Glyph List and its uniXXXX and uXXXX forms.

#include <cstdint>
#include <string>
#include <string_view>

namespace pq {

enum class TBaseEncoding : uint8_t { None, Standard, WinAnsi, MacRoman, MacExpert, PDFDoc, Symbol, ZapfDingbats };

// The encoding a name ("/WinAnsiEncoding", slash included) stands for;
// None for any other.
TBaseEncoding BaseEncodingByName(std::string_view name);
// The glyph name of code; null where the encoding has none.
const char* EncodedGlyphName(TBaseEncoding encoding, uint8_t code);
// The code MacRomanEncoding gives the name, or -1: the (1,0) cmap of a
// TrueType program is looked up by it.
int32_t MacRomanCode(std::string_view name);
// The name's text; empty when no rule gives one.
std::u32string GlyphNameUnicode(std::string_view name);

}  // namespace pq
