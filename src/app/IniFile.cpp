#include "IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "AppTexts.h"
#include "FileSave.h"

namespace pq {
namespace {

// The settings file of a handful of keys; anything larger is not ours and
// is not read into memory.
constexpr qint64 kMaxIniSize = 1 << 20;

QStringList ReadLines(const QString& fileName) {
    QFile file(fileName);
    // A file that is missing or too large gives no lines, so ReadString falls back to def.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIniSize) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// "[name]" gives name; any other line an empty text.
QString SectionOf(const QString& line) {
    const QString t = line.trimmed();
    // "[]" gives an empty text too, so it does not count as a section line.
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']')) return QString();
    return t.mid(1, t.size() - 2).trimmed();
}

bool IsKeyLine(const QString& line, const QString& key, QString* value = nullptr) {
    // The first equals sign splits the line: "a=b=c" is key a with value "b=c".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return false;
    if (value) *value = line.mid(eq + 1).trimmed();
    return true;
}

// Whether the user may write there by the file's own mode and owner: the
// superuser passes any write test, so a test alone would put a root's
// settings into /usr/bin or a read-only folder. A root's settings never go
// beside the program: whatever folder it is in belongs to the system or to
// another user. The test of access() stays for what the bits do not say
// (a read-only mount, an access list).
bool Writable(const QString& path, uid_t user) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (user == 0 || ::stat(name.constData(), &st) != 0) return false;
    mode_t bit = S_IWOTH;
    if (st.st_uid == user)
        bit = S_IWUSR;
    else if (st.st_gid == ::getegid() || ::group_member(st.st_gid))
        bit = S_IWGRP;
    return (st.st_mode & bit) != 0 && ::access(name.constData(), W_OK) == 0;
}

// Sets the key in the lines of a settings file, adding the section or the
// key where missing.
void SetKey(QStringList& lines, const QString& section, const QString& key, const QString& value) {
    const QString entry = key + u'=' + value;
    // insertAt follows the last line of the section that is not blank, so a new key goes before
    // the blank lines ahead of the next section. With "[A]", "x=1", "", "[B]", setting y in A
    // inserts at index 2.
    qsizetype sectionAt = -1, insertAt = -1;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const QString name = SectionOf(lines[i]);
        if (!name.isEmpty()) {
            if (sectionAt >= 0) break;
            if (name.compare(section, Qt::CaseInsensitive) == 0) sectionAt = insertAt = i + 1;
            continue;
        }
        if (sectionAt < 0) continue;
        if (IsKeyLine(lines[i], key)) {
            lines[i] = entry;
            done = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            insertAt = i + 1;
        }
    }
    if (!done && sectionAt >= 0) {
        lines.insert(insertAt, entry);
    } else if (!done) {
        if (!lines.isEmpty()) lines << QString();
        lines << u'[' + section + u']' << entry;
    }
}

}  // namespace

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    return TIniValues(FFileName).ReadString(section, key, def);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    return TIniValues(FFileName).ReadInteger(section, key, def);
}

TIniValues::TIniValues(const QString& fileName) : FLines(ReadLines(fileName)) {}

QString TIniValues::ReadString(const QString& section, const QString& key, const QString& def) const {
    bool inSection = false;
    for (const QString& line : FLines) {
        const QString name = SectionOf(line);
        if (!name.isEmpty()) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && IsKeyLine(line, key, &value)) return value;
    }
    return def;
}

int TIniValues::ReadInteger(const QString& section, const QString& key, int def) const {
    bool ok = false;
    const int value = ReadString(section, key).toInt(&ok);
    return ok ? value : def;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) const {
    return WriteStrings(section, {{key, value}});
}

bool TIniFile::WriteStrings(const QString& section, const QList<QPair<QString, QString>>& values) const {
    QStringList lines = ReadLines(FFileName);
    // The newline at the end of the file leaves an empty last item after the split; kept, it would
    // add a blank line with each save.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (const auto& [key, value] : values) SetKey(lines, section, key, value);

    if (!QDir().mkpath(QFileInfo(FFileName).path())) return false;
    try {
        SaveFileContent(QFile::encodeName(FFileName).toStdString(), (lines.join(u'\n') + u'\n').toUtf8().toStdString());
    } catch (...) {
        return false;
    }
    return true;
}

QString SettingsFileFor(const QString& executablePath, const QString& configHome, const QString& home) {
    return SettingsFileFor(executablePath, configHome, home, ::geteuid());
}

QString SettingsFileFor(const QString& executablePath, const QString& configHome, const QString& home, uid_t user) {
    const QString beside = IniFileNameFor(executablePath);
    const QFileInfo info(beside);
    if (Writable(info.path(), user) || (info.isFile() && Writable(beside, user))) return beside;
    const QString config = QDir::isAbsolutePath(configHome) ? configHome : home + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/pdfquarrier/") + info.fileName());
}

}  // namespace pq
