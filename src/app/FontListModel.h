#pragma once
// The rows of the font list as a table model: each row is a page number and
// the record it shows (owned by the main window's font list), and its texts
// are made only when the view asks for them. A long document's hundreds of
// thousands of rows then cost a few bytes each instead of a widget item
// with eight strings.

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "FontListing.h"
#include "PDFQuarrier.h"

namespace pq {

struct TFontRow {
    int32_t Page;
    const TPDFFontResource* Record;  // none only for rows made by hand
    // In the view of one row per font: the index of the font's pages text,
    // shown in place of the page.
    int32_t Group = -1;
    // The row's place in the listing, which rows that sort equal keep
    // (set by the model).
    int32_t Order = 0;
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

    // The row's text in column (code page 932), as the sort compares it.
    std::string Text(int row, int column) const;
    std::string RowText(const TFontRow& row, int column) const;
    // Every row, the filter aside.
    const std::vector<TFontRow>& AllRows() const { return FAll; }
    const TFontRow& Row(int row) const { return FRows[static_cast<size_t>(row)]; }
    int Count() const { return static_cast<int>(FRows.size()); }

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
    int TotalCount() const { return static_cast<int>(FAll.size()); }

    void Append(std::vector<TFontRow>&& rows);
    // Replaces every row; groupPages holds the pages texts of the rows'
    // groups ("1-3,5").
    void SetRows(std::vector<TFontRow> rows, std::vector<std::string> groupPages);
    void Clear();
    // Orders the rows by column, reversed when descending: the page and the
    // object number by their numbers (the pages of a font by their numbers
    // in turn), the other columns by their texts as CompareRowTexts compares
    // them; rows that compare equal keep the listing's order. The selection
    // and the current row follow their rows.
    void SortByColumn(int column, bool descending);

private:
    bool Matches(const TFontRow& row) const;
    // The bytes of RowText(row, column), found without making the text.
    size_t TextSize(const TFontRow& row, int column) const;
    void ApplyFilter();
    std::vector<int> SortedOrder(const std::vector<TFontRow>& rows, int column, bool descending) const;

    // Every row in the list's order, and those the filter lets through,
    // which the view shows.
    std::vector<TFontRow> FAll;
    std::vector<TFontRow> FRows;
    QString FFilter;
    std::vector<std::string> FGroupPages;
    int FColumns = kColumnCount;
};

// The verdict line under the list: every font embedded, or how many font
// objects are not, counted as the command line's check counts them.
QString PreflightVerdict(const TFontListModel& model);

}  // namespace pq
