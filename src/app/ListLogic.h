#pragma once
// Rules of the font list that need no window: row order and the settings of
// the save dialog. Texts are code page 932 bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace pq {

// Both texts taken as zero-terminated byte strings: the difference of the
// first unequal pair of bytes as unsigned values, 0 when equal. Shift-JIS
// texts sort by byte value; the columns of numbers (page, object number)
// are sorted by their numbers instead (TFontListModel::SortByColumn).
int CompareRowTexts(const std::string& a, const std::string& b);
// The decimal numbers in a text, in order: "1-3,5" gives 1, 3, 5.
std::vector<int64_t> NumbersIn(const std::string& text);
// The compare result for the sort direction: reversed to -1/1 when
// descending.
int SortResult(int compare, bool descending);

struct TSaveDialogSettings {
    const char* Filter;      // description|pattern
    const char* DefaultExt;  // empty: no extension is added
};
// For an extracted font program, judged from its first two bytes (a byte
// that is missing counts as 0): TrueType 00 01, Windows font "MZ", or any.
TSaveDialogSettings FontFileSaveSettings(const std::string& data);
TSaveDialogSettings CMapSaveSettings();

}  // namespace pq
