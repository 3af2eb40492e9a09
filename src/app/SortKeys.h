#pragma once
// The order of the font list's rows: how the texts of a column compare, how
// rows are put in the order of their keys, and which column the rows are
// sorted by in which direction. Texts are code page 932 bytes.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace pq {

// Both texts taken as zero-terminated byte strings: the difference of the
// first unequal pair of bytes as unsigned values, 0 when equal. Shift-JIS
// texts sort by byte value; the columns of numbers (page, object number)
// are sorted by their numbers instead (TFontListModel::SortByColumn).
int CompareRowTexts(const std::string& a, const std::string& b);
// The decimal numbers in a text, in order: "1-3,5" gives 1, 3, 5.
std::vector<int64_t> NumbersIn(const std::string& text);
// The compare result for the sort direction: reversed to -1/1 when
// descending.
int SortResult(int compare, bool descending);

// The low half of a sort key: the row's place in the listing.
inline constexpr uint64_t kRowOfSortKey = 0xFFFFFFFFull;

// Each key's place when the keys are ordered by less, equal keys sharing
// one: a row's key is then a plain number, made once per key, not once per
// comparison.
template <class Key, class Less>
std::vector<uint32_t> RanksOf(const std::vector<Key>& keys, Less less) {
    std::vector<uint32_t> byKey(keys.size());
    std::iota(byKey.begin(), byKey.end(), 0u);
    std::stable_sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) { return less(keys[a], keys[b]); });
    std::vector<uint32_t> ranks(keys.size(), 0);
    uint32_t place = 0;
    for (size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && less(keys[byKey[i - 1]], keys[byKey[i]])) ++place;
        ranks[byKey[i]] = place;
    }
    return ranks;
}

// The rows 0 to count - 1 in the order of rankOf(i), reversed when
// descending, as sort keys (RowOfSortKey gives each key's row). The rank
// goes above the row's place in the listing, so that equal ranks keep the
// listing's order in either direction, whatever order the rows are in now,
// and the sort compares plain numbers: a long list sorts in one pass over
// eight bytes a row.
template <class RankOf>
std::vector<uint64_t> SortKeysByRank(size_t count, RankOf rankOf, bool descending) {
    std::vector<uint64_t> keys(count);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t r = rankOf(i);
        keys[i] = ((descending ? kRowOfSortKey - r : r) << 32) | i;
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}
inline int32_t RowOfSortKey(uint64_t key) { return static_cast<int32_t>(key & kRowOfSortKey); }

// Which column the rows are sorted by and in which direction, kept while
// the window is open, across documents.
class TSortKeys {
public:
    // columns: how many the list can show.
    explicit TSortKeys(int columns) : FDescending(static_cast<size_t>(std::max(columns, 0)), false) {}

    // A click on a column's header: a column sorts in the direction it had
    // last (ascending at first), a click on the column the rows are sorted
    // by reverses it. False, and nothing changes, for a column the list
    // has none of.
    bool Click(int column);
    // New rows come in the listing's order, sorted by no column; each
    // column keeps its direction for the next click.
    void Reset() { FColumn = -1; }
    // -1: the listing's order.
    int32_t Column() const { return FColumn; }
    // The direction of Column (false for the listing's order).
    bool Descending() const { return FColumn >= 0 && FDescending[static_cast<size_t>(FColumn)]; }

private:
    int32_t FColumn = -1;
    std::vector<bool> FDescending;
};

}  // namespace pq
