#include "PasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppLook.h"
#include "AppTexts.h"
#include "OpenDocument.h"
#include "UiPrompts.h"
#include "objects/PDFSecurity.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

TPasswordDialog::TPasswordDialog(QWidget* owner, const QString& fileName) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8(kPasswordCaption));
    setFont(FormFont());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(QString::fromUtf8(kPasswordQuestion).arg(fileName), this);
    question->setWordWrap(true);
    layout->addWidget(question);
    FEntry = new QLineEdit(this);
    FEntry->setEchoMode(QLineEdit::Password);
    FEntry->setObjectName(QStringLiteral("edtPassword"));
    layout->addWidget(FEntry);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(kCancelButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    FEntry->setFocus();
}

TPasswordDialog::~TPasswordDialog() { FEntry->clear(); }

std::string TPasswordDialog::TakePassword() {
    QByteArray bytes = FEntry->text().toUtf8();
    std::string password(bytes.constData(), static_cast<size_t>(bytes.size()));
    bytes.fill('\0');
    FEntry->clear();
    return password;
}

namespace {

// The dialog asks until the password is right or the user cancels.
class TDialogPrompt final : public TPasswordPrompt {
public:
    TDialogPrompt(TUiPrompts& prompts, QWidget* owner, const QString& fileName)
        : FPrompts(prompts), FOwner(owner), FFileName(fileName) {}
    bool Ask(std::string& password, bool wrong, std::string& error) override {
        (void)error;
        // A wrong answer is said so before the question comes again.
        if (wrong) FPrompts.ErrorBox(FOwner, FromCp932(kMsgPasswordWrong));
        return FPrompts.AskPassword(FOwner, FFileName, password);
    }
    bool AsksAgain() const override { return true; }

private:
    TUiPrompts& FPrompts;
    QWidget* FOwner;
    QString FFileName;
};

}  // namespace

std::unique_ptr<TPDFAnalyst> LoadDocumentWithPassword(const std::string& path, bool wideReading, TUiPrompts& prompts,
                                                      QWidget* owner, const QString& fileName) {
    auto analyst = std::make_unique<TPDFAnalyst>();
    TDialogPrompt prompt(prompts, owner, fileName);
    std::string error;
    if (!LoadDocument(*analyst, path, {.WideReading = wideReading}, &prompt, error)) return nullptr;
    return analyst;
}

}  // namespace pq
