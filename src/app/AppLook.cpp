#include "AppLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace pq {
namespace {

QFont FirstAvailable(std::initializer_list<const char*> families) {
    QFont font;
    for (const char* family : families) {
        if (QFontDatabase::hasFamily(QString::fromUtf8(family))) {
            font.setFamily(QString::fromUtf8(family));
            break;
        }
    }
    font.setPixelSize(12);
    return font;
}

// A sheet of paper with a folded corner, the base of the program's pictures.
void DrawSheet(QPainter& p, const QRectF& r, const QColor& edge) {
    const qreal fold = r.width() * 0.3;
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(QPen(edge, r.width() / 14.0));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

QPixmap Canvas(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A sheet with a letter on it, or with text lines.
QIcon SheetIcon(const QColor& edge, const QString& letter, const QColor& ink) {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap = Canvas(size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        DrawSheet(p, QRectF(s * 0.15, s * 0.05, s * 0.7, s * 0.9), edge);
        if (letter.isEmpty()) {
            p.setPen(QPen(ink, s / 16.0));
            for (int i = 0; i < 4; ++i) {
                const qreal y = s * (0.42 + 0.13 * i);
                p.drawLine(QPointF(s * 0.28, y), QPointF(s * 0.72, y));
            }
        } else {
            QFont font(QStringLiteral("DejaVu Serif"));
            font.setBold(true);
            font.setPixelSize(static_cast<int>(s * 0.55));
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(s * 0.15, s * 0.3, s * 0.7, s * 0.65), Qt::AlignCenter, letter);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon HelpIcon() {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap = Canvas(size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        p.setPen(QPen(QColor(20, 60, 140), s / 16.0));
        p.setBrush(QColor(50, 110, 200));
        p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(static_cast<int>(s * 0.7));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("?"));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon HomeIcon() {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap = Canvas(size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        p.setPen(QPen(QColor(120, 40, 20), s / 16.0));
        p.setBrush(QColor(200, 70, 40));
        QPolygonF roof({QPointF(s * 0.5, s * 0.06), QPointF(s * 0.96, s * 0.48), QPointF(s * 0.04, s * 0.48)});
        p.drawPolygon(roof);
        p.setPen(QPen(QColor(90, 70, 40), s / 16.0));
        p.setBrush(QColor(240, 225, 190));
        p.drawRect(QRectF(s * 0.18, s * 0.48, s * 0.64, s * 0.46));
        p.setBrush(QColor(110, 80, 50));
        p.drawRect(QRectF(s * 0.42, s * 0.64, s * 0.18, s * 0.30));
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QFont FormFont() { return FirstAvailable({"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "IPAexGothic", "IPAGothic"}); }

QFont ListFont() { return FirstAvailable({"ＭＳ ゴシック", "MS Gothic", "IPAGothic", "IPAexGothic"}); }

QIcon ImageList1(int index) {
    QStyle* style = QApplication::style();
    switch (index) {
        case 0:
            return style->standardIcon(QStyle::SP_DialogOpenButton);
        case 2:
            return HelpIcon();
        case 3:
            return HomeIcon();
        default:
            return {};
    }
}

QIcon FontFileGlyph() { return SheetIcon(QColor(40, 80, 160), QStringLiteral("A"), QColor(40, 80, 160)); }

QIcon CMapGlyph() { return SheetIcon(QColor(40, 120, 60), QString(), QColor(40, 120, 60)); }

QIcon ProgramIcon() { return SheetIcon(QColor(150, 40, 40), QStringLiteral("F"), QColor(150, 40, 40)); }

}  // namespace pq
