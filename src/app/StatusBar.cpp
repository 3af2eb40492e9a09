/*
 * Creates three labels and places them by hand instead of through the status bar's own layout,
 * again on each resize.
 */
#include "StatusBar.h"

#include <QResizeEvent>
#include <QSizeGrip>
#include <algorithm>

namespace pq {

// Fills the caller's array and keeps a reference to it, so the array must live as long as the bar.
TStatusBar::TStatusBar(QWidget* parent, std::array<QLabel*, 3>& panels) : QStatusBar(parent), FPanels(panels) {
    for (size_t i = 0; i < panels.size(); ++i) {
        panels[i] = new QLabel(this);
        panels[i]->setFrameStyle(i == 0 ? QFrame::NoFrame : (QFrame::Panel | QFrame::Sunken));
        panels[i]->setIndent(2);
    }
    setSizeGripEnabled(true);
    // The grip would otherwise lie under the labels made after it.
    if (auto* grip = findChild<QSizeGrip*>()) grip->raise();
    LayoutPanels();
}

void TStatusBar::LayoutPanels() {
    const int h = height();
    // In a bar 800 wide, a text needing 180 makes panel 1 span 300 to 480 and leaves panel 2 320.
    const int one = std::max(150, FPanels[1]->sizeHint().width());
    const int two = std::max(100, FPanels[2]->sizeHint().width());
    FPanels[0]->setGeometry(0, 0, 300, h);
    FPanels[1]->setGeometry(300, 0, one, h);
    FPanels[2]->setGeometry(300 + one, 0, std::max(two, width() - 300 - one), h);
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    LayoutPanels();
}

}  // namespace pq
