#pragma once
// The settings file: a profile file of "[section]" and "key=value" lines,
// read and written a key at a time as the window needs it. Section and key
// names compare without regard to case; lines the program does not know
// are kept as they are.

#include <sys/types.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace pq {

class TIniFile {
public:
    explicit TIniFile(const QString& fileName) : FFileName(fileName) {}

    const QString& FileName() const { return FFileName; }
    // The value as written (blanks around it removed), or def when the file,
    // the section or the key is missing. Each reads the file; a reader of
    // several keys reads it once with TIniValues.
    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // A decimal integer value, or def when the value is none.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Sets the key, creating the file, its folder and the section when
    // missing. The file is written in place (FileSave.h), so a link to it
    // stays one and a failure leaves the old settings whole; false when it
    // could not be written.
    bool WriteString(const QString& section, const QString& key, const QString& value) const;
    // Several keys of one section in one write.
    bool WriteStrings(const QString& section, const QList<QPair<QString, QString>>& values) const;

private:
    QString FFileName;
};

// The settings file as read at one moment, answering as TIniFile does.
class TIniValues {
public:
    explicit TIniValues(const QString& fileName);

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;

private:
    QStringList FLines;
};

// Where the settings live: "NAME.ini" beside the executable when the
// program may write there (its folder is writable, or the file exists and
// is), as a copy unpacked into the user's own folder has it; otherwise, as
// for a program installed in a system folder or run by the superuser,
// NAME.ini in the folder "pdfquarrier" of the user's configuration folder
// (configHome: the XDG_CONFIG_HOME value, used when it is an absolute path;
// else home/.config).
QString SettingsFileFor(const QString& executablePath, const QString& configHome, const QString& home);
// As above for the given user (the effective one above): "may write" is
// judged by the folder's or file's mode and owner, and the superuser's
// settings are never beside the program.
QString SettingsFileFor(const QString& executablePath, const QString& configHome, const QString& home, uid_t user);

}  // namespace pq
