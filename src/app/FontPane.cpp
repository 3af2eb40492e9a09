/*
 * Shows the font selected in the list: its program, prepress facts and use in the document as
 * texts, and its glyphs as a grid. ShowFont is the centre: it empties the pane, fills each part on
 * its own so that a failure in one leaves the others, and hands a renderer to TGlyphModel. The
 * model makes glyph images when the delegate asks for them and keeps the recent ones. What the
 * pages draw comes from a glyph run, given by SetGlyphRun or collected by GlyphFactsOf at the
 * first need and then kept.
 */
#include "FontPane.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "AppTexts.h"
#include "FontListing.h"
#include "GlyphRows.h"
#include "document/PDFAnalyst.h"
#include "fonts/FontFacts.h"
#include "fonts/FontSubstitute.h"
#include "fonts/PDFQuarrier.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

// A cell: the glyph over its index.
constexpr int kCellWidth = 48;
constexpr int kCellHeight = 60;
// Taken from the bottom of the cell; the glyph gets what is left above it.
constexpr int kIndexHeight = 14;
// The floating pane's first size: ten cells wide, a few rows of them.
constexpr int kPaneWidth = 10 * kCellWidth + 40;
constexpr int kPaneHeight = 4 * kCellHeight + 80;
// Glyph images kept: a few screens of cells.
constexpr int kCachedImages = 2000;

// An empty text means no error, which FactsText relies on when it decides whether there is a
// problem to list.
QString ErrorText(const TFontProgramFacts& facts) {
    switch (facts.Error) {
        case TProgramError::None:
            break;
        case TProgramError::NoReference:
            return QStringLiteral("フォントプログラムの参照が不正です。");
        case TProgramError::NoData:
            return QStringLiteral("フォントプログラムのデータがありません。");
        case TProgramError::NotWhole:
            return QStringLiteral("フォントプログラムのデータが途中で切れているか、壊れています。");
        case TProgramError::Unreadable:
            return QStringLiteral("フォントプログラムを読み込めません。");
        case TProgramError::DamagedGlyph:
            return QStringLiteral("グリフ %1 を読み込めません。").arg(facts.BadGlyph);
        case TProgramError::TooManyGlyphs:
            return QStringLiteral("グリフが多すぎるため検査していません。");
    }
    return QString();
}

QString CMapKindText(TCMapKind kind) {
    switch (kind) {
        case TCMapKind::None:
            break;
        case TCMapKind::Identity:
            return QStringLiteral("Identity");
        case TCMapKind::Predefined:
            return QStringLiteral("定義済み");
        case TCMapKind::Embedded:
            return QStringLiteral("埋めこみ");
        case TCMapKind::Missing:
            return QStringLiteral("見つかりません");
    }
    return QStringLiteral("-");
}

// The level is one of several, while the bans on subsetting and on outlines are added to whichever
// level was found, so both can follow it. An unknown licence returns at once, without these
// additions.
QString LicenceText(int32_t fsType) {
    QString text;
    switch (LicenceOf(fsType)) {
        case TLicence::Unknown:
            return QStringLiteral("-");
        case TLicence::Installable:
            text = QStringLiteral("インストール可");
            break;
        case TLicence::Restricted:
            text = QStringLiteral("埋めこみ禁止");
            break;
        case TLicence::PreviewPrint:
            text = QStringLiteral("プレビューと印刷のみ");
            break;
        case TLicence::Editable:
            text = QStringLiteral("編集可");
            break;
    }
    if (NoSubsetting(fsType)) text += QStringLiteral("・サブセット化禁止");
    if (BitmapOnly(fsType)) text += QStringLiteral("・ビットマップのみ");
    return text;
}

