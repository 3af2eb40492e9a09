#pragma once
// The settings of the save dialog for the selected font's saves, which need
// no window. Texts are code page 932 bytes. The order of rows is SortKeys.h.

#include <string>

namespace pq {

struct TSaveDialogSettings {
    const char* Filter;      // description|pattern
    const char* DefaultExt;  // empty: no extension is added
};
// For an extracted font program, judged from its first two bytes (a byte
// that is missing counts as 0): TrueType 00 01, Windows font "MZ", or any.
TSaveDialogSettings FontFileSaveSettings(const std::string& data);
TSaveDialogSettings CMapSaveSettings();

}  // namespace pq
