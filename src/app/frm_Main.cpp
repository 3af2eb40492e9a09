#include "frm_Main.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "AppLook.h"
#include "AppTexts.h"
#include "FileNames.h"
#include "FileSave.h"
#include "FileWritable.h"
#include "FontPane.h"
#include "IniFile.h"
#include "ListLogic.h"
#include "PasswordDialog.h"
#include "ReadingHints.h"
#include "StatusBar.h"
#include "ToolSeparator.h"
#include "WindowSettings.h"
#include "frm_Prog.h"
#include "m_Link.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {
namespace {

// Wide enough for the row of a typical font (a subset name, its encoding)
// with the columns sized to their texts.
constexpr int kClientWidth = 800;
constexpr int kClientHeight = 343;
constexpr int kCoolBarHeight = 28;
constexpr int kStatusBarHeight = 19;
// Rows measured from the top of the list when the columns are sized to
// their texts: a screenful and more, at a cost that does not grow with the
// list.
constexpr int kMeasuredRows = 200;
// A run processes events after each of its first pages, then after a page
// when this long has passed since the last look (or the bar moves).
constexpr int32_t kPagesLookedAtEach = 100;
constexpr qint64 kLookInterval = 5'000'000;  // nanoseconds
// The longest dropped path taken, in bytes, as the drop buffer allows.
constexpr qsizetype kMaxDroppedPath = 2079;

// A list that cannot be held whole is not shown in part: its rows go
// before the message, which the memory they free lets come up.
bool WholeListLost(const TErrorIdentity& identity) {
    return identity.Code == TErrorCode::OutOfMemory || identity.Code == TErrorCode::TooManyRows;
}

std::string LocalBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The text from the last "." of the file name on, lower-cased.
QString ExtensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

}  // namespace

// --- Construction ---------------------------------------------------------

TfrmMain::TfrmMain(TUiPrompts* prompts, const QString& iniFileName) : QMainWindow(nullptr) {
    if (!prompts) {
        FOwnPrompts = std::make_unique<TQtPrompts>();
        prompts = FOwnPrompts.get();
    }
    FPrompts = prompts;
    FIniFileName = iniFileName.isEmpty() ? SettingsFileFor(QCoreApplication::applicationFilePath(),
                                                           qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath())
                                         : iniFileName;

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
    // Tab goes from the list to the pane and back: floating, the pane is a
    // window of its own, which the focus chain does not reach.
    ListView1->installEventFilter(this);
    FontPane->Glyphs->installEventFilter(this);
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
    mnuRecent = File1->addMenu(QStringLiteral("最近使ったファイル(&R)"));
    File1->addSeparator();
    // The two saves of the toolbar's buttons, from the keyboard and the
    // menus too (here and in the list's context menu).
    actSaveFont = File1->addAction(FontFileGlyph(), QStringLiteral("埋めこまれたフォントファイルの保存(&S)..."));
    actSaveFont->setStatusTip(QStringLiteral("選択したフォントの埋めこまれたフォントプログラムをファイルに保存する"));
    actSaveFont->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(actSaveFont, &QAction::triggered, this, &TfrmMain::SpeedButton2Click);
    actSaveCMap = File1->addAction(CMapGlyph(), QStringLiteral("CMapファイルの保存(&M)..."));
    actSaveCMap->setStatusTip(QStringLiteral("選択したフォントのCMapをテキストファイルに保存する"));
    actSaveCMap->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(actSaveCMap, &QAction::triggered, this, &TfrmMain::SpeedButton1Click);
    actSaveFont->setEnabled(false);
    actSaveCMap->setEnabled(false);
    File1->addSeparator();
    actExportCsv = File1->addAction(QStringLiteral("CSVで書き出す(&C)..."));
    actExportCsv->setStatusTip(
        QStringLiteral("一覧をCSVファイルに書き出す (コマンドラインの list --format csv と同じ内容)"));
    connect(actExportCsv, &QAction::triggered, this, [this] { ExportList(TListFormat::Csv); });
    actExportJson = File1->addAction(QStringLiteral("JSONで書き出す(&J)..."));
    actExportJson->setStatusTip(
        QStringLiteral("一覧をJSONファイルに書き出す (コマンドラインの list --format json と同じ内容)"));
    connect(actExportJson, &QAction::triggered, this, [this] { ExportList(TListFormat::Json); });
    actExportCsv->setEnabled(false);
    actExportJson->setEnabled(false);
    N1 = File1->addSeparator();
    Exit1 = File1->addAction(QStringLiteral("アプリケーションの終了(&E)"));
    Exit1->setStatusTip(QStringLiteral("アプリケーションの終了"));
    Exit1->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);

    View1 = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    actUniqueRows = View1->addAction(QStringLiteral("フォントごとに1行(&U)"));
    actUniqueRows->setStatusTip(QStringLiteral("フォントごとに1行にまとめ、使われているページを並べる"));
    actUniqueRows->setCheckable(true);
    actFitColumns = View1->addAction(QStringLiteral("列幅を内容に合わせる(&W)"));
    actFitColumns->setStatusTip(QStringLiteral("各列の幅を、表示している行の文字が全部見える幅にする"));
    // Asked for, the columns take their texts' widths again, those the
    // user resized included.
    connect(actFitColumns, &QAction::triggered, this, [this] {
        FUserSizedColumns.clear();
        FitColumnsToRows();
    });
    actFilter = View1->addAction(QStringLiteral("絞り込み(&F)"));
    actFilter->setStatusTip(QStringLiteral("入力した文字を含む行だけを表示する"));
    actFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(actFilter, &QAction::triggered, this, [this] {
        FilterBar->show();
        edtFilter->setFocus();
        edtFilter->selectAll();
    });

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
    BuildListView();
    BuildNoticeLine();
    ListSplitter = new QSplitter(Qt::Vertical, this);
    ListSplitter->setObjectName(QStringLiteral("ListSplitter"));
    ListSplitter->setChildrenCollapsible(false);
    ListSplitter->addWidget(ListView1);
    ListSplitter->setStretchFactor(0, 1);
    BuildFilterBar();

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(NoticeLine);
    layout->addWidget(FilterBar);
    layout->addWidget(ListSplitter, 1);
    lblVerdict = new QLabel(this);
    lblVerdict->setObjectName(QStringLiteral("lblVerdict"));
    lblVerdict->setMargin(2);
    lblVerdict->hide();
    layout->addWidget(lblVerdict);
    setCentralWidget(client);
}

