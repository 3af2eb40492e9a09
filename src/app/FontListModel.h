#pragma once
// The rows of the font list as a table model. A row is a page number and
// the index of the record it shows (records owned by the main window's font
// list, each font's a handful), and its texts are made only when the view
// asks for them: a row costs eight bytes and its place in the order four
// more, so a document of millions of references lists whole.

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "FontListing.h"
#include "Preflight.h"
#include "fonts/PDFQuarrier.h"

namespace pq {

struct TFontRow {
    // The page; in the view of one row per font, the index of the font's
    // pages text, shown in place of the page.
    int32_t Page;
    int32_t Record;  // into TFontRows::Records
};

// Rows in the listing's order with the records they show, each record once.
class TFontRows {
public:
    void Add(int32_t page, const TPDFFontResource* record);
    size_t Size() const { return FRows.size(); }
    const std::vector<TFontRow>& Rows() const { return FRows; }
    // Every record the rows show, in the order first met; none only for
    // rows made by hand.
    const std::vector<const TPDFFontResource*>& Records() const { return FRecords; }
    const TPDFFontResource* RecordOf(const TFontRow& row) const { return FRecords[static_cast<size_t>(row.Record)]; }

private:
    std::vector<TFontRow> FRows;
    std::vector<const TPDFFontResource*> FRecords;
    std::unordered_map<const TPDFFontResource*, int32_t> FIndexOf;
    // A font's references come in runs (its pages one after another): the
    // last record asked for is found without the map.
    const TPDFFontResource* FLast = nullptr;
    int32_t FLastIndex = -1;
};

class TFontListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The list's eight columns; the ninth, "注釈", marks the fonts of
    // annotations and form fields, and the tenth, "経由", those painted
    // through patterns, Type 3 glyphs and soft masks: both are listed with
    // the wider reading only.
    static constexpr int kColumnCount = 8;
    static constexpr int kAnnotationColumn = 8;
    static constexpr int kViaColumn = 9;

    explicit TFontListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The shown row's text in column (code page 932), its record and page.
    std::string Text(int row, int column) const;
    const TPDFFontResource* Record(int row) const { return FRows->RecordOf(ShownRow(row)); }
    int Count() const { return static_cast<int>(FFilter.isEmpty() ? FOrder.size() : FShown.size()); }
    // Every row in the listing's order, the filter and the sort aside.
    const TFontRows& AllRows() const { return *FRows; }

    // Per column, the shown row whose text is the longest in bytes (-1
    // without rows): the bytes stand in for the width, so that a long list
    // is measured on a few rows, not on every one.
    std::vector<int> LongestRows() const;

    // The ninth and tenth columns, shown together.
    void SetAnnotationColumn(bool shown);
    bool AnnotationColumn() const { return FColumns > kColumnCount; }
    // A row whose font the preflight rules reject (the default rules of
    // the command line's check: every font embedded, Type 3 counting as
    // embedded) is shaded.
    static bool Rejected(const TPDFFontResource& record);

    // Shows only the rows one of whose texts holds text (case ignored);
    // empty shows every row.
    void SetFilter(const QString& text);
    const QString& Filter() const { return FFilter; }
    int TotalCount() const { return static_cast<int>(FRows->Size()); }

    // Rows made by hand, added at the end.
    void Append(const std::vector<std::pair<int32_t, const TPDFFontResource*>>& rows);
    // Replaces every row; groupPages holds the pages texts of the view of
    // one row per font ("1-3,5"), whose rows' Page indexes it.
    void SetRows(std::shared_ptr<const TFontRows> rows, std::vector<std::string> groupPages = {});
    void Clear();
    // Orders the rows by column, reversed when descending: the page and the
    // object number by their numbers (the pages of a font by their numbers
    // in turn), the other columns by their texts as CompareRowTexts compares
    // them; rows that compare equal keep the listing's order. The selection
    // and the current row follow their rows.
    void SortByColumn(int column, bool descending);

private:
    const TFontRow& ShownRow(int row) const {
        const size_t i = static_cast<size_t>(row);
        return FRows->Rows()[static_cast<size_t>(FFilter.isEmpty() ? FOrder[i] : FShown[i])];
    }
    bool Grouped() const { return !FGroupPages.empty(); }
    std::string RowText(const TFontRow& row, int column) const;
    static std::string RecordText(const TPDFFontResource* record, int column);
    // The bytes of the text, found without making it.
    static size_t RecordTextSize(const TPDFFontResource* record, int column);
    size_t PageTextSize(const TFontRow& row) const;
    void ApplyFilter();
    // Each record's place when the records are ordered by column (equal
    // texts share one), for the sort to compare numbers, not texts.
    std::vector<uint32_t> RecordRanks(int column) const;
    void ResetOrder();

    std::shared_ptr<const TFontRows> FRows;
    // The rows in the order shown without a filter (indexes into FRows),
    // and those the filter lets through, in that order.
    std::vector<int32_t> FOrder;
    std::vector<int32_t> FShown;
    QString FFilter;
    std::vector<std::string> FGroupPages;
    int FColumns = kColumnCount;
};

// What the window's run knows of the glyphs the pages draw.
struct TGlyphVerdict {
    enum class TState {
        NotRead,    // no word on the glyphs
        Reading,    // the pages are being read
        Counted,    // Counts holds them
        Cancelled,  // the user stopped the reading
        Failed,     // the content did not read to its end: Reason says why
    };
    TState State = TState::NotRead;
    TGlyphCounts Counts;
    QString Reason;
};

// The verdict line under the list: every font embedded, or how many font
// objects are not, counted as the command line's check counts them; then
// the fonts whose CMap does not fit them and those whose licence forbids
// the embedding, and those that draw missing glyphs, .notdef, widths the
// program disagrees with and text without Unicode, where there are any;
// last, when the glyphs are being read or could not be counted, that.
QString PreflightVerdict(const TFontListModel& model, const TPrepressCounts& counts = {},
                         const TGlyphVerdict& glyphs = {});

}  // namespace pq
