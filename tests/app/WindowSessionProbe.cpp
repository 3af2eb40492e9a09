// The real program start with a session a user might have: the document
// named on the command line is listed, a font is selected, both saves and
// both exports are made, the list is sorted, filtered, copied and viewed
// one row per font, the reading is switched; each further file is opened
// with either reading, its first font selected, saved and exported; the
// first file is opened again, and the window is closed. Dialogs are
// answered with files beside the first document, a password with "user".
// The leak report goes to standard error.
//
//   window_session_probe FILE.pdf [FILE.pdf...]

#include <unistd.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QTreeView>
#include <cstdio>
#include <string>

#include "AppMain.h"
#include "DialogEx.h"
#include "FontListModel.h"
#include "UiPrompts.h"
#include "frm_Main.h"
#include "frm_Prog.h"

namespace {

class TAnswers : public pq::TUiPrompts {
public:
    QString Folder;
    int Saves = 0;
    bool ExecuteOpenDialog(pq::TOpenDialogEx&) override { return false; }
    bool ExecuteSaveDialog(pq::TSaveDialogEx& dialog) override {
        dialog.FileName = Folder + QStringLiteral("/saved%1").arg(++Saves);
        return true;
    }
    void ErrorBox(QWidget*, const QString&) override {}
    void ShowMessage(QWidget*, const QString&) override {}
    void ShellOpen(QWidget*, const QUrl&) override {}
    bool AskPassword(QWidget*, const QString&, std::string& password) override {
        password = "user";
        return true;
    }
};

void WriteReport(const std::string& text, const std::string&) {
    const std::string line = text + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

void SaveAll(pq::TfrmMain& main) {
    main.ListView1->setFocus();
    main.ListView1->setCurrentIndex(main.ListModel->index(0, 0));
    main.SpeedButton2Click();
    main.SpeedButton1Click();
    main.ExportList(pq::TListFormat::Csv);
    main.ExportList(pq::TListFormat::Json);
}

void Session(pq::TfrmMain& main, const QString& document, const QStringList& others) {
    SaveAll(main);
    main.CopyRows();
    main.ListView1ColumnClick(1);
    main.ListView1ColumnClick(0);
    main.actFilter->trigger();
    main.edtFilter->setText(QStringLiteral("F"));
    main.edtFilter->clear();
    main.actUniqueRows->trigger();
    main.actUniqueRows->trigger();
    for (bool wide : {true, false}) {
        if (main.WideReading() != wide) main.actWideReading->trigger();
        for (const QString& other : others) {
            main.OpenDocument(other);
            SaveAll(main);
        }
    }
    main.OpenDocument(document);
    main.ListView1->setCurrentIndex(main.ListModel->index(0, 0));
    main.close();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_session_probe FILE.pdf [FILE.pdf...]\n");
        return 2;
    }
    // Not a std::string: a block this program takes outside the run must
    // be given back before the report, as every block of the program.
    static char ini[4096];
    std::snprintf(ini, sizeof ini, "%s.ini", argv[1]);
    TAnswers answers;
    pq::TAppRun run;
    run.Prompts = &answers;
    run.IniFileName = ini;
    run.LeakReporter = &WriteReport;
    const QString document = QString::fromLocal8Bit(argv[1]);
    QStringList others;
    for (int i = 2; i < argc; ++i) others << QString::fromLocal8Bit(argv[i]);
    answers.Folder = QFileInfo(document).path();
    run.Session = [&](pq::TfrmMain& main) { Session(main, document, others); };
    return pq::RunApplication(argc, argv, run);
}
