#include "UiPrompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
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

bool TQtPrompts::ConfirmOverwrite(QWidget* owner, const QString& path) {
    // The toolkit's own question, in its Japanese translation.
    const QString question =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(QFileInfo(path).fileName());
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kOverwriteCaption), question,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool TQtPrompts::AskPassword(QWidget* owner, const QString& fileName, std::string& password) {
    TPasswordDialog dialog(owner, fileName);
    if (dialog.exec() != QDialog::Accepted) return false;
    password = dialog.TakePassword();
    return true;
}

}  // namespace pq
