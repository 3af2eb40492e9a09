#include "frm_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QSaveFile>
#include <QSettings>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "AppLook.h"
#include "AppTexts.h"
#include "Exceptions.h"
#include "FileNames.h"
#include "FileWritable.h"
#include "FontPane.h"
#include "ListLogic.h"
#include "PasswordDialog.h"
#include "Texts.h"
#include "frm_Prog.h"
#include "m_Link.h"

namespace pq {
namespace {

constexpr int kClientWidth = 588;
constexpr int kClientHeight = 343;
constexpr int kCoolBarHeight = 28;
constexpr int kStatusBarHeight = 19;
// The longest dropped path taken, in bytes, as the drop buffer allows.
constexpr qsizetype kMaxDroppedPath = 2079;

// A flat toolbar's separator: 8 pixels with an etched line in the middle.
class TToolSeparator : public QWidget {
public:
    explicit TToolSeparator(QWidget* parent) : QWidget(parent) { setFixedSize(8, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int x = width() / 2 - 1;
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(x, 2, x, height() - 3);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(x + 1, 2, x + 1, height() - 3);
    }
};

// A status bar with Windows-style panels: fixed widths from the left, the
// last panel reaching to the right edge with the size grip drawn over its
// corner.
class TStatusBar : public QStatusBar {
public:
    TStatusBar(QWidget* parent, std::array<QLabel*, 3>& panels) : QStatusBar(parent), FPanels(panels) {
        for (size_t i = 0; i < panels.size(); ++i) {
            panels[i] = new QLabel(this);
            panels[i]->setFrameStyle(i == 0 ? QFrame::NoFrame : (QFrame::Panel | QFrame::Sunken));
            panels[i]->setIndent(2);
        }
        setSizeGripEnabled(true);
        if (auto* grip = findChild<QSizeGrip*>()) grip->raise();
        LayoutPanels();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QStatusBar::resizeEvent(event);
        LayoutPanels();
    }

private:
    void LayoutPanels() {
        const int h = height();
        FPanels[0]->setGeometry(0, 0, 300, h);
        FPanels[1]->setGeometry(300, 0, 150, h);
        FPanels[2]->setGeometry(450, 0, std::max(100, width() - 450), h);
    }

    std::array<QLabel*, 3>& FPanels;
};

std::string LocalBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The text from the last "." of the file name on, lower-cased.
QString ExtensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// An existing file is written in place: replacing it through a temporary
// file would give it a new identity (a hard link would keep the old bytes,
// the owner would become whoever saved) and fail in a folder the user may
// not write although the file itself is writable. A new file is made
// through a temporary file in the same folder, so that a failed save
// leaves no partial file behind.
void WriteWholeFile(const QString& fileName, const std::string& bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    if (QFileInfo::exists(fileName)) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw EFCreateError(LocalBytes(fileName));
        const bool written = file.write(bytes.data(), size) == size && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) throw EFCreateError(LocalBytes(fileName));
        return;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) throw EFCreateError(LocalBytes(fileName));
    if (file.write(bytes.data(), size) != size) {
        file.cancelWriting();
        throw EFCreateError(LocalBytes(fileName));
    }
    if (!file.commit()) throw EFCreateError(LocalBytes(fileName));
}

}  // namespace

// --- Rows -----------------------------------------------------------------

TFontListItem::TFontListItem(TfrmMain& owner, const TFontRowTexts& texts, const TPDFFontResource* data)
    : QTreeWidgetItem(UserType), FOwner(owner), FTexts(texts), FData(data) {
    for (int column = 0; column < static_cast<int>(texts.size()); ++column)
        setText(column, FromCp932(texts[static_cast<size_t>(column)]));
}

bool TFontListItem::operator<(const QTreeWidgetItem& other) const {
    return FOwner.ListView1Compare(*this, static_cast<const TFontListItem&>(other)) < 0;
}

// --- Construction ---------------------------------------------------------

