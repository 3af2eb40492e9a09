#pragma once
// The main window: menu, toolbar, the font list and the status bar; opening
// documents (dialog, drop, shortcut), the font listing run with its progress
// window, sorting, the save buttons and the saved window position.

#include <QMainWindow>
#include <QPointer>
#include <QTreeWidgetItem>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "DialogEx.h"
#include "FontListing.h"
#include "PDFAnalyst.h"
#include "PDFQuarrier.h"
#include "UiPrompts.h"

class QItemSelection;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace pq {

class TFontPane;
class TfrmMain;
class TfrmProg;

// One row of the list: its texts in code page 932, as the sort compares
// them, and the record it shows, owned by the main window's font list.
class TFontListItem : public QTreeWidgetItem {
public:
    TFontListItem(TfrmMain& owner, const TFontRowTexts& texts, const TPDFFontResource* data);

    const TFontRowTexts& Texts() const { return FTexts; }
    const TPDFFontResource* Data() const { return FData; }
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    TfrmMain& FOwner;
    TFontRowTexts FTexts;
    const TPDFFontResource* FData;
};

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
    QTreeWidget* ListView1;
    QStatusBar* StatusBar1;
    std::array<QLabel*, 3> Panels;
    // The selected font's program and glyphs, docked under the list.
    TFontPane* FontPane;

    // Fields.
    int32_t FSortColumn = 0;
    bool FSortDescending = false;
    std::unique_ptr<TPDFFontResourceList> FFontList;
    std::unique_ptr<TPDFAnalyst> FAnalyst;
    bool FCancel = false;
    std::unique_ptr<TOpenDialogEx> FOpenDialog;
    std::unique_ptr<TSaveDialogEx> FSaveDialog;

    // path: a file-system path as the toolkit gives it.
    void OpenDocument(const QString& path);
    void ListFonts();
    void UpdateProgress(int32_t minimum, int32_t maximum, int32_t position);
    // The first dropped file; the others of a drop are ignored.
    void WMDropFiles(const QString& path);

    int ListView1Compare(const TFontListItem& row1, const TFontListItem& row2) const;
    TFontListItem* Row(int index) const;
    int RowCount() const;
    QString PanelText(int index) const;
    const QString& IniFileName() const { return FIniFileName; }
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
    void ListView1SelectItem(QTreeWidgetItem* item, bool selected);
    void SpeedButton2Click();
    void SpeedButton1Click();
    void actWideReadingToggled(bool checked);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu();
    void BuildToolBar();
    void BuildList();
    void BuildStatusBar();
    void FormCreate();
    void FormShow();
    void FormClose();
    void AddFontItem(int32_t pageNumber, const TPDFFontResource& record);
    void ClearRows();
    void SetPanel(int index, const QString& text);
    const TPDFFontResource* SelectedRecord() const;
    void ListViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

    void FlushRows();

    // Rows made during a run, put into the list in one go: the list view
    // lays out all its rows again after every insertion that it sees.
    std::vector<std::unique_ptr<TFontListItem>> FPendingRows;
    std::unique_ptr<TUiPrompts> FOwnPrompts;
    TUiPrompts* FPrompts;
    QString FIniFileName;
    QPointer<TfrmProg> FProg;
    bool FShown = false;
    bool FRunning = false;
    bool FClearing = false;
};

}  // namespace pq
