/*
 * Maps the window's settings to keys of an INI file and back, and holds the pure calculations on
 * window size and recent files. Reading gathers everything into one TWindowSettings, while each
 * write touches only its own section. The recent-file functions change just the list in memory:
 * the caller must follow them with WriteRecentFiles to keep the result.
 */
#include "WindowSettings.h"

#include <QFileInfo>
#include <algorithm>

#include "AppTexts.h"
#include "IniFile.h"

namespace pq {
namespace {

// Keys count from 1 while the list counts from 0: index 0 is "File1".
QString RecentKey(int index) { return QStringLiteral("File%1").arg(index + 1); }

QString Switch(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

TWindowSettings ReadWindowSettings(const QString& iniFileName) {
    const TIniValues ini(iniFileName);
    const QString section = QString::fromUtf8(kIniSection);
    TWindowSettings settings;
    settings.Place = QPoint(ini.ReadInteger(section, QString::fromUtf8(kIniLeft), kDefaultPosition),
                            ini.ReadInteger(section, QString::fromUtf8(kIniTop), kDefaultPosition));
    // A missing side reads as 0, which fails the minimum below; one bad side thus discards both,
    // and Size stays invalid.
    const int width = ini.ReadInteger(section, QString::fromUtf8(kIniWidth), 0);
    const int height = ini.ReadInteger(section, QString::fromUtf8(kIniHeight), 0);
    if (width >= kMinSavedWidth && height >= kMinSavedHeight) settings.Size = QSize(width, height);
    settings.WideReading =
        ini.ReadString(QString::fromUtf8(kIniReadingSection), QString::fromUtf8(kIniWide)) == QStringLiteral("1");
    settings.UniqueRows =
        ini.ReadString(QString::fromUtf8(kIniViewSection), QString::fromUtf8(kIniUnique)) == QStringLiteral("1");
    // An emptied key is skipped without ending the loop, so a gap between entries loses none of
    // the later ones.
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        const QString file = ini.ReadString(QString::fromUtf8(kIniRecentSection), RecentKey(i));
        if (!file.isEmpty()) settings.RecentFiles << file;
    }
    return settings;
}

// placed must be the client area's rectangle, because the values read back are given to
// setGeometry; a frame position would shift the window at every start.
void WriteWindowPlace(const QString& iniFileName, const QRect& placed) {
    TIniFile(iniFileName)
        .WriteStrings(QString::fromUtf8(kIniSection),
                      {{QString::fromUtf8(kIniLeft), QString::number(placed.x())},
                       {QString::fromUtf8(kIniTop), QString::number(placed.y())},
                       {QString::fromUtf8(kIniWidth), QString::number(placed.width())},
                       {QString::fromUtf8(kIniHeight), QString::number(placed.height())}});
}

void WriteWideReading(const QString& iniFileName, bool on) {
    TIniFile(iniFileName).WriteString(QString::fromUtf8(kIniReadingSection), QString::fromUtf8(kIniWide), Switch(on));
}

void WriteUniqueRows(const QString& iniFileName, bool on) {
    TIniFile(iniFileName).WriteString(QString::fromUtf8(kIniViewSection), QString::fromUtf8(kIniUnique), Switch(on));
}

void WriteRecentFiles(const QString& iniFileName, const QStringList& files) {
    QList<QPair<QString, QString>> keys;
    // With three files, File1 to File3 get paths and File4 to File8 empty texts, which overwrite
    // what a longer list left there.
    for (int i = 0; i < kMaxRecentFiles; ++i) keys.append({RecentKey(i), i < files.size() ? files[i] : QString()});
    TIniFile(iniFileName).WriteStrings(QString::fromUtf8(kIniRecentSection), keys);
}

// Only the top left corner decides whether the window counts as on the screen. On an area of 1920
// by 1040 at 0,0, a window of 800 by 343 placed at 1800,100 has 120 by 940 left: the width is cut
// to 120, then raised to the minimum of 200, and the height stays 343.
QSize FittedToScreen(const QRect& placed, const QRect& area) {
    const bool onScreen = area.contains(placed.topLeft());
    // QRect::right() is the last column inside the rectangle, hence the + 1; bottom() works the
    // same way.
    const int width = onScreen ? area.right() + 1 - placed.x() : area.width();
    const int height = onScreen ? area.bottom() + 1 - placed.y() : area.height();
    // The minimum is applied last, so it wins over the screen and the window may reach past its
    // edge.
    return QSize(std::max(std::min(placed.width(), width), kMinSavedWidth),
                 std::max(std::min(placed.height(), height), kMinSavedHeight));
}

void RememberRecentFile(QStringList& files, const QString& path) {
    // Made before the list changes, so path may even refer to one of its entries. Entries match by
    // exact text, which is why both functions compare absolute paths.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing first moves a known file to the front instead of listing it twice.
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kMaxRecentFiles) files.removeLast();
}

bool ForgetRecentFile(QStringList& files, const QString& path) {
    return files.removeAll(QFileInfo(path).absoluteFilePath()) > 0;
}

}  // namespace pq