TfrmMain::TfrmMain(TUiPrompts* prompts, const QString& iniFileName) : QMainWindow(nullptr) {
    if (!prompts) {
        FOwnPrompts = std::make_unique<TQtPrompts>();
        prompts = FOwnPrompts.get();
    }
    FPrompts = prompts;
    FIniFileName = iniFileName.isEmpty() ? IniFileNameFor(QCoreApplication::applicationFilePath()) : iniFileName;

    setObjectName(QStringLiteral("frmMain"));
    setFont(FormFont());
    setAttribute(Qt::WA_WindowPropagation);  // the menus use the window's font too
    setWindowIcon(ProgramIcon());
    BuildMenu();
    BuildToolBar();
    BuildList();
    BuildStatusBar();
    FontPane = new TFontPane(this);
    addDockWidget(Qt::BottomDockWidgetArea, FontPane);
    // The client area leaves out the menu bar, as it does on Windows.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // FormDestroy: the dialogs, then the document, then the records; the
    // rows go first, as they point at the records.
    FOpenDialog.reset();
    FSaveDialog.reset();
    FAnalyst.reset();
    ClearRows();
    FFontList.reset();
}

void TfrmMain::BuildMenu() {
    File1 = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    PDF1 = File1->addAction(ImageList1(0), QStringLiteral("ファイルを開く"));
    PDF1->setStatusTip(QStringLiteral("PDFファイルを開く"));
    PDF1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(PDF1, &QAction::triggered, this, &TfrmMain::ToolButton1Click);
    actWideReading = File1->addAction(QStringLiteral("PDF 1.5以降も開く(&W)"));
    actWideReading->setStatusTip(
        QStringLiteral("PDF 1.5～2.0 (相互参照ストリーム、オブジェクトストリーム) と暗号化されたファイルも開く"));
    actWideReading->setCheckable(true);
    N1 = File1->addSeparator();
    Exit1 = File1->addAction(QStringLiteral("アプリケーションの終了(&E)"));
    Exit1->setStatusTip(QStringLiteral("アプリケーションの終了"));
    Exit1->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);

    Help1 = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    Contents1 = Help1->addAction(QStringLiteral("ReadMe.txt"));
    Contents1->setStatusTip(QStringLiteral("ヘルプファイルを開く"));
    Contents1->setShortcut(QKeySequence(Qt::Key_F1));
    connect(Contents1, &QAction::triggered, this, &TfrmMain::Contents1Click);
    N3 = Help1->addSeparator();
    GoHome = Help1->addAction(ImageList1(3), QStringLiteral("最新版の入手"));
    GoHome->setStatusTip(QStringLiteral("最新版を入手する"));
    connect(GoHome, &QAction::triggered, this, &TfrmMain::GoHomeClick);
}

void TfrmMain::BuildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setFixedHeight(kCoolBarHeight);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    auto button = [this](QAction* action, const QString& hint) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
        if (QWidget* w = ToolBar1->widgetForAction(action)) w->setFixedSize(24, 22);
    };
    ToolButton1 = ToolBar1->addAction(ImageList1(0), QString());
    button(ToolButton1, QStringLiteral("ファイルを開く"));
    connect(ToolButton1, &QAction::triggered, this, &TfrmMain::ToolButton1Click);
    ToolBar1->addWidget(new TToolSeparator(ToolBar1));  // ToolButton5
    ToolButton3 = ToolBar1->addAction(ImageList1(2), QString());
    button(ToolButton3, QStringLiteral("ヘルプ"));
    connect(ToolButton3, &QAction::triggered, this, &TfrmMain::Contents1Click);
    ToolBar1->addWidget(new TToolSeparator(ToolBar1));  // ToolButton13
    ToolButton4 = ToolBar1->addAction(ImageList1(3), QString());
    button(ToolButton4, QStringLiteral("ホームページへ"));
    connect(ToolButton4, &QAction::triggered, this, &TfrmMain::GoHomeClick);
    ToolBar1->addWidget(new TToolSeparator(ToolBar1));  // ToolButton2

    auto speedButton = [this](const QString& caption, const QIcon& glyph, int width) {
        auto* b = new QToolButton(ToolBar1);
        b->setText(caption);
        b->setIcon(glyph);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFixedSize(width, 22);
        b->setEnabled(false);
        ToolBar1->addWidget(b);
        return b;
    };
    SpeedButton2 = speedButton(QStringLiteral("埋めこまれたフォントファイルの保存"), FontFileGlyph(), 217);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmMain::SpeedButton2Click);
    SpeedButton1 = speedButton(QStringLiteral(" CMapファイルの保存"), CMapGlyph(), 144);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmMain::SpeedButton1Click);
    ToolBar1->addWidget(new TToolSeparator(ToolBar1));  // ToolButton6
}

