// The font pane: the facts of the selected font's program and its glyphs
// drawn by FreeType, on the bundled sample (cairo's IPAGothic subsets and
// unembedded Times and Courier) and on a damaged program.

#include "FontPane.h"

#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "FontListing.h"
#include "LicenceFonts.h"
#include "PdfBuilder.h"
#include "Preflight.h"
#include "fonts/PDFQuarrier.h"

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

// The sample's first IPAGothic subset (20 glyphs) shown in a pane, which
// keeps pointers to the document and the record.
struct TShownSubset {
    TShownSubset() {
        Analyst.LoadFromFile(kSample);
        Quarrier = std::make_unique<TPDFQuarrier>(&Analyst.Objects());
        Record = Quarrier->DecodeFont("/f-0-0", 15);
        Pane.ShowFont(&Analyst, Record.get());
    }
    TPDFAnalyst Analyst;
    std::unique_ptr<TPDFQuarrier> Quarrier;
    std::unique_ptr<TPDFFontResource> Record;
    TFontPane Pane;
};

}  // namespace

class FontPaneTest : public QObject {
    Q_OBJECT
private slots:
    void marksTheGlyphsTheDocumentDraws() {
        TShownSubset subset;
        TFontPane& pane = subset.Pane;
        // The page draws glyph 1 of the subset first; glyph 0 is .notdef,
        // which no text shows.
        QVERIFY(pane.Model->data(pane.Model->index(1), TGlyphModel::kDrawnRole).toBool());
        QVERIFY(!pane.Model->data(pane.Model->index(0), TGlyphModel::kDrawnRole).toBool());
        QVERIFY(pane.Drawn->text().startsWith(QStringLiteral("描画 : ")));
        QVERIFY(pane.Drawn->text().contains(QStringLiteral("テキスト : ")));
        QVERIFY(!pane.Drawn->text().contains(QStringLiteral("欠けたグリフ")));
        pane.ShowFont(nullptr, nullptr);
        QVERIFY(pane.Drawn->text().isEmpty());
    }

