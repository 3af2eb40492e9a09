#pragma once
// The main window's two bars' own widgets: the toolbar's separator and the
// status bar with its panels.

#include <QLabel>
#include <QStatusBar>
#include <QWidget>
#include <array>

namespace pq {

// A flat toolbar's separator: 8 pixels with an etched line in the middle.
class TToolSeparator : public QWidget {
public:
    explicit TToolSeparator(QWidget* parent) : QWidget(parent) { setFixedSize(8, 22); }

protected:
    void paintEvent(QPaintEvent*) override;
};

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
