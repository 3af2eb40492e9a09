/*
 * Compares cell texts, extracts their numbers and keeps each column's sort direction; TSortKeys
 * holds the only state, changed by Click and Reset.
 */
#include "SortKeys.h"

namespace pq {

int CompareRowTexts(const std::string& a, const std::string& b) {
    const auto* p = reinterpret_cast<const uint8_t*>(a.c_str());
    const auto* q = reinterpret_cast<const uint8_t*>(b.c_str());
    // Testing p alone is enough: where only q ends, the bytes differ and the loop stops.
    while (*p != 0 && *p == *q) {
        ++p;
        ++q;
    }
    return static_cast<int>(*p) - static_cast<int>(*q);
}

std::vector<int64_t> NumbersIn(const std::string& text) {
    std::vector<int64_t> numbers;
    bool inNumber = false;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            inNumber = false;
            continue;
        }
        if (!inNumber) numbers.push_back(0);
        inNumber = true;
        // Page numbers are 32-bit; a longer run of digits saturates.
        int64_t& n = numbers.back();
        // The cap of 2^40 leaves room for the next digit, as ten times it still fits in 64 bits.
        n = std::min<int64_t>(n * 10 + (c - '0'), int64_t{1} << 40);
    }
    return numbers;
}

int SortResult(int compare, bool descending) {
    if (!descending) return compare;
    // Not -compare, which would overflow for the smallest int.
    return compare > 0 ? -1 : compare < 0 ? 1 : 0;
}

bool TSortKeys::Click(int column) {
    if (column < 0 || static_cast<size_t>(column) >= FDescending.size()) return false;
    // After Reset FColumn is -1, so the next click on a column keeps its direction.
    if (column == FColumn) FDescending[static_cast<size_t>(column)] = !FDescending[static_cast<size_t>(column)];
    FColumn = column;
    return true;
}

}  // namespace pq
