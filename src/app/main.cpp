// Program start: the application, the main window, then the hidden progress
// window, and the event loop until the main window closes.

#include <QApplication>
#include <QTimer>

#include "AppTexts.h"
#include "frm_Main.h"
#include "frm_Prog.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(pq::kAppTitle));

    pq::TfrmMain frmMain;
    pq::TfrmProg frmProg(&frmMain);
    frmMain.show();

    // A file named on the command line is opened once the window is up.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) QTimer::singleShot(0, &frmMain, [&frmMain, file = args.at(1)] { frmMain.OpenDocument(file); });

    return app.exec();
}
