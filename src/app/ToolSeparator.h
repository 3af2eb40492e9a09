#pragma once
// The main window's toolbar separator as the window's design has it, an
// etched line, which the style's own separator does not draw.

#include <QWidget>

namespace pq {

// A flat toolbar's separator: 8 pixels with an etched line in the middle.
class TToolSeparator : public QWidget {
public:
    explicit TToolSeparator(QWidget* parent) : QWidget(parent) { setFixedSize(8, 22); }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace pq
