// The desktop program's windows, driven on the offscreen platform. Dialogs
// and message boxes are answered by FakePrompts, which records every call
// together with the state of the windows at that moment.

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>
#include <QtTest>
#include <csignal>
#include <memory>

#include "AppTexts.h"
#include "CliTestKit.h"
#include "DialogEx.h"
#include "ExportFixture.h"
#include "FileNames.h"
#include "FontPane.h"
#include "IniFile.h"
#include "ListLogic.h"
#include "PdfBuilder.h"
#include "ReadingHints.h"
#include "ShellLinkBuilder.h"
#include "SortKeys.h"
#include "frm_Main.h"
#include "frm_Prog.h"
#include "objects/PDFSecurity.h"
#include "syntax/Texts.h"

using namespace pq;
using pqtest::PdfBuilder;

namespace {

struct Call {
    QString Kind;  // open, save, error, message, shell
    QString Text;
    bool MainEnabled = true;
    bool ProgressVisible = false;
    QString Filter, DefaultExt, FileName, Title;  // of a dialog, as it was run
};

class FakePrompts : public TUiPrompts {
public:
    std::vector<Call> Calls;
    // One answer per dialog run: a path confirms, an empty text cancels.
    QStringList OpenAnswers, SaveAnswers;
    TfrmMain* Main = nullptr;

    bool ExecuteOpenDialog(TOpenDialogEx& dialog) override {
        return Answer(QStringLiteral("open"), OpenAnswers, dialog);
    }
    bool ExecuteSaveDialog(TSaveDialogEx& dialog) override {
        return Answer(QStringLiteral("save"), SaveAnswers, dialog);
    }
    void ErrorBox(QWidget*, const QString& text) override { Calls.push_back(Record(QStringLiteral("error"), text)); }
    void ShowMessage(QWidget*, const QString& text) override {
        Calls.push_back(Record(QStringLiteral("message"), text));
    }
    void ShellOpen(QWidget*, const QUrl& url) override {
        Calls.push_back(Record(QStringLiteral("shell"), url.toString()));
    }
    // The answer to every overwrite question.
    bool Overwrite = true;
    bool ConfirmOverwrite(QWidget*, const QString& path) override {
        Calls.push_back(Record(QStringLiteral("overwrite"), path));
        return Overwrite;
    }
    // One answer per question; past the last one the user cancels.
    QStringList PasswordAnswers;
    bool AskPassword(QWidget*, const QString&, std::string& password) override {
        Calls.push_back(Record(QStringLiteral("password"), QString()));
        if (PasswordAnswers.isEmpty()) return false;
        password = PasswordAnswers.takeFirst().toStdString();
        return true;
    }

    QStringList Kinds() const {
        QStringList kinds;
        for (const Call& c : Calls) kinds << c.Kind;
        return kinds;
    }

private:
    Call Record(const QString& kind, const QString& text) const {
        Call call;
        call.Kind = kind;
        call.Text = text;
        if (Main) {
            call.MainEnabled = Main->isEnabled();
            call.ProgressVisible = Main->ProgressWindow() && Main->ProgressWindow()->isVisible();
        }
        return call;
    }
    bool Answer(const QString& kind, QStringList& answers, TOpenDialogEx& dialog) {
        Call call = Record(kind, QString());
        call.Filter = dialog.Filter;
        call.DefaultExt = dialog.DefaultExt;
        call.FileName = dialog.FileName;
        call.Title = dialog.Title;
        Calls.push_back(call);
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        if (answer.isEmpty()) return false;
        dialog.FileName = answer;
        return true;
    }
};

QString Jp(const char* cp932) { return FromCp932(cp932); }

const char kHelvetica[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string OneFontDocument(int pages) {
    return pqtest::SimpleDocument(pages, "/Font << /F1 100 0 R >>", {kHelvetica});
}

// The sample's IPAGothic subset: 20 glyphs, each after .notdef 500 units
// wide (fontTools: 1024 of 2048).
std::string IpaGothicSubset() {
    TPDFAnalyst sample;
    sample.LoadFromFile(std::string(PQ_FIXTURES) + "/sample.pdf");
    TPDFQuarrier quarrier(&sample.Objects());
    TMemoryStream data;
    quarrier.ExtractFontFile(data, quarrier.DecodeFont("/F", 15)->FFontFileID);
    return data.TakeData();
}

// Pages that each show the hexadecimal codes with one embedded CID font
// over the subset, under Identity-H: its widths as /W gives them (after
// /DW 500), with a ToUnicode CMap for codes 0 to 0x19 or without one.
std::string GlyphDocument(const std::string& shown, const std::string& widths, bool toUnicode, int pages = 1) {
    static const std::string program = IpaGothicSubset();
    PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i)
        b.Obj(10 + i, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R >> >> /Contents 9 0 R >>");
    b.StreamObj(9, "", "BT /F1 9 Tf <" + shown + "> Tj ET")
        .Obj(100,
             "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+IPAGothic /Encoding /Identity-H /DescendantFonts "
             "[101 0 R]" +
                 std::string(toUnicode ? " /ToUnicode 104 0 R" : "") + " >>")
        .Obj(101,
             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+IPAGothic /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (Identity) /Supplement 0 >> /DW 500 /W [" +
                 widths + "] /FontDescriptor 102 0 R >>")
        .Obj(102, "<< /Type /FontDescriptor /FontName /ABCDEF+IPAGothic /Flags 4 /FontFile2 103 0 R >>")
        .StreamObj(103, "", program)
        .StreamObj(104, "",
                   "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
                   "endcodespacerange 1 beginbfrange <0000> <0019> <0041> endbfrange endcmap end end")
        .Xref("/Root 1 0 R");
    return b.Build();
}

const std::string kTrueTypeProgram = std::string("\x00\x01\x00\x00", 4) + "TTFDATA";
const std::string kType1Program = "%!PS-AdobeFont-1.0: MyType1\n";
const std::string kWindowsFont = std::string("MZ\x90\x00", 4) + "fon";
const std::string kToUnicode = "/CIDInit /ProcSet findresource begin\nbegincmap\nendcmap\nend\n";

// One page with four fonts: an embedded TrueType font with a ToUnicode CMap,
// an embedded Type 1 font, a TrueType font whose escaped name climbs out of
// its folder, and one whose program starts like a Windows font file.
std::string SaveDocument() {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>")
        .Obj(10,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R /F2 103 0 R "
             "/F3 106 0 R /F4 108 0 R >> >> >>")
        .Obj(100,
             "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FontDescriptor 101 0 R /ToUnicode 102 0 R >>")
        .Obj(101, "<< /Type /FontDescriptor /FontName /ABCDEF+Arial /FontFile2 104 0 R >>")
        .StreamObj(102, "", kToUnicode)
        .Obj(103, "<< /Type /Font /Subtype /Type1 /BaseFont /MyType1 /FontDescriptor 105 0 R >>")
        .StreamObj(104, "/Length 11 /Length1 11", kTrueTypeProgram)
        .Obj(105, "<< /Type /FontDescriptor /FontName /XYZABC+MyType1 /FontFile 107 0 R >>")
        .Obj(106, "<< /Type /Font /Subtype /TrueType /BaseFont /#2E#2E#2Fescape /FontDescriptor 109 0 R >>")
        .StreamObj(107, "", kType1Program)
        .Obj(108, "<< /Type /Font /Subtype /Type1 /BaseFont /WinFont /FontDescriptor 110 0 R >>")
        .Obj(109, "<< /Type /FontDescriptor /FontFile2 104 0 R >>")
        .Obj(110, "<< /Type /FontDescriptor /FontFile3 111 0 R >>")
        .StreamObj(111, "/Subtype /Type1C", kWindowsFont)
        .Xref("/Root 1 0 R");
    return b.Build();
}

// One page, one embedded TrueType font whose program is the given bytes,
// with a short ToUnicode CMap.
std::string EmbeddedFontDocument(const std::string& program) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> >>")
        .Obj(4, "<< /Type /Font /Subtype /TrueType /BaseFont /Big /FontDescriptor 5 0 R /ToUnicode 7 0 R >>")
        .Obj(5, "<< /Type /FontDescriptor /FontName /Big /FontFile2 6 0 R >>")
        .StreamObj(6, "", program)
        .StreamObj(7, "", kToUnicode)
        .Xref("/Root 1 0 R");
    return b.Build();
}

// One page with Helvetica, AES-128 by qpdf: user password "user", owner
// password "owner".
std::string LockedDocument() {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> >>")
        .Obj(4, kHelvetica)
        .Obj(9,
             "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 "
             "/O <0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671> /P -4 /R 4 /StmF /StdCF "
             "/StrF /StdCF /U <45e6f667461935640b345e7db566906c0122456a91bae5134273a6db134c87c4> /V 4 >>")
        .Xref("/Root 1 0 R /Encrypt 9 0 R /ID [<066c4f3346a7c879fc4ae4dea91dabd3><00>]");
    return b.Build();
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

ino_t InodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QString ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromLatin1(f.readAll());
}

}  // namespace

class AppTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakePrompts> prompts;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmProg> prog;

    QString Path(const QString& name) const { return dir->filePath(name); }
    QString Write(const QString& name, const std::string& bytes) const {
        const QString path = Path(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    QString IniPath() const { return Path(QStringLiteral("pdfquarrier.ini")); }
    void NewWindows() {
        prog.reset();
        main.reset();
        main = std::make_unique<TfrmMain>(prompts.get(), IniPath());
        prog = std::make_unique<TfrmProg>(main.get());
        prompts->Main = main.get();
    }
    QStringList Column(int column) const {
        QStringList texts;
        for (int i = 0; i < main->RowCount(); ++i) texts << main->RowText(i, column);
        return texts;
    }
    int RowNamed(const QString& resourceName) const {
        for (int i = 0; i < main->RowCount(); ++i)
            if (main->RowText(i, 7) == resourceName) return i;
        return -1;
    }
    void Select(int row) const { main->ListView1->setCurrentIndex(main->ListModel->index(row, 0)); }
    void Drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main.get(), &drop);
    }
    QString ListedCaption(const QString& file, int pages) const {
        return (QString::fromUtf8(kMainCaption) +
                QStringLiteral(" - %1 ( 総ページ数 : %2ページ PDFのバージョン : 1.4 )"))
            .arg(file)
            .arg(pages);
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        prompts = std::make_unique<FakePrompts>();
        NewWindows();
    }
    void cleanup() {
        prog.reset();
        main.reset();
        prompts.reset();
        dir.reset();
    }

    // --- The window as it starts -------------------------------------------

