#pragma once
// The texts of what a font draws, shared by the list command's glyph
// columns, the glyphs command and the window's pane: the facts of
// CollectGlyphFacts as cells (UTF-8) and as JSON members.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "JsonWriter.h"
#include "content/GlyphFacts.h"

namespace pq {

// The columns list --glyphs adds: drawn, invisible only, unused, codes
// used, glyphs missing, .notdef used, width mismatches, codes without
// Unicode, incomplete CharSet or CIDSet, the text sample.
inline constexpr size_t kGlyphCellCount = 10;
inline constexpr std::array<std::string_view, kGlyphCellCount> kGlyphTitles = {
    "描画",        "不可視のみ", "未使用",      "使用コード数",     "欠けたグリフ",
    ".notdef使用", "幅の不一致", "Unicodeなし", "文字セット不完全", "テキスト"};
// Empty cells for a font the pages do not declare (null facts).
std::array<std::string, kGlyphCellCount> GlyphCellTexts(const TFontGlyphFacts* facts);
// The members list --glyphs adds to a row, always there: null where facts
// are null.
void WriteGlyphMembers(TJsonWriter& w, const TFontGlyphFacts* facts);

// Code points as UTF-8; a value no scalar stands for becomes U+FFFD.
std::string Utf8Of(std::u32string_view text);
// A code as written in a string, in hexadecimal: "<0041>".
std::string CodeText(uint32_t code, int32_t length);
// "U+0041 U+0301"; empty for no text.
std::string UnicodeText(std::u32string_view text);
// A width as a number: whole ones bare, others to two decimals.
std::string WidthText(double width);

// The columns of the glyphs command, one row per code shown.
inline constexpr size_t kGlyphRowCellCount = 11;
inline constexpr std::array<std::string_view, kGlyphRowCellCount> kGlyphRowTitles = {
    "コード", "CID", "グリフID", "グリフ名", "Unicode", "テキスト", "宣言幅", "実際の幅", "状態", "回数", "初出ページ"};
std::array<std::string, kGlyphRowCellCount> GlyphRowTexts(const TGlyphUse& use, bool embedded);
// One code's members for the glyphs command's JSON.
void WriteGlyphRow(TJsonWriter& w, const TGlyphUse& use, bool embedded);

}  // namespace pq