// The five facts of a prepress check, on two lines.
QString PrepressText(TPDFAnalyst& analyst, const TPDFFontResource& record) {
    TPDFQuarrier quarrier(&analyst.Objects());
    const TFontFacts fonts = ReadFontFacts(analyst.Objects(), quarrier, record);
    // A dash means that the question does not apply or has no known answer. A simple font keeps
    // the dash; a composite one can show the collection of its CMap after it even where its own is
    // unknown.
    QString collection = QStringLiteral("-");
    if (fonts.Composite && fonts.Collection.Known()) collection = FromCp932(fonts.Collection.Text());
    if (fonts.Composite && fonts.CMapCollection.Known())
        collection += QStringLiteral(" (CMap : %1)").arg(FromCp932(fonts.CMapCollection.Text()));
    QString cmap = CMapKindText(fonts.CMapKind);
    if (fonts.CMapMismatch()) cmap += QStringLiteral(" ・文字コレクションと合いません");
    // The licence is read from the font's program, so it is asked for an embedded font alone.
    const QString licence = record.FEmbedded ? LicenceText(InspectLicence(quarrier, record)) : QStringLiteral("-");
    QString substitute = QStringLiteral("-");
    // A substitute matters when there is no program to draw with. A search without result says so
    // in words, which tells it apart from the dash of a font that was not searched for.
    if (!record.FEmbedded && record.FFontType != "Type3") {
        const TFontSubstitute found = FindSubstitute(SubstitutePattern(
            FromCp932(record.FBaseFont).toStdString(), fonts.Collection, fonts.FixedPitch, fonts.Stretch));
        substitute = found.Found ? QString::fromStdString(found.Name) : QStringLiteral("なし");
    }
    // The five values go into one call of arg, which replaces the markers in a single pass; with
    // chained calls, a percent sign and digit inside a font's name could be taken for a marker.
    return QStringLiteral("文字コレクション : %1　書字方向 : %2　CMap : %3\nライセンス : %4　代替フォント : %5")
        .arg(collection, fonts.Vertical ? QStringLiteral("縦書き") : QStringLiteral("横書き"), cmap, licence,
             substitute);
}

QString FactsText(const TPDFFontResource& record, const TFontProgramFacts& facts) {
    const QString yes = FromCp932(kMarkYes), no = FromCp932(kMarkNo);
    // A negative glyph count means it is not known and shows as a dash.
    QString text = QStringLiteral("プログラム : %1　サブセット : %2　グリフ数 : %3")
                       .arg(QString::fromLatin1(ProgramKindName(facts.Shown())), record.FSubset ? yes : no,
                            facts.Glyphs >= 0 ? QString::number(facts.Glyphs) : QStringLiteral("-"));
    // A kind that differs from the declared one and an error in reading can both hold, so they are
    // gathered and joined; the state is called normal when the list stays empty.
    QStringList problems;
    if (facts.Mismatch)
        problems << QStringLiteral("フォントファイルの種類 (%1) と中身 (%2) が一致しません。")
                        .arg(QString::fromLatin1(ProgramKindName(facts.Declared)),
                             QString::fromLatin1(ProgramKindName(facts.Found)));
    const QString error = ErrorText(facts);
    if (!error.isEmpty()) problems << error;
    text += QLatin1Char('\n');
    text += problems.isEmpty() ? QStringLiteral("状態 : 正常") : QStringLiteral("状態 : ") + problems.join(QChar(' '));
    return text;
}

}  // namespace

// --- TGlyphModel -----------------------------------------------------------------

TGlyphModel::TGlyphModel(QObject* parent) : QAbstractListModel(parent), FImages(kCachedImages) {}

TGlyphModel::~TGlyphModel() = default;

// The image cache is keyed by glyph number, and the next font uses the same numbers, so it has to
// be emptied with the renderer. An empty glyphs list means that the rows are the renderer's glyphs
// from 0 up. The drawn marks go too, so SetDrawn has to be called after this.
void TGlyphModel::SetRenderer(std::unique_ptr<TGlyphRenderer> renderer, std::vector<int32_t> glyphs) {
    beginResetModel();
    FImages.clear();
    FRenderer = std::move(renderer);
    FGlyphs = std::move(glyphs);
    FDrawn.clear();
    endResetModel();
}

void TGlyphModel::SetDrawn(std::unordered_set<int32_t> drawn) {
    FDrawn = std::move(drawn);
    // Only the marks are announced as changed; the cached images stay good. Without rows there is
    // no valid first index to announce.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {kDrawnRole});
}

int TGlyphModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !FRenderer) return 0;
    // A program with CIDs 0, 34 and 843 gives three rows, and GlyphAt turns row 2 into 843.
    // Without a list, row and glyph are the same number.
    return FGlyphs.empty() ? FRenderer->GlyphCount() : static_cast<int>(FGlyphs.size());
}

