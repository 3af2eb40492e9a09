#include "UiPrompts.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "AppTexts.h"
#include "DialogEx.h"

namespace pq {

bool TQtPrompts::ExecuteOpenDialog(TOpenDialogEx& dialog) { return dialog.Execute(); }

bool TQtPrompts::ExecuteSaveDialog(TSaveDialogEx& dialog) { return dialog.Execute(); }

void TQtPrompts::ErrorBox(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kErrorCaption), text, QMessageBox::Ok, owner);
    box.exec();
}

void TQtPrompts::ShowMessage(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAppTitle), text, QMessageBox::Ok, owner);
    box.exec();
}

void TQtPrompts::ShellOpen(QWidget*, const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace pq
