#include "ReadingHints.h"

#include "PDFAnalyst.h"

namespace pq {

TWideProbe ProbeWideReading(const std::string& path) {
    TWideProbe probe;
    TPDFAnalyst trial;
    trial.FWideReading = true;
    try {
        trial.LoadFromFile(path);
        probe.Opens = true;
        probe.HiddenObjects = trial.FHasXrefStm;
    } catch (...) {
        probe.Opens = trial.FPasswordRequired;
    }
    return probe;
}

QString ReadingNotice(const TPDFAnalyst& analyst, const TWideProbe& probe) {
    if (analyst.FRebuilt)
        return QStringLiteral(
            "相互参照表が壊れていたため、ファイル全体を走査して表を再構築しました。"
            "一覧は再構築した表から読んだものです。");
    if (!analyst.FWideReading && probe.HiddenObjects)
        return QStringLiteral(
                   "このファイルには、既定の読み方では見えないオブジェクト (/XRefStm "
                   "の相互参照ストリーム) があります。一覧には欠けや「???」があり得ます。") +
               WideReadingHint();
    return QString();
}

QString WideReadingHint() {
    return QStringLiteral("ファイルメニューの「PDF 1.5以降も開く」をオンにすると、このファイルを読めます。");
}

}  // namespace pq
