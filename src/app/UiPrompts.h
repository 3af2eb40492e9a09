#pragma once
// Everything the main window asks of the user or of the desktop goes through
// this interface, so that the window logic runs without modal loops when a
// test answers in the user's place.

#include <QString>
#include <string>

class QUrl;
class QWidget;

namespace pq {

class TOpenDialogEx;
class TSaveDialogEx;

class TUiPrompts {
public:
    virtual ~TUiPrompts() = default;
    // Runs the dialog; true when the user confirmed a file name.
    virtual bool ExecuteOpenDialog(TOpenDialogEx& dialog) = 0;
    virtual bool ExecuteSaveDialog(TSaveDialogEx& dialog) = 0;
    // A message box with the caption "Error", the error icon and OK.
    virtual void ErrorBox(QWidget* owner, const QString& text) = 0;
    // The simple message dialog: the application title as caption, OK.
    virtual void ShowMessage(QWidget* owner, const QString& text) = 0;
    // The shell's "open" of a file or a web address; the result is ignored.
    virtual void ShellOpen(QWidget* owner, const QUrl& url) = 0;
    // Whether the existing file at path may be replaced: asked after the
    // save dialog, once the file is known to be writable, so that a file
    // that cannot be replaced is not offered for replacing.
    virtual bool ConfirmOverwrite(QWidget* owner, const QString& path) {
        (void)owner;
        (void)path;
        return true;
    }
    // The password of an encrypted document (UTF-8 bytes, which the caller
    // wipes); false when the user cancelled. Without a dialog, nothing is
    // known and the document stays closed.
    virtual bool AskPassword(QWidget* owner, const QString& fileName, std::string& password) {
        (void)owner;
        (void)fileName;
        (void)password;
        return false;
    }
};

// The real dialogs, message boxes and desktop services.
class TQtPrompts : public TUiPrompts {
public:
    bool ExecuteOpenDialog(TOpenDialogEx& dialog) override;
    bool ExecuteSaveDialog(TSaveDialogEx& dialog) override;
    void ErrorBox(QWidget* owner, const QString& text) override;
    void ShowMessage(QWidget* owner, const QString& text) override;
    void ShellOpen(QWidget* owner, const QUrl& url) override;
    bool ConfirmOverwrite(QWidget* owner, const QString& path) override;
    bool AskPassword(QWidget* owner, const QString& fileName, std::string& password) override;
};

}  // namespace pq
