#include "AppMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include "AppTexts.h"
#include "MemCheck.h"
#include "frm_Main.h"
#include "frm_Prog.h"

namespace pq {
namespace {

// The leak report as a warning box without owner window. It runs once the
// windows are gone, while the application object can still show a box.
void ShowLeakReport(const std::string& text, const std::string& caption) {
    QMessageBox::warning(nullptr, FromCp932(caption), FromCp932(text));
}

}  // namespace

int RunApplication(int& argc, char** argv, const TAppRun& run) {
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
        QGuiApplication::setDesktopFileName(QStringLiteral(PQ_APP_ID));
        SetLeakReporter(run.LeakReporter ? run.LeakReporter : &ShowLeakReport);
        {
            // Everything the program takes for itself lives in this scope,
            // so that it has been given back when the counter reports below.
            QTranslator translator;
            InstallToolkitTranslations(translator);
            TfrmMain frmMain(run.Prompts, run.IniFileName ? QString::fromLocal8Bit(run.IniFileName) : QString());
            TfrmProg frmProg(&frmMain);
            frmMain.show();

            // A file named on the command line is opened once the window is
            // up; a session follows the whole run (which processes events,
            // so a second queued call would start inside it).
            const QStringList args = QApplication::arguments();
            QTimer::singleShot(0, &frmMain, [&frmMain, &run, file = args.value(1)] {
                if (!file.isEmpty()) frmMain.OpenDocument(file);
                if (run.Session) run.Session(frmMain);
            });

            status = app.exec();
        }
        RemoveMemCheck();
    }
    return status;
}

}  // namespace pq