int32_t TGlyphModel::GlyphAt(int row) const { return FGlyphs.empty() ? row : FGlyphs[static_cast<size_t>(row)]; }

int32_t TGlyphModel::EmptyGlyphs() const {
    // An outline is loaded, not drawn, for each: a CJK program's tens of
    // thousands take a moment, more would take too long for a selection.
    constexpr int kMaxLooked = 30000;
    if (!FRenderer) return 0;
    const int count = rowCount();
    // Returns -1 for not counted, which the caller has to tell from 0, none empty.
    if (count > kMaxLooked) return -1;
    int32_t empty = 0;
    for (int row = 0; row < count; ++row) empty += FRenderer->Empty(GlyphAt(row)) ? 1 : 0;
    return empty;
}

QVariant TGlyphModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return QVariant();
    if (role == Qt::DisplayRole) return QString::number(GlyphAt(index.row()));
    if (role == Qt::DecorationRole) return GlyphImage(GlyphAt(index.row()));
    // FDrawn holds the same kind of number as GlyphAt gives: CIDs where a list of CIDs was set,
    // glyph indexes otherwise.
    if (role == kDrawnRole) return FDrawn.count(GlyphAt(index.row())) > 0;
    return QVariant();
}

// Answers from the cache or renders and stores the image. A glyph that is empty or fails to render
// gives a null image, which is cached as well, so that it is not tried again at each repaint.
QImage TGlyphModel::GlyphImage(int glyph) const {
    if (!FRenderer) return QImage();
    if (const QImage* cached = FImages.object(glyph)) return *cached;
    QImage image;
    TGlyphRenderer::TBitmap bitmap;
    if (FRenderer->Render(glyph, kPixelSize, bitmap) && bitmap.Width > 0 && bitmap.Height > 0) {
        // Ink as alpha over black: premultiplied, so the colour stays 0.
        image = QImage(bitmap.Width, bitmap.Height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < bitmap.Height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // The renderer's rows are taken as packed without padding: at a width of 20, row 3
            // starts at byte 60. The image can pad its own lines, which is why they are reached
            // through scanLine.
            const uint8_t* gray = bitmap.Gray.data() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.Width);
            for (int x = 0; x < bitmap.Width; ++x) line[x] = qRgba(0, 0, 0, gray[x]);
        }
    }
    // The cache owns the copy and may delete it to make room, so the local image is returned and
    // not a pointer into the cache. Each entry has the default cost of 1, which makes the cache's
    // limit a number of images.
    FImages.insert(glyph, new QImage(image));
    return image;
}

// --- TGlyphDelegate ----------------------------------------------------------------

void TGlyphDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The painter is shared with the other cells, so its font and pen are put back at the end.
    painter->save();
    const QRect cell = option.rect.adjusted(1, 1, -1, -1);
    const bool selected = option.state & QStyle::State_Selected;
    // A glyph the document draws stands on a pale green ground.
    const bool drawn = index.data(TGlyphModel::kDrawnRole).toBool();
    // The selection colour wins over the green ground, so a selected cell does not show whether
    // its glyph is drawn.
    painter->fillRect(cell, selected ? option.palette.highlight()
                            : drawn  ? QBrush(QColor(0xd8, 0xf0, 0xd8))
                                     : option.palette.base());
    painter->setPen(option.palette.mid().color());
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
    // smaller rectangle.
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
    const QRect glyphArea(cell.left(), cell.top(), cell.width(), cell.height() - kIndexHeight);
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    if (!image.isNull()) {
        // A damaged program can draw past its cell; the image is scaled in.
        const QSize size = image.size().boundedTo(glyphArea.size() - QSize(4, 4));
        // An item of 48 by 60 leaves 46 by 44 for the glyph and 42 by 40 within the margin. An
        // image of 84 by 40 is first bounded to 42 by 40 and then scaled to 42 by 20, keeping its
        // shape. One that fits is drawn as it is and not enlarged.
        const QImage shown = size == image.size() ? image : image.scaled(size, Qt::KeepAspectRatio);
        painter->drawImage(glyphArea.center() - QPoint(shown.width() / 2, shown.height() / 2), shown);
    }
    QFont small = option.font;
    small.setPixelSize(10);
    painter->setFont(small);
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    painter->drawText(QRect(cell.left(), cell.bottom() - kIndexHeight, cell.width(), kIndexHeight), Qt::AlignCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// The same size as the grid set in the pane's constructor; the two have to change together.
QSize TGlyphDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(kCellWidth, kCellHeight);
}

