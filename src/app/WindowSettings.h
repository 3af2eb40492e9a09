#pragma once
// The main window's settings as the INI file keeps them: the window's place
// and size, the reading, the view and the files opened last. Read once when
// the window is made; each is written when it changes (the place when the
// window closes), so that a program that does not end normally keeps what
// the user chose.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace pq {

// Files offered again in the File menu: as many as a menu shows at a glance.
inline constexpr int kMaxRecentFiles = 8;
// A saved window size smaller than this is not used.
inline constexpr int kMinSavedWidth = 200;
inline constexpr int kMinSavedHeight = 150;

struct TWindowSettings {
    // The client area's place, used as read (kDefaultPosition for a value
    // missing or not a decimal integer).
    QPoint Place;
    // The size left by the user, or an invalid size (the designed one is
    // kept) when either side is missing or below the smallest kept.
    QSize Size;
    // "1" alone switches these on.
    bool WideReading = false;
    bool UniqueRows = false;
    // Newest first, keys File1 to File8 as written, empty ones skipped.
    QStringList RecentFiles;
};

// A file missing or unreadable gives every default.
TWindowSettings ReadWindowSettings(const QString& iniFileName);
// The client area's place and size, in one write. Failures to write the
// settings are not the user's business and are ignored here and below.
void WriteWindowPlace(const QString& iniFileName, const QRect& placed);
void WriteWideReading(const QString& iniFileName, bool on);
void WriteUniqueRows(const QString& iniFileName, bool on);
// Every key File1 to File8, those past the list emptied, so that a file
// forgotten leaves no key behind with its path.
void WriteRecentFiles(const QString& iniFileName, const QStringList& files);

// The size of a window placed as placed on a screen whose free area is
// area: the place stays as read, the size is cut to what the screen has
// from there (a larger scale makes the designed size too large for it), or
// to the whole area for a place off the screen, never below the smallest
// size kept.
QSize FittedToScreen(const QRect& placed, const QRect& area);

// The files opened last after path was opened: its absolute path first and
// once, the oldest past kMaxRecentFiles dropped.
void RememberRecentFile(QStringList& files, const QString& path);
// Removes path (made absolute); false when it was not in the list.
bool ForgetRecentFile(QStringList& files, const QString& path);

}  // namespace pq
