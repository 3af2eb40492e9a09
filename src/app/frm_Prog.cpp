#include "frm_Prog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "AppLook.h"
#include "AppTexts.h"
#include "frm_Main.h"

namespace pq {
namespace {

constexpr char kListingCaption[] = "PDF オブジェクトを解析中・・・";

}  // namespace

// Deliberately without a parent: a child window would be disabled together
// with the main window during the run, and its cancel button with it.
TfrmProg::TfrmProg(TfrmMain* main) : QDialog(nullptr), FMain(main) {
    setObjectName(QStringLiteral("frmProg"));
    setWindowTitle(QString::fromUtf8(kListingCaption));
    setFont(FormFont());

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(16, 12, 297, 25);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Button1 = new QPushButton(QStringLiteral("中止(&N)"), this);
    Button1->setGeometry(126, 46, 75, 23);
    connect(Button1, &QPushButton::clicked, this, &TfrmProg::Button1Click);

    Label1 = new QLabel(this);
    Label1->move(267, 56);
    Label1->adjustSize();

    // The pages done get a line of their own under the button: beside it,
    // a long document's "1000000/1000000 ページ" ran under the button.
    lblPages = new QLabel(this);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    lblPages->setAlignment(Qt::AlignCenter);
    const int line = lblPages->fontMetrics().height();
    lblPages->setGeometry(16, 74, 297, line);
    setFixedSize(328, 74 + line + 6);

    FormCreate();
    if (FMain) FMain->SetProgressWindow(this);
    qApp->installEventFilter(this);
}

TfrmProg::~TfrmProg() {
    qApp->removeEventFilter(this);
    if (FMain) FMain->SetProgressWindow(nullptr);
}

void TfrmProg::FormCreate() {
    // No close box and no system Close command: only the run hides the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
}

void TfrmProg::BeginRun() {
    FRunning = false;
    setWindowTitle(QString::fromUtf8(kListingCaption));
    lblPages->clear();
    if (!FPlaced) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        FPlaced = true;
    }
    // Kept above the main window without being its child.
    if (FMain) {
        winId();
        FMain->winId();
        if (windowHandle() && FMain->windowHandle()) windowHandle()->setTransientParent(FMain->windowHandle());
    }
    show();
    activateWindow();
    // Input still on its way from before the run (keys typed ahead while
    // the document loaded, an Esc meant for the window before) is looked
    // at once now and dropped: the run counts only the presses made while
    // it runs.
    QCoreApplication::processEvents();
    FEscape = false;
    FRunning = true;
}

void TfrmProg::BeginGlyphPhase() {
    setWindowTitle(QString::fromUtf8(kGlyphProgressCaption));
    ProgressBar1->setValue(0);
    Label1->clear();
    lblPages->clear();
}

void TfrmProg::ShowPages(int32_t done, int32_t count) {
    lblPages->setText(QStringLiteral("%1/%2 ページ").arg(done).arg(count));
}

void TfrmProg::EndRun() {
    FRunning = false;
    hide();
}

bool TfrmProg::EscapePressed() {
    const bool pressed = FEscape;
    FEscape = false;
    return pressed;
}

void TfrmProg::Button1Click() {
    if (FMain) FMain->FCancel = true;
}

// Esc anywhere in the program counts while a run is going, whichever window
// has the focus.
bool TfrmProg::eventFilter(QObject* watched, QEvent* event) {
    if (FRunning && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        FEscape = true;
    // Alt+N clicks at once: the toolkit's delayed click of a mnemonic would
    // come after the pages that are processed meanwhile, or after the run.
    if (watched == Button1 && event->type() == QEvent::Shortcut && Button1->isEnabled()) {
        Button1->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmProg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        FEscape = FEscape || FRunning;
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmProg::closeEvent(QCloseEvent* event) { event->ignore(); }

void TfrmProg::reject() {}

}  // namespace pq
