#include "UiPrompts.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "AppTexts.h"
#include "DialogEx.h"
#include "PasswordDialog.h"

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

bool TQtPrompts::AskPassword(QWidget* owner, const QString& fileName, std::string& password) {
    TPasswordDialog dialog(owner, fileName);
    if (dialog.exec() != QDialog::Accepted) return false;
    password = dialog.TakePassword();
    return true;
}

}  // namespace pq
