#pragma once
// The main window: menu, toolbar, the font list and the status bar; opening
// documents (dialog, drop, shortcut), the font listing run with its progress
// window, sorting, the save buttons and the saved window position. What of
// it needs no window is asked of SortKeys (the order of the rows),
// ListExport (the rows a run gives and their export) and WindowSettings
// (the INI file).

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "DialogEx.h"
#include "FileSave.h"
#include "FontListModel.h"
#include "FontListing.h"
#include "ListExport.h"
#include "RowWriters.h"
#include "SortKeys.h"
#include "UiPrompts.h"
#include "document/PDFAnalyst.h"
#include "fonts/PDFQuarrier.h"

class QItemSelection;
class QLabel;
class QLineEdit;
class QPushButton;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;
class QSplitter;
class QTreeView;

namespace pq {

class TFontPane;
class TfrmMain;
class TfrmProg;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // prompts: who answers dialogs and message boxes (the real ones when
    // none is given); iniFileName: the settings file (beside the
    // executable when empty).
    explicit TfrmMain(TUiPrompts* prompts = nullptr, const QString& iniFileName = QString());
    ~TfrmMain() override;

    // Components.
    QMenu* File1;
    QAction* PDF1;
    QAction* actWideReading;  // checkable: open PDF 1.5 to 2.0 as well
    QMenu* View1;
    QAction* actUniqueRows;  // checkable: one row per font, kept in the INI file
    QAction* actFilter;      // Ctrl+F: shows the filter box
    QAction* actFitColumns;  // columns as wide as the texts shown
    QMenu* mnuRecent;        // the files opened last, newest first, kept in the INI file
    // The saves of SpeedButton2 and SpeedButton1, enabled with them.
    QAction* actSaveFont;
    QAction* actSaveCMap;
    // The list saved as the command line's list prints it.
    QAction* actExportCsv;
    QAction* actExportJson;
    QAction* N1;
    QAction* Exit1;
    QMenu* Help1;
    QAction* Contents1;
    QAction* N3;
    QAction* GoHome;
    QToolBar* ToolBar1;
    QAction* ToolButton1;
    QAction* ToolButton3;
    QAction* ToolButton4;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton1;
    QTreeView* ListView1;
    QAction* actCopy;
    TFontListModel* ListModel;
    // The list and what shows the selected row's font below it.
    QSplitter* ListSplitter;
    // Above the list, shown only when the document needs a word of warning
    // (a rebuilt table, objects the classic reading does not see).
    QWidget* NoticeLine;
    QLabel* NoticeBar;
    QPushButton* btnWideReading;
    // Above the list when asked for: a text that the rows shown must hold.
    QWidget* FilterBar;
    QLineEdit* edtFilter;
    QLabel* lblFilter;  // rows shown of all rows
    // Under the list after a run: the preflight verdict.
    QLabel* lblVerdict;
    QStatusBar* StatusBar1;
    std::array<QLabel*, 3> Panels;
    // The selected font's program and glyphs, docked under the list.
    TFontPane* FontPane;

    // Fields.
    std::unique_ptr<TPDFFontResourceList> FFontList;
    std::unique_ptr<TPDFAnalyst> FAnalyst;
    bool FCancel = false;
    // The most rows a run lists; a run that would list more lists none.
    int32_t FMaxRows = std::numeric_limits<int32_t>::max();
    // Whether a run reads the glyphs the pages draw after the listing; off,
    // the verdict says nothing of them (a benchmark weighs the listing alone).
    bool FReadGlyphs = true;
    std::unique_ptr<TOpenDialogEx> FOpenDialog;
    std::unique_ptr<TSaveDialogEx> FSaveDialog;

    // path: a file-system path as the toolkit gives it.
    void OpenDocument(const QString& path);
    void ListFonts();
    void UpdateProgress(int32_t minimum, int32_t maximum, int32_t position);
    // The first dropped file; the others of a drop are ignored.
    void WMDropFiles(const QString& path);