    void startState() {
        QCOMPARE(main->windowTitle(), QString::fromUtf8(kMainCaption));
        QVERIFY(!main->SpeedButton1->isEnabled());
        QVERIFY(!main->SpeedButton2->isEnabled());
        QCOMPARE(main->SpeedButton2->text(), QStringLiteral("埋めこまれたフォントファイルの保存"));
        QCOMPARE(main->SpeedButton1->text(), QStringLiteral(" CMapファイルの保存"));
        QCOMPARE(main->SpeedButton2->size(), QSize(217, 22));
        QCOMPARE(main->SpeedButton1->size(), QSize(144, 22));
        QVERIFY(!main->FAnalyst);
        QCOMPARE(main->FFontList->Count(), 0);

        const QStringList titles = {"ページ", "オリジナルフォント", "種類",          "エンコーディング", "埋めこみ",
                                    "CMap",   "オブジェクト番号",   "オブジェクト名"};
        const int widths[] = {50, 150, 65, 120, 70, 50, 120, 120};
        QCOMPARE(main->ListModel->columnCount(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(main->ListModel->headerData(i, Qt::Horizontal).toString(), titles[i]);
            QCOMPARE(main->ListView1->columnWidth(i), widths[i]);
        }
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QCOMPARE(main->StatusBar1->width(), 800);
        QCOMPARE(main->centralWidget()->width(), 800);
        QCOMPARE(main->ToolBar1->height(), 28);
        QCOMPARE(main->StatusBar1->height(), 19);
        QCOMPARE(main->height() - main->menuBar()->height(), 343);  // the client area
        QCOMPARE(main->ListView1->height(), 343 - 28 - 19);
        QCOMPARE(main->Panels[0]->width(), 300);
        QCOMPARE(main->Panels[1]->width(), 150);
        // The last panel reaches to the right edge.
        QCOMPARE(main->Panels[2]->geometry().right(), main->StatusBar1->width() - 1);
        QVERIFY(main->Panels[2]->width() >= 100);

        QCOMPARE(main->PDF1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(main->Exit1->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(main->Contents1->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(main->PDF1->statusTip(), QStringLiteral("PDFファイルを開く"));
        QCOMPARE(main->ToolButton1->toolTip(), QStringLiteral("ファイルを開く"));

        // Hints go to panel 0.
        QStatusTipEvent tip(QStringLiteral("最新版を入手する"));
        QApplication::sendEvent(main.get(), &tip);
        QCOMPARE(main->PanelText(0), QStringLiteral("最新版を入手する"));

        QCOMPARE(prog->windowTitle(), QStringLiteral("PDF オブジェクトを解析中・・・"));
        // The designed area, and under it the line of the pages done.
        QCOMPARE(prog->width(), 328);
        QCOMPARE(prog->lblPages->y(), 74);
        QCOMPARE(prog->height(), 74 + prog->lblPages->height() + 6);
        QCOMPARE(prog->ProgressBar1->geometry(), QRect(16, 12, 297, 25));
        QCOMPARE(prog->Button1->geometry(), QRect(126, 46, 75, 23));
        QCOMPARE(prog->Button1->text(), QStringLiteral("中止(&N)"));
        QVERIFY(!(prog->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!prog->isVisible());
    }

    // --- Opening documents ---------------------------------------------------

    void openDocument_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("rows");

        const std::string good = OneFontDocument(3);
        PdfBuilder encrypted;
        encrypted.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> >>")
            .Obj(4, kHelvetica)
            .Obj(5, "<< /Filter /Standard /V 1 /R 2 >>")
            .Xref("/Root 1 0 R /Encrypt 5 0 R");
        const std::string enc = encrypted.Build();

        QTest::newRow("good") << "sample.pdf" << QByteArray(good.data(), good.size()) << ListedCaption("sample.pdf", 3)
                              << QString() << 3;
        QTest::newRow("capital extension")
            << "A.PDF" << QByteArray(good.data(), good.size()) << ListedCaption("A.PDF", 3) << QString() << 3;
        QTest::newRow("damaged") << "name.pdf" << QByteArray("%PDF-1.4\nnothing else\n")
                                 << QString::fromUtf8(kMainCaption) + " - name.pdf" << Jp(kMsgDamaged) << 0;
        QTest::newRow("not a pdf at all") << "letter.pdf" << QByteArray("Dear reader,\n")
                                          << QString::fromUtf8(kMainCaption) + " - letter.pdf" << Jp(kMsgDamaged) << 0;
        QTest::newRow("encrypted") << "secret.pdf" << QByteArray(enc.data(), enc.size())
                                   << ListedCaption("secret.pdf", 1) << Jp(kMsgEncrypted) << 0;
    }

    void openDocument() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, caption);
        QFETCH(QString, error);
        QFETCH(int, rows);

        main->OpenDocument(Write(file, bytes.toStdString()));
        QCOMPARE(main->windowTitle(), caption);
        QCOMPARE(main->RowCount(), rows);
        QCOMPARE(main->FFontList->Count() > 0, rows > 0);
        if (error.isEmpty()) {
            QVERIFY(prompts->Calls.empty());
        } else {
            QCOMPARE(prompts->Kinds(), QStringList{"error"});
            QCOMPARE(prompts->Calls[0].Text, error);
        }
        QVERIFY(main->isEnabled());
        QVERIFY(!prog->isVisible());
    }

    // What the list cannot show is said above it, and a refusal of the
    // classic reading names the menu item when the wider reading opens the
    // file; a sound file or one nothing opens gets the old words alone.
    void readingNotices_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("notice");  // a part of it; empty: none
        QTest::addColumn<int>("rows");        // -1: not checked

        PdfBuilder hybrid("1.4");
        hybrid.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> >> >>")
            .ObjStm(10,
                    {{4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> >> >>"}, {20, kHelvetica}})
            .HybridXref(30, "/Root 1 0 R");
        const std::string hybridBytes = hybrid.Build();
        // startxref a few bytes off, as a hand edit leaves it.
        std::string shifted = OneFontDocument(2);
        const size_t at = shifted.rfind("startxref") + 10;
        const size_t end = shifted.find('\n', at);
        shifted.replace(at, end - at, std::to_string(std::stoi(shifted.substr(at, end - at)) - 3));
        const std::string sound = OneFontDocument(2);
        const auto bytes = [](const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };

        const QString item = QStringLiteral("「PDF 1.5以降も開く」");
        QTest::newRow("hybrid, classic reading") << bytes(hybridBytes) << false << false << item << -1;
        QTest::newRow("hybrid, wider reading") << bytes(hybridBytes) << true << false << QString() << 2;
        QTest::newRow("startxref off, classic reading") << bytes(shifted) << false << true << "相互参照表が壊れて" << 0;
        QTest::newRow("startxref off, wider reading") << bytes(shifted) << true << false << "再構築" << 2;
        QTest::newRow("sound, classic reading") << bytes(sound) << false << false << QString() << 2;
        QTest::newRow("sound, wider reading") << bytes(sound) << true << false << QString() << 2;
    }

    void readingNotices() {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, wide);
        QFETCH(bool, refused);
        QFETCH(QString, notice);
        QFETCH(int, rows);

        if (wide) main->actWideReading->trigger();
        main->OpenDocument(Write("doc.pdf", pdf.toStdString()));
        if (refused) {
            // The box keeps its fixed text; the notice line says why and
            // offers the wider reading.
            QCOMPARE(prompts->Kinds(), QStringList{"error"});
            QCOMPARE(prompts->Calls[0].Text, Jp(kMsgDamaged));
            QVERIFY(main->btnWideReading->isVisibleTo(main.get()));
        } else {
            QVERIFY(!prompts->Kinds().contains("error"));
        }
        if (notice.isEmpty())
            QCOMPARE(main->NoticeText(), QString());
        else
            QVERIFY2(main->NoticeText().contains(notice), qPrintable(main->NoticeText()));
        if (rows >= 0) QCOMPARE(main->RowCount(), rows);

        // The next document starts without the last one's notice.
        prompts->Calls.clear();
        main->OpenDocument(Write("sound.pdf", OneFontDocument(1)));
        QCOMPARE(main->NoticeText(), QString());
    }

    void rejectedPathsChangeNothing() {
        const std::string good = OneFontDocument(1);
        main->OpenDocument(Write("first.pdf", good));
        const QString caption = main->windowTitle();
        QCOMPARE(main->RowCount(), 1);

        QDir().mkpath(Path("folder.pdf"));
        const QString text = Write("report.pdf.txt", good);
        const QString rejected[] = {
            Path("missing.pdf"),
            text,
            Path("folder.pdf"),
            Write("broken.lnk", "not a shortcut"),
            Write("to-text.lnk", pqtest::ShellLinkWriter::Build(
                                     pqtest::ShellLinkContent().Local(QFile::encodeName(text).toStdString()))),
            QString(),
        };
        for (const QString& path : rejected) {
            main->OpenDocument(path);
            QCOMPARE(main->windowTitle(), caption);
            QCOMPARE(main->RowCount(), 1);
        }
        QVERIFY(prompts->Calls.empty());
    }

    void openingAgainClearsFirst_data() {
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QString>("caption");
        const std::string locked = LockedDocument();
        QTest::newRow("damaged") << QByteArray("%PDF-1.4\n") << QString::fromUtf8(kMainCaption) + " - refused.pdf";
        QTest::newRow("encrypted") << QByteArray(locked.data(), static_cast<qsizetype>(locked.size()))
                                   << ListedCaption("refused.pdf", 1);
    }
    void openingAgainClearsFirst() {
        QFETCH(QByteArray, refused);
        QFETCH(QString, caption);
        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        Select(RowNamed("/F1"));
        QVERIFY(main->SpeedButton1->isEnabled() && main->SpeedButton2->isEnabled());
        QVERIFY(!main->PanelText(1).isEmpty());

        main->OpenDocument(Write("refused.pdf", refused.toStdString()));
        QCOMPARE(prompts->Kinds(), QStringList{"error"});
        QCOMPARE(main->RowCount(), 0);
        QCOMPARE(main->FFontList->Count(), 0);
        QVERIFY(!main->SpeedButton1->isEnabled());
        QVERIFY(!main->SpeedButton2->isEnabled());
        QCOMPARE(main->windowTitle(), caption);
        QVERIFY(main->FAnalyst);  // the failed reader stays until the next open
        // The counts of the document before go with its rows.
        QCOMPARE(main->PanelText(1), QString());
        QCOMPARE(main->PanelText(2), QString());
        QVERIFY(main->lblVerdict->isHidden());
    }

    void openCommandRunsTheDialog() {
        const QString file = Write("chosen.pdf", OneFontDocument(2));
        prompts->OpenAnswers = {QString(), file};
        main->PDF1->trigger();  // cancelled
        QCOMPARE(main->windowTitle(), QString::fromUtf8(kMainCaption));
        main->ToolButton1->trigger();
        QCOMPARE(main->windowTitle(), ListedCaption("chosen.pdf", 2));
        QCOMPARE(prompts->Kinds(), (QStringList{"open", "open"}));
        QCOMPARE(prompts->Calls[0].Filter, QStringLiteral("PDF - Portable Document Format|*.pdf"));
        QCOMPARE(prompts->Calls[0].Title, QStringLiteral("PDFファイルを開く"));
    }

    void dropOpensTheFirstFileOnly() {
        const QString one = Write("one.pdf", OneFontDocument(1));
        const QString three = Write("three.pdf", OneFontDocument(3));
        Drop({QUrl::fromLocalFile(one), QUrl::fromLocalFile(three)});
        QCOMPARE(main->windowTitle(), ListedCaption("one.pdf", 1));
        QCOMPARE(main->RowCount(), 1);
        QVERIFY(main->isEnabled());

        QDir().mkpath(Path("dropped-folder"));
        Drop({QUrl::fromLocalFile(Path("dropped-folder")), QUrl::fromLocalFile(three)});
        Drop({QUrl::fromLocalFile(Write("notes.txt", "text")), QUrl::fromLocalFile(three)});
        Drop({QUrl(QStringLiteral("https://example.com/three.pdf"))});
        QCOMPARE(main->windowTitle(), ListedCaption("one.pdf", 1));
        QCOMPARE(main->RowCount(), 1);
        QVERIFY(main->isEnabled());
    }

    void shortcutOpensItsTarget_data() {
        QTest::addColumn<bool>("relative");
        QTest::newRow("local base path") << false;
        QTest::newRow("relative path") << true;
    }

    void shortcutOpensItsTarget() {
        QFETCH(bool, relative);
        const QString target = Write("docs/paper.pdf", OneFontDocument(2));
        pqtest::ShellLinkContent content;
        if (relative)
            content.Local("C:\\Users\\me\\paper.pdf").Relative("..\\docs\\paper.pdf");
        else
            content.Local(QFile::encodeName(target).toStdString());
        const QString link = Write("links/paper.lnk", pqtest::ShellLinkWriter::Build(content));
        main->OpenDocument(link);
        QCOMPARE(main->windowTitle(), ListedCaption("paper.pdf", 2));
        QCOMPARE(main->RowCount(), 2);
    }

    // --- The listing run -------------------------------------------------------

    void completeRun_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("fonts");

        const std::string three = OneFontDocument(3);
        const std::string form = pqtest::SimpleDocument(
            1, "/Font << /F1 100 0 R >> /XObject << /X1 101 0 R >>",
            {kHelvetica,
             "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 100 0 R >> >> "
             "/Length 0 >>\nstream\n\nendstream"});
        PdfBuilder empty;
        empty.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .Xref("/Root 1 0 R");
        const std::string none = empty.Build();

        QTest::newRow("three pages, one font")
            << QByteArray(three.data(), three.size()) << QStringList{"   1", "   2", "   3"} << 1;
        QTest::newRow("directly and through a form")
            << QByteArray(form.data(), form.size()) << QStringList{"   1", "   1"} << 1;
        QTest::newRow("no pages") << QByteArray(none.data(), none.size()) << QStringList{} << 0;
    }

    void completeRun() {
        QFETCH(QByteArray, pdf);
        QFETCH(QStringList, pages);
        QFETCH(int, fonts);

        main->OpenDocument(Write("run.pdf", pdf.toStdString()));
        QVERIFY(prompts->Calls.empty());
        QCOMPARE(Column(0), pages);
        // The records follow the fonts, not the rows: the one analysed and
        // the copy that its later references share.
        QVERIFY(main->FFontList->Count() <= 2 * fonts);
        for (int i = 0; i < main->RowCount(); ++i) QVERIFY(main->RowRecord(i));
        QCOMPARE(main->PanelText(1), QStringLiteral("定義済みフォント数 : %1").arg(pages.size()));
        QCOMPARE(main->PanelText(2), QStringLiteral("実際のフォント数 : %1").arg(fonts));
        QVERIFY(main->isEnabled());
        QVERIFY(!prog->isVisible());
        if (!pages.isEmpty()) {
            const QStringList expected = {"   1", "Helvetica", "Type1", "標準", "ｘ", "ｘ", "100 x R", "/F1"};
            for (int c = 0; c < 8; ++c) QCOMPARE(main->RowText(0, c), expected[c]);
            QVERIFY(main->RowRecord(0) == &main->FFontList->Items(0));
        }
    }

    // The verdict line also counts the composite fonts whose CMap does not
    // fit them, each font object once.
    void verdictCountsCMapMismatches() {
        const std::string composite =
            "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /NoSuchCMap /DescendantFonts [101 0 R] "
            ">>";
        const QString file =
            Write("cmaps.pdf", pqtest::SimpleDocument(2, "/Font << /F1 100 0 R >>",
                                                      {composite,
                                                       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light "
                                                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                                                       "/Supplement 2 >> >>"}));
        main->OpenDocument(file);
        QCOMPARE(main->lblVerdict->text(),
                 QStringLiteral("プリフライト : 埋めこまれていないフォントが 1 個あります (網掛けの行)。"
                                " CMapが文字コレクションと合わないフォントが 1 個あります。"));
    }

    // With the wider reading the fonts of annotations and form fields
    // follow the page's own, marked in a ninth column, the form's defaults
    // under page 0; the verdict under the list counts the font objects that
    // are not embedded, and their rows are shaded.
    void annotationFontsAndVerdict() {
        PdfBuilder b;
        b.Obj(1,
              "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] /DR << /Font << /Helv 43 0 R >> >> >> >>")
            .Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>")
            .Obj(10, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R >> >> /Annots [20 0 R] >>")
            .Obj(11, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R /F2 101 0 R >> >> >>")
            .Obj(20, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c1) /AP << /N 30 0 R >> >>")
            .StreamObj(30, "/BBox [0 0 10 10] /Resources << /Font << /ZaDb 40 0 R >> >>", "/ZaDb 8 Tf (4) Tj")
            .Obj(40, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>")
            .Obj(43, kHelvetica)
            .Obj(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>")
            .Obj(101, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] >>")
            .Xref("/Root 1 0 R");
        const QString file = Write("form.pdf", b.Build());

        main->OpenDocument(file);
        QCOMPARE(main->ListModel->columnCount(), 8);
        QCOMPARE(Column(6), (QStringList{"100 x R", "100 x R", "101 x R"}));
        // A Type 3 font has no program: the column says so, as for any font
        // without one; the pane says what it is, and the verdict, which
        // counts it as embedded, says why.
        const QString type3 = QString::fromUtf8(kType3Verdict).arg(1);
        QVERIFY(type3.startsWith(QStringLiteral("Type 3 フォント 1 個は")));
        QCOMPARE(main->lblVerdict->text(),
                 QStringLiteral("プリフライト : 埋めこまれていないフォントが 1 個あります (網掛けの行)。") + type3);
        QCOMPARE(main->RowText(2, 4), Jp(kMarkNo));
        Select(2);
        QCOMPARE(main->FontPane->Facts->text(), QString::fromUtf8(kType3Facts));
        QVERIFY(main->FontPane->Facts->text().contains(QStringLiteral("手続き")));

        main->actWideReading->trigger();
        main->OpenDocument(file);
        QCOMPARE(main->ListModel->columnCount(), 10);
        QCOMPARE(main->ListModel->headerData(8, Qt::Horizontal).toString(), QStringLiteral("注釈"));
        QCOMPARE(main->ListModel->headerData(9, Qt::Horizontal).toString(), QStringLiteral("経由"));
        QCOMPARE(Column(0), (QStringList{"   1", "   1", "   2", "   2", "   0"}));
        QCOMPARE(Column(6), (QStringList{"100 x R", "40 x R", "100 x R", "101 x R", "43 x R"}));
        QCOMPARE(Column(8), (QStringList{"", "○", "", "", "○"}));
        // Times, ZapfDingbats and Helvetica; the Type 3 font counts as
        // embedded. (The glyph counts that follow are the content's, shown
        // by glyphVerdictCountsWhatThePagesDraw.)
        QVERIFY(main->lblVerdict->text().startsWith(
            QStringLiteral("プリフライト : 埋めこまれていないフォントが 3 個あります (網掛けの行)。") + type3));
        auto shaded = [&](int row) {
            return main->ListModel->data(main->ListModel->index(row, 1), Qt::BackgroundRole).isValid();
        };
        QVERIFY(shaded(0) && shaded(1) && shaded(2) && !shaded(3) && shaded(4));

        // Switched off, the reading reads the open file again, as switched on.
        main->actWideReading->trigger();
        QCOMPARE(main->ListModel->columnCount(), 8);
        QCOMPARE(Column(6), (QStringList{"100 x R", "100 x R", "101 x R"}));
        main->OpenDocument(Write("embedded.pdf", SaveDocument()));
        QCOMPARE(main->ListModel->columnCount(), 8);
        QCOMPARE(main->lblVerdict->text(), QStringLiteral("プリフライト : すべてのフォントが埋めこまれています。"));
    }

    // After the list the run reads what the pages draw, and the verdict
    // counts the font objects that break check's glyph rules; a font that
    // draws soundly adds nothing to it.
    void glyphVerdictCountsWhatThePagesDraw_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("glyphs");
        const QString missing = QString::fromUtf8(kGlyphVerdictMissing);
        // CID 25 lies past the subset's 20 glyphs.
        QTest::newRow("subset missing a glyph")
            << QByteArray::fromStdString(GlyphDocument("00010019", "", true)) << missing.arg(1);
        // Two pages show it: one font object, counted once.
        QTest::newRow("missing on two pages")
            << QByteArray::fromStdString(GlyphDocument("00010019", "", true, 2)) << missing.arg(1);
        QTest::newRow(".notdef drawn") << QByteArray::fromStdString(GlyphDocument("00010000", "", true))
                                       << QString::fromUtf8(kGlyphVerdictNotdef).arg(1);
        QTest::newRow("width off by 5") << QByteArray::fromStdString(GlyphDocument("0001", "1 [505]", true))
                                        << QString::fromUtf8(kGlyphVerdictWidth).arg(1);
        QTest::newRow("no ToUnicode") << QByteArray::fromStdString(GlyphDocument("0001", "", false))
                                      << QString::fromUtf8(kGlyphVerdictNoUnicode).arg(1);
        QTest::newRow("all faults") << QByteArray::fromStdString(GlyphDocument("000100000019", "1 [505]", false))
                                    << missing.arg(1) + QString::fromUtf8(kGlyphVerdictNotdef).arg(1) +
                                           QString::fromUtf8(kGlyphVerdictWidth).arg(1) +
                                           QString::fromUtf8(kGlyphVerdictNoUnicode).arg(1);
        QTest::newRow("all sound") << QByteArray::fromStdString(GlyphDocument("00010002", "1 [500 500]", true))
                                   << QString();
    }
    void glyphVerdictCountsWhatThePagesDraw() {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, glyphs);
        main->OpenDocument(Write("glyphs.pdf", pdf.toStdString()));
        QVERIFY(prompts->Calls.empty());
        QCOMPARE(main->lblVerdict->text(),
                 QStringLiteral("プリフライト : すべてのフォントが埋めこまれています。") + glyphs);
        QVERIFY(main->isEnabled());
        QVERIFY(!prog->isVisible());
        // The pane shows the run's facts: the missing glyph in red where
        // the verdict counts one.
        Select(0);
        QCOMPARE(main->FontPane->Drawn->text().contains(QStringLiteral("欠けたグリフ : &lt;0019&gt;")),
                 glyphs.contains(QString::fromUtf8(kGlyphVerdictMissing).arg(1)));
    }

    // A reading of the glyphs stopped (the button, Esc) or failed keeps
    // the list, its counts and the verdict's count of the fonts, and says
    // the glyph counts are not known; the pane reads none behind the
    // user's back.
    void glyphPhaseStoppedOrFailedKeepsTheList_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("glyphs");
        const QByteArray missing = QByteArray::fromStdString(GlyphDocument("00010019", "", true, 3));
        const QString cancelled = QString::fromUtf8(kGlyphVerdictCancelled);
        QTest::newRow("button") << "button" << missing << cancelled;
        QTest::newRow("escape") << "escape" << missing << cancelled;
        // Forms drawn within forms deeper than the interpreter goes: the
        // listing reads the page, its content does not read to the end.
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3,
                 "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R >> /XObject << /X 200 0 R >> >> "
                 "/Contents 4 0 R >>")
            .StreamObj(4, "", "BT /F1 9 Tf (a) Tj ET /X Do")
            .Obj(100, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] >>");
        for (int i = 0; i < 70; ++i)
            b.StreamObj(200 + i,
                        "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " +
                            std::to_string(201 + i) + " 0 R >> >>",
                        i < 69 ? "/X Do" : "");
        b.Xref("/Root 1 0 R");
        QTest::newRow("failed") << "none" << QByteArray::fromStdString(b.Build())
                                << QString::fromUtf8(kGlyphVerdictFailed).arg(Jp(kMsgNestingDepth));
    }
    void glyphPhaseStoppedOrFailedKeepsTheList() {
        QFETCH(QString, how);
        QFETCH(QByteArray, pdf);
        QFETCH(QString, glyphs);
        bool listShownDuringPhase = false;
        const auto stop = connect(prog.get(), &QWidget::windowTitleChanged, main.get(), [&](const QString& title) {
            if (title != QString::fromUtf8(kGlyphProgressCaption)) return;
            listShownDuringPhase = main->RowCount() > 0 && !main->lblVerdict->isHidden() &&
                                   main->lblVerdict->text().endsWith(QString::fromUtf8(kGlyphVerdictReading));
            if (how == "button") QTest::mouseClick(prog->Button1, Qt::LeftButton);
            if (how == "escape") QTest::keyClick(prog.get(), Qt::Key_Escape);
        });
        main->OpenDocument(Write("stopped.pdf", pdf.toStdString()));
        disconnect(stop);
        QVERIFY(listShownDuringPhase);
        QVERIFY(prompts->Calls.empty());
        QVERIFY(main->RowCount() > 0);
        QVERIFY(main->FFontList->Count() > 0);
        QCOMPARE(main->PanelText(1), QStringLiteral("定義済みフォント数 : %1").arg(main->RowCount()));
        QCOMPARE(main->PanelText(2), QStringLiteral("実際のフォント数 : 1"));
        QVERIFY(main->PanelText(0) != Jp(kMsgCancelled));
        QVERIFY(main->actExportCsv->isEnabled());
        QCOMPARE(main->lblVerdict->text(), QStringLiteral("プリフライト : すべてのフォントが埋めこまれています。") +
                                               (how == "none" ? QString::fromUtf8(kType3Verdict).arg(1) : QString()) +
                                               glyphs);
        QVERIFY(main->isEnabled());
        QVERIFY(!prog->isVisible());
        Select(0);
        QCOMPARE(main->FontPane->Drawn->text(), QString::fromUtf8(kGlyphPaneUnknown));

        // The next run reads the glyphs again.
        main->OpenDocument(Write("again.pdf", GlyphDocument("00010019", "", true)));
        QCOMPARE(main->lblVerdict->text(), QStringLiteral("プリフライト : すべてのフォントが埋めこまれています。") +
                                               QString::fromUtf8(kGlyphVerdictMissing).arg(1));
    }

    // With the wider reading the fonts a page paints through a tiling
    // pattern, a Type 3 font's glyphs or a soft mask follow its own, the
    // way named in the tenth column; without it they are not listed.
    void patternType3AndSoftMaskFonts() {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>")
            .Obj(10,
                 "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R /T3 21 0 R >> /Pattern << /P1 20 "
                 "0 R >> /ExtGState << /G1 22 0 R >> >> >>")
            .StreamObj(20, "/PatternType 1 /PaintType 1 /Resources << /Font << /FP 101 0 R >> >>", "")
            .Obj(21, "<< /Type /Font /Subtype /Type3 /Resources << /Font << /FG 102 0 R >> >> >>")
            .Obj(22, "<< /SMask << /S /Luminosity /G 23 0 R >> >>")
            .StreamObj(23, "/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /FS 103 0 R >> >>", "")
            .Obj(100, kHelvetica)
            .Obj(101, kHelvetica)
            .Obj(102, kHelvetica)
            .Obj(103, kHelvetica)
            .Xref("/Root 1 0 R");
        const QString file = Write("inner.pdf", b.Build());

        main->OpenDocument(file);
        QCOMPARE(Column(6), (QStringList{"100 x R", "21 x R"}));

        main->actWideReading->trigger();
        main->OpenDocument(file);
        QCOMPARE(main->ListModel->headerData(9, Qt::Horizontal).toString(), QStringLiteral("経由"));
        QCOMPARE(Column(6), (QStringList{"100 x R", "21 x R", "101 x R", "102 x R", "103 x R"}));
        QCOMPARE(Column(9), (QStringList{"", "", "パターン", "Type3グリフ", "ソフトマスク"}));
        // Its header sorts the rows as any other column's does.
        main->ListView1ColumnClick(TFontListModel::kViaColumn);
        QCOMPARE(main->SortKeys().Column(), TFontListModel::kViaColumn);
        QCOMPARE(Column(9), (QStringList{"", "", "Type3グリフ", "ソフトマスク", "パターン"}));
        main->actWideReading->trigger();
    }

    // The View menu's one row per font: the pages that use it in place of
    // the page, the counts as before, the choice kept in the INI file.
    void oneRowPerFont() {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] /Count 5 >>");
        for (int i = 0; i < 5; ++i)
            b.Obj(10 + i, std::string("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 ") +
                              (i == 3 ? "101" : "100") + " 0 R >> >> >>");
        b.Obj(100, kHelvetica).Obj(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>").Xref("/Root 1 0 R");
        const QString file = Write("pages.pdf", b.Build());

        main->OpenDocument(file);
        QCOMPARE(main->RowCount(), 5);
        main->actUniqueRows->trigger();
        QCOMPARE(Column(0), (QStringList{"1-3,5", "4"}));
        QCOMPARE(Column(1), (QStringList{"Helvetica", "Courier"}));
        QCOMPARE(main->PanelText(1), QStringLiteral("定義済みフォント数 : 5"));
        QCOMPARE(TIniFile(IniPath()).ReadString("View", "Unique"), QStringLiteral("1"));

        NewWindows();
        QVERIFY(main->actUniqueRows->isChecked());
        main->OpenDocument(file);
        QCOMPARE(Column(0), (QStringList{"1-3,5", "4"}));
        QCOMPARE(main->PanelText(1), QStringLiteral("定義済みフォント数 : 5"));
        QCOMPARE(main->PanelText(2), QStringLiteral("実際のフォント数 : 2"));
        main->actUniqueRows->trigger();
        QCOMPARE(Column(0), (QStringList{"   1", "   2", "   3", "   4", "   5"}));
    }

    // A font written in place shows "-" for its object number, and each
    // such dictionary is a font of its own in the one-row-per-font view.
    void fontsWrittenInPlace() {
        const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>")
            .Obj(4, "<< /Font << /F1 " + courier + " /F2 100 0 R >> >>")
            .Obj(10, "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>")
            .Obj(11, "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>")
            .Obj(12, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F3 " + courier + " >> >> >>")
            .Obj(100, kHelvetica)
            .Xref("/Root 1 0 R");
        main->OpenDocument(Write("direct.pdf", b.Build()));
        QCOMPARE(Column(6), (QStringList{"-", "100 x R", "-", "100 x R", "-"}));
        QCOMPARE(main->PanelText(2), QStringLiteral("実際のフォント数 : 3"));
        main->actUniqueRows->trigger();
        QCOMPARE(Column(0), (QStringList{"1-2", "1-2", "3"}));
        QCOMPARE(Column(1), (QStringList{"Courier", "Helvetica", "Courier"}));
        QCOMPARE(Column(6), (QStringList{"-", "100 x R", "-"}));
        main->actUniqueRows->trigger();
    }

    void progressShownPerPage_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("5 pages") << 5 << QStringList{"0/100", "25/100", "50/100", "75/100", "100/100"};
        QTest::newRow("7 pages") << 7
                                 << QStringList{"0/100", "17/100", "33/100", "50/100", "67/100", "83/100", "100/100"};
        QTest::newRow("1 page") << 1 << QStringList{"100/100"};
    }

    void progressShownPerPage() {
        QFETCH(int, pages);
        QFETCH(QStringList, labels);

        // Events are processed once per page, before that page's update, so
        // a timer sees each label of the pages before. Both phases of the
        // run, the listing and the reading of the glyphs, show every page;
        // the listing's last labels are taken as the second phase begins.
        QList<QStringList> seen{{}}, pagesSeen{{}};
        bool disabledDuringRun = true;
        auto sample = [&] {
            const QString label = prog->Label1->text();
            if (!label.isEmpty() && (seen.last().isEmpty() || seen.last().last() != label)) seen.last() << label;
            const QString done = prog->lblPages->text();
            if (!done.isEmpty() && (pagesSeen.last().isEmpty() || pagesSeen.last().last() != done))
                pagesSeen.last() << done;
        };
        QTimer sampler;
        sampler.setInterval(0);
        connect(&sampler, &QTimer::timeout, [&] {
            disabledDuringRun = disabledDuringRun && !main->isEnabled() && prog->isVisible();
            sample();
        });
        const auto phase = connect(prog.get(), &QWidget::windowTitleChanged, [&](const QString& title) {
            if (title != QString::fromUtf8(kGlyphProgressCaption)) return;
            sample();
            seen.append(QStringList());
            pagesSeen.append(QStringList());
        });
        sampler.start();
        main->OpenDocument(Write("progress.pdf", OneFontDocument(pages)));
        sampler.stop();
        disconnect(phase);
        sample();
        QCOMPARE(seen, (QList<QStringList>{labels, labels}));
        // The pages done, the last one too.
        QStringList pageLabels;
        for (int i = 1; i <= pages; ++i) pageLabels << QStringLiteral("%1/%2 ページ").arg(i).arg(pages);
        QCOMPARE(pagesSeen, (QList<QStringList>{pageLabels, pageLabels}));
        QCOMPARE(prog->ProgressBar1->value(), 100);
        QVERIFY(disabledDuringRun);
        QVERIFY(main->isEnabled());
        QVERIFY(!prog->isVisible());
    }

    // The longest texts of a long document fit, none over another or
    // over the button, and all inside the window.
    void progressTextsDoNotOverlap() {
        prog->ShowPages(1000000, 1000000);
        main->UpdateProgress(0, 100, 100);
        QWidget* parts[] = {prog->ProgressBar1, prog->Button1, prog->Label1, prog->lblPages};
        for (QWidget* part : parts) {
            QVERIFY2(prog->rect().contains(part->geometry()), qPrintable(part->objectName()));
            if (auto* label = qobject_cast<QLabel*>(part))
                QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
        }
        for (size_t i = 0; i < std::size(parts); ++i)
            for (size_t j = i + 1; j < std::size(parts); ++j)
                QVERIFY2(!parts[i]->geometry().intersects(parts[j]->geometry()),
                         qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
    }

    void cancelEmptiesTheList_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("pages");
        for (const char* how : {"button", "escape", "alt+n"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, 3 pages").arg(how))) << how << 3;
            QTest::newRow(qPrintable(QStringLiteral("%1, last page").arg(how))) << how << 1;
        }
    }

    void cancelEmptiesTheList() {
        QFETCH(QString, how);
        QFETCH(int, pages);
        main->Panels[1]->setText(QStringLiteral("old"));
        // The run looks once at what was typed before it and drops it; the
        // press comes after that look.
        QTimer::singleShot(0, prog.get(), [&] {
            if (how == "button") {
                QTest::mouseClick(prog->Button1, Qt::LeftButton);
            } else if (how == "escape") {
                QTimer::singleShot(0, prog.get(), [&] { QTest::keyClick(prog.get(), Qt::Key_Escape); });
            } else {
                QApplication::setActiveWindow(prog.get());
                QTest::keyClick(prog.get(), Qt::Key_N, Qt::AltModifier);
            }
        });
        main->OpenDocument(Write("cancel.pdf", OneFontDocument(pages)));
        QCOMPARE(main->RowCount(), 0);
        QCOMPARE(main->FFontList->Count(), 0);
        QCOMPARE(main->PanelText(0), Jp(kMsgCancelled));
        QCOMPARE(main->PanelText(1), QString());
        QCOMPARE(main->PanelText(2), QString());
        QVERIFY(main->isEnabled());
        QVERIFY(!prog->isVisible());
        QVERIFY(prompts->Calls.empty());

        // The next run starts afresh and leaves panel 0 alone.
        main->OpenDocument(Write("again.pdf", OneFontDocument(2)));
        QCOMPARE(main->RowCount(), 2);
        QCOMPARE(main->PanelText(0), Jp(kMsgCancelled));
    }

    void errorKeepsTheRowsListedSoFar() {
        // Page 2's resources hold a string that never ends: their reading
        // runs off the file. (A page dictionary that does not parse fails
        // the walk of the tree already, before any row.)
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>")
            .Obj(10, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R >> >> >>")
            .Obj(100, kHelvetica)
            .Obj(11, "<< /Type /Page /Parent 2 0 R /Resources 12 0 R >>")
            .Obj(12, "<< /Font << /F1 (never closed >> >>")
            .Xref("/Root 1 0 R");
        main->OpenDocument(Write("error.pdf", b.Build()));
        QCOMPARE(prompts->Kinds(), QStringList{"message"});
        QCOMPARE(prompts->Calls[0].Text, Jp(kMsgWorkError));
        QVERIFY(prompts->Calls[0].ProgressVisible);
        QVERIFY(!prompts->Calls[0].MainEnabled);
        QCOMPARE(Column(0), QStringList{"   1"});
        QCOMPARE(main->FFontList->Count(), 1);
        QCOMPARE(main->PanelText(1), QStringLiteral("定義済みフォント数 : 1"));
        QCOMPARE(main->PanelText(2), QStringLiteral("実際のフォント数 : 1"));
        // The fonts are not all known, so neither are their glyphs.
        QVERIFY(main->lblVerdict->text().contains(
            QString::fromUtf8(kGlyphVerdictFailed).section(QStringLiteral(" : "), 0, 0)));
        QVERIFY(main->isEnabled());
        QVERIFY(!prog->isVisible());
    }

    // A long document's counts are shown whole, however wide they are; short
    // ones keep the panels' widths.
    // A list that cannot be held whole (more rows than a run may list, or
    // the memory gone) is not shown in part as if it were complete: the
    // rows, records, counts and verdict go, and the status bar says why.
    void listThatCannotBeHeldWholeIsNotShown() {
        const QString file = Write("three.pdf", OneFontDocument(3));
        // A cancelled run before: its notice must not stand for this one.
        main->OpenDocument(file);
        main->SetPanel(0, Jp(kMsgCancelled));
        main->FMaxRows = 2;
        main->OpenDocument(file);
        QCOMPARE(prompts->Kinds(), QStringList{"message"});
        QCOMPARE(prompts->Calls[0].Text, Jp(kMsgWorkError));
        QVERIFY(prompts->Calls[0].ProgressVisible);
        QCOMPARE(main->RowCount(), 0);
        QCOMPARE(main->FFontList->Count(), 0);
        QCOMPARE(main->PanelText(0), Jp(kMsgTooManyRows) + QString::fromUtf8(kListNotShown));
        QCOMPARE(main->PanelText(1), QString());
        QCOMPARE(main->PanelText(2), QString());
        QVERIFY(main->lblVerdict->isHidden());
        QVERIFY(!main->actExportCsv->isEnabled());
        QVERIFY(main->isEnabled());
        QVERIFY(!prog->isVisible());

        // As many rows as may be listed list whole.
        prompts->Calls.clear();
        main->FMaxRows = 3;
        main->OpenDocument(file);
        QVERIFY(prompts->Calls.empty());
        QCOMPARE(main->RowCount(), 3);
        QCOMPARE(main->PanelText(1), QStringLiteral("定義済みフォント数 : 3"));
    }

    void countPanelsShowWholeNumbers() {
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        main->SetPanel(1, FormatCp932(kFmtDefinedFonts, 3));
        main->SetPanel(2, FormatCp932(kFmtActualFonts, 1));
        QCOMPARE(main->Panels[1]->width(), 150);
        QCOMPARE(main->Panels[2]->x(), 450);

        main->SetPanel(1, FormatCp932(kFmtDefinedFonts, 400000));
        main->SetPanel(2, FormatCp932(kFmtActualFonts, 123456789));
        QVERIFY(main->Panels[1]->sizeHint().width() > 150);
        for (int i : {1, 2}) QVERIFY(main->Panels[i]->width() >= main->Panels[i]->sizeHint().width());
        QCOMPARE(main->Panels[2]->x(), main->Panels[1]->geometry().right() + 1);
    }

    // --- Sorting and selection ---------------------------------------------------

    // Each column keeps its own direction: a click sorts by a column in the
    // direction it had last, a second click on it reverses it. Pages and
    // object numbers sort as numbers; equal keys keep the listing's order.
    void columnClicksToggleTheDirection() {
        auto record = [](const char* font, const char* type, int32_t object) {
            auto r = std::make_unique<TPDFFontResource>("/F", object);
            r->FBaseFont = font;
            r->FFontType = type;
            return r;
        };
        std::unique_ptr<TPDFFontResource> records[] = {record("A", "Type1", 10), record("B", "TrueType", 9),
                                                       record("C", "Type0", 12), record("D", "Type1", 100)};
        main->ListModel->Append(
            {{1, records[0].get()}, {2, records[1].get()}, {10, records[2].get()}, {2, records[3].get()}});
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QHeaderView* header = main->ListView1->header();
        auto click = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        auto shows = [&](int column, Qt::SortOrder order) {
            return header->isSortIndicatorShown() && header->sortIndicatorSection() == column &&
                   header->sortIndicatorOrder() == order;
        };
        Select(1);  // B
        QVERIFY(!header->isSortIndicatorShown());
        click(0);
        QCOMPARE(Column(1), (QStringList{"A", "B", "D", "C"}));
        QVERIFY(shows(0, Qt::AscendingOrder));
        click(0);
        QCOMPARE(Column(1), (QStringList{"C", "B", "D", "A"}));
        QVERIFY(shows(0, Qt::DescendingOrder));
        click(2);
        QCOMPARE(Column(1), (QStringList{"B", "C", "A", "D"}));
        QVERIFY(shows(2, Qt::AscendingOrder));
        click(2);
        QCOMPARE(Column(1), (QStringList{"A", "D", "C", "B"}));
        click(6);
        QCOMPARE(Column(6), (QStringList{"9 x R", "10 x R", "12 x R", "100 x R"}));
        QVERIFY(shows(6, Qt::AscendingOrder));
        click(6);
        QCOMPARE(Column(6), (QStringList{"100 x R", "12 x R", "10 x R", "9 x R"}));
        QCOMPARE(main->SortKeys().Column(), 6);
        // Back to a column: the direction it had last.
        click(0);
        QCOMPARE(Column(0), (QStringList{"  10", "   2", "   2", "   1"}));
        QCOMPARE(Column(1), (QStringList{"C", "B", "D", "A"}));
        QVERIFY(shows(0, Qt::DescendingOrder));
        click(2);
        QVERIFY(shows(2, Qt::DescendingOrder));
        // The selection moved with its row.
        const QModelIndexList selected = main->ListView1->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(main->RowText(selected[0].row(), 1), QStringLiteral("B"));
    }

    // The pages of a font in the view of one row per font sort by their
    // numbers in turn; a new list comes in the listing's order.
    void pagesOfAFontSortByNumber() {
        QCOMPARE(NumbersIn("1-3,5"), (std::vector<int64_t>{1, 3, 5}));
        QCOMPARE(NumbersIn("   0"), (std::vector<int64_t>{0}));
        QCOMPARE(NumbersIn(""), (std::vector<int64_t>{}));
        // Helvetica on every page but 2 and 10, Courier on pages 1 and 2,
        // Symbol on page 10.
        std::vector<std::string> pages(12, clitest::FontsOnPage("/F1 100 0 R"));
        pages[0] = clitest::FontsOnPage("/F1 100 0 R /F2 101 0 R");
        pages[1] = clitest::FontsOnPage("/F1 101 0 R");
        pages[9] = clitest::FontsOnPage("/F1 102 0 R");
        const QString file =
            Write("pages.pdf", clitest::Pages(pages, {{100, kHelvetica},
                                                      {101, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
                                                      {102, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}}));
        main->actUniqueRows->setChecked(true);
        main->OpenDocument(file);
        QCOMPARE(Column(0), (QStringList{"1,3-9,11-12", "1-2", "10"}));
        main->ListView1ColumnClick(0);
        QCOMPARE(Column(0), (QStringList{"1-2", "1,3-9,11-12", "10"}));
        main->ListView1ColumnClick(0);
        QCOMPARE(Column(0), (QStringList{"10", "1,3-9,11-12", "1-2"}));
        main->OpenDocument(file);
        QCOMPARE(Column(0), (QStringList{"1,3-9,11-12", "1-2", "10"}));
        QVERIFY(!main->ListView1->header()->isSortIndicatorShown());
    }

    void buttonsFollowTheSelection() {
        auto record = [](bool error, bool embedded, bool cmap) {
            auto r = std::make_unique<TPDFFontResource>("/F", 5);
            r->FError = error;
            r->FEmbedded = embedded;
            if (cmap) r->FCMap = std::make_shared<TMemoryStream>(std::string("\n\n"));
            return r;
        };
        std::unique_ptr<TPDFFontResource> records[] = {record(true, true, true), record(false, false, false),
                                                       record(false, true, true), record(false, true, false),
                                                       record(false, false, true)};
        const bool expected[][2] = {{false, false}, {false, false}, {true, true}, {true, false}, {false, true}};
        for (const auto& r : records) main->ListModel->Append({{1, r.get()}});
        for (int i = 0; i < 5; ++i) {
            Select(i);
            QCOMPARE(main->SpeedButton2->isEnabled(), expected[i][0]);
            QCOMPARE(main->SpeedButton1->isEnabled(), expected[i][1]);
        }
        Select(2);
        // Without a selection the buttons keep the state of the row that lost
        // it, and pressing them does nothing.
        main->ListView1->clearSelection();
        QVERIFY(main->SpeedButton1->isEnabled() && main->SpeedButton2->isEnabled());
        main->SpeedButton2->click();
        main->SpeedButton1->click();
        QVERIFY(prompts->Calls.empty());
        main->ListModel->Clear();
    }

    // Ctrl+F shows a box whose text the rows shown must hold; a sort while
    // it filters orders the hidden rows too; Esc in it clears it and does
    // not close the window.
    void filterTheRows() {
        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        main->show();
        QApplication::setActiveWindow(main.get());
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QVERIFY(main->FilterBar->isHidden());
        QTest::keyClick(main->ListView1, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!main->FilterBar->isHidden());
        QTest::keyClicks(main->edtFilter, "truetype");
        QCOMPARE(Column(7), (QStringList{"/F1", "/F3"}));
        QCOMPARE(main->lblFilter->text(), QStringLiteral("2 / 4 行"));
        main->ListView1ColumnClick(6);  // ascending
        main->ListView1ColumnClick(6);  // descending
        QCOMPARE(Column(6), (QStringList{"106 x R", "100 x R"}));
        main->edtFilter->setText("ｘ");  // no CMap, in Japanese
        QCOMPARE(Column(7), (QStringList{"/F4", "/F3", "/F2"}));

        QTest::keyClick(main->edtFilter, Qt::Key_Escape);
        QVERIFY(main->isVisible());
        QVERIFY(main->FilterBar->isHidden());
        QCOMPARE(Column(6), (QStringList{"108 x R", "106 x R", "103 x R", "100 x R"}));
        QCOMPARE(main->lblFilter->text(), QString());
    }

    // Once a list is in, each column is as wide as its texts, a text far
    // down the list included, and a typical row fits the window as it
    // opens. A width the user gives a column with the mouse stays for the
    // next document, until the View menu fits the columns again.
    void columnsSizedToTheirTexts() {
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QTreeView* list = main->ListView1;
        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        QVERIFY(list->header()->length() <= list->viewport()->width());

        const QString name = "AVeryLongFontNameThatNoDesignedWidthHolds-BoldItalicCondensed";
        std::vector<std::string> pages(300, clitest::FontsOnPage("/F1 100 0 R"));
        pages.back() = clitest::FontsOnPage("/F1 101 0 R");
        const QString file = Write(
            "long.pdf",
            clitest::Pages(pages, {{100, kHelvetica},
                                   {101, "<< /Type /Font /Subtype /Type1 /BaseFont /" + name.toStdString() + " >>"}}));
        main->OpenDocument(file);
        const int text = list->fontMetrics().horizontalAdvance(name);
        QVERIFY(list->columnWidth(1) >= text);
        QVERIFY(list->columnWidth(1) < text + 40);

        QHeaderView* header = list->header();
        const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QTest::mouseMove(header->viewport(), QPoint(edge - text / 2, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - text / 2, y));
        const int given = list->columnWidth(1);
        QVERIFY(given < text);
        main->OpenDocument(file);
        QCOMPARE(list->columnWidth(1), given);
        main->actFitColumns->trigger();
        QVERIFY(list->columnWidth(1) >= text);
    }

    // The File menu's export writes what the command line's list prints
    // for the same file and reading, byte for byte.
    void exportMatchesTheCommandLine_data() {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("unique");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("holds");  // shows the case is the one meant
        QTest::newRow("CSV, classic reading")
            << false << false << true << QStringList{"--strict", "--format", "csv"} << QByteArray("\"Q\"\"uo,te\"");
        QTest::newRow("JSON, classic reading") << false << false << false << QStringList{"--strict", "--format", "json"}
                                               << QByteArray("\"font\": \"ABCDEF+ＭＳゴシック\"");
        QTest::newRow("CSV, wider reading")
            << true << false << true << QStringList{"--annotations", "--via", "--format", "csv"}
            << QByteArray("   1,Courier,Type1,標準,ｘ,ｘ,107 x R,/Cour,○");
        QTest::newRow("JSON, wider reading")
            << true << false << false << QStringList{"--annotations", "--via", "--format", "json"}
            << QByteArray("\"annotation\": true");
        QTest::newRow("CSV, one row per font")
            << false << true << true << QStringList{"--strict", "--unique", "--format", "csv"}
            << QByteArray("\"1,3\",Helvetica");
        QTest::newRow("JSON, one row per font, wider reading")
            << true << true << false << QStringList{"--annotations", "--via", "--unique", "--format", "json"}
            << QByteArray("\"pages\": \"1,3\"");
    }

    void exportMatchesTheCommandLine() {
        QFETCH(bool, wide);
        QFETCH(bool, unique);
        QFETCH(bool, csv);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, holds);
        QVERIFY(!main->actExportCsv->isEnabled() && !main->actExportJson->isEnabled());
        main->actWideReading->setChecked(wide);
        main->actUniqueRows->setChecked(unique);
        const QString file = Write("export.pdf", ExportDocument());
        main->OpenDocument(file);
        QVERIFY(main->actExportCsv->isEnabled() && main->actExportJson->isEnabled());
        const QString saved = Path(csv ? "list.csv" : "list.json");
        prompts->SaveAnswers << saved;
        (csv ? main->actExportCsv : main->actExportJson)->trigger();
        QCOMPARE(prompts->Kinds(), QStringList{"save"});
        QCOMPARE(prompts->Calls[0].FileName, QStringLiteral("export"));
        QCOMPARE(prompts->Calls[0].DefaultExt, csv ? QStringLiteral(".csv") : QStringLiteral(".json"));
        QCOMPARE(prompts->Calls[0].Title, csv ? QStringLiteral("CSVで書き出す") : QStringLiteral("JSONで書き出す"));

        std::vector<std::string> args{"list"};
        for (const QString& option : options) args.push_back(option.toStdString());
        args.push_back(QFile::encodeName(file).toStdString());
        const clitest::Result cli = clitest::Cli(args);
        QCOMPARE(cli.status, 0);
        const QByteArray expected = QByteArray::fromStdString(cli.out);
        QVERIFY2(expected.contains(holds), expected.constData());
        QCOMPARE(ReadBytes(saved), expected);
    }

    // An export that cannot be written says so and leaves no file; one
    // the user cancels writes nothing.
    // The guide names the command lines whose output the export equals
    // (exportMatchesTheCommandLine compares with them).
    void guideNamesTheExportsCommandLines() {
        QFile guide(QStringLiteral(PQ_SOURCE_DIR "/readme.txt"));
        QVERIFY(guide.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(guide.readAll());
        for (const char* line : {"pdfquarrier-cli list --strict --format csv (json)",
                                 "pdfquarrier-cli list --annotations --via --format csv (json)"})
            QVERIFY2(text.contains(QString::fromUtf8(line)), line);
    }

    void exportFailureLeavesNoFile() {
        main->OpenDocument(Write("export.pdf", ExportDocument()));
        prompts->SaveAnswers << Path("missing/list.csv") << QString();
        main->actExportCsv->trigger();
        main->actExportJson->trigger();
        QCOMPARE(prompts->Kinds(), (QStringList{"save", "message", "save"}));
        QCOMPARE(prompts->Calls[1].Text, Jp(kMsgWorkError));
        QCOMPARE(QDir(dir->path()).entryList({"*.csv", "*.json", "missing"}), QStringList());
    }

    // A long list goes out in many blocks, into a new file and in place of
    // a shorter or a longer one; its bytes are still the command line's.
    void longExportMatchesTheCommandLine_data() {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<int>("old");  // bytes in the file before, -1: no file
        for (bool csv : {true, false}) {
            const char* format = csv ? "CSV" : "JSON";
            QTest::addRow("%s, new file", format) << csv << -1;
            QTest::addRow("%s, over a shorter file", format) << csv << 3;
            QTest::addRow("%s, over a longer file", format) << csv << 5 * 1024 * 1024;
        }
    }
    void longExportMatchesTheCommandLine() {
        QFETCH(bool, csv);
        QFETCH(int, old);
        main->actWideReading->setChecked(true);
        const QString file = Write("long.pdf", LongExportDocument(3000));
        main->OpenDocument(file);
        QCOMPARE(main->RowCount(), 12000);
        const QString saved = Path(csv ? "list.csv" : "list.json");
        if (old >= 0) Write(QFileInfo(saved).fileName(), std::string(static_cast<size_t>(old), 'o'));
        prompts->SaveAnswers << saved;
        (csv ? main->actExportCsv : main->actExportJson)->trigger();
        QCOMPARE(main->PanelText(0), QString::fromUtf8(kSavedTo).arg(saved));

        const clitest::Result cli = clitest::Cli({"list", "--annotations", "--via", "--format", csv ? "csv" : "json",
                                                  QFile::encodeName(file).toStdString()});
        QCOMPARE(cli.status, 0);
        const QByteArray expected = QByteArray::fromStdString(cli.out);
        QVERIFY(expected.size() > (csv ? 256 : 1024) * 1024);
        QCOMPARE(ReadBytes(saved), expected);
    }

    // A write refused in the middle of a long export (a limit on the size
    // of files stands in for a full disk) leaves no file where there was
    // none, and the file there was whole, the same file, beside the reason:
    // refused while the JSON is made aside, or for the shorter CSV, kept
    // aside in memory, while it is written in place.
    void exportRefusedMidwayKeepsWhatWasThere() {
        main->OpenDocument(Write("long.pdf", LongExportDocument(3000)));
        const QString fresh = Path("new.json");
        const QString existing = Write("list.json", "old list"), existingCsv = Write("list.csv", "old,list");
        const ino_t inode = InodeOf(existing), inodeCsv = InodeOf(existingCsv);
        prompts->SaveAnswers = {fresh, existing, existingCsv};
        {
            struct Limit {
                rlimit Was{};
                sighandler_t Signal = ::signal(SIGXFSZ, SIG_IGN);
                Limit() {
                    ::getrlimit(RLIMIT_FSIZE, &Was);
                    rlimit small = Was;
                    small.rlim_cur = 200 * 1024;
                    ::setrlimit(RLIMIT_FSIZE, &small);
                }
                ~Limit() {
                    ::setrlimit(RLIMIT_FSIZE, &Was);
                    ::signal(SIGXFSZ, Signal);
                }
            } limit;
            main->actExportJson->trigger();
            QVERIFY2(main->PanelText(0).contains(fresh), qPrintable(main->PanelText(0)));
            main->actExportJson->trigger();
            QVERIFY2(main->PanelText(0).contains(existing), qPrintable(main->PanelText(0)));
            main->actExportCsv->trigger();
            QVERIFY2(main->PanelText(0).contains(existingCsv), qPrintable(main->PanelText(0)));
        }
        QCOMPARE(prompts->Kinds(),
                 (QStringList{"save", "message", "save", "overwrite", "message", "save", "overwrite", "message"}));
        QCOMPARE(prompts->Calls[1].Text, Jp(kMsgWorkError));
        QCOMPARE(ReadFile(existing), QStringLiteral("old list"));
        QCOMPARE(ReadFile(existingCsv), QStringLiteral("old,list"));
        QCOMPARE(InodeOf(existing), inode);
        QCOMPARE(InodeOf(existingCsv), inodeCsv);
        QCOMPARE(QDir(dir->path()).entryList({"*.json*", "*.csv*"}, QDir::Files | QDir::Hidden),
                 (QStringList{"list.csv", "list.json"}));
    }

    void copyTheSelectedRow() {
        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        Select(RowNamed("/F2"));
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QGuiApplication::clipboard()->clear();
        main->ListView1->setFocus();
        QTest::keyClick(main->ListView1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("   1\tMyType1\tType1\tビルドイン\t○\tｘ\t103 x R\t/F2\n"));
    }

    // The pane beside the list follows the selection: a listed row's
    // program and glyphs, or why there are none.
    void fontPaneFollowsTheSelection() {
        QVERIFY(main->FontPane->isFloating());
        main->OpenDocument(QStringLiteral(PQ_FIXTURES "/sample.pdf"));
        QCOMPARE(main->RowCount(), 6);
        Select(RowNamed("/f-0-0"));
        QCOMPARE(main->FontPane->Model->rowCount(), 20);
        // It names the font it shows.
        QCOMPARE(main->FontPane->windowTitle(), QStringLiteral("フォントプログラム - IPAGothic (15 x R)"));
        Select(RowNamed("/R7"));
        QCOMPARE(main->FontPane->Facts->text(), QStringLiteral("このフォントは埋めこまれていません。"));
        QCOMPARE(main->FontPane->Model->rowCount(), 0);
        Select(RowNamed("/f-0-1"));
        QCOMPARE(main->FontPane->Model->rowCount(), 21);
        // No row selected, no font shown, none named.
        main->ListView1->clearSelection();
        QCOMPARE(main->FontPane->Model->rowCount(), 0);
        QCOMPARE(main->FontPane->windowTitle(), QStringLiteral("フォントプログラム"));
        QVERIFY(main->FontPane->Facts->text().startsWith(QStringLiteral("フォントを選ぶと")));
        // A new document empties it.
        main->OpenDocument(QStringLiteral(PQ_FIXTURES "/sample.pdf"));
        QCOMPARE(main->FontPane->Model->rowCount(), 0);
    }

    // --- Saving --------------------------------------------------------------------

    void saveSettings_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("ext");
        QTest::newRow("TrueType") << QByteArray("\x00\x01\x00\x00", 4) << "TTF - True Type Font|*.ttf"
                                  << ".ttf";
        QTest::newRow("Windows font") << QByteArray("MZ") << "FON - Windows Font File|*.fon"
                                      << ".fon";
        QTest::newRow("Type 1") << QByteArray("%!") << "*.*|*.*"
                                << "";
        QTest::newRow("one zero byte") << QByteArray("\x00", 1) << "*.*|*.*"
                                       << "";
        QTest::newRow("empty") << QByteArray() << "*.*|*.*"
                               << "";
    }

    // Tab goes from the list to the floating pane's glyphs and back.
    void tabReachesTheFontPane() {
        main->show();
        QApplication::setActiveWindow(main.get());
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        main->OpenDocument(QStringLiteral(PQ_FIXTURES "/sample.pdf"));
        QTRY_COMPARE(QApplication::focusWidget(), main->ListView1);
        Select(RowNamed("/f-0-0"));
        QTRY_VERIFY(main->FontPane->isVisible());
        QTest::keyClick(main->ListView1, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), main->FontPane->Glyphs);
        QTest::keyClick(main->FontPane->Glyphs, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), main->ListView1);
    }

    void saveSettings() {
        QFETCH(QByteArray, head);
        QFETCH(QString, filter);
        QFETCH(QString, ext);
        const TSaveDialogSettings s = FontFileSaveSettings(head.toStdString());
        QCOMPARE(QString::fromUtf8(s.Filter), filter);
        QCOMPARE(QString::fromUtf8(s.DefaultExt), ext);
    }

    void safeFileName_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("safe");
        QTest::newRow("plain") << QByteArray("Arial,Bold") << QByteArray("Arial,Bold");
        QTest::newRow("climbs out") << QByteArray("../../etc/passwd") << QByteArray("_.._etc_passwd");
        QTest::newRow("absolute") << QByteArray("/tmp/x") << QByteArray("_tmp_x");
        QTest::newRow("backslashes") << QByteArray("..\\win\\x") << QByteArray("_win_x");
        QTest::newRow("hidden") << QByteArray(".profile") << QByteArray("profile");
        QTest::newRow("only dots") << QByteArray("..") << QByteArray("font");
        QTest::newRow("empty") << QByteArray() << QByteArray("font");
        QTest::newRow("control bytes") << QByteArray("a\x01\tb\x7F") << QByteArray("a__b_");
        // ソ is 0x83 0x5C: its trail byte is no backslash.
        QTest::newRow("double-byte trail 5C") << QByteArray("\x83\x5C\x95\x5C") << QByteArray("\x83\x5C\x95\x5C");
        QTest::newRow("lone lead byte before slash") << QByteArray("\x83/x") << QByteArray("__x");
        QTest::newRow("names other systems forbid") << QByteArray("a:b*c?d") << QByteArray("a_b_c_d");
    }

    void safeFileName() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, safe);
        QCOMPARE(QByteArray::fromStdString(SafeFileName(name.toStdString())), safe);
    }

    void safeFileNameFitsTheFileSystem() {
        const std::string longName(300, 'a');
        QCOMPARE(SafeFileName(longName).size(), size_t(200));
        std::string japanese;
        for (int i = 0; i < 200; ++i) japanese += "\x82\xA0";  // あ
        const QByteArray utf8 = FromCp932(SafeFileName(japanese)).toUtf8();
        QVERIFY(utf8.size() <= 200);
        QVERIFY(!utf8.contains("\xEF\xBF\xBD"));  // not cut inside a character
    }

    void saveFontFile_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QByteArray>("bytes");
        const auto bytes = [](const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };
        QTest::newRow("TrueType") << "/F1"
                                  << "TTF - True Type Font|*.ttf"
                                  << ".ttf"
                                  << "Arial" << bytes(kTrueTypeProgram);
        QTest::newRow("Type 1") << "/F2"
                                << "*.*|*.*"
                                << ""
                                << "MyType1" << bytes(kType1Program);
        QTest::newRow("escaped name") << "/F3"
                                      << "TTF - True Type Font|*.ttf"
                                      << ".ttf"
                                      << "_escape" << bytes(kTrueTypeProgram);
        QTest::newRow("Windows font") << "/F4"
                                      << "FON - Windows Font File|*.fon"
                                      << ".fon"
                                      << "WinFont" << bytes(kWindowsFont);
    }

    void saveFontFile() {
        QFETCH(QString, row);
        QFETCH(QString, filter);
        QFETCH(QString, ext);
        QFETCH(QString, offered);
        QFETCH(QByteArray, bytes);

        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        QCOMPARE(main->RowCount(), 4);
        Select(RowNamed(row));
        QVERIFY(main->SpeedButton2->isEnabled());
        const QString target = Path("saved.bin");
        prompts->SaveAnswers = {target};
        main->SpeedButton2->click();

        QCOMPARE(prompts->Kinds(), QStringList{"save"});
        QCOMPARE(prompts->Calls[0].Filter, filter);
        QCOMPARE(prompts->Calls[0].DefaultExt, ext);
        QCOMPARE(prompts->Calls[0].FileName, offered);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
    }

    void saveCMapText() {
        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        Select(RowNamed("/F1"));
        QVERIFY(main->SpeedButton1->isEnabled());
        const QString target = Path("Arial.txt");
        prompts->SaveAnswers = {QString(), target};
        main->SpeedButton1->click();  // cancelled: nothing is written
        QVERIFY(!QFile::exists(target));
        main->SpeedButton1->click();
        QCOMPARE(prompts->Kinds(), (QStringList{"save", "save"}));
        QCOMPARE(prompts->Calls[1].Filter, QStringLiteral("TXT - Text File|*.txt"));
        QCOMPARE(prompts->Calls[1].DefaultExt, QStringLiteral(".txt"));
        QCOMPARE(prompts->Calls[1].FileName, QStringLiteral("Arial"));
        QCOMPARE(ReadFile(target), QString::fromLatin1("\n\n" + kToUnicode));

        // Replacing an existing file keeps its permissions.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        prompts->SaveAnswers = {target};
        main->SpeedButton1->click();
        QCOMPARE(ReadFile(target), QString::fromLatin1("\n\n" + kToUnicode));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);
        QCOMPARE(QDir(dir->path()).entryList({"*.txt*"}, QDir::Files | QDir::Hidden), QStringList{"Arial.txt"});
    }

    // Both saves from the File menu, the list's context menu and the
    // keyboard, enabled with their buttons.
    void savesFromTheKeyboardAndTheMenus() {
        main->show();
        QApplication::setActiveWindow(main.get());
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        for (QAction* action : {main->actSaveFont, main->actSaveCMap}) {
            QVERIFY(main->File1->actions().contains(action));
            QVERIFY(main->ListView1->actions().contains(action));
            QVERIFY(!action->isEnabled());
        }
        QCOMPARE(main->actSaveFont->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(main->actSaveCMap->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        Select(RowNamed("/F1"));
        QVERIFY(main->actSaveFont->isEnabled() && main->actSaveCMap->isEnabled());
        const QString font = Path("Arial.ttf"), cmap = Path("Arial.txt");
        prompts->SaveAnswers = {font, cmap};
        QTRY_COMPARE(QApplication::activeWindow(), main.get());
        QTest::keyClick(main->ListView1, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(main->ListView1, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(prompts->Kinds(), (QStringList{"save", "save"}));
        QCOMPARE(prompts->Calls[0].DefaultExt, QStringLiteral(".ttf"));
        QCOMPARE(prompts->Calls[1].DefaultExt, QStringLiteral(".txt"));
        QCOMPARE(prompts->Calls[0].Title, QStringLiteral("埋めこまれたフォントファイルの保存"));
        QCOMPARE(prompts->Calls[1].Title, QStringLiteral("CMapファイルの保存"));
        QCOMPARE(ReadBytes(font), QByteArray::fromStdString(kTrueTypeProgram));
        QCOMPARE(ReadBytes(cmap), QByteArray::fromStdString("\n\n" + kToUnicode));
        QCOMPARE(main->PanelText(0), QString::fromUtf8(kSavedTo).arg(cmap));
        // A font without a program or CMap offers neither.
        Select(RowNamed("/F2"));
        QVERIFY(main->actSaveFont->isEnabled() && !main->actSaveCMap->isEnabled());
        main->ListView1->clearSelection();
        main->OpenDocument(Write("one.pdf", OneFontDocument(1)));
        QVERIFY(!main->actSaveFont->isEnabled() && !main->actSaveCMap->isEnabled());
    }

    void saveRefusesReadOnlyTarget() {
        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        Select(RowNamed("/F1"));
        const QString target = Write("kept.ttf", "old");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);
        for (QToolButton* button : {main->SpeedButton2, main->SpeedButton1}) {
            prompts->Calls.clear();
            prompts->SaveAnswers = {target};
            button->click();
            // Refused before the overwrite question, which is not asked; the
            // status bar says why, and of which file, beside the fixed message.
            QCOMPARE(prompts->Kinds(), (QStringList{"save", "message"}));
            QCOMPARE(prompts->Calls[1].Text, Jp(kMsgWorkError));
            QCOMPARE(ReadFile(target), QStringLiteral("old"));
            QVERIFY2(main->PanelText(0).contains(Jp(kMsgReadOnlyFile)), qPrintable(main->PanelText(0)));
            QVERIFY2(main->PanelText(0).contains(target), qPrintable(main->PanelText(0)));
        }
        // A line feed in the name is part of the path, not where the reason
        // begins.
        const QString fed = Write("line\nfed.ttf", "old");
        QVERIFY(::chmod(QFile::encodeName(fed).constData(), 0444) == 0);
        prompts->SaveAnswers = {fed};
        main->SpeedButton2->click();
        QCOMPARE(main->PanelText(0), QString::fromUtf8(kSaveFailed).arg(fed, Jp(kMsgReadOnlyFile)));
        // A writable file is asked about; declined, it stays as it was.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
        prompts->Calls.clear();
        prompts->SaveAnswers = {target};
        prompts->Overwrite = false;
        main->SpeedButton2->click();
        QCOMPARE(prompts->Kinds(), (QStringList{"save", "overwrite"}));
        QCOMPARE(ReadFile(target), QStringLiteral("old"));
        // Accepted, the file is written and the status bar says where.
        prompts->Calls.clear();
        prompts->SaveAnswers = {target};
        prompts->Overwrite = true;
        main->SpeedButton2->click();
        QCOMPARE(prompts->Kinds(), (QStringList{"save", "overwrite"}));
        QCOMPARE(ReadBytes(target), QByteArray::fromStdString(kTrueTypeProgram));
        QCOMPARE(main->PanelText(0), QString::fromUtf8(kSavedTo).arg(target));
        QCOMPARE(QDir(dir->path()).entryList({"kept*"}, QDir::Files | QDir::Hidden), QStringList{"kept.ttf"});
    }

    void saveIntoMissingFolderFails() {
        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        Select(RowNamed("/F1"));
        prompts->SaveAnswers = {Path("no/such/folder/Arial.ttf")};
        main->SpeedButton2->click();
        QCOMPARE(prompts->Kinds(), (QStringList{"save", "message"}));
    }

    void saveOverAnExistingFileWritesIntoIt() {
        main->OpenDocument(Write("fonts.pdf", SaveDocument()));
        Select(RowNamed("/F1"));
        const QString expected = QString::fromLatin1("\n\n" + kToUnicode);
        // A hard link sees the new bytes: the file keeps its identity.
        const QString target = Write("Arial.txt", "old");
        const QString link = Path("link.txt");
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        prompts->SaveAnswers = {target};
        main->SpeedButton1->click();
        QCOMPARE(prompts->Kinds(), (QStringList{"save", "overwrite"}));
        QCOMPARE(prompts->Calls[1].Text, target);
        QCOMPARE(ReadFile(link), expected);
        QCOMPARE(QDir(dir->path()).entryList({"*.txt*"}, QDir::Files | QDir::Hidden),
                 (QStringList{"Arial.txt", "link.txt"}));

        // A writable file in a folder the user cannot write is saved too.
        if (::geteuid() == 0) QSKIP("root writes into any folder");
        Write("Arial.txt", "old");
        const QByteArray folder = QFile::encodeName(dir->path());
        QCOMPARE(::chmod(folder.constData(), 0555), 0);
        prompts->SaveAnswers = {target};
        main->SpeedButton1->click();
        QCOMPARE(::chmod(folder.constData(), 0755), 0);
        QCOMPARE(ReadFile(target), expected);
    }

    // A font that the disk cannot hold leaves the file it was to replace
    // whole, and no other file; one that fits is written into that same
    // file, a shorter one cutting it to its own length.
    void saveOnAFullDiskKeepsTheOldFile() {
        const QString disk = Path("disk");
        QVERIFY(QDir().mkpath(disk));
        const QByteArray mountPoint = QFile::encodeName(disk);
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("a small file system to fill needs the right to mount one");
        struct Unmount {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{mountPoint};

        const std::string program = std::string("\x00\x01\x00\x00", 4) + std::string(21848, 'T');
        main->OpenDocument(Write("big.pdf", EmbeddedFontDocument(program)));
        Select(RowNamed("/F1"));
        QVERIFY(main->SpeedButton2->isEnabled());

        const QString target = disk + "/Big.ttf";
        const std::string old(12 * 1024, 'o');
        Write("disk/Big.ttf", old);
        const QString link = disk + "/link.ttf";
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        const ino_t inode = InodeOf(target);
        {
            QFile filler(disk + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        const QStringList files = {"Big.ttf", "filler", "link.ttf"};
        auto listing = [&] { return QDir(disk).entryList(QDir::Files | QDir::Hidden, QDir::Name); };

        prompts->SaveAnswers = {target, disk + "/New.ttf"};
        main->SpeedButton2->click();
        main->SpeedButton2->click();
        QCOMPARE(prompts->Kinds(), (QStringList{"save", "overwrite", "message", "save", "message"}));
        QCOMPARE(prompts->Calls[2].Text, Jp(kMsgWorkError));
        QCOMPARE(ReadFile(target), QString::fromStdString(old));
        QCOMPARE(listing(), files);

        QVERIFY(QFile::remove(disk + "/filler"));
        prompts->Calls.clear();
        prompts->SaveAnswers = {target};
        main->SpeedButton2->click();
        QCOMPARE(prompts->Kinds(), (QStringList{"save", "overwrite"}));
        QCOMPARE(ReadFile(link), QString::fromLatin1(program));
        QCOMPARE(InodeOf(target), inode);

        prompts->SaveAnswers = {target};
        main->SpeedButton1->click();
        QCOMPARE(ReadFile(link), QString::fromLatin1("\n\n" + kToUnicode));
        QCOMPARE(listing(), (QStringList{"Big.ttf", "link.ttf"}));
    }

    // --- Settings, help and closing ------------------------------------------------

    void positionKeptWhenOnlyTheIniFileIsWritable() {
        if (::geteuid() == 0) QSKIP("root writes into any folder");
        main->close();
        QVERIFY(QFile::exists(IniPath()));
        NewWindows();
        main->setGeometry(QRect(QPoint(210, 90), main->size()));
        const QByteArray folder = QFile::encodeName(dir->path());
        QCOMPARE(::chmod(folder.constData(), 0555), 0);
        main->close();
        QCOMPARE(::chmod(folder.constData(), 0755), 0);
        QSettings ini(IniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("frmMain/Left").toString(), QStringLiteral("210"));
        QCOMPARE(ini.value("frmMain/Top").toString(), QStringLiteral("90"));
    }

    void positionRoundTrip() {
        QCOMPARE(main->geometry().topLeft(), QPoint(50, 50));  // no settings file yet; the client area's place
        const QSize designed = main->size();
        main->setGeometry(QRect(QPoint(123, 77), main->size()));
        main->resize(700, 420);
        main->close();
        QSettings ini(IniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("frmMain/Left").toString(), QStringLiteral("123"));
        QCOMPARE(ini.value("frmMain/Top").toString(), QStringLiteral("77"));
        QCOMPARE(ini.value("frmMain/Width").toString(), QStringLiteral("700"));
        QCOMPARE(ini.value("frmMain/Height").toString(), QStringLiteral("420"));

        NewWindows();
        QCOMPARE(main->geometry().topLeft(), QPoint(123, 77));
        QCOMPARE(main->size(), QSize(700, 420));

        // A size too small to use is ignored.
        QFile f(IniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[frmMain]\nLeft=abc\nTop=-20\nWidth=10\nHeight=400\n");
        f.close();
        NewWindows();
        QCOMPARE(main->geometry().topLeft(), QPoint(50, -20));
        QCOMPARE(main->size(), designed);
    }

    // The window and the font pane open on the screen, whatever the scale
    // (the test app_scaled runs this again at twice the size, where the
    // designed width is the whole screen's).
    void windowFitsTheScreen() {
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        const QRect area = main->screen()->availableGeometry();
        QVERIFY2(
            area.contains(main->geometry()),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(main->x()).arg(main->y()).arg(main->width()).arg(main->height())));
        QCOMPARE(main->geometry().topLeft(), QPoint(50, 50));  // the place as read
        QTRY_VERIFY(main->FontPane->isVisible());
        QTRY_VERIFY2(area.contains(main->FontPane->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2").arg(main->FontPane->x()).arg(main->FontPane->y())));
    }

    void wideReadingIsAFileMenuChoiceKeptInTheIniFile() {
        PdfBuilder b("1.5");
        b.ObjStm(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                      {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> >>"},
                      {4, kHelvetica}});
        const QString modern = Write("modern.pdf", b.XrefStream(11, "/Root 1 0 R").Build());

        // Off by default: refused as before, the refusal naming the item.
        QVERIFY(main->actWideReading->isCheckable());
        QVERIFY(!main->WideReading());
        main->OpenDocument(modern);
        QCOMPARE(prompts->Kinds(), QStringList{"error"});
        QCOMPARE(prompts->Calls[0].Text, Jp(kMsgDamaged));
        QVERIFY2(main->NoticeText().contains(QStringLiteral("PDF 1.5 です。")), qPrintable(main->NoticeText()));
        QCOMPARE(main->RowCount(), 0);

        // Switching it on (here in the notice line, in one click) reads the
        // refused document again.
        prompts->Calls.clear();
        QVERIFY(main->btnWideReading->isVisibleTo(main.get()));
        main->btnWideReading->click();
        QVERIFY(main->WideReading());
        QCOMPARE(QSettings(IniPath(), QSettings::IniFormat).value("Reading/Wide").toString(), QStringLiteral("1"));
        QVERIFY(prompts->Calls.empty());
        QCOMPARE(main->RowCount(), 1);
        main->OpenDocument(modern);
        QVERIFY(prompts->Calls.empty());
        QCOMPARE(main->RowCount(), 1);
        QVERIFY(main->windowTitle().endsWith(QStringLiteral("PDFのバージョン : 1.5 )")));

        // Read back at start; switched off again, kept off.
        NewWindows();
        QVERIFY(main->WideReading());
        main->actWideReading->trigger();
        NewWindows();
        QVERIFY(!main->WideReading());
    }

    void encryptedFilesOpenWithTheWideReading() {
        const QString locked = Write("locked.pdf", LockedDocument());
        const QString fonts = Write("fonts.pdf", SaveDocument());

        // Off by default: refused as before, naming the item that opens it,
        // and nothing is asked.
        main->OpenDocument(locked);
        QCOMPARE(prompts->Kinds(), QStringList{"error"});
        QCOMPARE(prompts->Calls[0].Text, Jp(kMsgEncrypted));
        QVERIFY2(main->NoticeText().startsWith(QStringLiteral("このファイルは暗号化されています。")),
                 qPrintable(main->NoticeText()));
        QCOMPARE(main->RowCount(), 0);

        main->actWideReading->trigger();
        main->OpenDocument(fonts);
        const QString caption = main->windowTitle();
        QCOMPARE(main->RowCount(), 4);

        // A cancelled question leaves the open document as it was.
        prompts->Calls.clear();
        main->OpenDocument(locked);
        QCOMPARE(prompts->Kinds(), QStringList{"password"});
        QCOMPARE(main->RowCount(), 4);
        QCOMPARE(main->windowTitle(), caption);

        // A wrong password is said so and asked again; the right one lists.
        prompts->Calls.clear();
        prompts->PasswordAnswers = {QStringLiteral("wrong"), QStringLiteral("user")};
        main->OpenDocument(locked);
        QCOMPARE(prompts->Kinds(), (QStringList{"password", "error", "password"}));
        QCOMPARE(prompts->Calls[1].Text, Jp(kMsgPasswordWrong));
        QCOMPARE(main->RowCount(), 1);
        QCOMPARE(main->windowTitle(), ListedCaption(QStringLiteral("locked.pdf"), 1));
        QVERIFY2(main->NoticeText().startsWith(QStringLiteral("暗号化 : Standard (V 4、リビジョン 4、128 ビット、")),
                 qPrintable(main->NoticeText()));
        QVERIFY(main->NoticeText().endsWith(QStringLiteral("印刷 : 可  コピー : 可")));
    }

    void settingsFilePlace_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<uint>("user");
        QTest::addColumn<QString>("expected");
        // The temporary folder: anyone may write there by its mode.
        const QString here = QDir::tempPath();
        const uint someone = 1000;
        QTest::newRow("writable folder: beside the program") << here + "/pdfquarrier"
                                                             << "/cfg" << someone << here + "/pdfquarrier.ini";
        QTest::newRow("system folder: the user's configuration")
            << "/nonexistent/bin/pdfquarrier"
            << "/cfg" << someone << "/cfg/pdfquarrier/pdfquarrier.ini";
        QTest::newRow("no configuration folder set") << "/nonexistent/bin/pdfquarrier"
                                                     << "" << someone << "/home/u/.config/pdfquarrier/pdfquarrier.ini";
        QTest::newRow("relative configuration folder ignored")
            << "/nonexistent/bin/pdfquarrier"
            << "cfg" << someone << "/home/u/.config/pdfquarrier/pdfquarrier.ini";
        // The superuser passes every write test: its settings stay its own.
        QTest::newRow("superuser, writable folder") << here + "/pdfquarrier"
                                                    << "/cfg" << 0u << "/cfg/pdfquarrier/pdfquarrier.ini";
        QTest::newRow("superuser, /usr/bin") << "/usr/bin/pdfquarrier"
                                             << "/root/.config" << 0u << "/root/.config/pdfquarrier/pdfquarrier.ini";
    }

    void settingsFilePlace() {
        QFETCH(QString, program);
        QFETCH(QString, configHome);
        QFETCH(uint, user);
        QFETCH(QString, expected);
        QCOMPARE(SettingsFileFor(program, configHome, "/home/u", static_cast<uid_t>(user)), expected);
    }

    // A read-only program folder keeps the settings out, whoever runs the
    // program: judged by the folder's mode, not by a write test that the
    // superuser always passes.
    void settingsNotBesideAReadOnlyFolder() {
        const QString bin = Path("bin");
        QVERIFY(QDir().mkpath(bin));
        const QByteArray folder = QFile::encodeName(bin);
        QCOMPARE(::chmod(folder.constData(), 0555), 0);
        const QString program = bin + "/pdfquarrier";
        const QString config = Path("cfg") + "/pdfquarrier/pdfquarrier.ini";
        QCOMPARE(SettingsFileFor(program, Path("cfg"), "/home/u"), config);
        QCOMPARE(SettingsFileFor(program, Path("cfg"), "/home/u", ::geteuid()), config);
        // Its owner may write once the mode says so.
        QCOMPARE(::chmod(folder.constData(), 0755), 0);
        if (::geteuid() == 0) {
            QCOMPARE(::chown(folder.constData(), 1000, 1000), 0);
            QCOMPARE(SettingsFileFor(program, Path("cfg"), "/home/u", 1000), bin + "/pdfquarrier.ini");
            QCOMPARE(SettingsFileFor(program, Path("cfg"), "/home/u"), config);
        } else {
            QCOMPARE(SettingsFileFor(program, Path("cfg"), "/home/u"), bin + "/pdfquarrier.ini");
        }
    }

    // An installed program cannot write beside itself: the choice and the
    // position are kept in the user's configuration folder, made on demand.
    void settingsKeptForAnInstalledProgram() {
        const QString config = Path("config");
        const QString ini = SettingsFileFor("/nonexistent/bin/pdfquarrier", config, "/home/u");
        QCOMPARE(ini, config + "/pdfquarrier/pdfquarrier.ini");
        prog.reset();
        main = std::make_unique<TfrmMain>(prompts.get(), ini);
        main->actWideReading->trigger();
        QVERIFY(QFile::exists(ini));  // at once, not only at close
        main->setGeometry(QRect(QPoint(140, 60), main->size()));
        main->close();
        main = std::make_unique<TfrmMain>(prompts.get(), ini);
        QVERIFY(main->WideReading());
        QCOMPARE(main->geometry().topLeft(), QPoint(140, 60));
    }

    // The settings file is written in place: a hard link to it sees every
    // change, and lines the program does not know stay.
    void settingsFileWrittenInPlace() {
        Write("pdfquarrier.ini", "; kept\n[frmMain]\nLeft=5\nTop=6\n\n[Other]\nKey=v\n");
        const QString link = Path("link.ini");
        QCOMPARE(::link(QFile::encodeName(IniPath()).constData(), QFile::encodeName(link).constData()), 0);
        const ino_t inode = InodeOf(IniPath());
        NewWindows();
        QCOMPARE(main->geometry().topLeft(), QPoint(5, 6));
        main->actWideReading->trigger();
        QCOMPARE(InodeOf(IniPath()), inode);
        QCOMPARE(TIniFile(link).ReadString("reading", "wide"), QStringLiteral("1"));
        main->setGeometry(QRect(QPoint(70, 80), main->size()));
        main->resize(640, 400);
        main->close();
        QCOMPARE(InodeOf(IniPath()), inode);
        QCOMPARE(ReadFile(link),
                 QStringLiteral("; kept\n[frmMain]\nLeft=70\nTop=80\nWidth=640\nHeight=400\n\n[Other]\nKey="
                                "v\n\n[Reading]\nWide=1\n"));
        QCOMPARE(QDir(dir->path()).entryList({"*.ini*"}, QDir::Files | QDir::Hidden),
                 (QStringList{"link.ini", "pdfquarrier.ini"}));
    }

    // A file whose header says 1.7 and which AES-256 encrypts (as qpdf
    // writes it) is refused by the classic reading with the fixed message;
    // the notice line names both reasons, and its button opens the file.
    void newerEncryptedFileOffersTheWiderReading() {
        const QString plain = Write("plain.pdf", OneFontDocument(1));
        const QString locked = Path("aes256.pdf");
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {"--encrypt", "", "owner", "256", "--", plain, locked});
        if (!qpdf.waitForFinished(30000) || qpdf.exitCode() != 0) QSKIP("qpdf is missing");
        QVERIFY(ReadBytes(locked).startsWith("%PDF-1.7"));

        main->OpenDocument(locked);
        QCOMPARE(prompts->Kinds(), QStringList{"error"});
        QCOMPARE(prompts->Calls[0].Text, Jp(kMsgDamaged));
        QVERIFY2(main->NoticeText().startsWith(QStringLiteral("このファイルは PDF 1.7 で、暗号化されています。")),
                 qPrintable(main->NoticeText()));
        QVERIFY(main->btnWideReading->isVisibleTo(main.get()));

        prompts->Calls.clear();
        main->btnWideReading->click();
        QVERIFY(main->WideReading());
        QVERIFY(prompts->Calls.empty());
        QCOMPARE(main->RowCount(), 1);
        QVERIFY2(main->NoticeText().contains(QStringLiteral("AESV3")), qPrintable(main->NoticeText()));
        QVERIFY(!main->btnWideReading->isVisibleTo(main.get()));
    }

    void encryptionNotice_data() {
        QTest::addColumn<qint64>("p");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("permissions");
        QTest::newRow("everything allowed") << qint64(-4) << false << "印刷 : 可  コピー : 可";
        QTest::newRow("printing only") << qint64(-20) << false << "印刷 : 可  コピー : 不可";
        QTest::newRow("neither, empty password")
            << qint64(-3904) << true << "印刷 : 不可  コピー : 不可  (空のパスワードで開きました)";
    }

    void encryptionNotice() {
        QFETCH(qint64, p);
        QFETCH(bool, empty);
        QFETCH(QString, permissions);
        TEncryptDict dict;
        dict.Filter = "/Standard";
        dict.V = 2;
        dict.R = 3;
        dict.P = p;
        QCOMPARE(EncryptionNotice(dict, 128, "RC4", empty),
                 QStringLiteral("暗号化 : Standard (V 2、リビジョン 3、128 ビット、RC4)  ") + permissions);
    }

    // The files opened last, newest first and each once, kept across
    // starts; choosing one opens it.
    void recentFiles() {
        QVERIFY(!main->mnuRecent->isEnabled());
        const QString one = Write("one.pdf", OneFontDocument(1));
        const QString two = Write("two.pdf", OneFontDocument(2));
        main->OpenDocument(one);
        main->OpenDocument(two);
        main->OpenDocument(one);
        NewWindows();
        const QList<QAction*> items = main->mnuRecent->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), QStringLiteral("&1 one.pdf"));
        QCOMPARE(items[1]->text(), QStringLiteral("&2 two.pdf"));
        items[1]->trigger();
        QCOMPARE(main->windowTitle(), ListedCaption("two.pdf", 2));
        QCOMPARE(main->mnuRecent->actions()[0]->statusTip(), QFileInfo(two).absoluteFilePath());
        // The folder beside the name, as the item's tooltip.
        QVERIFY(main->mnuRecent->toolTipsVisible());
        QCOMPARE(main->mnuRecent->actions()[0]->toolTip(), QDir::toNativeSeparators(QFileInfo(two).absolutePath()));

        // A file that fails to open, or is gone, is offered no more.
        Write("one.pdf", "%PDF-1.4\nno longer a document\n");
        main->OpenDocument(one);
        QCOMPARE(prompts->Kinds(), QStringList{"error"});
        QCOMPARE(main->mnuRecent->actions().size(), 1);
        QCOMPARE(main->mnuRecent->actions()[0]->text(), QStringLiteral("&1 two.pdf"));
        QVERIFY(QFile::remove(two));
        main->mnuRecent->actions()[0]->trigger();
        QVERIFY(main->mnuRecent->actions().isEmpty());
        QVERIFY(!main->mnuRecent->isEnabled());
        NewWindows();
        QVERIFY(main->mnuRecent->actions().isEmpty());
    }

    void iniFileBesideTheExecutable() {
        QCOMPARE(IniFileNameFor("/opt/pq/pdfquarrier"), QStringLiteral("/opt/pq/pdfquarrier.ini"));
        QCOMPARE(IniFileNameFor("/opt/pq/pdfquarrier.exe"), QStringLiteral("/opt/pq/pdfquarrier.ini"));
    }

    // The guide beside the program wins; an installed program without one
    // finds it in its installation's documentation folder.
    void readmeBesideTheProgramOrInstalled() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("usr/bin"));
        const QString program = root.path() + "/usr/bin/pdfquarrier";
        const QString beside = root.path() + "/usr/bin/readme.txt";
        const QString installed = root.path() + "/usr/share/doc/pdfquarrier/readme.txt";
        const QString docFromBin = "../share/doc/pdfquarrier";
        auto touch = [](const QString& path) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        };

        QCOMPARE(ReadmeFileFor(program, docFromBin), beside);  // neither: the usual place
        QVERIFY(QDir().mkpath(installed));                     // a folder of that name is no guide
        QCOMPARE(ReadmeFileFor(program, docFromBin), beside);
        QVERIFY(QDir().rmdir(installed));
        touch(installed);
        QCOMPARE(ReadmeFileFor(program, docFromBin), installed);
        touch(beside);
        QCOMPARE(ReadmeFileFor(program, docFromBin), beside);
        // The default is where the install rules put the guide.
        QVERIFY(QFile::remove(beside));
        QCOMPARE(ReadmeFileFor(program), installed);
    }

    // The program as started, through a session of opens, saves, exports
    // and closing, gives back every block it took: no report at exit.
    void noLeakReportAfterASession() {
        const QStringList documents = {Write(QStringLiteral("session.pdf"), ExportDocument()),
                                       Write(QStringLiteral("fonts.pdf"), SaveDocument()),
                                       Write(QStringLiteral("locked.pdf"), LockedDocument()),
                                       Write(QStringLiteral("damaged.pdf"), "%PDF-1.4\nnot a document\n")};
        QProcess probe;
        probe.start(QStringLiteral(PQ_WINDOW_SESSION_PROBE), documents);
        QVERIFY(probe.waitForFinished(60000));
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QVERIFY2(!err.contains(Jp(kMsgMemoryLeak)), qPrintable(err));
        // The session did what it says: saves and exports of every listed file.
        QVERIFY(QDir(dir->path()).entryList({QStringLiteral("saved*")}).size() >= 8);
    }

    // After a run the list has the keyboard, in the active window: Down
    // moves through the rows, Ctrl+F opens the filter and Esc closes it,
    // whichever way the file came (the open command, the command line).
    void keyboardReachesTheListAfterARun() {
        const QString file = Write("three.pdf", OneFontDocument(3));
        main->show();
        QApplication::setActiveWindow(main.get());
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        prompts->OpenAnswers = {file};
        QTest::keyClick(main.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(main->RowCount(), 3);
        QTRY_COMPARE(QApplication::activeWindow(), main.get());
        QCOMPARE(QApplication::focusWidget(), main->ListView1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(main->ListView1->currentIndex().row(), 1);
        QCOMPARE(main->ListView1->selectionModel()->selectedRows().size(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(main->FilterBar->isVisible());
        QCOMPARE(QApplication::focusWidget(), main->edtFilter);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(main->FilterBar->isHidden());
        QCOMPARE(QApplication::focusWidget(), main->ListView1);
        QVERIFY(main->isVisible());
    }

    // An Esc pressed before a run, still on its way when the run starts,
    // does not cancel it: the run counts the presses made while it runs.
    void escapePressedBeforeARunDoesNotCancelIt() {
        const QString file = Write("three.pdf", OneFontDocument(3));
        main->show();
        QApplication::setActiveWindow(main.get());
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QCoreApplication::postEvent(main->ListView1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(main->ListView1, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        main->OpenDocument(file);
        QCOMPARE(main->RowCount(), 3);
        QVERIFY(main->PanelText(0) != Jp(kMsgCancelled));
        QCOMPARE(main->PanelText(1), QStringLiteral("定義済みフォント数 : 3"));
        // Nor did it close the window it was meant for before the run.
        QVERIFY(main->isVisible());
    }

    void escapeClosesTheWindow() {
        main->show();
        QApplication::setActiveWindow(main.get());
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QTest::keyClick(main->ListView1, Qt::Key_Escape);
        QVERIFY(!main->isVisible());
        QVERIFY(QFile::exists(IniPath()));
    }

    void helpAndHomePageGoToTheShell() {
        main->Contents1->trigger();
        main->ToolButton3->trigger();
        main->GoHome->trigger();
        QCOMPARE(prompts->Kinds(), (QStringList{"shell", "shell", "shell"}));
        const QString readme = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/readme.txt").toString();
        QCOMPARE(prompts->Calls[0].Text, readme);
        QCOMPARE(prompts->Calls[1].Text, readme);
        QCOMPARE(prompts->Calls[2].Text, QString::fromUtf8(kHomePageUrl));
    }

    // --- The dialogs ---------------------------------------------------------------

    void nameFilters() {
        QCOMPARE(TOpenDialogEx::NameFilters("PDF - Portable Document Format|*.pdf"),
                 QStringList{"PDF - Portable Document Format (*.pdf)"});
        QCOMPARE(TOpenDialogEx::NameFilters("*.*|*.*"), QStringList{"*.* (*)"});
        QCOMPARE(TOpenDialogEx::NameFilters("A|*.a;*.b|B|*.c"), (QStringList{"A (*.a *.b)", "B (*.c)"}));
    }

    // The toolkit's dialogs speak Japanese too, whatever the locale.
    void toolkitTextsInJapanese() {
        static QTranslator translator;
        QVERIFY(InstallToolkitTranslations(translator));
        const QString question =
            QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
        QVERIFY2(question.contains(QStringLiteral("既に存在")), qPrintable(question));
        QVERIFY(QCoreApplication::translate("QFileDialog", "Save As") != QStringLiteral("Save As"));
    }

    void saveDialogRuns() {
        TSaveDialogEx dialog(main.get());
        QCOMPARE(dialog.HelpText, QStringLiteral("ヘルプ(&H)"));
        dialog.Options |= ofOverwritePrompt | ofShowHelp;
        dialog.Filter = "TTF - True Type Font|*.ttf";
        dialog.DefaultExt = ".ttf";
        dialog.FileName = "Arial";
        dialog.InitialDir = dir->path();
        int helped = 0;
        dialog.OnHelp = [&](QObject* sender) {
            QCOMPARE(sender, &dialog);
            ++helped;
        };
        bool inspected = false;
        QTimer::singleShot(0, [&] {
            QFileDialog* fd = dialog.ActiveDialog();
            QVERIFY(fd);
            QCOMPARE(fd->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(fd->defaultSuffix(), QStringLiteral("ttf"));
            QCOMPARE(fd->nameFilters(), QStringList{"TTF - True Type Font (*.ttf)"});
            // The save command asks, after its check that the file can be
            // replaced (ConfirmOverwrite).
            QVERIFY(fd->testOption(QFileDialog::DontConfirmOverwrite));
            QCOMPARE(QDir(fd->directory()).canonicalPath(), QDir(dir->path()).canonicalPath());
            QPushButton* help = nullptr;
            for (QPushButton* b : fd->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("ヘルプ(&H)")) help = b;
            QVERIFY(help);
            help->click();
            inspected = true;
            static_cast<QDialog*>(fd)->accept();
        });
        QVERIFY(dialog.Execute());
        QVERIFY(inspected);
        QCOMPARE(helped, 1);
        QCOMPARE(QFileInfo(dialog.FileName).fileName(), QStringLiteral("Arial.ttf"));

        // The next run starts in the folder used last; cancelling says so.
        dialog.InitialDir.clear();
        dialog.FileName = "Other";
        QTimer::singleShot(0, [&] {
            QFileDialog* fd = dialog.ActiveDialog();
            QVERIFY(fd);
            QCOMPARE(QDir(fd->directory()).canonicalPath(), QDir(dir->path()).canonicalPath());
            fd->reject();
        });
        QVERIFY(!dialog.Execute());
    }
};

QTEST_MAIN(AppTest)
#include "app_test.moc"
