#include "FontListModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_set>

#include "AppTexts.h"
#include "FontListing.h"
#include "Preflight.h"
#include "SortKeys.h"
#include "syntax/Texts.h"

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

const std::shared_ptr<const TFontRows>& NoRows() {
    static const auto none = std::make_shared<const TFontRows>();
    return none;
}

size_t Digits(int64_t n) {
    size_t count = n < 0 ? 2 : 1;
    for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++count;
    return count;
}

}  // namespace

void TFontRows::Add(int32_t page, const TPDFFontResource* record) {
    if (record != FLast || FLastIndex < 0) {
        const auto [it, added] = FIndexOf.try_emplace(record, static_cast<int32_t>(FRecords.size()));
        if (added) FRecords.push_back(record);
        FLast = record;
        FLastIndex = it->second;
    }
    FRows.push_back({page, FLastIndex});
}

TFontListModel::TFontListModel(QObject* parent) : QAbstractTableModel(parent), FRows(NoRows()) {}

int TFontListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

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

std::string TFontListModel::Text(int row, int column) const { return RowText(ShownRow(row), column); }

std::string TFontListModel::RowText(const TFontRow& r, int column) const {
    if (column == 0)
        return Grouped() ? (static_cast<size_t>(r.Page) < FGroupPages.size() ? FGroupPages[static_cast<size_t>(r.Page)]
                                                                             : kNoText)
                         : PageText(r.Page);
    return RecordText(FRows->RecordOf(r), column);
}

std::string TFontListModel::RecordText(const TPDFFontResource* record, int column) {
    if (!record) return kNoText;
    switch (column) {
        case 1:
            return record->FBaseFont;
        case 2:
            return record->FFontType;
        case 3:
            return record->FEncoding;
        case 4:
            return record->FEmbedded ? kMarkYes : kMarkNo;
        case 5:
            return record->HasCMap() ? kMarkYes : kMarkNo;
        case 6:
            return ObjectText(record->FObjectNumber);
        case 7:
            return record->FName;
        case kAnnotationColumn:
            return record->FAnnotation ? kMarkYes : kNoText;
        case kViaColumn:
            return FontViaText(record->FVia);
        default:
            return kNoText;
    }
}

size_t TFontListModel::RecordTextSize(const TPDFFontResource* record, int column) {
    if (!record) return 0;
    switch (column) {
        case 1:
            return record->FBaseFont.size();
        case 2:
            return record->FFontType.size();
        case 3:
            return record->FEncoding.size();
        case 6:
            return Digits(record->FObjectNumber) + 4;
        case 7:
            return record->FName.size();
        default:
            // The marks: every row's text is as wide.
            return 0;
    }
}

size_t TFontListModel::PageTextSize(const TFontRow& r) const {
    if (Grouped())
        return static_cast<size_t>(r.Page) < FGroupPages.size() ? FGroupPages[static_cast<size_t>(r.Page)].size() : 0;
    return std::max<size_t>(4, Digits(r.Page));
}

std::vector<int> TFontListModel::LongestRows() const {
    const int count = Count();
    std::vector<int> rows(static_cast<size_t>(FColumns), count == 0 ? -1 : 0);
    if (count == 0) return rows;
    // The record columns are measured once per record.
    const std::vector<const TPDFFontResource*>& records = FRows->Records();
    std::vector<std::vector<size_t>> sizes(static_cast<size_t>(FColumns));
    for (int c = 1; c < FColumns; ++c) {
        std::vector<size_t>& columnSizes = sizes[static_cast<size_t>(c)];
        columnSizes.resize(records.size());
        for (size_t r = 0; r < records.size(); ++r) columnSizes[r] = RecordTextSize(records[r], c);
    }
    std::vector<size_t> longest(rows.size(), 0);
    for (int i = 0; i < count; ++i) {
        const TFontRow& row = ShownRow(i);
        for (size_t c = 0; c < rows.size(); ++c) {
            const size_t size = c == 0 ? PageTextSize(row) : sizes[c][static_cast<size_t>(row.Record)];
            if (size > longest[c]) {
                longest[c] = size;
                rows[c] = i;
            }
        }
    }
    return rows;
}

QVariant TFontListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return QVariant();
    if (role == Qt::DisplayRole) return FromCp932(Text(index.row(), index.column()));
    if (role == Qt::BackgroundRole) {
        const TPDFFontResource* record = Record(index.row());
        if (record && Rejected(*record)) return QBrush(QColor(0xFF, 0xE0, 0xE0));
    }
    return QVariant();
}