void TfrmMain::BuildListView() {
    ListModel = new TFontListModel(this);
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setFont(ListFont());
    ListView1->setModel(ListModel);
    const int widths[TFontListModel::kColumnCount] = {50, 150, 65, 120, 70, 50, 120, 120};
    for (int i = 0; i < TFontListModel::kColumnCount; ++i) ListView1->setColumnWidth(i, widths[i]);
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
    // A width the user gives a column with the mouse is kept from then on.
    ListView1->header()->viewport()->installEventFilter(this);
    connect(ListView1->header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (FHeaderPressed) FUserSizedColumns.insert(column);
    });
    // Ctrl+C and the list's context menu copy the selected row as the
    // command line's TSV has it, for a mail or a spreadsheet.
    actCopy = new QAction(QStringLiteral("コピー(&C)"), ListView1);
    actCopy->setShortcut(QKeySequence::Copy);
    actCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actCopy->setStatusTip(QStringLiteral("選択した行をタブ区切りでクリップボードにコピーする"));
    connect(actCopy, &QAction::triggered, this, &TfrmMain::CopyRows);
    ListView1->addAction(actCopy);
    auto* separator = new QAction(ListView1);
    separator->setSeparator(true);
    ListView1->addAction(separator);
    ListView1->addAction(actSaveFont);
    ListView1->addAction(actSaveCMap);
    ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::ListViewSelectionChanged);
}

void TfrmMain::BuildNoticeLine() {
    NoticeLine = new QWidget(this);
    NoticeLine->setObjectName(QStringLiteral("NoticeLine"));
    NoticeLine->setAttribute(Qt::WA_StyledBackground);
    NoticeLine->setStyleSheet(
        QStringLiteral("#NoticeLine { background: #fff4c2; border-bottom: 1px solid #c8b560; }"
                       "#NoticeBar { color: #000; }"));
    auto* noticeLayout = new QHBoxLayout(NoticeLine);
    noticeLayout->setContentsMargins(0, 0, 4, 0);
    NoticeBar = new QLabel(NoticeLine);
    NoticeBar->setObjectName(QStringLiteral("NoticeBar"));
    NoticeBar->setWordWrap(true);
    NoticeBar->setMargin(4);
    noticeLayout->addWidget(NoticeBar, 1);
    // A refusal of the classic reading that the wider one would open
    // offers it here in one click: it switches the reading on, which reads
    // the file again.
    btnWideReading = new QPushButton(QStringLiteral("「PDF 1.5以降も開く」で開き直す"), NoticeLine);
    btnWideReading->setObjectName(QStringLiteral("btnWideReading"));
    btnWideReading->hide();
    connect(btnWideReading, &QPushButton::clicked, this, [this] { actWideReading->setChecked(true); });
    noticeLayout->addWidget(btnWideReading, 0, Qt::AlignVCenter);
    NoticeLine->hide();
}

