#include "ReadingHints.h"

#include <QStringList>

#include "document/PDFAnalyst.h"
#include "objects/PDFSecurity.h"

namespace pq {

TWideProbe ProbeWideReading(const std::string& path) {
    TWideProbe probe;
    TPDFAnalyst trial;
    // A refusal empties the reader; what it had found is kept first.
    auto keep = [&probe](const TDocumentFacts& facts) {
        probe.Version = facts.Version;
        probe.Encrypted = facts.Encrypted;
    };
    try {
        trial.LoadFromFile(path, {.WideReading = true}, keep);
        const TDocumentFacts facts = trial.Facts();
        probe.Opens = true;
        probe.HiddenObjects = facts.HasXrefStm;
        probe.Version = facts.Version;
        probe.Encrypted = facts.Encrypted;
        probe.Rebuilt = facts.Rebuilt;
    } catch (...) {
        const bool passwordRequired = trial.Facts().PasswordRequired;
        probe.Opens = passwordRequired;
        probe.Encrypted = probe.Encrypted || passwordRequired;
    }
    return probe;
}

QString EncryptionNotice(const TEncryptDict& dict, int keyBits, const char* method, bool emptyPassword) {
    // Permission bits counted from 1, as the format numbers them.
    constexpr int64_t kPrint = 1 << 2;
    constexpr int64_t kCopy = 1 << 4;
    auto allowed = [&dict](int64_t bit) { return (dict.P & bit) != 0 ? QStringLiteral("可") : QStringLiteral("不可"); };
    return QStringLiteral("暗号化 : %1 (V %2、リビジョン %3、%4 ビット、%5)  印刷 : %6  コピー : %7%8")
        .arg(QString::fromLatin1(dict.Filter.size() > 1 ? dict.Filter.substr(1).c_str() : dict.Filter.c_str()))
        .arg(dict.V)
        .arg(dict.R)
        .arg(keyBits)
        .arg(QString::fromLatin1(method))
        .arg(allowed(kPrint), allowed(kCopy),
             emptyPassword ? QStringLiteral("  (空のパスワードで開きました)") : QString());
}

QString ReadingNotice(const TPDFAnalyst& analyst, const TWideProbe& probe) {
    QStringList lines;
    const TDocumentFacts facts = analyst.Facts();
    if (facts.Rebuilt)
        lines << QStringLiteral(
            "相互参照表が壊れていたため、ファイル全体を走査して表を再構築しました。"
            "一覧は再構築した表から読んだものです。");
    if (!facts.WideReading && probe.HiddenObjects)
        lines << QStringLiteral(
                     "このファイルには、既定の読み方では見えないオブジェクト (/XRefStm "
                     "の相互参照ストリーム) があります。一覧には欠けや「???」があり得ます。") +
                     WideReadingHint();
    if (const TPDFSecurity* security = facts.Security)
        lines << EncryptionNotice(security->Dict(), security->KeyBits(),
                                  TPDFSecurity::MethodName(security->StreamMethod()),
                                  security->FOpenedWithEmptyPassword);
    return lines.join(u'\n');
}

QString RefusalNotice(const TWideProbe& probe) {
    const bool newer = !probe.Version.empty() && probe.Version > "1.4";
    const QString version = QString::fromLatin1(probe.Version.c_str());
    QString reason;
    if (newer && probe.Encrypted)
        reason = QStringLiteral("このファイルは PDF %1 で、暗号化されています。").arg(version);
    else if (newer)
        reason = QStringLiteral("このファイルは PDF %1 です。").arg(version);
    else if (probe.Encrypted)
        reason = QStringLiteral("このファイルは暗号化されています。");
    else if (probe.Rebuilt)
        reason = QStringLiteral("このファイルは相互参照表が壊れています (表を作り直して読めます)。");
    else
        reason = QStringLiteral("このファイルは PDF 1.5 以降の構造 (相互参照ストリームなど) で書かれています。");
    return reason +
           QStringLiteral("既定の読み方 (PDF 1.4 まで、暗号化なし) では開けません。右のボタンで開き直せます。");
}

QString WideReadingHint() {
    return QStringLiteral("ファイルメニューの「PDF 1.5以降も開く」をオンにすると、このファイルを読めます。");
}

}  // namespace pq