QVariant TFontListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FColumns)
        return QVariant();
    return QString::fromUtf8(kColumnTitles[section]);
}

void TFontListModel::ApplyFilter() {
    FShown = {};
    if (FFilter.isEmpty()) return;
    auto holds = [this](const std::string& text) { return FromCp932(text).contains(FFilter, Qt::CaseInsensitive); };
    // The record columns are looked at once per record, the page once per
    // run of rows on the same page.
    const std::vector<const TPDFFontResource*>& records = FRows->Records();
    std::vector<char> recordMatches(records.size(), 0);
    for (size_t r = 0; r < records.size(); ++r)
        for (int column = 1; column < FColumns && !recordMatches[r]; ++column)
            recordMatches[r] = holds(RecordText(records[r], column));
    int32_t lastPage = -1;
    bool lastPageMatches = false;
    for (const int32_t i : FOrder) {
        const TFontRow& row = FRows->Rows()[static_cast<size_t>(i)];
        if (recordMatches[static_cast<size_t>(row.Record)]) {
            FShown.push_back(i);
            continue;
        }
        if (row.Page != lastPage || Grouped()) {
            lastPage = row.Page;
            lastPageMatches = holds(RowText(row, 0));
        }
        if (lastPageMatches) FShown.push_back(i);
    }
}

void TFontListModel::SetFilter(const QString& text) {
    if (text == FFilter) return;
    beginResetModel();
    FFilter = text;
    ApplyFilter();
    endResetModel();
}

void TFontListModel::ResetOrder() {
    FOrder.resize(FRows->Size());
    std::iota(FOrder.begin(), FOrder.end(), 0);
}

void TFontListModel::Append(const std::vector<std::pair<int32_t, const TPDFFontResource*>>& rows) {
    if (rows.empty()) return;
    auto all = std::make_shared<TFontRows>();
    for (const TFontRow& row : FRows->Rows()) all->Add(row.Page, FRows->RecordOf(row));
    for (const auto& [page, record] : rows) all->Add(page, record);
    std::vector<int32_t> order = FOrder;
    for (size_t i = FOrder.size(); i < all->Size(); ++i) order.push_back(static_cast<int32_t>(i));
    beginResetModel();
    FRows = std::move(all);
    FOrder = std::move(order);
    ApplyFilter();
    endResetModel();
}

void TFontListModel::SetRows(std::shared_ptr<const TFontRows> rows, std::vector<std::string> groupPages) {
    beginResetModel();
    // The old order goes first: the new one must not have to fit beside it.
    FOrder = {};
    FShown = {};
    FRows = rows ? std::move(rows) : NoRows();
    FGroupPages = std::move(groupPages);
    ResetOrder();
    ApplyFilter();
    endResetModel();
}

void TFontListModel::Clear() {
    if (FRows->Size() == 0 && FOrder.empty()) return;
    beginResetModel();
    FRows = NoRows();
    FOrder = {};
    FShown = {};
    FGroupPages = {};
    endResetModel();
}

std::vector<uint32_t> TFontListModel::RecordRanks(int column) const {
    // Each key made once per record; a row without a record (made by hand)
    // first.
    const std::vector<const TPDFFontResource*>& records = FRows->Records();
    if (column == 6) {
        std::vector<int64_t> keys(records.size());
        for (size_t r = 0; r < records.size(); ++r)
            keys[r] = records[r] ? records[r]->FObjectNumber : std::numeric_limits<int64_t>::min();
        return RanksOf(keys, std::less<int64_t>());
    }
    std::vector<std::string> keys(records.size());
    for (size_t r = 0; r < records.size(); ++r) keys[r] = RecordText(records[r], column);
    return RanksOf(keys, [](const std::string& a, const std::string& b) { return CompareRowTexts(a, b) < 0; });
}