void TfrmMain::BuildList() {
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setFont(ListFont());
    ListView1->setColumnCount(8);
    ListView1->setHeaderLabels({QStringLiteral("ページ"), QStringLiteral("オリジナルフォント"), QStringLiteral("種類"),
                                QStringLiteral("エンコーディング"), QStringLiteral("埋めこみ"), QStringLiteral("CMap"),
                                QStringLiteral("オブジェクト番号"), QStringLiteral("オブジェクト名")});
    const int widths[8] = {50, 150, 65, 120, 70, 50, 120, 120};
    for (int i = 0; i < 8; ++i) ListView1->setColumnWidth(i, widths[i]);
    // The list sorts only on request (ListView1ColumnClick); the toolkit's
    // own sorting would also make the headers unclickable when off.
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSectionsMovable(false);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAllColumnsShowFocus(true);
    // The selection stays visible when the list loses the focus.
    QPalette palette = ListView1->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView1->setPalette(palette);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &TfrmMain::ListView1ColumnClick);
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::ListViewSelectionChanged);
    setCentralWidget(ListView1);
}

void TfrmMain::BuildStatusBar() {
    StatusBar1 = new TStatusBar(this, Panels);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    setStatusBar(StatusBar1);
}

// --- Window events ----------------------------------------------------------

void TfrmMain::FormCreate() {
    FAnalyst.reset();
    FFontList = std::make_unique<TPDFFontResourceList>();
    setWindowTitle(QString::fromUtf8(kMainCaption));
    SetPanel(0, QString());

    FOpenDialog = std::make_unique<TOpenDialogEx>(this);
    FOpenDialog->Filter = QString::fromUtf8(kOpenFilter);
    FSaveDialog = std::make_unique<TSaveDialogEx>(this);
    FSaveDialog->Options |= ofOverwritePrompt;

    setAcceptDrops(true);

    // Used as read, without a check against the screen.
    QSettings ini(FIniFileName, QSettings::IniFormat);
    ini.beginGroup(QString::fromUtf8(kIniSection));
    auto readInteger = [&ini](const char* key) {
        bool ok = false;
        const int value = ini.value(QString::fromUtf8(key)).toString().trimmed().toInt(&ok);
        return ok ? value : kDefaultPosition;
    };
    const int left = readInteger(kIniLeft);
    const int top = readInteger(kIniTop);
    move(left, top);
    ini.endGroup();
    ini.beginGroup(QString::fromUtf8(kIniReadingSection));
    actWideReading->setChecked(ini.value(QString::fromUtf8(kIniWide)).toString().trimmed() == QStringLiteral("1"));
    ini.endGroup();
    // Connected only now, so that reading the setting does not write it.
    connect(actWideReading, &QAction::toggled, this, &TfrmMain::actWideReadingToggled);
}

void TfrmMain::actWideReadingToggled(bool checked) {
    // Kept at once: the choice holds from the next file opened on.
    QSettings ini(FIniFileName, QSettings::IniFormat);
    ini.beginGroup(QString::fromUtf8(kIniReadingSection));
    ini.setValue(QString::fromUtf8(kIniWide), checked ? QStringLiteral("1") : QStringLiteral("0"));
    ini.endGroup();
    ini.sync();
}

