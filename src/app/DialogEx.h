#pragma once
// The program's open and save dialogs: the toolkit's file dialog with a
// Windows-style filter text ("description|pattern|..."), a default
// extension, a file name that also remembers the folder, the overwrite
// question as an option, and a Help button with its own caption and event.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

namespace pq {

enum TOpenOption : unsigned {
    ofOverwritePrompt = 0x01,  // ask before replacing an existing file (the save command asks)
    ofHideReadOnly = 0x02,     // no "open read-only" check box (there is none here)
    ofEnableSizing = 0x04,     // resizable (always, here)
    ofShowHelp = 0x08,         // show the Help button
};

class TOpenDialogEx : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialogEx(QWidget* owner);

    QString Filter;
    QString DefaultExt;  // with or without the leading dot
    QString FileName;    // in: name or path offered; out: the path chosen
    QString InitialDir;
    QString Title;
    unsigned Options = ofHideReadOnly | ofEnableSizing;

    QString HelpText;
    std::function<void(QObject* sender)> OnHelp;

    // Shows the dialog modally; true when the user confirmed a file name,
    // which is then in FileName.
    virtual bool Execute();
    void DoHelp();

    // "PDF - Portable Document Format|*.pdf" as name filters of the toolkit;
    // "*.*" means every file, as it does on Windows.
    static QStringList NameFilters(const QString& filter);

    // The dialog while Execute runs, for whoever needs to reach it.
    QFileDialog* ActiveDialog() const { return FActive; }

protected:
    bool Run(bool save);

private:
    QWidget* FOwner;
    QString FLastFolder;
    QFileDialog* FActive = nullptr;
};

class TSaveDialogEx : public TOpenDialogEx {
    Q_OBJECT
public:
    explicit TSaveDialogEx(QWidget* owner) : TOpenDialogEx(owner) {}
    bool Execute() override;
};

}  // namespace pq
