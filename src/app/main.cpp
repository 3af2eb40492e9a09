// Program start: the application, the main window, then the hidden progress
// window, and the event loop until the main window closes. The allocation
// counter is installed before any of it and reports after all of it.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "AppTexts.h"
#include "MemCheck.h"
#include "frm_Main.h"
#include "frm_Prog.h"

namespace {

// The leak report as a warning box without owner window. It runs once the
// windows are gone, while the application object can still show a box.
void ShowLeakReport(const std::string& text, const std::string& caption) {
    QMessageBox::warning(nullptr, pq::FromCp932(caption), pq::FromCp932(text));
}

}  // namespace

int main(int argc, char* argv[]) {
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QString::fromUtf8(pq::kAppTitle));
        QGuiApplication::setDesktopFileName(QStringLiteral(PQ_APP_ID));
        pq::InstallToolkitTranslations();
        pq::SetLeakReporter(&ShowLeakReport);
        {
            pq::TfrmMain frmMain;
            pq::TfrmProg frmProg(&frmMain);
            frmMain.show();

            // A file named on the command line is opened once the window is up.
            const QStringList args = QApplication::arguments();
            if (args.size() > 1)
                QTimer::singleShot(0, &frmMain, [&frmMain, file = args.at(1)] { frmMain.OpenDocument(file); });

            status = app.exec();
        }
        pq::RemoveMemCheck();
    }
    return status;
}