    void missingGlyphsShowInRed() {
        // Code <0019> is CID 25, past the subset's 20 glyphs.
        const std::string program = [] {
            TPDFAnalyst sample;
            sample.LoadFromFile(kSample);
            TPDFQuarrier q(&sample.Objects());
            TMemoryStream data;
            q.ExtractFontFile(data, q.DecodeFont("/F", 15)->FFontFileID);
            return data.TakeData();
        }();
        pqtest::PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>")
            .StreamObj(4, "", "BT /F1 9 Tf <00010019> Tj ET")
            .Obj(
                5,
                "<< /Type /Font /Subtype /Type0 /BaseFont /IPAGothic /Encoding /Identity-H /DescendantFonts [6 0 R] >>")
            .Obj(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /IPAGothic /FontDescriptor 7 0 R >>")
            .Obj(7, "<< /Type /FontDescriptor /FontName /IPAGothic /Flags 4 /FontFile2 8 0 R >>")
            .StreamObj(8, "", program)
            .Xref("/Root 1 0 R");
        const auto analyst = pqtest::Open(b.Build());
        TPDFQuarrier quarrier(&analyst->Objects());
        const auto record = quarrier.DecodeFont("/F1", 5);
        TFontPane pane;
        pane.ShowFont(analyst.get(), record.get());
        QVERIFY(pane.Drawn->text().contains(QStringLiteral("color:#c00000\">欠けたグリフ : &lt;0019&gt;")));
        QVERIFY(pane.Model->data(pane.Model->index(1), TGlyphModel::kDrawnRole).toBool());
    }

    void embeddedSubsetShowsItsFactsAndGlyphs() {
        TShownSubset subset;
        TFontPane& pane = subset.Pane;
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
        TPDFQuarrier quarrier(&analyst.Objects());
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
        TPDFQuarrier damagedQuarrier(&damaged->Objects());
        pane.ShowFont(damaged.get(), damagedQuarrier.DecodeFont("/F1", 100).get());
        QVERIFY(pane.Facts->text().contains(QStringLiteral("途中で切れているか、壊れています")));
        QCOMPARE(pane.Model->rowCount(), 0);
    }

    // A CID-keyed CFF program (xdvipdfmx's subset of an OpenType font)
    // shows the glyphs it holds, by their CIDs: as many cells as its glyph
    // count, not one for every CID up to the highest. The facts say how
    // many of them are empty.
    void cidKeyedProgramShowsItsCids() {
        const std::string font = "/usr/share/fonts/opentype/urw-base35/C059-Bold.otf";
        const std::string xdv = pqtest::WriteTemp("cid.xdv", "");
        const std::string pdf = xdv + ".pdf";
        pqtest::Capture("python3 " PQ_SOURCE_DIR "/bench/gen_xdv.py 1 " + xdv + " " + font + " && xdvipdfmx -q -o " +
                        pdf + " " + xdv + " 2>/dev/null");
        if (!QFile::exists(QString::fromStdString(pdf))) QSKIP("xdvipdfmx or the URW fonts are missing");
        TPDFAnalyst analyst;
        analyst.LoadFromFile(pdf, {.WideReading = true});  // xdvipdfmx writes PDF 1.5
        TPDFFontResourceList fonts;
        const TPDFFontResource* record = nullptr;
        TListingCallbacks callbacks;
        callbacks.OnRow = [&](int32_t, const TPDFFontResource& r) { record = &r; };
        RunFontListing(analyst, fonts, callbacks);
        QVERIFY(record);
        QCOMPARE(record->FFontType, std::string("Type0"));
        TFontPane pane;
        pane.ShowFont(&analyst, record);
        const QRegularExpressionMatch count =
            QRegularExpression(QStringLiteral("グリフ数 : (\\d+)")).match(pane.Facts->text());
        QVERIFY2(count.hasMatch(), qPrintable(pane.Facts->text()));
        const int glyphs = count.captured(1).toInt();
        QVERIFY(glyphs > 10);
        QCOMPARE(pane.Model->rowCount(), glyphs);
        QCOMPARE(pane.Model->GlyphAt(0), 0);  // .notdef
        for (int row = 1; row < glyphs; ++row) QVERIFY(pane.Model->GlyphAt(row) > pane.Model->GlyphAt(row - 1));
        // The subset keeps the font's own CIDs: they run past the count.
        QVERIFY(pane.Model->GlyphAt(glyphs - 1) >= glyphs);
        QCOMPARE(pane.Model->data(pane.Model->index(glyphs - 1), Qt::DisplayRole).toString(),
                 QString::number(pane.Model->GlyphAt(glyphs - 1)));
        // Every cell but .notdef and the space draws.
        const int empty = pane.Model->EmptyGlyphs();
        QVERIFY2(pane.Facts->text().contains(QStringLiteral("空のグリフ : %1").arg(empty)),
                 qPrintable(pane.Facts->text()));
        QVERIFY(empty <= 2);
        QVERIFY(!pane.Model->GlyphImage(pane.Model->GlyphAt(glyphs - 1)).isNull());
    }

    // The five facts of a prepress check, for a font embedded or not.
    void prepressFactsOfEveryFont() {
        const auto document = pqtest::Open(pqtest::SimpleDocument(
            1, "/Font << /F1 100 0 R /F2 110 0 R >>",
            {"<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /UniJIS-UCS2-V "
             "/DescendantFonts [101 0 R] >>",
             "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (Japan1) /Supplement 6 >> >>",
             "null", "null", "null", "null", "null", "null", "null", "null",
             "<< /Type /Font /Subtype /TrueType /BaseFont /Gothic /FontDescriptor 111 0 R >>",
             "<< /Type /FontDescriptor /FontName /Gothic /Flags 4 /FontFile2 112 0 R >>", [] {
                 const std::string program = pqtest::TrueTypeWithFSType(2);
                 return "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
             }()}));
        TPDFQuarrier quarrier(&document->Objects());
        TFontPane pane;
        pane.ShowFont(document.get(), quarrier.DecodeFont("/F1", 100).get());
        const QString substitute =
            QString::fromStdString(pqtest::Capture("fc-match -f '%{postscriptname}' 'Ryumin:weight=50:lang=ja'"));
        QCOMPARE(pane.Prepress->text(),
                 QStringLiteral("文字コレクション : Adobe-Japan1-6 (CMap : Adobe-Japan1-4)　書字方向 : 縦書き　"
                                "CMap : 定義済み ・文字コレクションと合いません\nライセンス : -　代替フォント : ") +
                     substitute);
        QCOMPARE(pane.Facts->text(), QStringLiteral("このフォントは埋めこまれていません。"));
        pane.ShowFont(document.get(), quarrier.DecodeFont("/F2", 110).get());
        QCOMPARE(pane.Prepress->text(),
                 QStringLiteral(
                     "文字コレクション : -　書字方向 : 横書き　CMap : -\nライセンス : 埋めこみ禁止　代替フォント : -"));
        pane.ShowFont(nullptr, nullptr);
        QCOMPARE(pane.Prepress->text(), QString());

        // The verdict line counts both beside the unembedded fonts.
        const auto composite = quarrier.DecodeFont("/F1", 100), restricted = quarrier.DecodeFont("/F2", 110);
        const TPrepressCounts counts = CountPrepressFaults(*document, {composite.get(), restricted.get()});
        QCOMPARE(counts.CMapMismatch, 1);
        QCOMPARE(counts.RestrictedLicence, 1);
    }
};

QTEST_MAIN(FontPaneTest)
#include "fontpane_test.moc"
