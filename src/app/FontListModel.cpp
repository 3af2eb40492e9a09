#include "FontListModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_set>

#include "AppTexts.h"
#include "FontListing.h"
#include "ListLogic.h"
#include "Preflight.h"
#include "Texts.h"

namespace pq {
namespace {

const char* const kColumnTitles[TFontListModel::kColumnCount + 2] = {"ページ",
                                                                     "オリジナルフォント",
                                                                     "種類",
                                                                     "エンコーディング",
                                                                     "埋めこみ",
                                                                     "CMap",
                                                                     "オブジェクト番号",
                                                                     "オブジェクト名",
                                                                     "注釈",
                                                                     "経由"};

const std::string kNoText;

// Rows in the listing's order from first on.
void Number(std::vector<TFontRow>& rows, size_t first) {
    for (size_t i = 0; i < rows.size(); ++i) rows[i].Order = static_cast<int32_t>(first + i);
}

}  // namespace

TFontListModel::TFontListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TFontListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TFontListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FColumns; }

void TFontListModel::SetAnnotationColumn(bool shown) {
    const int columns = shown ? kViaColumn + 1 : kColumnCount;
    if (columns == FColumns) return;
    if (columns > FColumns) {
        beginInsertColumns(QModelIndex(), FColumns, columns - 1);
        FColumns = columns;
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), columns, FColumns - 1);
        FColumns = columns;
        endRemoveColumns();
    }
}

bool TFontListModel::Rejected(const TPDFFontResource& record) {
    for (TRule rule : BrokenRules(record, TPreflightRules{}))
        if (rule == TRule::NotEmbedded) return true;
    return false;
}

std::string TFontListModel::Text(int row, int column) const { return RowText(Row(row), column); }

std::string TFontListModel::RowText(const TFontRow& r, int column) const {
    if (column == 0)
        return r.Group >= 0 && static_cast<size_t>(r.Group) < FGroupPages.size()
                   ? FGroupPages[static_cast<size_t>(r.Group)]
                   : PageText(r.Page);
    if (!r.Record) return kNoText;
    const TPDFFontResource& record = *r.Record;
    switch (column) {
        case 1:
            return record.FBaseFont;
        case 2:
            return record.FFontType;
        case 3:
            return record.FEncoding;
        case 4:
            return record.FEmbedded ? kMarkYes : kMarkNo;
        case 5:
            return record.HasCMap() ? kMarkYes : kMarkNo;
        case 6:
            return ObjectText(record.FObjectNumber);
        case 7:
            return record.FName;
        case kAnnotationColumn:
            return record.FAnnotation ? kMarkYes : kNoText;
        case kViaColumn:
            return FontViaText(record.FVia);
        default:
            return kNoText;
    }
}

size_t TFontListModel::TextSize(const TFontRow& r, int column) const {
    auto digits = [](int64_t n) {
        size_t count = n < 0 ? 2 : 1;
        for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++count;
        return count;
    };
    if (column == 0)
        return r.Group >= 0 && static_cast<size_t>(r.Group) < FGroupPages.size()
                   ? FGroupPages[static_cast<size_t>(r.Group)].size()
                   : std::max<size_t>(4, digits(r.Page));
    if (!r.Record) return 0;
    switch (column) {
        case 1:
            return r.Record->FBaseFont.size();
        case 2:
            return r.Record->FFontType.size();
        case 3:
            return r.Record->FEncoding.size();
        case 6:
            return digits(r.Record->FObjectNumber) + 4;
        case 7:
            return r.Record->FName.size();
        default:
            // The marks: every row's text is as wide.
            return 0;
    }
}

std::vector<int> TFontListModel::LongestRows() const {
    std::vector<int> rows(static_cast<size_t>(FColumns), FRows.empty() ? -1 : 0);
    std::vector<size_t> sizes(rows.size(), 0);
    for (size_t i = 0; i < FRows.size(); ++i) {
        for (size_t c = 0; c < rows.size(); ++c) {
            const size_t size = TextSize(FRows[i], static_cast<int>(c));
            if (size > sizes[c]) {
                sizes[c] = size;
                rows[c] = static_cast<int>(i);
            }
        }
    }
    return rows;
}

QVariant TFontListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return QVariant();
    if (role == Qt::DisplayRole) return FromCp932(Text(index.row(), index.column()));
    if (role == Qt::BackgroundRole) {
        const TFontRow& row = Row(index.row());
        if (row.Record && Rejected(*row.Record)) return QBrush(QColor(0xFF, 0xE0, 0xE0));
    }
    return QVariant();
}

QVariant TFontListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FColumns)
        return QVariant();
    return QString::fromUtf8(kColumnTitles[section]);
}