    int RowCount() const;
    QString RowText(int row, int column) const;
    const TPDFFontResource* RowRecord(int row) const;
    QString PanelText(int index) const;
    void SetPanel(int index, const QString& text);
    QString NoticeText() const;
    // The selected rows, a line each, their cells separated by tabs.
    QString SelectedRowsText() const;
    // The whole list of the last complete run, in the listing's order and
    // whatever the filter shows, as `list` prints the document in format:
    // with the wider reading as `list --annotations --via`, with the classic one
    // as `list --strict`, in the view of one row per font with `--unique`,
    // handed to sink in blocks as it is made.
    void WriteExport(TListFormat format, const TBlockSink& sink) const;
    const QString& IniFileName() const { return FIniFileName; }
    // The column the rows are sorted by and each column's direction.
    const TSortKeys& SortKeys() const { return FSortKeys; }
    // Whether documents are opened with the wider reading (the File menu's
    // checkable item, kept in the INI file).
    bool WideReading() const { return actWideReading->isChecked(); }

    void SetProgressWindow(TfrmProg* window) { FProg = window; }
    TfrmProg* ProgressWindow() const { return FProg; }

public slots:
    void ToolButton1Click();
    void Contents1Click();
    void GoHomeClick();
    void Exit1Click();
    void ListView1ColumnClick(int column);
    void ListView1SelectItem(int row, bool selected);
    void SpeedButton2Click();
    void SpeedButton1Click();
    void actWideReadingToggled(bool checked);
    void CopyRows();
    void actUniqueRowsToggled(bool checked);
    void edtFilterChanged(const QString& text);
    // Asks for a file and saves WriteExport(format) into it.
    void ExportList(TListFormat format);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu();
    void BuildToolBar();
    // The list with the notice line and the filter box above it and the
    // verdict line under it.
    void BuildList();
    void BuildListView();
    void BuildNoticeLine();
    void BuildFilterBar();
    void BuildStatusBar();
    void FormCreate();
    void FormShow();
    void FormClose();
    void AddFontItem(int32_t pageNumber, const TPDFFontResource& record);
    void GiveKeyboardToList();
    // The save buttons and their menu items together.
    void EnableSaves(bool fontFile, bool cmap);
    void FitToScreen();
    // Runs the save dialog as set up and writes what content makes into the
    // file chosen: refused when the file cannot be replaced, then the
    // overwrite question; the status bar says where it went, or why not
    // beside the fixed message. False when nothing was written.
    bool SaveWithDialog(const TContentWriter& content);
    void ClearRows();
    const TPDFFontResource* SelectedRecord() const;
    void SetNotice(const QString& text, bool offerWideReading = false);
    void RememberRecentFile(const QString& path);
    void RebuildRecentMenu();
    void ForgetRecentFile(const QString& path);
    void ShowFilterCount();
    void ListViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

    // The run itself, its rows put into the list: shown is false when the
    // list could not be held whole (none is shown then).
    TListingResult RunListing(const TListingScope& scope, bool& shown);
    // After a run that ended whole: the columns, the exports, the counts
    // and the verdict line, then the glyphs.
    void ShowListed(const TListingResult& result);
    // The callback of a run's pages: the progress window follows them,
    // events are looked at now and then, and true stops the run (Esc, the
    // cancel button).
    std::function<bool(int32_t, int32_t)> PageLook();
    // After a listing, the glyphs the pages draw: read with the progress
    // window up, counted into the verdict line and handed to the pane.
    void ReadGlyphs(const TPrepressCounts& counts, const TListingResult& listed);

    void ShowRows();
    // Each column as wide as its texts, measured on the header, the first
    // rows and the row with the column's longest text; a column the user
    // has resized keeps the width given.
    void FitColumnsToRows();

    // The rows of the last run for either view, put into the list in one go
    // at its end (the view lays out its rows again after every insertion
    // that it sees), with the counts and the error for the export.
    TListedRows FListedRows;
    TSortKeys FSortKeys{TFontListModel::kViaColumn + 1};
    std::unique_ptr<TUiPrompts> FOwnPrompts;
    TUiPrompts* FPrompts;
    QString FIniFileName;
    // The document opened last (listed or refused), read again when the
    // wider reading is switched on.
    QString FDocumentPath;
    QStringList FRecentFiles;
    QPointer<TfrmProg> FProg;
    // Columns the user has resized with the mouse, and whether the mouse
    // is down on the header now.
    std::set<int> FUserSizedColumns;
    bool FHeaderPressed = false;
    bool FShown = false;
    bool FRunning = false;
    bool FClearing = false;
};

}  // namespace pq
