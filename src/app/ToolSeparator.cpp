/*
 * Paints a dark line with a light one to its right, at x 3 and 4 for the fixed width of 8, from y
 * 2 to 19.
 */
#include "ToolSeparator.h"

#include <QPainter>

namespace pq {

void TToolSeparator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int x = width() / 2 - 1;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(x, 2, x, height() - 3);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(x + 1, 2, x + 1, height() - 3);
}

}  // namespace pq
