// The font pane: the facts of the selected font's program and its glyphs
// drawn by FreeType, on the bundled sample (cairo's IPAGothic subsets and
// unembedded Times and Courier) and on a damaged program.

#include "FontPane.h"

#include <QLabel>
#include <QListView>
#include <QtTest>
#include <memory>

#include "PDFQuarrier.h"
#include "PdfBuilder.h"

using namespace pq;

namespace {

const std::string kSample = std::string(PQ_FIXTURES) + "/sample.pdf";

// The number of pixels with ink in an image.
int Inked(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

}  // namespace

class FontPaneTest : public QObject {
    Q_OBJECT
private slots:
    void embeddedSubsetShowsItsFactsAndGlyphs() {
        TPDFAnalyst analyst;
        analyst.LoadFromFile(kSample);
        TPDFQuarrier quarrier(&analyst);
        const auto record = quarrier.DecodeFont("/f-0-0", 15);
        TFontPane pane;
        pane.ShowFont(&analyst, record.get());
        QCOMPARE(pane.Model->rowCount(), 20);
        QVERIFY(pane.Facts->text().contains(QStringLiteral("TrueType")));
        QVERIFY(pane.Facts->text().contains(QStringLiteral("グリフ数 : 20")));
        QVERIFY(pane.Facts->text().contains(QStringLiteral("状態 : 正常")));
        // Glyph 1, the first character of the page, draws with ink; the
        // cell's index is its glyph number.
        const QImage glyph = pane.Model->GlyphImage(1);
        QVERIFY(!glyph.isNull());
        QVERIFY(Inked(glyph) > 10);
        QCOMPARE(pane.Model->data(pane.Model->index(1), Qt::DisplayRole).toString(), QStringLiteral("1"));
        QCOMPARE(pane.Model->data(pane.Model->index(1), Qt::DecorationRole).value<QImage>(), glyph);

        // The grid draws it on screen: the cell is not blank.
        pane.resize(520, 320);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QRect cell = pane.Glyphs->visualRect(pane.Model->index(1));
        QVERIFY(cell.isValid());
        const QImage shown = pane.Glyphs->viewport()->grab(cell).toImage();
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 100;
        QVERIFY(dark > 10);

        pane.ShowFont(nullptr, nullptr);
        QCOMPARE(pane.Model->rowCount(), 0);
    }

    void fontsWithoutAProgramSayWhy() {
        TPDFAnalyst analyst;
        analyst.LoadFromFile(kSample);
        TPDFQuarrier quarrier(&analyst);
        TFontPane pane;
        pane.ShowFont(&analyst, quarrier.DecodeFont("/R7", 24).get());
        QCOMPARE(pane.Facts->text(), QStringLiteral("このフォントは埋めこまれていません。"));
        QCOMPARE(pane.Model->rowCount(), 0);

        // A program cut short is reported and not drawn.
        TMemoryStream program;
        quarrier.ExtractFontFile(program, quarrier.DecodeFont("/f-0-0", 15)->FFontFileID);
        const std::string deflated = pqtest::Deflate(program.Data());
        const std::string cut = deflated.substr(0, deflated.size() / 2);
        const auto damaged = pqtest::Open(pqtest::SimpleDocument(
            1, "/Font << /F1 100 0 R >>",
            {"<< /Type /Font /Subtype /TrueType /BaseFont /Cut /FontDescriptor 101 0 R >>",
             "<< /Type /FontDescriptor /FontName /Cut /FontFile2 102 0 R >>",
             "<< /Filter /FlateDecode /Length " + std::to_string(cut.size()) + " >>\nstream\n" + cut + "\nendstream"}));
        TPDFQuarrier damagedQuarrier(damaged.get());
        pane.ShowFont(damaged.get(), damagedQuarrier.DecodeFont("/F1", 100).get());
        QVERIFY(pane.Facts->text().contains(QStringLiteral("途中で切れているか、壊れています")));
        QCOMPARE(pane.Model->rowCount(), 0);
    }
};

QTEST_MAIN(FontPaneTest)
#include "fontpane_test.moc"
