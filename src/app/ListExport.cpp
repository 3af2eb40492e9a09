#include "ListExport.h"

namespace pq {

TListingScope WindowListingScope(bool wideReading, int32_t maxRows) {
    TListingScope scope;
    scope.Annotations = wideReading;
    FollowReading(scope, wideReading);
    scope.KeepRows = false;
    scope.MaxRows = maxRows;
    return scope;
}

void TListedRows::AddToGroup(int32_t page, int32_t objectNumber, const TPDFFontResource& record) {
    const auto [it, added] = FGroupOf.try_emplace(objectNumber, FGroups.size());
    if (added) {
        FGroups.emplace_back();
        FUniqueRows->Add(static_cast<int32_t>(it->second), &record);
    }
    FGroups[it->second].Add(page);
}

void TListedRows::Clear() {
    FReferenceRows = std::make_shared<TFontRows>();
    FUniqueRows = std::make_shared<TFontRows>();
    FGroups = {};
    FGroupOf = {};
    FListed = {};
}

std::vector<std::string> TListedRows::GroupPages() {
    std::vector<std::string> pages;
    pages.reserve(FGroups.size());
    for (TPageRanges& group : FGroups) pages.push_back(group.Text());
    return pages;
}

std::string TListedRows::Exported(const std::string& file, const TDocumentFacts* facts, bool uniqueRows,
                                  TListFormat format) const {
    TFileListing listing;
    listing.File = file;
    listing.Opened = listing.Listed = true;
    if (facts) {
        listing.Version = facts->Version;
        listing.Pages = facts->PageCount;
        ShowExtraCells(listing, facts->WideReading, facts->WideReading, false);
    }
    listing.Defined = FListed.Rows;
    listing.Actual = FListed.Fonts;
    if (FListed.Failed) listing.Error = WorkError(FListed.Error, FListed.ErrorIdentity);
    std::vector<TRow> rows;
    if (uniqueRows) {
        listing.Groups = FGroups;
        rows.reserve(FUniqueRows->Size());
        for (const TFontRow& row : FUniqueRows->Rows())
            rows.push_back({FUniqueRows->RecordOf(row), 0, static_cast<size_t>(row.Page)});
    } else {
        rows.reserve(FReferenceRows->Size());
        for (const TFontRow& row : FReferenceRows->Rows()) rows.push_back({FReferenceRows->RecordOf(row), row.Page, 0});
    }
    return ListingDocument(listing, format, rows);
}

}  // namespace pq