bool TFontListModel::Matches(const TFontRow& row) const {
    for (int column = 0; column < FColumns; ++column)
        if (FromCp932(RowText(row, column)).contains(FFilter, Qt::CaseInsensitive)) return true;
    return false;
}

void TFontListModel::ApplyFilter() {
    if (FFilter.isEmpty()) {
        FRows = FAll;
        return;
    }
    FRows.clear();
    for (const TFontRow& row : FAll)
        if (Matches(row)) FRows.push_back(row);
}

void TFontListModel::SetFilter(const QString& text) {
    if (text == FFilter) return;
    beginResetModel();
    FFilter = text;
    ApplyFilter();
    endResetModel();
}

void TFontListModel::Append(std::vector<TFontRow>&& rows) {
    if (rows.empty()) return;
    if (!FFilter.isEmpty()) {
        Number(rows, FAll.size());
        beginResetModel();
        FAll.insert(FAll.end(), rows.begin(), rows.end());
        ApplyFilter();
        endResetModel();
        return;
    }
    const int first = Count();
    Number(rows, FAll.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    FAll.insert(FAll.end(), rows.begin(), rows.end());
    FRows.insert(FRows.end(), rows.begin(), rows.end());
    endInsertRows();
}

void TFontListModel::SetRows(std::vector<TFontRow> rows, std::vector<std::string> groupPages) {
    Number(rows, 0);
    beginResetModel();
    FAll = std::move(rows);
    FGroupPages = std::move(groupPages);
    ApplyFilter();
    endResetModel();
}

void TFontListModel::Clear() {
    if (FAll.empty() && FRows.empty()) return;
    beginResetModel();
    FAll = {};
    FRows = {};
    FGroupPages = {};
    endResetModel();
}

std::vector<int> TFontListModel::SortedOrder(const std::vector<TFontRow>& rows, int column, bool descending) const {
    const size_t n = rows.size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Each key made once, not once per comparison; rows with equal keys
    // keep the listing's order in either direction, whatever order the
    // rows are in now.
    auto sortBy = [&](const auto& keys, auto compare) {
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const auto i = static_cast<size_t>(a), j = static_cast<size_t>(b);
            const int result = SortResult(compare(keys[i], keys[j]), descending);
            return result != 0 ? result < 0 : rows[i].Order < rows[j].Order;
        });
    };
    auto compareNumbers = [](const auto& a, const auto& b) { return a < b ? -1 : b < a ? 1 : 0; };
    const bool groups = std::any_of(rows.begin(), rows.end(), [](const TFontRow& row) { return row.Group >= 0; });
    if (column == 0 && groups) {
        // "1-3,5" before "2": the pages' numbers in turn.
        std::vector<std::vector<int64_t>> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = NumbersIn(RowText(rows[i], column));
        sortBy(keys, compareNumbers);
    } else if (column == 0 || column == 6) {
        // Page 9 before page 10, "9 x R" before "10 x R"; a row without a
        // record (made by hand) first.
        std::vector<int64_t> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const TFontRow& row = rows[i];
            keys[i] = column == 0  ? row.Page
                      : row.Record ? row.Record->FObjectNumber
                                   : std::numeric_limits<int64_t>::min();
        }
        sortBy(keys, compareNumbers);
    } else {
        std::vector<std::string> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = RowText(rows[i], column);
        sortBy(keys, CompareRowTexts);
    }
    return order;
}

void TFontListModel::SortByColumn(int column, bool descending) {
    // The hidden rows take the same order, so that clearing the filter
    // shows the list as sorted.
    if (!FFilter.isEmpty()) {
        const std::vector<int> allOrder = SortedOrder(FAll, column, descending);
        std::vector<TFontRow> all(FAll.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = FAll[static_cast<size_t>(allOrder[i])];
        FAll = std::move(all);
    }
    const std::vector<int> order = SortedOrder(FRows, column, descending);
    const size_t n = FRows.size();

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(n);
    std::vector<TFontRow> sorted(n);
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = FRows[static_cast<size_t>(order[i])];
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    FRows = std::move(sorted);
    if (FFilter.isEmpty()) FAll = FRows;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) to << this->index(newRowOf[static_cast<size_t>(index.row())], index.column());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString PreflightVerdict(const TFontListModel& model) {
    std::unordered_set<int32_t> rejected;
    for (const TFontRow& row : model.AllRows()) {
        const TPDFFontResource* record = row.Record;
        if (record && TFontListModel::Rejected(*record)) rejected.insert(record->FObjectNumber);
    }
    if (rejected.empty()) return QStringLiteral("プリフライト : すべてのフォントが埋めこまれています。");
    return QStringLiteral("プリフライト : 埋めこまれていないフォントが %1 個あります (網掛けの行)。")
        .arg(rejected.size());
}

}  // namespace pq