// --- TFontPane -----------------------------------------------------------------------

TFontPane::TFontPane(QWidget* parent) : QDockWidget(QString::fromUtf8(kPaneTitle), parent) {
    // QMainWindow saves and restores the place of a dock widget under its object name, so the name
    // has to stay the same.
    setObjectName(QStringLiteral("FontPane"));
    // It stays with the window; closing it is the only thing not offered.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    Facts = new QLabel(body);
    Facts->setObjectName(QStringLiteral("FontPaneFacts"));
    Facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Facts);
    Prepress = new QLabel(body);
    Prepress->setObjectName(QStringLiteral("FontPanePrepress"));
    Prepress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Prepress->setWordWrap(true);
    layout->addWidget(Prepress);
    Drawn = new QLabel(body);
    Drawn->setObjectName(QStringLiteral("FontPaneDrawn"));
    Drawn->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Drawn->setWordWrap(true);
    // DrawnText returns HTML, with a span and a line break, so the text taken from the document
    // has to be escaped there.
    Drawn->setTextFormat(Qt::RichText);
    layout->addWidget(Drawn);
    Model = new TGlyphModel(this);
    Glyphs = new QListView(body);
    Glyphs->setObjectName(QStringLiteral("FontPaneGlyphs"));
    // One size for every cell: the view lays out the grid without asking
    // for any glyph and draws only the cells it shows.
    Glyphs->setViewMode(QListView::ListMode);
    Glyphs->setFlow(QListView::LeftToRight);
    Glyphs->setWrapping(true);
    Glyphs->setResizeMode(QListView::Adjust);
    Glyphs->setUniformItemSizes(true);
    Glyphs->setGridSize(QSize(kCellWidth, kCellHeight));
    Glyphs->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of its delegate or model; their parents delete them.
    Glyphs->setItemDelegate(new TGlyphDelegate(Glyphs));
    Glyphs->setModel(Model);
    Glyphs->setMinimumHeight(kCellHeight + 8);
    layout->addWidget(Glyphs, 1);
    setWidget(body);
    setFloating(true);
    resize(kPaneWidth, kPaneHeight);
    // Comes last, because it writes to the labels and the model made above; it puts the pane into
    // its state without a font.
    ShowFont(nullptr, nullptr);
}

void TFontPane::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    // Once, beside the window it belongs to; afterwards where the user put it.
    if (FPlaced || !isFloating() || !parentWidget()) return;
    // Set before the timer runs, so that a second show in the meantime does not queue another
    // placement.
    FPlaced = true;
    // After the events of the show: the owner is then where its settings
    // put it, and its frame is known.
    QTimer::singleShot(0, this, [this] {
        // Asked again, since the pane may have been docked between the show and this call.
        if (!isFloating() || !parentWidget()) return;
        QWidget* window = parentWidget()->window();
        const QRect owner = window->frameGeometry();
        // On the owner's screen, over the window's edge where there is no
        // room beside it, and no larger than the screen.
        const QRect area = window->screen()->availableGeometry();
        // The width and height the window frame adds: resize takes a size without the frame, while
        // move places the frame's corner.
        const QSize frame = frameGeometry().size() - size();
        QRect placed(owner.topRight() + QPoint(8, 0), (size() + frame).boundedTo(area.size()));
        // On a screen from 0 to 1919, with the owner's right edge at 1900, a pane 520 wide would
        // reach from 1908 to 2427; it is moved to end at 1919 and starts at 1400. Left and top are
        // corrected last, so that the title bar's corner stays on the screen.
        if (placed.right() > area.right()) placed.moveRight(area.right());
        if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
        if (placed.left() < area.left()) placed.moveLeft(area.left());
        if (placed.top() < area.top()) placed.moveTop(area.top());
        resize(placed.size() - frame);
        move(placed.topLeft());
    });
}