void TFontListModel::SortByColumn(int column, bool descending) {
    const std::vector<TFontRow>& rows = FRows->Rows();
    // Each row's rank: its page, the rank of its record, or of its pages
    // text.
    std::vector<uint32_t> rankOf;
    if (column != 0) {
        rankOf = RecordRanks(column);
    } else if (Grouped()) {
        std::vector<std::vector<int64_t>> keys(FGroupPages.size());
        for (size_t g = 0; g < keys.size(); ++g) keys[g] = NumbersIn(FGroupPages[g]);
        rankOf = RanksOf(keys, std::less<std::vector<int64_t>>());
    }
    auto rank = [&](size_t i) -> uint64_t {
        const TFontRow& row = rows[i];
        if (column != 0) return rankOf[static_cast<size_t>(row.Record)];
        if (Grouped()) return static_cast<size_t>(row.Page) < rankOf.size() ? rankOf[static_cast<size_t>(row.Page)] : 0;
        // Pages run from 0 (the form's default resources) up.
        return static_cast<uint32_t>(std::max(row.Page, 0));
    };
    std::vector<uint64_t> keys = SortKeysByRank(rows.size(), rank, descending);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    // The row each persistent index showed, before the order changes.
    std::vector<int32_t> fromRows;
    fromRows.reserve(static_cast<size_t>(from.size()));
    for (const QModelIndex& index : from)
        fromRows.push_back(FFilter.isEmpty() ? FOrder[static_cast<size_t>(index.row())]
                                             : FShown[static_cast<size_t>(index.row())]);
    for (size_t i = 0; i < keys.size(); ++i) FOrder[i] = RowOfSortKey(keys[i]);
    keys = {};
    ApplyFilter();
    const std::vector<int32_t>& shown = FFilter.isEmpty() ? FOrder : FShown;
    std::unordered_map<int32_t, int> placeOf;
    for (const int32_t row : fromRows) placeOf.emplace(row, -1);
    for (size_t i = 0; i < shown.size(); ++i)
        if (auto it = placeOf.find(shown[i]); it != placeOf.end()) it->second = static_cast<int>(i);
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype k = 0; k < from.size(); ++k) {
        const int place = placeOf[fromRows[static_cast<size_t>(k)]];
        to << (place < 0 ? QModelIndex() : this->index(place, from[k].column()));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString PreflightVerdict(const TFontListModel& model, const TPrepressCounts& counts, const TGlyphVerdict& glyphs) {
    std::unordered_set<int32_t> rejected, type3;
    for (const TPDFFontResource* record : model.AllRows().Records()) {
        if (!record) continue;
        if (TFontListModel::Rejected(*record)) rejected.insert(record->FObjectNumber);
        if (record->FFontType == "Type3" && !record->FError) type3.insert(record->FObjectNumber);
    }
    // The embedded column says a Type 3 font has no program; the verdict
    // counts it as embedded, and says why, so that the two do not seem to
    // disagree.
    const QString type3Note = type3.empty() ? QString() : QString::fromUtf8(kType3Verdict).arg(type3.size());
    QString verdict = rejected.empty()
                          ? QStringLiteral("プリフライト : すべてのフォントが埋めこまれています。") + type3Note
                          : QStringLiteral("プリフライト : 埋めこまれていないフォントが %1 個あります (網掛けの行)。")
                                    .arg(rejected.size()) +
                                type3Note;
    if (counts.CMapMismatch > 0)
        verdict +=
            QStringLiteral(" CMapが文字コレクションと合わないフォントが %1 個あります。").arg(counts.CMapMismatch);
    if (counts.RestrictedLicence > 0)
        verdict +=
            QStringLiteral(" ライセンスが埋めこみを禁じているフォントが %1 個あります。").arg(counts.RestrictedLicence);
    using TState = TGlyphVerdict::TState;
    switch (glyphs.State) {
        case TState::NotRead:
            break;
        case TState::Reading:
            verdict += QString::fromUtf8(kGlyphVerdictReading);
            break;
        case TState::Counted:
            for (const auto& [count, text] : {std::pair{glyphs.Counts.MissingGlyph, kGlyphVerdictMissing},
                                              std::pair{glyphs.Counts.NotdefGlyph, kGlyphVerdictNotdef},
                                              std::pair{glyphs.Counts.WidthMismatch, kGlyphVerdictWidth},
                                              std::pair{glyphs.Counts.NoUnicode, kGlyphVerdictNoUnicode}})
                if (count > 0) verdict += QString::fromUtf8(text).arg(count);
            break;
        case TState::Cancelled:
            verdict += QString::fromUtf8(kGlyphVerdictCancelled);
            break;
        case TState::Failed:
            verdict += QString::fromUtf8(kGlyphVerdictFailed).arg(glyphs.Reason);
            break;
    }
    return verdict;
}

}  // namespace pq
