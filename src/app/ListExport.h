#pragma once
// The rows of the window's last listing run, and the list saved from them
// as the command line's `list` prints the document: with the wider reading
// as `list --annotations --via`, with the classic one as `list --strict`, in
// the view of one row per font with `--unique`. Logic without a window, so
// that the export's bytes are checked against the command line's alone.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "FontListModel.h"
#include "FontListing.h"
#include "PageRanges.h"
#include "RowWriters.h"
#include "document/PDFAnalyst.h"

namespace pq {

// The scope of the window's run: the wider reading lists the fonts of
// annotations and form fields too, and those painted through patterns,
// Type 3 glyphs and soft masks, as the command line's check judges them.
// The rows refer to each font's few records, not to one copy each, so
// memory follows the fonts and a page's number and a record's index are
// all a row holds.
TListingScope WindowListingScope(bool wideReading, int32_t maxRows);

// What a run hands on, collected for both views: one row per font
// reference (OnRow), and one per font object with the pages that use it
// (OnReference); then the run's counts and error.
class TListedRows {
public:
    void AddReference(int32_t page, const TPDFFontResource& record) { FReferenceRows->Add(page, &record); }
    // One group per object number the pages name, in the order first met;
    // the number comes from the page, as the copy of a font that could not
    // be analysed carries -1.
    void AddToGroup(int32_t page, int32_t objectNumber, const TPDFFontResource& record);
    // The run's counts and error, given once its rows are shown.
    void SetResult(const TListingResult& result) { FListed = result; }
    const TListingResult& Result() const { return FListed; }
    void Clear();

    const std::shared_ptr<TFontRows>& ReferenceRows() const { return FReferenceRows; }
    const std::shared_ptr<TFontRows>& UniqueRows() const { return FUniqueRows; }
    // Each group's pages text ("1-3,5"), which the rows of the one row per
    // font view index.
    std::vector<std::string> GroupPages();

    // The list in format, of the document at file (its path as bytes) with
    // facts as its reader has them (none when no document is open), handed
    // to sink in blocks as it is made: a list of millions of rows is written
    // out without ever being whole in memory.
    void Export(const std::string& file, const TDocumentFacts* facts, bool uniqueRows, TListFormat format,
                const TOutput::TSink& sink) const;
    // The same list whole, for a short one.
    std::string Exported(const std::string& file, const TDocumentFacts* facts, bool uniqueRows,
                         TListFormat format) const;

private:
    std::shared_ptr<TFontRows> FReferenceRows = std::make_shared<TFontRows>();
    std::shared_ptr<TFontRows> FUniqueRows = std::make_shared<TFontRows>();
    std::vector<TPageRanges> FGroups;
    std::unordered_map<int32_t, size_t> FGroupOf;
    TListingResult FListed;
};

}  // namespace pq
