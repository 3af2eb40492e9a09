#pragma once
// The font listing run without a window: page by page, each distinct font
// object analysed once (FindCopy before DecodeFont), one row per reference.
// The window drives it with its progress dialog, the CLI with plain output.
// Everything here is plain C++ so both front ends and the tests share it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "document/PDFAnalyst.h"
#include "fonts/PDFQuarrier.h"

namespace pq {

// The eight texts of a list row, in code page 932: page ("%4d"), font name,
// type, encoding, embedded mark, CMap mark, "N x R", resource name.
using TFontRowTexts = std::array<std::string, 8>;
TFontRowTexts FontRowTexts(int32_t pageNumber, const TPDFFontResource& record);
// The object column: "N x R", or "-" for a font written in place, which
// has no object number.
inline constexpr char kDirectObjectText[] = "-";
std::string ObjectText(int32_t objectNumber);
std::string PageText(int32_t pageNumber);

// How a row's font was reached, for the via column: empty for a font of
// the page and its forms (code page 932), and the word of the data
// formats ("pattern", "type3", "softmask"; null for an ordinary row).
std::string FontViaText(TFontVia via);
const char* FontViaName(TFontVia via);

// The progress position after page index i of n pages: i * 100 / (n - 1),
// rounded half up; a single page shows 100.
int32_t ProgressPosition(int32_t index, int32_t pageCount);

struct TListingCallbacks {
    // A row was added: the record is already owned by the font list.
    std::function<void(int32_t pageNumber, const TPDFFontResource& record)> OnRow;
    // The same row with the object number the page named: a copy of a font
    // that could not be analysed carries -1 itself (FindCopy), so whoever
    // groups rows by font needs the number from the page. A font written in
    // place gives its key (IsDirectResource), one per dictionary, so it
    // groups as a font of its own.
    std::function<void(int32_t pageNumber, int32_t objectNumber, const TPDFFontResource& record)> OnReference;
    // After each page; returning true cancels the run (between pages only).
    std::function<bool(int32_t pageIndex, int32_t pageCount)> OnPageDone;
    // An error ended the walk; called before the run returns, so a window
    // can report it while its progress dialog is still up, and tell by the
    // identity whether the rows so far are worth showing.
    std::function<void(const std::string& message, const TErrorIdentity& identity)> OnError;
};

// Rows a run lists before it stops with the too-many-rows error, when the
// caller keeps every row's record: a few hundred bytes each, and a catalogue
// of twenty thousand pages with a hundred fonts on every page stays below.
inline constexpr int32_t kMaxKeptRows = int32_t{1} << 21;

// What a run lists and how it keeps the records.
struct TListingScope {
    int32_t FirstPage = 1;
    int32_t LastPage = 0;  // 0: to the end
    bool Annotations = false;
    // The fonts of tiling patterns, Type 3 glyphs and soft masks too, each
    // marked with the way it was reached (FVia).
    bool InnerResources = false;
    // On, fonts receives one record per row (the window's list). Off, it
    // keeps the analysed records and one copy per font object for each kind
    // of later reference (page or annotation), so memory follows the fonts,
    // not the rows: a caller that hands each row on as it comes.
    bool KeepRows = true;
    // The bound on rows, as above; a run that keeps no rows still counts
    // them in 32 bits.
    int32_t MaxRows = kMaxKeptRows;
};

// The part of a listing's scope that follows the reading the document was
// opened with, the same in both front ends: the wider reading lists the
// fonts painted through tiling patterns, Type 3 glyphs and soft masks too.
inline void FollowReading(TListingScope& scope, bool wideReading) { scope.InnerResources = wideReading; }

struct TListingResult {
    int32_t Rows = 0;   // every reference listed: "defined" fonts
    int32_t Fonts = 0;  // distinct font objects analysed: "actual" fonts
    int32_t Pages = 0;  // pages in the document's page list
    bool Cancelled = false;
    bool Failed = false;
    std::string Error;  // the reader's message when Failed
    TErrorIdentity ErrorIdentity;
};

// Fills fonts (which it does not clear) with one record per row (see
// TListingScope::KeepRows for the other way). Pages
// outside firstPage..lastPage (1-based; lastPage 0 = to the end) are not
// decoded. The caller empties the rows and records after a cancelled run.
// With annotations, each page's rows are followed by those of its
// annotations' appearances, and a run that reaches the last page ends with
// the rows of the form's default resources under page 0; all of them carry
// FAnnotation.
TListingResult RunFontListing(TPDFAnalyst& analyst, TPDFFontResourceList& fonts, const TListingCallbacks& callbacks,
                              int32_t firstPage = 1, int32_t lastPage = 0, bool annotations = false);
TListingResult RunFontListing(TPDFAnalyst& analyst, TPDFFontResourceList& fonts, const TListingCallbacks& callbacks,
                              const TListingScope& scope);

}  // namespace pq
