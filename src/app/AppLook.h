#pragma once
// Fonts and pictures of the windows.

#include <QFont>
#include <QIcon>

namespace pq {

// "ＭＳ Ｐゴシック" 12 pixels where the system has it, else a Japanese
// proportional Gothic that Debian ships.
QFont FormFont();
// "ＭＳ ゴシック" 12 pixels, else the fixed-pitch Gothic.
QFont ListFont();

// Pictures of the toolbar and the menu: 0 open a file, 2 help, 3 home page.
QIcon ImageList1(int index);
QIcon FontFileGlyph();
QIcon CMapGlyph();
QIcon ProgramIcon();

}  // namespace pq