void TfrmMain::BuildFilterBar() {
    // Hidden until asked for (Ctrl+F), so the list keeps its place; Esc
    // in the box clears it and hides it again.
    FilterBar = new QWidget(this);
    auto* filterLayout = new QHBoxLayout(FilterBar);
    filterLayout->setContentsMargins(4, 2, 4, 2);
    edtFilter = new QLineEdit(FilterBar);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(QStringLiteral("絞り込む文字 (フォント名、種類、ページなど)"));
    edtFilter->setClearButtonEnabled(true);
    edtFilter->installEventFilter(this);
    lblFilter = new QLabel(FilterBar);
    filterLayout->addWidget(new QLabel(QStringLiteral("絞り込み :"), FilterBar));
    filterLayout->addWidget(edtFilter, 1);
    filterLayout->addWidget(lblFilter);
    FilterBar->hide();
    connect(edtFilter, &QLineEdit::textChanged, this, &TfrmMain::edtFilterChanged);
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
    // The dialogs' titles are the commands that run them, in the window's
    // language (the toolkit's own would be its default text).
    FOpenDialog->Title = QStringLiteral("PDFファイルを開く");
    FSaveDialog = std::make_unique<TSaveDialogEx>(this);
    FSaveDialog->Options |= ofOverwritePrompt;

    setAcceptDrops(true);

    // The place is used as read, then the size fitted to the screen.
    const TWindowSettings settings = ReadWindowSettings(FIniFileName);
    if (settings.Size.isValid()) resize(settings.Size);
    setGeometry(QRect(settings.Place, size()));
    FitToScreen();
    actWideReading->setChecked(settings.WideReading);
    FRecentFiles = settings.RecentFiles;
    RebuildRecentMenu();
    actUniqueRows->setChecked(settings.UniqueRows);
    // Connected only now, so that reading the settings does not write them.
    connect(actWideReading, &QAction::toggled, this, &TfrmMain::actWideReadingToggled);
    connect(actUniqueRows, &QAction::toggled, this, &TfrmMain::actUniqueRowsToggled);
}

void TfrmMain::actWideReadingToggled(bool checked) {
    WriteWideReading(FIniFileName, checked);
    // Either way the document at hand is read again: the list shown is
    // always the one of the reading the menu says.
    if (!FDocumentPath.isEmpty() && !FRunning) OpenDocument(FDocumentPath);
}

void TfrmMain::FitToScreen() {
    const QRect placed = geometry();
    const QScreen* screen = QGuiApplication::screenAt(placed.topLeft());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize fitted = FittedToScreen(placed, screen->availableGeometry());
    if (fitted != placed.size()) resize(fitted);
}

void TfrmMain::FormShow() { setWindowTitle(QString::fromUtf8(kMainCaption)); }