// There are three cases. With a run, the pane uses it for this document. With a document but no
// run, the glyphs are marked unknown, and the pane says so instead of reading the pages itself.
// Without a document, what was kept is forgotten.
void TFontPane::SetGlyphRun(const TPDFAnalyst* analyst, std::shared_ptr<const TGlyphRun> run) {
    FGlyphDocument = analyst;
    FGlyphFile = analyst ? analyst->Facts().FileName : std::string();
    // Has to stand before the next line, which moves run away and would leave it null here.
    FGlyphsUnknown = analyst && !run;
    FGlyphRun = analyst ? std::move(run) : nullptr;
}

// Returns null when the glyphs are marked unknown. Otherwise the first font shown pays for reading
// the document's pages, and later ones are looked up in the kept run.
const TFontGlyphFacts* TFontPane::GlyphFactsOf(TPDFAnalyst& analyst, int32_t objectNumber) {
    if (GlyphsOf(analyst) && FGlyphsUnknown) return nullptr;
    if (!FGlyphRun || !GlyphsOf(analyst)) {
        TGlyphScope scope;
        scope.Annotations = true;
        // The run is collected before any member changes, so when reading throws, the old state
        // stays and the next font shown tries again.
        FGlyphRun = std::make_shared<const TGlyphRun>(CollectGlyphFacts(analyst.Objects(), analyst.Pages(), scope));
        FGlyphDocument = &analyst;
        FGlyphFile = analyst.Facts().FileName;
        FGlyphsUnknown = false;
    }
    return FGlyphRun->Find(objectNumber);
}

namespace {

// The document's use of the font, on one or two lines: how it is drawn, the
// glyphs its program lacks in red, the first characters drawn.
QString DrawnText(const TFontGlyphFacts& facts) {
    // The first test that holds decides: drawn text comes before invisible text, and a font that
    // is neither drawn, invisible nor unused gets the last wording.
    QString text = facts.Drawn ? QStringLiteral("描画 : %1 コード").arg(facts.Glyphs.size())
                   : facts.InvisibleOnly() ? QStringLiteral("不可視のテキストのみ (%1 コード)").arg(facts.Glyphs.size())
                   : facts.Unused() ? QStringLiteral("未使用")
                                    : QStringLiteral("描画なし");
    // The codes whose glyph the program lacks. A font that is not embedded has no program to lack
    // them, so its list stays empty.
    QStringList missing;
    for (const TGlyphUse& use : facts.Glyphs)
        if (facts.Embedded && !use.Present) missing << QString::fromStdString(CodeText(use.Code, use.CodeLength));
    if (!missing.isEmpty())
        text += QStringLiteral("　<span style=\"color:#c00000\">欠けたグリフ : %1</span>")
                    .arg(missing.join(QChar(' ')).toHtmlEscaped());
    if (facts.NotdefUsed > 0) text += QStringLiteral("　.notdef : %1").arg(facts.NotdefUsed);
    if (facts.WidthMismatches > 0) text += QStringLiteral("　幅の不一致 : %1").arg(facts.WidthMismatches);
    // Escaped, since the label reads HTML: a document's own angle brackets would otherwise be
    // taken for tags.
    if (!facts.Text.empty())
        text += QStringLiteral("<br>テキスト : ") + QString::fromStdString(Utf8Of(facts.Text)).toHtmlEscaped();
    return text;
}

}  // namespace