void TfrmMain::FormShow() { setWindowTitle(QString::fromUtf8(kMainCaption)); }

void TfrmMain::FormClose() {
    QSettings ini(FIniFileName, QSettings::IniFormat);
    // By default the file is replaced through a temporary one, which fails
    // in a folder the user cannot write although the file is writable.
    ini.setAtomicSyncRequired(false);
    ini.beginGroup(QString::fromUtf8(kIniSection));
    ini.setValue(QString::fromUtf8(kIniLeft), QString::number(x()));
    ini.setValue(QString::fromUtf8(kIniTop), QString::number(y()));
    ini.endGroup();
    ini.sync();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FShown && !event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The window is disabled during a run; a close from outside waits too.
    if (FRunning) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

// Hints of menu items and buttons go to panel 0, which is all the status bar
// shows of them.
bool TfrmMain::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        SetPanel(0, static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    event->acceptProposedAction();
    WMDropFiles(urls.constFirst().toLocalFile());
}

void TfrmMain::WMDropFiles(const QString& path) {
    if (QFile::encodeName(path).size() > kMaxDroppedPath) return;
    setEnabled(false);
    struct Reenable {
        TfrmMain* window;
        ~Reenable() { window->setEnabled(true); }
    } reenable{this};
    OpenDocument(path);
}

// --- Commands ---------------------------------------------------------------

void TfrmMain::ToolButton1Click() {
    if (FPrompts->ExecuteOpenDialog(*FOpenDialog)) OpenDocument(FOpenDialog->FileName);
}

void TfrmMain::Contents1Click() {
    FPrompts->ShellOpen(this, QUrl::fromLocalFile(ReadmeFileFor(QCoreApplication::applicationFilePath())));
}

void TfrmMain::GoHomeClick() { FPrompts->ShellOpen(this, QUrl(QString::fromUtf8(kHomePageUrl))); }

void TfrmMain::Exit1Click() { close(); }

void TfrmMain::OpenDocument(const QString& givenPath) {
    QString path = givenPath;
    if (ExtensionOf(path) == QStringLiteral(".lnk"))
        path = QFile::decodeName(QByteArray::fromStdString(ResolveShortcut(LocalBytes(path))));
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    if (ExtensionOf(path) != QStringLiteral(".pdf")) return;

    // The wider reading opens the file before the current document is let
    // go: a password prompt that is cancelled leaves that document as it was.
    std::unique_ptr<TPDFAnalyst> loaded;
    const char* failure = nullptr;
    if (WideReading()) {
        try {
            loaded = LoadDocumentWithPassword(LocalBytes(path), true, *FPrompts, this, QFileInfo(path).fileName());
            if (!loaded) return;
        } catch (const Exception& e) {
            // An encryption this reader cannot undo is still an encrypted
            // file, not a damaged one.
            failure = IsUnreadableEncryption(e) ? kMsgEncrypted : kMsgDamaged;
        } catch (...) {
            failure = kMsgDamaged;
        }
    }

    setWindowTitle(DocumentCaption(QFileInfo(path).fileName()));
    FAnalyst.reset();
    ClearRows();
    FFontList->Clear();
    SpeedButton1->setEnabled(false);
    SpeedButton2->setEnabled(false);

    if (failure) {
        FAnalyst = std::make_unique<TPDFAnalyst>();
        FPrompts->ErrorBox(this, FromCp932(failure));
        return;
    }
    if (loaded) {
        FAnalyst = std::move(loaded);
        setWindowTitle(windowTitle() + PageInfoCaption(FAnalyst->FPageCount, FAnalyst->FVersion));
        if (FAnalyst->FObjectCount == 0) return;
    } else {
        FAnalyst = std::make_unique<TPDFAnalyst>();
        try {
            FAnalyst->LoadFromFile(LocalBytes(path));
            setWindowTitle(windowTitle() + PageInfoCaption(FAnalyst->FPageCount, FAnalyst->FVersion));
            if (FAnalyst->FObjectCount == 0) return;
        } catch (...) {
            FPrompts->ErrorBox(this, FromCp932(kMsgDamaged));
            return;
        }
    }
    if (!FAnalyst->ContentReadable()) {
        FPrompts->ErrorBox(this, FromCp932(kMsgEncrypted));
        return;
    }
    ListFonts();
}

// --- The listing run ----------------------------------------------------------

void TfrmMain::ListFonts() {
    ClearRows();
    FFontList->Clear();
    SetPanel(1, QString());
    SetPanel(2, QString());

    setEnabled(false);
    FRunning = true;
    FCancel = false;
    if (FProg) FProg->BeginRun();
    QWidget* owner = FProg ? static_cast<QWidget*>(FProg) : this;

    TListingCallbacks callbacks;
    callbacks.OnRow = [this](int32_t pageNumber, const TPDFFontResource& record) { AddFontItem(pageNumber, record); };
    callbacks.OnPageDone = [this](int32_t index, int32_t count) {
        UpdateProgress(0, 100, ProgressPosition(index, count));
        const bool escape = FProg && FProg->EscapePressed();
        return escape || FCancel;
    };
    callbacks.OnError = [this, owner](const std::string&) {
        FlushRows();
        FPrompts->ShowMessage(owner, FromCp932(kMsgWorkError));
    };

    TListingResult result;
    try {
        result = RunFontListing(*FAnalyst, *FFontList, callbacks);
    } catch (...) {
        // The run reports its own errors; this is for what escapes it.
        FlushRows();
        FPrompts->ShowMessage(owner, FromCp932(kMsgWorkError));
    }
    FlushRows();

    if (!result.Cancelled) {
        SetPanel(1, FormatCp932(kFmtDefinedFonts, RowCount()));
        SetPanel(2, FormatCp932(kFmtActualFonts, result.Fonts));
    }
    FRunning = false;
    setEnabled(true);
    if (FProg) FProg->EndRun();
    if (result.Cancelled) {
        ClearRows();
        FFontList->Clear();
        SetPanel(0, FromCp932(kMsgCancelled));
        SetPanel(1, QString());
        SetPanel(2, QString());
    }
}

void TfrmMain::AddFontItem(int32_t pageNumber, const TPDFFontResource& record) {
    FPendingRows.push_back(std::make_unique<TFontListItem>(*this, FontRowTexts(pageNumber, record), &record));
}

void TfrmMain::FlushRows() {
    if (FPendingRows.empty()) return;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(FPendingRows.size()));
    for (auto& row : FPendingRows) rows.append(row.release());
    FPendingRows.clear();
    ListView1->addTopLevelItems(rows);
}