void TfrmMain::FormClose() {
    // The client area's place, as FormCreate puts it back: the frame's
    // place is the window manager's, who adds its frame around a window
    // placed at a point, so a frame position written and read again moves
    // the window by the frame's width at every start.
    WriteWindowPlace(FIniFileName, isMaximized() || isFullScreen() ? normalGeometry() : geometry());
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
        ~Reenable() {
            window->setEnabled(true);
            window->GiveKeyboardToList();
        }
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
    FDocumentPath = path;
    RememberRecentFile(path);
    FAnalyst.reset();
    ClearRows();
    FFontList->Clear();
    EnableSaves(false, false);
    SetNotice(QString());
    lblVerdict->hide();
    // The counts go with the rows they counted, whether this file lists or not.
    SetPanel(1, QString());
    SetPanel(2, QString());

    // The message box keeps its fixed text; when the wider reading would
    // open the file, the notice line above the list says why the classic
    // one refused it and offers the wider one.
    auto refuse = [this, &path](const char* message) {
        // A file that fails to open is not offered again.
        ForgetRecentFile(path);
        if (!WideReading()) {
            const TWideProbe wide = ProbeWideReading(LocalBytes(path));
            if (wide.Opens) SetNotice(RefusalNotice(wide), true);
        }
        FPrompts->ErrorBox(this, FromCp932(message));
    };
    if (failure) {
        FAnalyst = std::make_unique<TPDFAnalyst>();
        refuse(failure);
        return;
    }
    TWideProbe probe;
    if (loaded) {
        FAnalyst = std::move(loaded);
    } else {
        FAnalyst = std::make_unique<TPDFAnalyst>();
        try {
            FAnalyst->LoadFromFile(LocalBytes(path));
        } catch (...) {
            refuse(kMsgDamaged);
            return;
        }
    }
    const TDocumentFacts facts = FAnalyst->Facts();
    setWindowTitle(windowTitle() + PageInfoCaption(facts.PageCount, facts.Version));
    if (facts.ObjectCount == 0) return;
    if (!FAnalyst->ContentReadable()) {
        refuse(kMsgEncrypted);
        return;
    }
    // Objects the classic reading cannot see make a list that looks
    // complete and is not.
    if (!facts.WideReading) probe = ProbeWideReading(LocalBytes(path));
    SetNotice(ReadingNotice(*FAnalyst, probe));
    ListFonts();
}

void TfrmMain::RememberRecentFile(const QString& path) {
    pq::RememberRecentFile(FRecentFiles, path);
    WriteRecentFiles(FIniFileName, FRecentFiles);
    RebuildRecentMenu();
}

void TfrmMain::ForgetRecentFile(const QString& path) {
    if (!pq::ForgetRecentFile(FRecentFiles, path)) return;
    WriteRecentFiles(FIniFileName, FRecentFiles);
    RebuildRecentMenu();
}

void TfrmMain::RebuildRecentMenu() {
    mnuRecent->clear();
    mnuRecent->setToolTipsVisible(true);
    for (qsizetype i = 0; i < FRecentFiles.size(); ++i) {
        const QString file = FRecentFiles[i];
        const QFileInfo info(file);
        QAction* action = mnuRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(info.fileName()));
        action->setStatusTip(file);
        // Two files of one name tell apart by their folders.
        action->setToolTip(QDir::toNativeSeparators(info.absolutePath()));
        // A file gone since opens nothing, as any path that names no file,
        // and is offered no more.
        connect(action, &QAction::triggered, this, [this, file] {
            if (!QFileInfo(file).isFile()) {
                ForgetRecentFile(file);
                return;
            }
            OpenDocument(file);
        });
    }
    mnuRecent->setEnabled(!FRecentFiles.isEmpty());
}

void TfrmMain::edtFilterChanged(const QString& text) {
    // The rows change under the buttons, which follow a selection no more.
    EnableSaves(false, false);
    FClearing = true;
    ListModel->SetFilter(text);
    FClearing = false;
    ShowFilterCount();
}

