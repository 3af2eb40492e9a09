// The window on a real X server under a window manager (tests/app/
// under_x11.sh): what the offscreen platform cannot show, because there a
// window has no frame, activation is the toolkit's own and nothing is placed
// by anyone but the program.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "AppTexts.h"
#include "PdfBuilder.h"
#include "UiPrompts.h"
#include "frm_Main.h"
#include "frm_Prog.h"

using namespace pq;

namespace {

// Answers nothing: these tests open files directly.
class TNoPrompts : public TUiPrompts {
public:
    bool ExecuteOpenDialog(TOpenDialogEx&) override { return false; }
    bool ExecuteSaveDialog(TSaveDialogEx&) override { return false; }
    void ErrorBox(QWidget*, const QString&) override {}
    void ShowMessage(QWidget*, const QString&) override {}
    void ShellOpen(QWidget*, const QUrl&) override {}
};

}  // namespace

class X11Test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    TNoPrompts prompts;

    QString IniPath() const { return dir->filePath(QStringLiteral("pdfquarrier.ini")); }

    // Shown and framed by the window manager.
    // The waits are long because a loaded machine (a parallel build beside
    // the tests) takes seconds to map and frame a window; a passing run
    // waits only as long as the server and the manager need.
    static bool ShowFramed(QWidget& window) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 30000)) return false;
        QElapsedTimer waited;
        waited.start();
        while (window.frameGeometry() == window.geometry() && waited.elapsed() < 30000) QTest::qWait(20);
        QTest::qWait(100);  // the manager's last placement
        return window.frameGeometry() != window.geometry();
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    // The position written at close is the one read at the next start:
    // restarted three times, the window stays where it was put.
    void positionStaysAcrossRestarts() {
        QRect first;
        for (int start = 0; start < 3; ++start) {
            TfrmMain main(&prompts, IniPath());
            TfrmProg prog(&main);
            QVERIFY(ShowFramed(main));
            if (start == 0) {
                main.move(200, 150);
                QTRY_VERIFY(main.geometry() != QRect());
                QTest::qWait(200);
                first = main.geometry();
            }
            QCOMPARE(main.geometry(), first);
            main.close();
            const QSettings ini(IniPath(), QSettings::IniFormat);
            QCOMPARE(ini.value("frmMain/Left").toInt(), first.x());
            QCOMPARE(ini.value("frmMain/Top").toInt(), first.y());
        }
    }
};

QTEST_MAIN(X11Test)
#include "x11_test.moc"
