#pragma once
// The progress window of the font listing run: a bar, a "position/maximum"
// label and a cancel button. It has no close box; only the run hides it.

#include <QDialog>
#include <QPointer>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pq {

class TfrmMain;

class TfrmProg : public QDialog {
    Q_OBJECT
public:
    // Created hidden; tells the main window that it is its progress window.
    explicit TfrmProg(TfrmMain* main);
    ~TfrmProg() override;

    QProgressBar* ProgressBar1;
    QPushButton* Button1;
    QLabel* Label1;
    // Pages done of the document's pages: a long document's bar moves by a
    // percent only every thousand pages or so.
    QLabel* lblPages;

    // Shows the window, centred on the screen and above the main window,
    // and forgets Esc presses made before the run.
    void BeginRun();
    // The run's second phase, the reading of the glyphs the pages draw:
    // its own title and a bar from the start; Esc and the button stop it
    // as they stop the listing.
    void BeginGlyphPhase();
    void EndRun();
    // Whether Esc was pressed since the previous query (or the run's start).
    bool EscapePressed();
    void ShowPages(int32_t done, int32_t count);

    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();

    QPointer<TfrmMain> FMain;
    bool FRunning = false;
    bool FEscape = false;
    bool FPlaced = false;
};

}  // namespace pq