void TfrmMain::ShowFilterCount() {
    lblFilter->setText(ListModel->Filter().isEmpty()
                           ? QString()
                           : QStringLiteral("%1 / %2 行").arg(ListModel->Count()).arg(ListModel->TotalCount()));
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1->header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            FHeaderPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            FHeaderPressed = false;
        return QMainWindow::eventFilter(watched, event);
    }
    if ((watched == ListView1 || watched == FontPane->Glyphs) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (tab && FontPane->isFloating() && FontPane->isVisible()) {
            QWidget* to = watched == ListView1 ? static_cast<QWidget*>(FontPane->Glyphs) : ListView1;
            to->window()->activateWindow();
            to->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // Esc in the box belongs to the box, not to the window's Exit command.
    if (watched == edtFilter && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            edtFilter->clear();
            FilterBar->hide();
            ListView1->setFocus();
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::SetNotice(const QString& text, bool offerWideReading) {
    NoticeBar->setText(text);
    btnWideReading->setVisible(offerWideReading);
    NoticeLine->setHidden(text.isEmpty());
}

// --- The listing run ----------------------------------------------------------

void TfrmMain::ListFonts() {
    lblVerdict->hide();
    ClearRows();
    FFontList->Clear();
    SetPanel(1, QString());
    SetPanel(2, QString());

    setEnabled(false);
    FRunning = true;
    FCancel = false;
    if (FProg) FProg->BeginRun();
    const bool annotations = FAnalyst->Facts().WideReading;
    ListModel->SetAnnotationColumn(annotations);
    if (annotations) {
        ListView1->setColumnWidth(TFontListModel::kAnnotationColumn, 50);
        ListView1->setColumnWidth(TFontListModel::kViaColumn, 90);
    }
    bool shown = true;
    const TListingResult result = RunListing(WindowListingScope(annotations, FMaxRows), shown);
    if (!shown) {
        const bool tooMany = result.ErrorIdentity.Code == TErrorCode::TooManyRows;
        ClearRows();
        FFontList->Clear();
        FRunning = false;
        setEnabled(true);
        if (FProg) FProg->EndRun();
        // The reason, where the hints and the cancel notice go.
        SetPanel(0, FromCp932(tooMany ? kMsgTooManyRows : kMsgOutOfMemory) + QString::fromUtf8(kListNotShown));
        GiveKeyboardToList();
        return;
    }

    FListedRows.SetResult(result);
    if (!result.Cancelled) ShowListed(result);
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
    GiveKeyboardToList();
}

TListingResult TfrmMain::RunListing(const TListingScope& scope, bool& shown) {
    QWidget* owner = FProg ? static_cast<QWidget*>(FProg) : this;
    TListingCallbacks callbacks;
    callbacks.OnRow = [this](int32_t pageNumber, const TPDFFontResource& record) { AddFontItem(pageNumber, record); };
    callbacks.OnReference = [this](int32_t pageNumber, int32_t objectNumber, const TPDFFontResource& record) {
        FListedRows.AddToGroup(pageNumber, objectNumber, record);
    };
    callbacks.OnPageDone = PageLook();
    callbacks.OnError = [this, owner](const std::string&, const TErrorIdentity& identity) {
        if (WholeListLost(identity)) {
            ClearRows();
            FFontList->Clear();
        } else {
            ShowRows();
        }
        FPrompts->ShowMessage(owner, FromCp932(kMsgWorkError));
    };

    TListingResult result;
    shown = true;
    try {
        result = RunFontListing(*FAnalyst, *FFontList, callbacks, scope);
        if (result.Failed && WholeListLost(result.ErrorIdentity)) shown = false;
    } catch (const std::exception& e) {
        // The run reports its own errors; this is for what escapes it.
        result.Failed = true;
        result.ErrorIdentity = IdentityOf(e);
        shown = !WholeListLost(result.ErrorIdentity);
        if (shown) ShowRows();
        FPrompts->ShowMessage(owner, FromCp932(kMsgWorkError));
    }
    if (!shown) return result;
    try {
        ShowRows();
    } catch (const std::bad_alloc&) {
        result.Failed = true;
        result.ErrorIdentity = {TErrorCode::OutOfMemory};
        shown = false;
        FPrompts->ShowMessage(owner, FromCp932(kMsgWorkError));
    }
    return result;
}

void TfrmMain::ShowListed(const TListingResult& result) {
    FitColumnsToRows();
    actExportCsv->setEnabled(true);
    actExportJson->setEnabled(true);
    // The CMaps and licences are read after the run, each font object
    // once; without the data to judge them the line tells the rest.
    TPrepressCounts counts;
    try {
        counts = CountPrepressFaults(*FAnalyst, ListModel->AllRows().Records());
    } catch (const std::exception&) {
    }
    lblVerdict->setText(PreflightVerdict(*ListModel, counts));
    lblVerdict->show();
    SetPanel(1, FormatCp932(kFmtDefinedFonts, static_cast<int>(FListedRows.ReferenceRows()->Size())));
    SetPanel(2, FormatCp932(kFmtActualFonts, result.Fonts));
    // What the pages draw, a phase of its own after the list is shown:
    // it reads every content stream, which the listing never does.
    ReadGlyphs(counts, result);
}

std::function<bool(int32_t, int32_t)> TfrmMain::PageLook() {
    // The pages label is laid out anew for every text it gets: on a long
    // document it follows the bar, and the clock, not every page.
    struct TLook {
        QElapsedTimer PagesShown, EventsSeen;
        int32_t PagesPosition = -1;
    };
    auto look = std::make_shared<TLook>();
    look->PagesShown.start();
    look->EventsSeen.start();
    return [this, look](int32_t index, int32_t count) {
        const int32_t position = ProgressPosition(index, count);
        // Events are processed after every page while pages come slower
        // than the eye follows; a long document's pages of a few
        // microseconds each share one look every few milliseconds, which
        // keeps the window as alive at a fraction of the cost (a look at
        // the event queue costs more than such a page).
        const bool due = index < kPagesLookedAtEach || index + 1 == count || position != look->PagesPosition ||
                         look->EventsSeen.nsecsElapsed() >= kLookInterval;
        if (!due) return FCancel;
        look->EventsSeen.restart();
        UpdateProgress(0, 100, position);
        if (FProg && (position != look->PagesPosition || index + 1 == count || look->PagesShown.elapsed() >= 100)) {
            FProg->ShowPages(index + 1, count);
            look->PagesPosition = position;
            look->PagesShown.restart();
        }
        const bool escape = FProg && FProg->EscapePressed();
        return escape || FCancel;
    };
}

void TfrmMain::ReadGlyphs(const TPrepressCounts& counts, const TListingResult& listed) {
    TGlyphVerdict glyphs;
    std::shared_ptr<const TGlyphRun> facts;
    const std::vector<const TPDFFontResource*>& records = ListModel->AllRows().Records();
    if (!FReadGlyphs) {
        FontPane->SetGlyphRun(nullptr, nullptr);
        return;
    }
    if (listed.Failed) {
        // As the command line's check, the content is not read past a
        // listing that failed: its fonts are not all known.
        glyphs.State = TGlyphVerdict::TState::Failed;
        glyphs.Reason = FromCp932(listed.Error.empty() ? std::string(kMsgWorkError) : listed.Error);
    } else if (records.empty()) {
        // Without fonts there is nothing to draw with: no page is read.
        glyphs.State = TGlyphVerdict::TState::Counted;
    } else {
        glyphs.State = TGlyphVerdict::TState::Reading;
        lblVerdict->setText(PreflightVerdict(*ListModel, counts, glyphs));
        if (FProg) FProg->BeginGlyphPhase();
        TGlyphScope scope;
        scope.Annotations = FAnalyst->Facts().WideReading;
        scope.OnPageDone = PageLook();
        auto run = std::make_shared<TGlyphRun>();
        try {
            *run = CollectGlyphFacts(FAnalyst->Objects(), FAnalyst->Pages(), scope);
        } catch (const std::exception& e) {
            // The run reports its own faults; this is for what escapes it.
            run->Failed = true;
            run->Error = e.what();
        }
        if (run->Cancelled) {
            glyphs.State = TGlyphVerdict::TState::Cancelled;
        } else if (run->Failed) {
            glyphs.State = TGlyphVerdict::TState::Failed;
            glyphs.Reason = FromCp932(run->Error.empty() ? std::string(kMsgWorkError) : run->Error);
        } else {
            glyphs.State = TGlyphVerdict::TState::Counted;
            glyphs.Counts = CountGlyphFaults(*run, records);
            facts = std::move(run);
        }
    }
    // The pane shows these facts and reads none of its own: a reading
    // stopped is not started again behind the user's back.
    FontPane->SetGlyphRun(FAnalyst.get(), facts);
    lblVerdict->setText(PreflightVerdict(*ListModel, counts, glyphs));
}

void TfrmMain::GiveKeyboardToList() {
    // Disabled for the run, the window lost its focus widget, and the
    // progress window, active while it was shown, took the keyboard away
    // with it when it went: without both back, keys reach no window until
    // the user clicks another one and this one again.
    if (!isVisible() || !isEnabled()) return;
    activateWindow();
    ListView1->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::AddFontItem(int32_t pageNumber, const TPDFFontResource& record) {
    FListedRows.AddReference(pageNumber, record);
}

void TfrmMain::ShowRows() {
    struct CountShown {
        TfrmMain* window;
        ~CountShown() { window->ShowFilterCount(); }
    } countShown{this};
    FSortKeys.Reset();
    ListView1->header()->setSortIndicatorShown(false);
    if (!actUniqueRows->isChecked()) {
        ListModel->SetRows(FListedRows.ReferenceRows());
        return;
    }
    ListModel->SetRows(FListedRows.UniqueRows(), FListedRows.GroupPages());
}

void TfrmMain::actUniqueRowsToggled(bool checked) {
    WriteUniqueRows(FIniFileName, checked);
    if (FRunning) return;
    // The new rows are not the ones the buttons were set for.
    EnableSaves(false, false);
    FClearing = true;
    ShowRows();
    FClearing = false;
    FitColumnsToRows();
}

void TfrmMain::FitColumnsToRows() {
    QHeaderView* header = ListView1->header();
    const std::vector<int> longest = ListModel->LongestRows();
    const int measured = std::min(ListModel->Count(), kMeasuredRows);
    for (int column = 0; column < ListModel->columnCount(); ++column) {
        if (FUserSizedColumns.count(column)) continue;
        int width = header->sectionSizeHint(column);
        auto measure = [&](int row) {
            width = std::max(width, ListView1->sizeHintForIndex(ListModel->index(row, column)).width());
        };
        for (int row = 0; row < measured; ++row) measure(row);
        if (longest[static_cast<size_t>(column)] >= measured) measure(longest[static_cast<size_t>(column)]);
        header->resizeSection(column, width);
    }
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
    actExportCsv->setEnabled(false);
    actExportJson->setEnabled(false);
    FontPane->ShowFont(nullptr, nullptr);
    FontPane->SetGlyphRun(nullptr, nullptr);
    FListedRows.Clear();
    FClearing = true;
    ListModel->Clear();
    FClearing = false;
}

int TfrmMain::RowCount() const { return ListModel->Count(); }

QString TfrmMain::RowText(int row, int column) const { return FromCp932(ListModel->Text(row, column)); }

const TPDFFontResource* TfrmMain::RowRecord(int row) const { return ListModel->Record(row); }

QString TfrmMain::PanelText(int index) const { return Panels[static_cast<size_t>(index)]->text(); }

void TfrmMain::SetPanel(int index, const QString& text) {
    Panels[static_cast<size_t>(index)]->setText(text);
    static_cast<TStatusBar*>(StatusBar1)->LayoutPanels();
}

QString TfrmMain::NoticeText() const { return NoticeLine->isHidden() ? QString() : NoticeBar->text(); }

void TfrmMain::ListView1ColumnClick(int column) {
    if (!FSortKeys.Click(column)) return;
    const bool descending = FSortKeys.Descending();
    ListModel->SortByColumn(column, descending);
    ListView1->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    ListView1->header()->setSortIndicatorShown(true);
}

void TfrmMain::ListViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (FClearing) return;
    // The row that lost the selection first, so the buttons follow the new one.
    for (const QModelIndex& index : deselected.indexes())
        if (index.column() == 0) ListView1SelectItem(index.row(), false);
    for (const QModelIndex& index : selected.indexes())
        if (index.column() == 0) ListView1SelectItem(index.row(), true);
    FontPane->ShowFont(FAnalyst.get(), SelectedRecord());
}

void TfrmMain::EnableSaves(bool fontFile, bool cmap) {
    SpeedButton2->setEnabled(fontFile);
    SpeedButton1->setEnabled(cmap);
    actSaveFont->setEnabled(fontFile);
    actSaveCMap->setEnabled(cmap);
}

void TfrmMain::ListView1SelectItem(int row, bool) {
    EnableSaves(false, false);
    if (RowCount() == 0 || !FFontList || row < 0 || row >= RowCount()) return;
    const TPDFFontResource* record = RowRecord(row);
    if (!record || record->FError) return;
    EnableSaves(record->FEmbedded, record->HasCMap());
}

QString TfrmMain::SelectedRowsText() const {
    QString text;
    QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
        QStringList cells;
        for (int column = 0; column < ListModel->columnCount(); ++column) cells << RowText(index.row(), column);
        text += cells.join(u'\t') + u'\n';
    }
    return text;
}

void TfrmMain::CopyRows() {
    const QString text = SelectedRowsText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

const TPDFFontResource* TfrmMain::SelectedRecord() const {
    if (!FFontList || RowCount() == 0) return nullptr;
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (selected.isEmpty()) return nullptr;
    return RowRecord(selected.constFirst().row());
}

// --- Saving ---------------------------------------------------------------------

void TfrmMain::WriteExport(TListFormat format, const TBlockSink& sink) const {
    if (!FAnalyst) {
        FListedRows.Export(LocalBytes(FDocumentPath), nullptr, actUniqueRows->isChecked(), format, sink);
        return;
    }
    const TDocumentFacts facts = FAnalyst->Facts();
    FListedRows.Export(LocalBytes(FDocumentPath), &facts, actUniqueRows->isChecked(), format, sink);
}

void TfrmMain::ExportList(TListFormat format) {
    if (FRunning || !actExportCsv->isEnabled()) return;
    const bool csv = format == TListFormat::Csv;
    FSaveDialog->Filter = csv ? QStringLiteral("CSV - カンマ区切り|*.csv") : QStringLiteral("JSON|*.json");
    FSaveDialog->DefaultExt = csv ? QStringLiteral(".csv") : QStringLiteral(".json");
    FSaveDialog->FileName = QFileInfo(FDocumentPath).completeBaseName();
    FSaveDialog->Title = csv ? QStringLiteral("CSVで書き出す") : QStringLiteral("JSONで書き出す");
    SaveWithDialog([this, format](const TBlockSink& sink) { WriteExport(format, sink); });
}

bool TfrmMain::SaveWithDialog(const TContentWriter& content) {
    QString target;
    try {
        if (!FPrompts->ExecuteSaveDialog(*FSaveDialog)) return false;
        target = FSaveDialog->FileName;
        // Refused before the overwrite question: a file that cannot be
        // replaced is not offered for replacing.
        CheckFileWritable(LocalBytes(target));
        if ((FSaveDialog->Options & ofOverwritePrompt) && QFileInfo::exists(target) &&
            !FPrompts->ConfirmOverwrite(this, target))
            return false;
        SaveFileStream(LocalBytes(target), content);
        SetPanel(0, QString::fromUtf8(kSavedTo).arg(QDir::toNativeSeparators(target)));
        return true;
    } catch (const std::exception& e) {
        // The writability check names its reason by the code it gives; a
        // path may hold a line feed, so the message is not taken apart.
        const auto* refused = dynamic_cast<const EFCreateError*>(&e);
        const QString reason = refused && refused->Code() != TErrorCode::None ? FromCp932(ErrorText(refused->Code()))
                                                                              : QString::fromUtf8(kSaveFailedNoReason);
        SetPanel(0, target.isEmpty() ? reason
                                     : QString::fromUtf8(kSaveFailed).arg(QDir::toNativeSeparators(target), reason));
    } catch (...) {
        SetPanel(0, QString::fromUtf8(kSaveFailedNoReason));
    }
    FPrompts->ShowMessage(this, FromCp932(kMsgWorkError));
    return false;
}

void TfrmMain::SpeedButton2Click() {
    const TPDFFontResource* record = SelectedRecord();
    if (!record) return;
    auto stream = std::make_shared<TMemoryStream>();
    try {
        TPDFQuarrier quarrier(FAnalyst ? &FAnalyst->Objects() : nullptr);
        quarrier.ExtractFontFile(*stream, record->FFontFileID);
    } catch (...) {
        SetPanel(0, QStringLiteral("フォントプログラムを読み出せませんでした。"));
        FPrompts->ShowMessage(this, FromCp932(kMsgWorkError));
        return;
    }
    std::string head(2, '\0');
    stream->SetPosition(0);
    head.resize(static_cast<size_t>(std::max(0, stream->Read(head.data(), 2))));
    const TSaveDialogSettings settings = FontFileSaveSettings(head);
    FSaveDialog->Filter = QString::fromUtf8(settings.Filter);
    FSaveDialog->DefaultExt = QString::fromUtf8(settings.DefaultExt);
    FSaveDialog->FileName = FromCp932(SafeFileName(record->FBaseFont));
    FSaveDialog->Title = QStringLiteral("埋めこまれたフォントファイルの保存");
    SaveWithDialog([stream](const TBlockSink& sink) { WriteWhole(stream->Data(), sink); });
}

void TfrmMain::SpeedButton1Click() {
    const TPDFFontResource* record = SelectedRecord();
    if (!record) return;
    const TSaveDialogSettings settings = CMapSaveSettings();
    FSaveDialog->Filter = QString::fromUtf8(settings.Filter);
    FSaveDialog->DefaultExt = QString::fromUtf8(settings.DefaultExt);
    FSaveDialog->FileName = FromCp932(SafeFileName(record->FBaseFont));
    FSaveDialog->Title = QStringLiteral("CMapファイルの保存");
    SaveWithDialog([record](const TBlockSink& sink) {
        if (!record->FCMap) throw EFCreateError(TErrorCode::None, std::string());
        WriteWhole(record->FCMap->Data(), sink);
    });
}

}  // namespace pq
