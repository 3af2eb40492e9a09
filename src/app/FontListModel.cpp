#include "FontListModel.h"

#include <algorithm>
#include <numeric>

#include "AppTexts.h"
#include "ListLogic.h"
#include "Texts.h"

namespace pq {
namespace {

const char* const kColumnTitles[TFontListModel::kColumnCount] = {"ページ",           "オリジナルフォント", "種類",
                                                                 "エンコーディング", "埋めこみ",           "CMap",
                                                                 "オブジェクト番号", "オブジェクト名"};

const std::string kNoText;

}  // namespace

TFontListModel::TFontListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TFontListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TFontListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

std::string TFontListModel::Text(int row, int column) const {
    const TFontRow& r = Row(row);
    if (column == 0) return PageText(r.Page);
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
        default:
            return kNoText;
    }
}

QVariant TFontListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Count()) return QVariant();
    return FromCp932(Text(index.row(), index.column()));
}

QVariant TFontListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return QVariant();
    return QString::fromUtf8(kColumnTitles[section]);
}

void TFontListModel::Append(std::vector<TFontRow>&& rows) {
    if (rows.empty()) return;
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    if (FRows.empty()) {
        FRows = std::move(rows);
    } else {
        FRows.insert(FRows.end(), rows.begin(), rows.end());
    }
    endInsertRows();
}

void TFontListModel::Clear() {
    if (FRows.empty()) return;
    beginResetModel();
    FRows.clear();
    FRows.shrink_to_fit();
    endResetModel();
}

void TFontListModel::SortByColumn(int column, bool descending) {
    const size_t n = FRows.size();
    // Each text made once, not once per comparison.
    std::vector<std::string> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = Text(static_cast<int>(i), column);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return SortResult(CompareRowTexts(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]), descending) < 0;
    });

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(n);
    std::vector<TFontRow> sorted(n);
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = FRows[static_cast<size_t>(order[i])];
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    FRows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) to << this->index(newRowOf[static_cast<size_t>(index.row())], index.column());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace pq
