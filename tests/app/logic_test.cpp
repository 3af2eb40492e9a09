// The window's logic without a window: the order of the rows, the settings
// file and the export of the list, each driven as the window drives it.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "AppTexts.h"
#include "CliTestKit.h"
#include "ExportFixture.h"
#include "FontListModel.h"
#include "IniFile.h"
#include "ListExport.h"
#include "PdfBuilder.h"
#include "SortKeys.h"
#include "WindowSettings.h"

using namespace pq;
using pqtest::PdfBuilder;

namespace {

// The caller owns the record, and the rows are given its raw pointer. The tests therefore keep
// each record in a local declared before the model, so it outlives the rows that point at it.
std::unique_ptr<TPDFFontResource> Record(const char* font, int32_t object, TFontVia via = TFontVia::None,
                                         bool annotation = false) {
    auto r = std::make_unique<TPDFFontResource>("/F", object);
    r->FBaseFont = font;
    r->FFontType = "Type1";
    r->FVia = via;
    r->FAnnotation = annotation;
    return r;
}

std::string Font(const std::string& name) { return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " >>"; }

// Two pages listed before the third, which draws a chain of forms deeper
// than the reader follows: the run fails after the rows it found, and the
// export carries the error with them.
std::string DeepFormsDocument() {
    // Object 10 shows one font and object 11 shows two, which gives the run rows to collect before
    // it reaches object 12.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>")
        .Obj(10, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R >> >> >>")
        .Obj(11, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R /F2 101 0 R >> >> >>")
        .Obj(12, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X 200 0 R >> >> >>")
        .Obj(100, Font("Helvetica"))
        .Obj(101, Font("Times-Roman"));
    // Each form names the next one: 200 draws 201, and so on up to 499, which names 500, an object
    // that is not written. The chain is 300 forms long, so shortening it below the reader's limit
    // would let the run succeed and break the cases marked as broken.
    for (int i = 0; i < 300; ++i)
        b.Obj(200 + i, "<< /Subtype /Form /Resources << /XObject << /X " + std::to_string(201 + i) + " 0 R >> >> >>");
    b.Xref("/Root 1 0 R");
    return b.Build();
}

QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table whose rows
// are fed one by one to the slot of the same name. One object serves the whole run, so the files
// in FDir outlast the test that wrote them, and the tests keep to separate names there.
class AppLogicTest : public QObject {
    Q_OBJECT

private slots:
    // A column sorts in the direction it had last, a click on the column the
    // rows are sorted by reverses it, a click past the columns changes
    // nothing, and new rows keep every column's direction.
    void sortKeysFollowTheClicks() {
        // The argument is a count of columns, hence the last index plus one. The steps below take
        // 9 and refuse 10, so they rely on kViaColumn being the last column at 9.
        TSortKeys keys(TFontListModel::kViaColumn + 1);
        QCOMPARE(keys.Column(), -1);
        QVERIFY(!keys.Descending());
        struct Step {
            int Click;
            bool Taken;
            int Column;
            bool Descending;
        };
        // The steps build on one another. Column 0 is left descending by its second click, so the
        // fifth step returns to it descending instead of reversing it. The clicks on -1 and 10 are
        // refused and leave column 0 descending. Column 2, also left descending, comes back that
        // way in the eleventh step, and only the twelfth, a click on the current column, turns it.
        const Step steps[] = {
            {0, true, 0, false}, {0, true, 0, true},   {2, true, 2, false},  {2, true, 2, true},
            {0, true, 0, true},  {-1, false, 0, true}, {10, false, 0, true}, {9, true, 9, false},
            {9, true, 9, true},  {8, true, 8, false},  {2, true, 2, true},   {2, true, 2, false},
        };
        for (const Step& step : steps) {
            QCOMPARE(keys.Click(step.Click), step.Taken);
            QCOMPARE(keys.Column(), step.Column);
            QCOMPARE(keys.Descending(), step.Descending);
        }
        // Reset drops the current column but not the stored directions. With no column,
        // Descending() answers false although column 0 is still remembered as descending. The next
        // click on 0 restores that direction and does not reverse it, because no column is current
        // at that moment.
        keys.Reset();
        QCOMPARE(keys.Column(), -1);
        QVERIFY(!keys.Descending());
        QVERIFY(keys.Click(0));
        QVERIFY(keys.Descending());  // page's direction of before
    }

    // Byte order of the texts; the reversed result keeps ties at zero.
    void compareRowTexts_data() {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<int>("sign");
        // The first bytes decide: '1' is below '9', so 10 comes before 9. This is why page and
        // object columns need their own comparison by number.
        QTest::newRow("numbers as text") << QByteArray("10 x R") << QByteArray("9 x R") << -1;
        // Padding to one width makes byte order agree with number order: at the third byte a blank
        // meets '1', and the blank is lower.
        QTest::newRow("padded pages") << QByteArray("   9") << QByteArray("  10") << -1;
        QTest::newRow("equal") << QByteArray("Type1") << QByteArray("Type1") << 0;
        QTest::newRow("prefix first") << QByteArray("Arial") << QByteArray("Arial,Bold") << -1;
        // Compared as signed chars, 0x81 would be negative and sort before 'A'.
        QTest::newRow("bytes are unsigned") << QByteArray("A") << QByteArray("\x81\x9B") << -1;
        QTest::newRow("Shift-JIS by byte value") << QByteArray("\x82\x98") << QByteArray("\x81\x9B") << 1;
        // The explicit length 4 keeps the zero byte and the letter after it in the array. The two
        // texts differ only behind the zero, so a comparison by full length would not return 0.
        QTest::newRow("zero ends the text") << QByteArray("ab\0c", 4) << QByteArray("ab\0d", 4) << 0;
    }

    void compareRowTexts() {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(int, sign);
        const int r = CompareRowTexts(a.toStdString(), b.toStdString());
        // Only the sign of r is fixed, not its size, so it is reduced to -1, 0 or 1 before the
        // comparison.
        QCOMPARE((r > 0) - (r < 0), sign);
        // The reversed result is held to exactly -1, 0 or 1, whatever the size of r, while the
        // forward one below must hand r through unchanged.
        QCOMPARE(SortResult(r, true), -sign);
        if (sign != 0) QCOMPARE(SortResult(r, false), r);
    }

    // The rows a column click orders, through the model as the window asks
    // it: pages and object numbers by their numbers, the pages of a font in
    // turn, the other columns by their bytes; equal keys keep the listing's
    // order in both directions, and a row made without a record comes first.
    void rowsSortByColumn_data() {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("names");
        // Listing order: A p1 #10, B p2 #9, C p10 #12, D p2 #100 (pattern),
        // E p1 #10 again (a second reference to A's object), F p3 #7
        // (annotation).
        QTest::newRow("page") << false << 0 << false << QStringList{"A", "E", "B", "D", "F", "C"};
        // This is not the ascending list read backwards, which would be C, F, D, B, E, A: the
        // pairs on pages 2 and 1 stay in listing order.
        QTest::newRow("page descending, ties as listed")
            << false << 0 << true << QStringList{"C", "F", "B", "D", "A", "E"};
        QTest::newRow("font name") << false << 1 << false << QStringList{"A", "B", "C", "D", "E", "F"};
        QTest::newRow("font name descending") << false << 1 << true << QStringList{"F", "E", "D", "C", "B", "A"};
        // The numbers run 7, 9, 10, 10, 12, 100. As text, 100 would stand before 12, and 7 and 9
        // would come last.
        QTest::newRow("object number by number") << false << 6 << false << QStringList{"F", "B", "A", "E", "C", "D"};
        // Only F carries the mark, so descending order brings it to the top and the other five,
        // being equal, stay as listed.
        QTest::newRow("annotation mark") << false << TFontListModel::kAnnotationColumn << true
                                         << QStringList{"F", "A", "B", "C", "D", "E"};
        QTest::newRow("the way a font is reached")
            << false << TFontListModel::kViaColumn << true << QStringList{"D", "A", "B", "C", "E", "F"};
        // One row per font: A and E share object 10 only in the listing; by
        // hand each row is its own group, with these pages texts.
        QTest::newRow("pages of a font by their numbers")
            << true << 0 << false << QStringList{"E", "A", "F", "D", "B", "C"};
        QTest::newRow("pages of a font descending") << true << 0 << true << QStringList{"C", "B", "D", "F", "A", "E"};
    }
    void rowsSortByColumn() {
        QFETCH(bool, grouped);
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, names);
        std::unique_ptr<TPDFFontResource> records[] = {Record("A", 10), Record("B", 9),
                                                       Record("C", 12), Record("D", 100, TFontVia::Pattern),
                                                       Record("E", 10), Record("F", 7, TFontVia::None, true)};
        const int32_t pages[] = {1, 2, 10, 2, 1, 3};
        auto rows = std::make_shared<TFontRows>();
        // When grouped, the first argument is the row's own index and not a page, which makes
        // every record a group of its own, even A and E with their shared object number.
        for (size_t i = 0; i < std::size(records); ++i)
            rows->Add(grouped ? static_cast<int32_t>(i) : pages[i], records[i].get());
        TFontListModel model;
        model.SetAnnotationColumn(true);
        // The page texts run parallel to the rows: the first belongs to A, the last to F. A record
        // added above needs a text here at the same place.
        if (grouped)
            model.SetRows(rows, {"1-3,5", "2,4", "10", "2,3", "1-3", "2"});
        else
            model.SetRows(rows);
        model.SortByColumn(column, descending);
        QStringList sorted;
        // Column 1 holds the font name, which is unique per record and so shows where each row
        // went, whichever column was sorted.
        for (int row = 0; row < model.Count(); ++row) sorted << QString::fromStdString(model.Text(row, 1));
        QCOMPARE(sorted, names);
    }

    void rowWithoutRecordSortsFirst() {
        std::unique_ptr<TPDFFontResource> a = Record("A", 5);
        TFontListModel model;
        // The second row has a page but a null record, so sorting has to cope with a row that has
        // no name or object number to compare.
        model.Append({{1, a.get()}, {2, nullptr}});
        for (const bool descending : {false, true}) {
            // Each pass starts from the object number order, which puts the row without a record
            // at index 0. The name sort then keeps it there when ascending and moves it to index 1
            // when descending, since a missing record counts as the lowest key and not as a fixed
            // first place.
            model.SortByColumn(6, false);
            QCOMPARE(model.Record(0), nullptr);
            model.SortByColumn(1, descending);
            QCOMPARE(model.Record(descending ? 1 : 0), nullptr);
        }
    }

    void settingsDefaultsWithoutAFile() {
        // Nothing in this class creates the folder "none". The last check holds reading to leaving
        // no trace: asking for settings must not create the folder or the file.
        const TWindowSettings settings = ReadWindowSettings(FDir.filePath("none/pdfquarrier.ini"));
        QCOMPARE(settings.Place, QPoint(kDefaultPosition, kDefaultPosition));
        // An invalid size means that no size was saved, which the window can tell apart from any
        // real one.
        QVERIFY(!settings.Size.isValid());
        QVERIFY(!settings.WideReading);
        QVERIFY(!settings.UniqueRows);
        QCOMPARE(settings.RecentFiles, QStringList());
        QVERIFY(!QFile::exists(FDir.filePath("none")));
    }

    // What the window writes it reads back, and the file says it in the
    // keys and values that an older program reads too.
    void settingsRoundTrip() {
        const QString ini = FDir.filePath("cfg/pdfquarrier.ini");
        // The folder "cfg" does not exist yet, so the first write has to create it. The negative
        // left edge is a legal position and must come back as it is, not as the default.
        WriteWindowPlace(ini, QRect(-30, 40, 900, 600));
        WriteWideReading(ini, true);
        WriteUniqueRows(ini, true);
        WriteRecentFiles(ini, {"/a/one.pdf", "/b/two.pdf", "/c/three.pdf"});
        TWindowSettings settings = ReadWindowSettings(ini);
        QCOMPARE(settings.Place, QPoint(-30, 40));
        QCOMPARE(settings.Size, QSize(900, 600));
        QVERIFY(settings.WideReading && settings.UniqueRows);
        QCOMPARE(settings.RecentFiles, (QStringList{"/a/one.pdf", "/b/two.pdf", "/c/three.pdf"}));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The comparison is byte for byte: the sections stand in the order of the writes above,
        // with one blank line between them and none at the end. All eight file keys are written
        // even for three paths, the unused five being empty.
        QCOMPARE(file.readAll(),
                 QByteArray("[frmMain]\nLeft=-30\nTop=40\nWidth=900\nHeight=600\n\n[Reading]\nWide=1\n\n[View]\n"
                            "Unique=1\n\n[Recent]\nFile1=/a/one.pdf\nFile2=/b/two.pdf\nFile3=/c/three.pdf\nFile4=\n"
                            "File5=\nFile6=\nFile7=\nFile8=\n"));
        file.close();

        // Switched off, and a shorter list leaves no old path behind.
        WriteWideReading(ini, false);
        WriteUniqueRows(ini, false);
        // The shorter list has to overwrite the old entries: three paths were stored, one is left,
        // and the second and third must not show up again when the list is read.
        WriteRecentFiles(ini, {"/b/two.pdf"});
        settings = ReadWindowSettings(ini);
        QVERIFY(!settings.WideReading && !settings.UniqueRows);
        QCOMPARE(settings.RecentFiles, QStringList{"/b/two.pdf"});
        QCOMPARE(TIniFile(ini).ReadString("Recent", "File3", "gone"), QString());
    }

    // Values a user or another program left: each bad one falls back to its
    // default alone, the others are used.
    void settingsFromDamagedValues_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QStringList>("recent");
        const QPoint home(kDefaultPosition, kDefaultPosition);
        // Left and Top fall back separately, but width and height count only as a pair: the good
        // height of 600 is dropped along with the unreadable width.
        QTest::newRow("not numbers") << QByteArray("[frmMain]\nLeft=abc\nTop=12px\nWidth=wide\nHeight=600\n") << home
                                     << QSize() << false << QStringList();
        // 99999999999 is above 2147483647, the largest 32-bit int. Left becomes the default, which
        // the expected 50 takes kDefaultPosition to be, while Top keeps its 7.
        QTest::newRow("beyond an int") << QByteArray("[frmMain]\nLeft=99999999999\nTop=7\n") << QPoint(50, 7) << QSize()
                                       << false << QStringList();
        // 199 is one below the smallest width taken: the next case has 200 x 150 accepted. The
        // whole size is refused, not raised to the minimum.
        QTest::newRow("smaller than kept")
            << QByteArray("[frmMain]\nWidth=199\nHeight=600\n") << home << QSize() << false << QStringList();
        QTest::newRow("blanks, case of the names")
            << QByteArray("[FRMMAIN]\n left = 5 \nTOP=6\nwidth=200\nheight=150\n[reading]\nwide = 1 \n") << QPoint(5, 6)
            << QSize(200, 150) << true << QStringList();
        QTest::newRow("switch other than 1")
            << QByteArray("[Reading]\nWide=yes\n") << home << QSize() << false << QStringList();
        // The empty second entry is skipped and the list closes up, so /y.pdf becomes the second
        // path. File9 lies past the last key that is read.
        QTest::newRow("gaps and keys past the eighth")
            << QByteArray("[Recent]\nFile1=/x.pdf\nFile2=\nFile3=/y.pdf\nFile9=/z.pdf\n") << home << QSize() << false
            << QStringList{"/x.pdf", "/y.pdf"};
        static const char binary[] = "Left=5\n\0\xff\xfe[frmMain\n=\n";
        // The size is passed because the text has a zero byte inside, where a plain C string would
        // end; the minus one leaves out the terminator. Left=5 stands before any section, and the
        // section header is never closed, so neither counts.
        QTest::newRow("no section, binary")
            << QByteArray(binary, sizeof binary - 1) << home << QSize() << false << QStringList();
        // The valid Left=5 stands at the very start, yet the default is expected: with 1048576
        // bytes of comment behind it the file is refused as a whole and not read up to a limit.
        QTest::newRow("larger than a settings file") << (QByteArray("[frmMain]\nLeft=5\n") + QByteArray(1 << 20, ';'))
                                                     << home << QSize() << false << QStringList();
    }
    void settingsFromDamagedValues() {
        QFETCH(QByteArray, content);
        QFETCH(QPoint, place);
        QFETCH(QSize, size);
        QFETCH(bool, wide);
        QFETCH(QStringList, recent);
        const QString ini = FDir.filePath("damaged.ini");
        QFile file(ini);
        // Every row of the table reuses the same file, so it is truncated first; otherwise the
        // tail of a longer content would remain behind a shorter one.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        const TWindowSettings settings = ReadWindowSettings(ini);
        QCOMPARE(settings.Place, place);
        QCOMPARE(settings.Size, size);
        QCOMPARE(settings.WideReading, wide);
        QCOMPARE(settings.RecentFiles, recent);
    }

    // On a screen of 1600 x 900 from 0, 0 (a free area of 1600 x 860 under a
    // panel 40 high).
    void windowSizeFitsTheScreen_data() {
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("fits") << QRect(50, 50, 800, 400) << QSize(800, 400);
        // The area ends at 1600 on the right and 900 at the bottom, so from 1000, 500 there is
        // room for 600 x 400.
        QTest::newRow("cut at the right and the bottom") << QRect(1000, 500, 800, 600) << QSize(600, 400);
        QTest::newRow("to the very edge") << QRect(0, 40, 1600, 860) << QSize(1600, 860);
        QTest::newRow("one pixel over") << QRect(0, 40, 1601, 861) << QSize(1600, 860);
        // From 1550, 850 only 50 x 50 is left, which is less than the smallest size, so the
        // minimum wins even though the window then reaches past the edge.
        QTest::newRow("near the corner, not below the smallest")
            << QRect(1550, 850, 800, 400) << QSize(kMinSavedWidth, kMinSavedHeight);
        // Once the corner is outside the area, neither coordinate counts. Measured from y = 50 the
        // height would be 850, but the full 860 is expected.
        QTest::newRow("off the screen: the whole area at most") << QRect(-3000, 50, 2000, 1200) << QSize(1600, 860);
        // The top at 10 is above the area, which starts at 40. Measured from there the height
        // would be 890, so the full height of the area is the bound instead. The width of 800 fits
        // and stays.
        QTest::newRow("under the panel is off the area") << QRect(50, 10, 800, 2000) << QSize(800, 860);
    }
    void windowSizeFitsTheScreen() {
        QFETCH(QRect, placed);
        QFETCH(QSize, fitted);
        QCOMPARE(FittedToScreen(placed, QRect(0, 40, 1600, 860)), fitted);
    }

    void recentFilesNewestFirstOnceAndBounded() {
        QStringList files;
        // The literals below assume a limit of 8: ten files are opened, 1 and 2 drop off the end,
        // and the list runs from 10 down to 3.
        for (int i = 1; i <= kMaxRecentFiles + 2; ++i) RememberRecentFile(files, QStringLiteral("/d/%1.pdf").arg(i));
        QCOMPARE(files.size(), kMaxRecentFiles);
        QCOMPARE(files.first(), QStringLiteral("/d/10.pdf"));
        QCOMPARE(files.last(), QStringLiteral("/d/3.pdf"));
        // Opened again, by another spelling of its path: moved up, not added.
        RememberRecentFile(files, QStringLiteral("/d/x/../5.pdf"));
        QCOMPARE(files.size(), kMaxRecentFiles);
        QCOMPARE(files.first(), QStringLiteral("/d/5.pdf"));
        QCOMPARE(files.count(QStringLiteral("/d/5.pdf")), 1);
        // Forgetting cleans the path in the same way and tells whether anything was removed, so
        // the second call for the same file answers false and changes nothing.
        QVERIFY(ForgetRecentFile(files, QStringLiteral("/d/./10.pdf")));
        QVERIFY(!files.contains(QStringLiteral("/d/10.pdf")));
        QVERIFY(!ForgetRecentFile(files, QStringLiteral("/d/10.pdf")));
        QCOMPARE(files.size(), kMaxRecentFiles - 1);
    }

    // The rows collected as the window's run collects them, exported, are
    // the bytes of the command line's list of the same file, in both
    // readings and views, a failed run's error included.
    void exportEqualsTheCommandLine_data() {
        QTest::addColumn<bool>("broken");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("unique");
        QTest::addColumn<bool>("csv");
        // The options must say the same as the flags: --strict goes with the classic reading,
        // --annotations and --via with the wide one, --unique with the grouped view. A new row
        // that sets one without the other compares two different lists.
        QTest::addColumn<QStringList>("options");
        // A piece of text the command line's list must contain. Without it, two lists that are
        // equal but both lack the interesting rows would pass.
        QTest::addColumn<QByteArray>("holds");
        // The font name holds a quote and a comma, so the cell is quoted and the inner quote is
        // doubled.
        QTest::newRow("CSV, classic") << false << false << false << true << QStringList{"--strict", "--format", "csv"}
                                      << QByteArray("\"Q\"\"uo,te\"");
        QTest::newRow("JSON, wider reading")
            << false << true << false << false << QStringList{"--annotations", "--via", "--format", "json"}
            << QByteArray("\"Symbol\"");
        QTest::newRow("CSV, one row per font, wider reading")
            << false << true << true << true << QStringList{"--annotations", "--via", "--unique", "--format", "csv"}
            << QByteArray("\"1,3\"");
        QTest::newRow("JSON, one row per font, classic")
            << false << false << true << false << QStringList{"--strict", "--unique", "--format", "json"}
            << QByteArray("\"pages\": \"1,3\"");
        QTest::newRow("JSON, the run failed")
            << true << true << false << false << QStringList{"--annotations", "--via", "--format", "json"}
            << QByteArray("\"error\"");
        // Times-Roman stands on the second page, so its presence shows that the rows found before
        // the failure are kept.
        QTest::newRow("CSV, one row per font, the run failed")
            << true << false << true << true << QStringList{"--strict", "--unique", "--format", "csv"}
            << QByteArray("Times-Roman");
    }
    void exportEqualsTheCommandLine() {
        QFETCH(bool, broken);
        QFETCH(bool, wide);
        QFETCH(bool, unique);
        QFETCH(bool, csv);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, holds);
        const std::string file = FDir.filePath("export.pdf").toStdString();
        {
            // The inner block closes the stream before the analyst opens the file. Binary mode
            // keeps line ends as built, on which the offsets in the cross-reference table depend.
            std::ofstream out(file, std::ios::binary);
            out << (broken ? DeepFormsDocument() : ExportDocument());
        }
        TPDFAnalyst analyst;
        TReadOptions reading;
        reading.WideReading = wide;
        analyst.LoadFromFile(file, reading);
        TPDFFontResourceList fonts;
        TListedRows listed;
        TListingCallbacks callbacks;
        // Both callbacks fill the same collection during one run: this one adds a row per
        // reference, the next one gathers the references of a font into its group. The run does
        // not depend on the view; "unique" chooses between the two only at the export.
        callbacks.OnRow = [&](int32_t page, const TPDFFontResource& record) { listed.AddReference(page, record); };
        callbacks.OnReference = [&](int32_t page, int32_t object, const TPDFFontResource& record) {
            listed.AddToGroup(page, object, record);
        };
        const TListingResult result = RunFontListing(analyst, fonts, callbacks, WindowListingScope(wide, 1000));
        // A document that breaks off partway is reported in the result and does not throw, so the
        // rows collected so far can still be exported.
        QCOMPARE(result.Failed, broken);
        // The result is handed over after the run and before the export, because it carries the
        // error that the exported list must include.
        listed.SetResult(result);
        const TDocumentFacts facts = analyst.Facts();
        const QByteArray exported =
            Bytes(listed.Exported(file, &facts, unique, csv ? TListFormat::Csv : TListFormat::Json));

        std::vector<std::string> args{"list"};
        for (const QString& option : options) args.push_back(option.toStdString());
        // The path comes last, after the options, and is the same string the export was given, so
        // a difference in the two lists cannot come from the name of the file.
        args.push_back(file);
        const clitest::Result cli = clitest::Cli(args);
        QCOMPARE(cli.status == 0, !broken);
        const QByteArray expected = Bytes(cli.out);
        // The contents are checked before equality, and the message prints the whole list, so a
        // missing row is seen as such.
        QVERIFY2(expected.contains(holds), expected.constData());
        QCOMPARE(exported, expected);
    }

private:
    // The folder is made with the test object and removed with it, contents included.
    QTemporaryDir FDir;
};

// This main creates only a QCoreApplication, so a test in this class must not create widgets.
QTEST_GUILESS_MAIN(AppLogicTest)
#include "logic_test.moc"
