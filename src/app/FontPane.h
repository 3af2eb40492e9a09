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
#include <unordered_set>
#include <vector>

#include "content/GlyphFacts.h"
#include "document/PDFAnalyst.h"
#include "fonts/FontProgram.h"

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
    // The cells of the glyphs (or CIDs) the document draws (kDrawnRole true).
    void SetDrawn(std::unordered_set<int32_t> drawn);
    static constexpr int kDrawnRole = Qt::UserRole + 1;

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
    std::unordered_set<int32_t> FDrawn;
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
    // What the document's pages draw, read by the owner's run, shown in
    // place of reading them here; a null run: they were not read to the
    // end, and the pane says so. A null analyst forgets them.
    void SetGlyphRun(const TPDFAnalyst* analyst, std::shared_ptr<const TGlyphRun> run);

    QLabel* Facts;
    // What a prepress check asks of the font, embedded or not: collection,
    // writing mode, CMap, licence, substitute.
    QLabel* Prepress;
    // What the document draws with the font: the glyphs its program lacks
    // (in red) and the first characters drawn.
    QLabel* Drawn;
    QListView* Glyphs;
    TGlyphModel* Model;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FPlaced = false;
    // What the pages draw, as the owner gave it or read once per document
    // when a font is first shown: the document is known by its reader and
    // file. FGlyphsUnknown: the owner's reading did not finish.
    const TPDFAnalyst* FGlyphDocument = nullptr;
    std::string FGlyphFile;
    std::shared_ptr<const TGlyphRun> FGlyphRun;
    bool FGlyphsUnknown = false;
    bool GlyphsOf(const TPDFAnalyst& analyst) const {
        return FGlyphDocument == &analyst && FGlyphFile == analyst.Facts().FileName;
    }
    const TFontGlyphFacts* GlyphFactsOf(TPDFAnalyst& analyst, int32_t objectNumber);
};

}  // namespace pq
