#include "AppTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringDecoder>
#include <QTranslator>
#include <cstdio>

namespace pq {

bool InstallToolkitTranslations(QTranslator& translator) {
    return translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           QCoreApplication::installTranslator(&translator);
}

QString FromCp932(const std::string& bytes) {
    static QStringDecoder decoder("Shift_JIS");
    decoder.resetState();
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString FormatCp932(const char* format, int value) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value);
    return FromCp932(buffer);
}

QString DocumentCaption(const QString& fileName) {
    return QString::fromUtf8(kMainCaption) + QStringLiteral(" - ") + fileName;
}

QString PageInfoCaption(int pageCount, const std::string& version) {
    return QStringLiteral(" ( 総ページ数 : %1ページ PDFのバージョン : %2 )")
        .arg(QString::number(pageCount), FromCp932(version));
}

QString IniFileNameFor(const QString& executablePath) {
    const QFileInfo info(executablePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.path() + u'/' + base + QStringLiteral(".ini");
}

QString ReadmeFileFor(const QString& executablePath, const QString& docFromBin) {
    const QString folder = QFileInfo(executablePath).absolutePath();
    const QString beside = folder + u'/' + QString::fromUtf8(kReadmeName);
    if (QFileInfo(beside).isFile()) return beside;
    const QString installed = QDir::cleanPath(folder + u'/' + docFromBin + u'/' + QString::fromUtf8(kReadmeName));
    return QFileInfo(installed).isFile() ? installed : beside;
}

}  // namespace pq
