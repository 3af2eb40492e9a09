#include "FontListModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "AppTexts.h"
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
            return IntToStr(record.FObjectNumber) + " x R";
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
        beginResetModel();
        FAll.insert(FAll.end(), rows.begin(), rows.end());
        ApplyFilter();
        endResetModel();
        return;
    }
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    FAll.insert(FAll.end(), rows.begin(), rows.end());
    FRows.insert(FRows.end(), rows.begin(), rows.end());
    endInsertRows();
}

void TFontListModel::SetRows(std::vector<TFontRow> rows, std::vector<std::string> groupPages) {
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
    // Each text made once, not once per comparison.
    std::vector<std::string> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = RowText(rows[i], column);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return SortResult(CompareRowTexts(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]), descending) < 0;
    });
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
