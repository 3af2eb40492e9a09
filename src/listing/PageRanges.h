#pragma once
// The page column of a row that stands for every use of one font object.

#include <cstdint>
#include <string>

namespace pq {

// The pages that use one font object, in the order met: "1-3,5".
class TPageRanges {
public:
    void Add(int32_t page) {
        if (page == FLast) return;  // several references on one page
        if (page == FLast + 1 && FFirst > 0) {
            FLast = page;
            return;
        }
        Close();
        FFirst = FLast = page;
    }
    const std::string& Text() {
        Close();
        return FText;
    }

private:
    void Close() {
        if (FFirst <= 0) return;
        if (!FText.empty()) FText += ',';
        FText += std::to_string(FFirst);
        if (FLast != FFirst) FText += '-' + std::to_string(FLast);
        FFirst = FLast = 0;
    }
    std::string FText;
    int32_t FFirst = 0, FLast = 0;
};

}  // namespace pq
