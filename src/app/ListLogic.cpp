/*
 * Plain functions behind the list's sorting and the save dialogs: they compare cell texts, pull
 * the numbers out of a text, turn a comparison round and choose a dialog's filter and extension.
 * They hold no state.
 */
#include "ListLogic.h"

#include <algorithm>
#include <cstdint>

namespace pq {

int CompareRowTexts(const std::string& a, const std::string& b) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII.
    const auto* p = reinterpret_cast<const uint8_t*>(a.c_str());
    const auto* q = reinterpret_cast<const uint8_t*>(b.c_str());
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
        // Clamped at each digit, so n * 10 stays far below the limit of int64_t.
        n = std::min<int64_t>(n * 10 + (c - '0'), int64_t{1} << 40);
    }
    return numbers;
}

int SortResult(int compare, bool descending) {
    if (!descending) return compare;
    return compare > 0 ? -1 : compare < 0 ? 1 : 0;
}

TSaveDialogSettings FontFileSaveSettings(const std::string& data) {
    // A missing byte reads as 0, so empty data falls through to the last return.
    const auto b0 = static_cast<uint8_t>(data.size() > 0 ? data[0] : 0);
    const auto b1 = static_cast<uint8_t>(data.size() > 1 ? data[1] : 0);
    if (b0 == 0x00 && b1 == 0x01) return {"TTF - True Type Font|*.ttf", ".ttf"};
    if (b0 == 'M' && b1 == 'Z') return {"FON - Windows Font File|*.fon", ".fon"};
    return {"*.*|*.*", ""};
}

TSaveDialogSettings CMapSaveSettings() { return {"TXT - Text File|*.txt", ".txt"}; }

}  // namespace pq