void TfrmMain::UpdateProgress(int32_t minimum, int32_t maximum, int32_t position) {
    QCoreApplication::processEvents();
    if (!FProg) return;
    FProg->ProgressBar1->setRange(minimum, maximum);
    FProg->ProgressBar1->setValue(position);
    FProg->Label1->setText(QStringLiteral("%1/%2").arg(position).arg(maximum));
    FProg->Label1->adjustSize();
}

// --- The list -----------------------------------------------------------------

void TfrmMain::ClearRows() {
    FontPane->ShowFont(nullptr, nullptr);
    FPendingRows.clear();
    FClearing = true;
    ListView1->clear();
    FClearing = false;
}

TFontListItem* TfrmMain::Row(int index) const { return static_cast<TFontListItem*>(ListView1->topLevelItem(index)); }

int TfrmMain::RowCount() const { return ListView1->topLevelItemCount(); }

QString TfrmMain::PanelText(int index) const { return Panels[static_cast<size_t>(index)]->text(); }

void TfrmMain::SetPanel(int index, const QString& text) { Panels[static_cast<size_t>(index)]->setText(text); }

void TfrmMain::ListView1ColumnClick(int column) {
    FSortColumn = column;
    ListView1->sortItems(column, Qt::AscendingOrder);
    FSortDescending = !FSortDescending;
}