// Fills the pane for record, or empties it when either pointer is null. The three parts are made
// in turn: use in the document, prepress facts, then the program with its glyphs. The last part
// returns early for fonts without a program to show, so the other two have to come before it.
void TFontPane::ShowFont(TPDFAnalyst* analyst, const TPDFFontResource* record) {
    // The title names the font shown: a pane beside the list is not read
    // as showing another row's.
    setWindowTitle(record ? QString::fromUtf8(kPaneTitle) +
                                QStringLiteral(" - %1 (%2)")
                                    .arg(FromCp932(record->FBaseFont), FromCp932(ObjectText(record->FObjectNumber)))
                          : QString::fromUtf8(kPaneTitle));
    // Emptied first, so that each early return below leaves no glyphs or texts of the font shown
    // before.
    Model->SetRenderer(nullptr);
    Prepress->clear();
    Drawn->clear();
    // Stays null when reading throws or nothing is known of the font; the grid is then shown
    // without marks.
    const TFontGlyphFacts* drawnFacts = nullptr;
    if (analyst && record && !record->FError) {
        try {
            drawnFacts = GlyphFactsOf(*analyst, record->FObjectNumber);
        } catch (...) {
            // The pages could not be read: the pane shows the program alone.
        }
        if (drawnFacts)
            Drawn->setText(DrawnText(*drawnFacts));
        else if (FGlyphsUnknown && GlyphsOf(*analyst))
            Drawn->setText(QString::fromUtf8(kGlyphPaneUnknown));
    }
    // In a try of its own, so that missing CMaps or a failed search for a substitute still leave
    // the program's facts and glyphs to be shown.
    if (analyst && record && !record->FError) {
        try {
            Prepress->setText(PrepressText(*analyst, *record));
        } catch (const Exception& e) {
            // The predefined CMaps or fontconfig are not there to ask.
            Prepress->setText(FromCp932(e.what()));
        } catch (...) {
            Prepress->setText(FromCp932(kMsgWorkError));
        }
    }
    if (!analyst || !record) {
        Facts->setText(QStringLiteral("フォントを選ぶと、埋めこまれたフォントプログラムとそのグリフを表示します。"));
        return;
    }
    if (record->FError) {
        Facts->setText(QStringLiteral("このフォントは解析できませんでした。"));
        return;
    }
    // Tested before the embedding: a Type 3 font has no font program and would otherwise be
    // reported as not embedded.
    if (record->FFontType == "Type3") {
        Facts->setText(QString::fromUtf8(kType3Facts));
        return;
    }
    if (!record->FEmbedded) {
        Facts->setText(QStringLiteral("このフォントは埋めこまれていません。"));
        return;
    }
    try {
        TPDFQuarrier quarrier(analyst ? &analyst->Objects() : nullptr);
        TFontProgram program;
        const TFontProgramFacts facts = InspectFontProgram(quarrier, *record, &program);
        // Set before the glyphs are tried, so the facts stand even where no renderer can be made.
        Facts->setText(FactsText(*record, facts));
        // A cut program is not drawn: what it shows would be a guess.
        if (facts.Error == TProgramError::None || facts.Error == TProgramError::DamagedGlyph) {
            // A CID-keyed program's cells are its CIDs: FreeType counts
            // its glyphs up to the highest CID, most of them missing.
            std::vector<int32_t> cids;
            // Has to be read before the renderer takes program.Data, which is moved from a few
            // lines below.
            const TProgramGlyphs glyphs(program.Data);
            if (glyphs.CidKeyed())
                for (const uint32_t cid : glyphs.Cids()) cids.push_back(static_cast<int32_t>(cid));
            auto renderer = std::make_unique<TGlyphRenderer>(std::move(program.Data));
            // Without a working renderer the model keeps none, and the grid stays empty.
            if (renderer->Ok()) {
                Model->SetRenderer(std::move(renderer), std::move(cids));
                const int32_t empty = Model->EmptyGlyphs();
                if (empty >= 0) Facts->setText(Facts->text() + QStringLiteral("\n空のグリフ : %1").arg(empty));
            }
            // The numbers put in here have to be of the same kind as the model's cells, or the
            // wrong cells turn green. A code without a glyph in the program or drawn as .notdef
            // marks no cell.
            if (drawnFacts) {
                // The cells are glyph indexes; a CID-keyed program's its CIDs.
                std::unordered_set<int32_t> drawn;
                for (const TGlyphUse& use : drawnFacts->Glyphs)
                    if (use.Present && !use.Notdef)
                        drawn.insert(glyphs.CidKeyed() ? static_cast<int32_t>(use.Cid) : use.Glyph);
                // After SetRenderer, which clears the marks.
                Model->SetDrawn(std::move(drawn));
            }
        }
    } catch (...) {
        // Replaces whatever facts were already set, so a failure part way does not look like a
        // complete result.
        Facts->setText(FromCp932(kMsgWorkError));
    }
}

}  // namespace pq
