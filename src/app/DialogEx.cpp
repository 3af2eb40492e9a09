#include "DialogEx.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

namespace pq {

TOpenDialogEx::TOpenDialogEx(QWidget* owner) : QObject(owner), HelpText(QStringLiteral("ヘルプ(&H)")), FOwner(owner) {}

QStringList TOpenDialogEx::NameFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
        }
        result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' '));
    }
    return result;
}

void TOpenDialogEx::DoHelp() {
    if (OnHelp) OnHelp(this);
}

bool TOpenDialogEx::Execute() { return Run(false); }

bool TSaveDialogEx::Execute() { return Run(true); }

bool TOpenDialogEx::Run(bool save) {
    QFileDialog dialog(FOwner, Title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = NameFilters(Filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    QString suffix = DefaultExt;
    if (suffix.startsWith(u'.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // The overwrite question of ofOverwritePrompt is the save command's
    // (TUiPrompts::ConfirmOverwrite): it comes after the check that the
    // file can be replaced at all, which the dialog cannot make.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The Help button exists only in the toolkit's own dialog.
    if (Options & ofShowHelp) dialog.setOption(QFileDialog::DontUseNativeDialog, true);

    // A bare name starts in the folder used last (or the initial folder),
    // a path in its own folder.
    const QFileInfo offered(FileName);
    QString folder = InitialDir.isEmpty() ? FLastFolder : InitialDir;
    if (!FileName.isEmpty() && FileName.contains(u'/')) folder = offered.path();
    if (folder.isEmpty()) folder = QDir::currentPath();
    dialog.setDirectory(folder);
    if (!FileName.isEmpty()) dialog.selectFile(offered.fileName());

    if (Options & ofShowHelp) {
        if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
            QPushButton* help = box->addButton(HelpText, QDialogButtonBox::HelpRole);
            connect(help, &QPushButton::clicked, this, &TOpenDialogEx::DoHelp);
        }
    }

    FActive = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    FActive = nullptr;
    if (!accepted) return false;
    FileName = dialog.selectedFiles().constFirst();
    FLastFolder = QFileInfo(FileName).path();
    return true;
}

}  // namespace pq
