// The password flow of the window: the dialog, and the opening of an
// encrypted document through the prompts, answered by a stand-in.

#include <QApplication>
#include <QLineEdit>
#include <QtTest>
#include <memory>

#include "AppTexts.h"
#include "PasswordDialog.h"
#include "PdfBuilder.h"
#include "UiPrompts.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;
using pqtest::PdfBuilder;

namespace {

class PasswordPrompts : public TUiPrompts {
public:
    // One answer per question; past the last one the user cancels.
    QStringList Answers;
    int Asked = 0;
    QStringList Errors;

    bool ExecuteOpenDialog(TOpenDialogEx&) override { return false; }
    bool ExecuteSaveDialog(TSaveDialogEx&) override { return false; }
    void ErrorBox(QWidget*, const QString& text) override { Errors << text; }
    void ShowMessage(QWidget*, const QString&) override {}
    void ShellOpen(QWidget*, const QUrl&) override {}
    bool AskPassword(QWidget*, const QString&, std::string& password) override {
        if (Asked >= Answers.size()) return false;
        password = Answers[Asked++].toStdString();
        return true;
    }
};

// A one-page document encrypted by qpdf with AES-128 (revision 4): user
// password "user", owner password "owner"; with kOpenDictionary the empty
// user password opens it.
const char kUserDictionary[] =
    "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 /O "
    "<0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671> /P -4 /R 4 /StmF /StdCF /StrF /StdCF /U "
    "<45e6f667461935640b345e7db566906c0122456a91bae5134273a6db134c87c4> /V 4 >>";
const char kOpenDictionary[] =
    "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 /O "
    "<437a5081ad2f78b3c6fbd1cda480e0e4bcc67fec8c3d98c096c624685bb89ebe> /P -4 /R 4 /StmF /StdCF /StrF /StdCF /U "
    "<781d8c0a163454a2def311a727a99e670122456a91bae5134273a6db134c87c4> /V 4 >>";

std::string EncryptedFile(const char* dictionary) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        .Obj(9, dictionary)
        .Xref("/Root 1 0 R /Encrypt 9 0 R /ID [<066c4f3346a7c879fc4ae4dea91dabd3><00>]");
    return pqtest::WriteTemp("encrypted-window.pdf", b.Build());
}

}  // namespace

class PasswordTest : public QObject {
    Q_OBJECT
private slots:
    void dialogMasksAndHandsOverTheText() {
        TPasswordDialog dialog(nullptr, QStringLiteral("doc.pdf"));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8(kPasswordCaption));
        QCOMPARE(dialog.Entry()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(dialog.Entry(), QStringLiteral("p"));
        dialog.Entry()->insert(QString::fromUtf8("ässwort"));
        QCOMPARE(dialog.TakePassword(), std::string("p\xC3\xA4sswort"));
        QVERIFY(dialog.Entry()->text().isEmpty());
    }

    void passwordFlow_data() {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("dictionary");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("wrongMessages");
        QTest::newRow("user password after a wrong one")
            << true << QString(kUserDictionary) << QStringList{"wrong", "user"} << true << 2 << 1;
        QTest::newRow("owner password") << true << QString(kUserDictionary) << QStringList{"owner"} << true << 1 << 0;
        QTest::newRow("cancelled after a wrong one")
            << true << QString(kUserDictionary) << QStringList{"wrong"} << false << 1 << 1;
        QTest::newRow("empty user password asks nothing")
            << true << QString(kOpenDictionary) << QStringList{} << true << 0 << 0;
        QTest::newRow("classic reading asks nothing")
            << false << QString(kUserDictionary) << QStringList{"user"} << true << 0 << 0;
    }

    void passwordFlow() {
        QFETCH(bool, wide);
        QFETCH(QString, dictionary);
        QFETCH(QStringList, answers);
        QFETCH(bool, opens);
        QFETCH(int, asked);
        QFETCH(int, wrongMessages);
        PasswordPrompts prompts;
        prompts.Answers = answers;
        const std::string path = EncryptedFile(dictionary.toStdString().c_str());
        auto analyst = LoadDocumentWithPassword(path, wide, prompts, nullptr, QStringLiteral("doc.pdf"));
        QCOMPARE(analyst != nullptr, opens);
        QCOMPARE(prompts.Asked, asked);
        QCOMPARE(prompts.Errors.size(), wrongMessages);
        for (const QString& e : prompts.Errors) QCOMPARE(e, FromCp932(kMsgPasswordWrong));
        if (!analyst) return;
        QVERIFY(analyst->Objects().Encrypted());
        // Only the wide reading unlocks the content; the classic one keeps
        // the refusal to the window.
        QCOMPARE(analyst->ContentReadable(), wide);
        QCOMPARE(analyst->Pages().PageCount(), 1);
    }

    void damagedFilesStillRaise() {
        PasswordPrompts prompts;
        const std::string path = pqtest::WriteTemp("not-a-pdf.pdf", "nothing here");
        QVERIFY_THROWS_EXCEPTION(Exception, LoadDocumentWithPassword(path, true, prompts, nullptr, QString()));
        QCOMPARE(prompts.Asked, 0);
    }
};

QTEST_MAIN(PasswordTest)
#include "password_test.moc"
