#pragma once
// The main window's status bar with its three panels.

#include <QLabel>
#include <QStatusBar>
#include <array>

namespace pq {

// A status bar with Windows-style panels: fixed widths from the left, the
// last panel reaching to the right edge with the size grip drawn over its
// corner.
class TStatusBar : public QStatusBar {
public:
    // Makes the three panels in panels.
    TStatusBar(QWidget* parent, std::array<QLabel*, 3>& panels);

    // A count panel grows to show its whole text: a long document's row
    // count must not lose its last digits.
    void LayoutPanels();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, 3>& FPanels;
};

}  // namespace pq
