#pragma once
// The pane under the font list: what the selected font's embedded program
// is (kind, subset, glyph count, damage), what a prepress check asks of the
// font (collection, writing mode, CMap, licence, substitute), and the
// program's glyphs, drawn by FreeType
// in a grid. Only the cells in view are drawn, each once until it scrolls
// far away, so a CJK program of 20,000 glyphs scrolls like a small one.

#include <QAbstractListModel>
#include <QCache>
#include <QDockWidget>
#include <QImage>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

#include "FontProgram.h"

class QLabel;
class QListView;

namespace pq {

class TPDFAnalyst;

class TGlyphModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TGlyphModel(QObject* parent = nullptr);
    ~TGlyphModel() override;

    // The glyphs of a program; null empties the grid. glyphs: those the
    // program holds, when they are not 0 to its count less one (the CIDs
    // of a CID-keyed program, by which FreeType loads its glyphs).
    void SetRenderer(std::unique_ptr<TGlyphRenderer> renderer, std::vector<int32_t> glyphs = {});
    // The glyph, or CID, shown in the cell.
    int32_t GlyphAt(int row) const;
    // How many of the glyphs shown have no outline (-1: too many to look).
    int32_t EmptyGlyphs() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: the glyph index; DecorationRole: its image.
    QVariant data(const QModelIndex& index, int role) const override;

    // The glyph drawn at the grid's size, ink as alpha; a null image when
    // the glyph is empty or does not draw.
    QImage GlyphImage(int glyph) const;

    static constexpr int kPixelSize = 32;

private:
    std::unique_ptr<TGlyphRenderer> FRenderer;
    std::vector<int32_t> FGlyphs;
    // Images of the cells seen lately: scrolling back draws nothing again,
    // and the memory stays bounded whatever the glyph count.
    mutable QCache<int, QImage> FImages;
};

class TGlyphDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Floating beside the main window at first, so that the window and its
// list keep their size; it docks at the window's bottom or sides when the
// user drags it there.
class TFontPane : public QDockWidget {
    Q_OBJECT
public:
    explicit TFontPane(QWidget* parent = nullptr);

    // Reads the record's program from the analyst's document and shows it;
    // null for either clears the pane.
    void ShowFont(TPDFAnalyst* analyst, const TPDFFontResource* record);

    QLabel* Facts;
    // What a prepress check asks of the font, embedded or not: collection,
    // writing mode, CMap, licence, substitute.
    QLabel* Prepress;
    QListView* Glyphs;
    TGlyphModel* Model;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FPlaced = false;
};

}  // namespace pq
