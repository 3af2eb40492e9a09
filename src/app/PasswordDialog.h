#pragma once
// The password of an encrypted document: a small dialog of the window's
// look, and the opening of a document that asks for one through the
// prompts when the empty user password does not open it.

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "document/PDFAnalyst.h"

class QLineEdit;

namespace pq {

class TUiPrompts;

// The question, caption "パスワード", a masked entry line, OK and キャンセル.
class TPasswordDialog : public QDialog {
    Q_OBJECT
public:
    TPasswordDialog(QWidget* owner, const QString& fileName);
    ~TPasswordDialog() override;

    // The text typed, as UTF-8 bytes; the entry line is emptied, so the
    // password lives on only in what the caller keeps (and wipes).
    std::string TakePassword();
    QLineEdit* Entry() const { return FEntry; }

private:
    QLineEdit* FEntry;
};

// Loads path into a new analyst with the wide reading as given. When the
// file is encrypted and neither the empty user password nor an earlier
// answer opens it, prompts.AskPassword asks for one; a wrong password shows
// "パスワードが正しくありません。" in an error box and asks again. Returns
// the opened analyst, or none when the user cancelled. Every other error of
// the load passes on, as LoadFromFile raises it. The caller's current
// document is not touched either way.
std::unique_ptr<TPDFAnalyst> LoadDocumentWithPassword(const std::string& path, bool wideReading, TUiPrompts& prompts,
                                                      QWidget* owner, const QString& fileName);

}  // namespace pq