int TfrmMain::ListView1Compare(const TFontListItem& row1, const TFontListItem& row2) const {
    int result = 0;
    if (FSortColumn == 0) {
        result = CompareRowTexts(row1.Texts()[0], row2.Texts()[0]);
    } else if (FSortColumn >= 1 && FSortColumn <= 10) {
        // Sub-item FSortColumn - 1, which is text FSortColumn of the row.
        const auto index = static_cast<size_t>(FSortColumn);
        if (index < row1.Texts().size()) result = CompareRowTexts(row1.Texts()[index], row2.Texts()[index]);
    }
    return SortResult(result, FSortDescending);
}

void TfrmMain::ListViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (FClearing) return;
    // The row that lost the selection first, so the buttons follow the new one.
    for (const QModelIndex& index : deselected.indexes())
        if (index.column() == 0) ListView1SelectItem(ListView1->itemFromIndex(index), false);
    for (const QModelIndex& index : selected.indexes())
        if (index.column() == 0) ListView1SelectItem(ListView1->itemFromIndex(index), true);
    FontPane->ShowFont(FAnalyst.get(), SelectedRecord());
}

void TfrmMain::ListView1SelectItem(QTreeWidgetItem* item, bool) {
    SpeedButton1->setEnabled(false);
    SpeedButton2->setEnabled(false);
    if (RowCount() == 0 || !FFontList || !item) return;
    const TPDFFontResource* record = static_cast<TFontListItem*>(item)->Data();
    if (!record || record->FError) return;
    SpeedButton2->setEnabled(record->FEmbedded);
    SpeedButton1->setEnabled(record->HasCMap());
}

const TPDFFontResource* TfrmMain::SelectedRecord() const {
    if (!FFontList || RowCount() == 0) return nullptr;
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) return nullptr;
    return static_cast<TFontListItem*>(selected.constFirst())->Data();
}

// --- Saving ---------------------------------------------------------------------

void TfrmMain::SpeedButton2Click() {
    const TPDFFontResource* record = SelectedRecord();
    if (!record) return;
    try {
        TMemoryStream stream;
        TPDFQuarrier quarrier(FAnalyst.get());
        quarrier.ExtractFontFile(stream, record->FFontFileID);

        std::string head(2, '\0');
        stream.SetPosition(0);
        head.resize(static_cast<size_t>(std::max(0, stream.Read(head.data(), 2))));
        const TSaveDialogSettings settings = FontFileSaveSettings(head);
        FSaveDialog->Filter = QString::fromUtf8(settings.Filter);
        FSaveDialog->DefaultExt = QString::fromUtf8(settings.DefaultExt);
        FSaveDialog->FileName = FromCp932(SafeFileName(record->FBaseFont));
        if (!FPrompts->ExecuteSaveDialog(*FSaveDialog)) return;

        CheckFileWritable(LocalBytes(FSaveDialog->FileName));
        WriteWholeFile(FSaveDialog->FileName, stream.Data());
    } catch (...) {
        FPrompts->ShowMessage(this, FromCp932(kMsgWorkError));
    }
}

void TfrmMain::SpeedButton1Click() {
    const TPDFFontResource* record = SelectedRecord();
    if (!record) return;
    try {
        const TSaveDialogSettings settings = CMapSaveSettings();
        FSaveDialog->Filter = QString::fromUtf8(settings.Filter);
        FSaveDialog->DefaultExt = QString::fromUtf8(settings.DefaultExt);
        FSaveDialog->FileName = FromCp932(SafeFileName(record->FBaseFont));
        if (!FPrompts->ExecuteSaveDialog(*FSaveDialog)) return;

        CheckFileWritable(LocalBytes(FSaveDialog->FileName));
        if (!record->FCMap) throw EFCreateError(LocalBytes(FSaveDialog->FileName));
        WriteWholeFile(FSaveDialog->FileName, record->FCMap->Data());
    } catch (...) {
        FPrompts->ShowMessage(this, FromCp932(kMsgWorkError));
    }
}

}  // namespace pq
