/*
 * Collects the fonts a listing run reports into two row sets and turns them into one listing
 * document. Both views share the run's result. In the one row per font view a row's Page field
 * holds an index into the page groups, not a page number, so rows and groups must grow together
 * and be cleared together.
 */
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
    // The group count before insertion is the new group's index. Object 12 on page 1, 7 on page 2,
    // then 12 on page 3 gives groups 0 and 1; the third call adds no row, only page 3 to group 0.
    const auto [it, added] = FGroupOf.try_emplace(objectNumber, FGroups.size());
    if (added) {
        FGroups.emplace_back();
        FUniqueRows->Add(static_cast<int32_t>(it->second), &record);
    }
    FGroups[it->second].Add(page);
}

void TListedRows::Clear() {
    // New row sets replace the old ones instead of emptying them, so a holder of an earlier shared
    // pointer keeps its rows unchanged.
    FReferenceRows = std::make_shared<TFontRows>();
    FUniqueRows = std::make_shared<TFontRows>();
    FGroups = {};
    FGroupOf = {};
    FListed = {};
}

// The texts stand in group order, so a unique row's Page value indexes this vector directly.
std::vector<std::string> TListedRows::GroupPages() {
    std::vector<std::string> pages;
    pages.reserve(FGroups.size());
    for (TPageRanges& group : FGroups) pages.push_back(group.Text());
    return pages;
}

void TListedRows::Export(const std::string& file, const TDocumentFacts* facts, bool uniqueRows, TListFormat format,
                         const TOutput::TSink& sink) const {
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
    if (uniqueRows) listing.Groups = FGroups;
    // Each row is made as the writer asks for it: a vector of them would
    // cost more than the rows the window holds.
    const auto eachRow = [this, uniqueRows](const TRowVisitor& visit) {
        if (uniqueRows) {
            // Page is passed here as the group index, with 0 in the page's place; the other view
            // does the reverse.
            for (const TFontRow& row : FUniqueRows->Rows())
                visit({FUniqueRows->RecordOf(row), 0, static_cast<size_t>(row.Page)});
        } else {
            for (const TFontRow& row : FReferenceRows->Rows()) visit({FReferenceRows->RecordOf(row), row.Page, 0});
        }
    };
    WriteListingDocument(listing, format, eachRow, sink);
}

std::string TListedRows::Exported(const std::string& file, const TDocumentFacts* facts, bool uniqueRows,
                                  TListFormat format) const {
    std::string document;
    Export(file, facts, uniqueRows, format, [&document](std::string& buffer) {
        document += buffer;
        buffer.clear();
    });
    return document;
}

}  // namespace pq
