/*
 * Builds small PDF files as text, runs RunFontListing over them in memory and checks the rows,
 * counters, progress, errors and records that come out. There are two ways in: List collects
 * through OnRow and can cancel or limit the pages, while ListWith collects through OnReference
 * under a TListingScope and also sees the object number each page named. Pages are numbered from
 * object 10 upwards in every multi-page builder, so a test must pick numbers for its fonts and
 * forms that its pages do not reach.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "FontListing.h"
#include "PdfBuilder.h"
#include "syntax/Texts.h"

using namespace pq;
using pqtest::PdfBuilder;

namespace {

// The analyst takes over the stream, so the PDF text passed in need not outlive this call.
std::unique_ptr<TPDFAnalyst> Open(const std::string& pdf) {
    auto analyst = std::make_unique<TPDFAnalyst>();
    analyst->LoadFromStream(std::make_unique<TMemoryStream>(pdf));
    return analyst;
}

// Pages 10, 11, ... with the given page dictionaries' insides; further
// objects by number.
std::string Pages(const std::vector<std::string>& pages, const std::vector<std::pair<int, std::string>>& objects) {
    // Object 1 is the catalog, 2 the page tree and 10 + i the page with index i, so further
    // objects must stay clear of all of these. With 1,300 pages, for instance, the numbers 10 to
    // 1309 are taken, and fonts have to start above them.
    PdfBuilder b;
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + i) + " 0 R ";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i)
        b.Obj(10 + static_cast<int>(i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] " + pages[i] + " >>");
    for (const auto& [num, body] : objects) b.Obj(num, body);
    b.Xref("/Root 1 0 R");
    return b.Build();
}

const char kHelvetica[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const char kUsesF1[] = "/Resources << /Font << /F1 100 0 R >> >>";

// What one run leaves behind. The records in fonts are read after List has returned and its
// analyst is gone, so a test may look only at what the records hold themselves, such as the shared
// pointer FCMap.
struct Run {
    std::vector<TFontRowTexts> rows;
    std::vector<int32_t> progress;
    std::vector<std::string> errors;
    TListingResult result;
    TPDFFontResourceList fonts;
};

// Runs the listing; cancelAfter is a page index after which the run is
// cancelled (-1: never).
std::unique_ptr<Run> List(const std::string& pdf, int32_t cancelAfter = -1, int32_t first = 1, int32_t last = 0) {
    // The defaults of 1 for first and 0 for last list the whole document. The callbacks write into
    // the same object that is returned, so rows collected before an error or a cancel are still
    // there for the test to check.
    auto run = std::make_unique<Run>();
    auto analyst = Open(pdf);
    TListingCallbacks callbacks;
    callbacks.OnRow = [&](int32_t page, const TPDFFontResource& record) {
        run->rows.push_back(FontRowTexts(page, record));
    };
    // Returning true asks the run to stop. The index counts from 0, so cancelAfter 1 stops after
    // the second page, and -1 matches no page. The position is stored before the answer is given,
    // so the page that cancels still appears in progress.
    callbacks.OnPageDone = [&](int32_t index, int32_t count) {
        run->progress.push_back(ProgressPosition(index, count));
        return index == cancelAfter;
    };
    callbacks.OnError = [&](const std::string& message, const TErrorIdentity&) { run->errors.push_back(message); };
    run->result = RunFontListing(*analyst, run->fonts, callbacks, first, last);
    return run;
}

// The first text of a row is its page number, padded to four places, which is why the tests
// compare with strings such as "   1".
std::vector<std::string> PageColumn(const Run& run) {
    std::vector<std::string> out;
    for (const auto& row : run.rows) out.push_back(row[0]);
    return out;
}

}  // namespace

// Rows counts uses and Fonts counts distinct fonts, so one font on three pages gives 3 and 1. The
// list still holds three records, one for each row, since rows are kept by default.
TEST(FontListing, OneFontOnThreePagesIsAnalysedOnce) {
    auto run = List(Pages({kUsesF1, kUsesF1, kUsesF1}, {{100, kHelvetica}}));
    EXPECT_EQ(PageColumn(*run), (std::vector<std::string>{"   1", "   2", "   3"}));
    EXPECT_EQ(run->rows[0],
              (TFontRowTexts{"   1", "Helvetica", "Type1", kTextStandard, kMarkNo, kMarkNo, "100 x R", "/F1"}));
    EXPECT_EQ(run->rows[2],
              (TFontRowTexts{"   3", "Helvetica", "Type1", kTextStandard, kMarkNo, kMarkNo, "100 x R", "/F1"}));
    EXPECT_EQ(run->result.Rows, 3);
    EXPECT_EQ(run->result.Fonts, 1);
    EXPECT_EQ(run->result.Pages, 3);
    EXPECT_EQ(run->fonts.Count(), 3);
    EXPECT_FALSE(run->result.Failed);
    EXPECT_FALSE(run->result.Cancelled);
}

// The page's own fonts come first and the form's after them. Font 100 is used by both, so there
// are three rows but only two fonts, and the last row shows /F1 although the form calls the font
// /G1.
TEST(FontListing, PageFontsThenFormFontsInOrder) {
    auto run = List(Pages({"/Resources << /Font << /F1 100 0 R /F2 101 0 R >> /XObject << /Fm 102 0 R >> >>"},
                          {{100, kHelvetica},
                           {101, "<< /Subtype /Type1 /BaseFont /Courier >>"},
                           {102,
                            "<< /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /G1 100 0 R >> >> "
                            "/Length 0 >>\nstream\n\nendstream"}}));
    ASSERT_EQ(run->rows.size(), 3u);
    EXPECT_EQ(run->rows[0][1], "Helvetica");
    EXPECT_EQ(run->rows[1][1], "Courier");
    // The form's use of F1 is a second row for the same page; being a copy
    // it carries the first record's resource name.
    EXPECT_EQ(run->rows[2], run->rows[0]);
    EXPECT_EQ(run->result.Rows, 3);
    EXPECT_EQ(run->result.Fonts, 2);
}

// The first record fails after its object number and resource name are set, so those two columns
// stay readable. The copy made for page 2 has neither: it shows -1 and the error mark. A font that
// fails still counts as one font in the result.
TEST(FontListing, CopiesOfAFailedRecordShowOnlyTheMark) {
    // The descriptor holds no dictionary: its scan runs off the object.
    auto run = List(Pages({kUsesF1, kUsesF1},
                          {{100, "<< /Subtype /TrueType /FontDescriptor 101 0 R >>"}, {101, "[/NoDictionary]"}}));
    ASSERT_EQ(run->rows.size(), 2u);
    EXPECT_EQ(run->rows[0][6], "100 x R");
    EXPECT_EQ(run->rows[0][7], "/F1");
    EXPECT_EQ(run->rows[1], (TFontRowTexts{"   2", "???", "???", "???", kMarkNo, kMarkNo, "-1 x R", "Error"}));
    EXPECT_TRUE(run->fonts.Items(0).FError);
    EXPECT_EQ(run->result.Fonts, 1);
}

// The first page stands at 0 and the last at 100, with the steps between rounded to the nearest
// whole number: with seven pages, index 1 is 100 / 6 = 16.7, which gives 17, and index 2 is 33.3,
// which gives 33. A single page is both first and last, and must give 100 without a division by
// zero steps.
TEST(FontListing, ProgressPositions) {
    const std::vector<std::string> five(5, kUsesF1), seven(7, kUsesF1);
    EXPECT_EQ(List(Pages(five, {{100, kHelvetica}}))->progress, (std::vector<int32_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(List(Pages(seven, {{100, kHelvetica}}))->progress, (std::vector<int32_t>{0, 17, 33, 50, 67, 83, 100}));
    EXPECT_EQ(ProgressPosition(0, 1), 100);
}

// A page is listed whole or not at all. Page 4 also names the readable font F1, yet it adds no
// row, no record and no progress step, because the error comes up while its forms are being
// followed. Pages 5 to 10 are not reached.
TEST(FontListing, ErrorKeepsTheRowsListedBeforeIt) {
    std::vector<std::string> pages(10, kUsesF1);
    // Page 4 draws a chain of forms deeper than the decoder follows.
    pages[3] = "/Resources << /Font << /F1 100 0 R >> /XObject << /X 200 0 R >> >>";
    std::vector<std::pair<int, std::string>> objects{{100, kHelvetica}};
    // Forms 200 to 499 each name the next, so the walk goes one level deeper with every form until
    // the depth limit ends it.
    for (int i = 0; i < 300; ++i)
        objects.emplace_back(
            200 + i, "<< /Subtype /Form /Resources << /XObject << /X " + std::to_string(201 + i) + " 0 R >> >> >>");
    auto run = List(Pages(pages, objects));
    EXPECT_TRUE(run->result.Failed);
    EXPECT_EQ(run->result.Error, kMsgNestingDepth);
    EXPECT_EQ(run->errors, (std::vector<std::string>{kMsgNestingDepth}));
    EXPECT_EQ(PageColumn(*run), (std::vector<std::string>{"   1", "   2", "   3"}));
    EXPECT_EQ(run->progress.size(), 3u);
    EXPECT_EQ(run->result.Rows, 3);
    EXPECT_EQ(run->result.Fonts, 1);
    EXPECT_EQ(run->fonts.Count(), 3);
}

// The answer of OnPageDone counts even on the last page: with cancelAfter 4 all five rows are
// listed, and the run is still reported as cancelled. Cancelling is kept apart from failing, so
// Failed stays false.
TEST(FontListing, CancelTakesEffectAfterTheCurrentPage) {
    const std::vector<std::string> five(5, kUsesF1);
    auto second = List(Pages(five, {{100, kHelvetica}}), 1);
    EXPECT_TRUE(second->result.Cancelled);
    EXPECT_EQ(PageColumn(*second), (std::vector<std::string>{"   1", "   2"}));
    EXPECT_EQ(second->progress, (std::vector<int32_t>{0, 25}));
    auto last = List(Pages(five, {{100, kHelvetica}}), 4);
    EXPECT_TRUE(last->result.Cancelled);
    EXPECT_EQ(last->result.Rows, 5);
    EXPECT_FALSE(last->result.Failed);
}

// An empty page tree is a normal run with no rows and no progress calls, not an error. For a
// range, both ends are included and count from 1, while result.Pages still gives the pages of the
// whole document: 5 here, although only pages 2 and 3 are listed.
TEST(FontListing, NoPagesAndPageRanges) {
    PdfBuilder empty;
    empty.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Xref("/Root 1 0 R");
    auto none = List(empty.Build());
    EXPECT_TRUE(none->rows.empty());
    EXPECT_TRUE(none->progress.empty());
    EXPECT_EQ(none->result.Rows, 0);
    EXPECT_EQ(none->result.Fonts, 0);
    EXPECT_FALSE(none->result.Failed);

    auto range = List(Pages(std::vector<std::string>(5, kUsesF1), {{100, kHelvetica}}), -1, 2, 3);
    EXPECT_EQ(PageColumn(*range), (std::vector<std::string>{"   2", "   3"}));
    EXPECT_EQ(range->result.Pages, 5);
}

// The record is filled by hand, so this checks the formatting alone, without a document. A CMap
// stream that holds nothing but two newlines still earns the yes mark. Page numbers are padded to
// four places and longer ones are written out in full, not cut.
TEST(FontRowTexts, MarksObjectNumberAndPageWidth) {
    TPDFFontResource record("/F2", 7);
    record.FBaseFont = "Arial";
    record.FFontType = "TrueType";
    record.FEncoding = kTextBuiltin;
    record.FEmbedded = true;
    record.FCMap = std::make_shared<TMemoryStream>(std::string("\n\n"));
    EXPECT_EQ(FontRowTexts(12, record),
              (TFontRowTexts{"  12", "Arial", "TrueType", kTextBuiltin, kMarkYes, kMarkYes, "7 x R", "/F2"}));
    EXPECT_EQ(PageText(9999), "9999");
    EXPECT_EQ(PageText(12345), "12345");
}

// --- Legitimate documents that share much list whole -------------------------

namespace {

// Pages 10 on, all naming the resource dictionary 4; further objects by
// number.
std::string SharedPages(int pages, const std::string& resources,
                        const std::vector<std::pair<int, std::string>>& objects) {
    // The shared dictionary takes number 4, so the objects passed in must not use it as well.
    std::vector<std::pair<int, std::string>> all{{4, "<< " + resources + " >>"}};
    all.insert(all.end(), objects.begin(), objects.end());
    return Pages(std::vector<std::string>(static_cast<size_t>(pages), "/Resources 4 0 R"), all);
}

// Pages writes each object body as plain text, so the form has to carry its own stream keywords
// and a /Length that fits its empty content.
std::string Form(const std::string& resources) {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << " + resources +
           " >> /Length 0 >>\nstream\n\nendstream";
}

}  // namespace

// The limits on resources hold for one page at a time, so sharing must not add up across pages.
// Here 200 pages reach 200 forms each, which makes 40,000 rows, and every one must be listed.
TEST(FontListing, PagesSharingManyFormsOrResourcesListWhole) {
    // 200 pages sharing 200 small forms, each naming the one font.
    std::string xobjects;
    std::vector<std::pair<int, std::string>> objects{{5000, kHelvetica}};
    for (int i = 0; i < 200; ++i) {
        xobjects += "/X" + std::to_string(i) + " " + std::to_string(1000 + i) + " 0 R ";
        objects.emplace_back(1000 + i, Form("/Font << /F" + std::to_string(i) + " 5000 0 R >>"));
    }
    auto forms = List(SharedPages(200, "/XObject << " + xobjects + ">>", objects));
    EXPECT_FALSE(forms->result.Failed) << forms->result.Error;
    EXPECT_EQ(forms->result.Rows, 200 * 200);

    // 400 pages sharing 1,000 graphics states and one font.
    std::string states;
    // The graphics states only have to be numerous: they add no rows, so 400 pages with one font
    // give 400 rows, even though the pages together name 400,000 states.
    for (int i = 0; i < 1000; ++i) states += "/G" + std::to_string(i) + " 5000 0 R ";
    auto many = List(SharedPages(400, "/ExtGState << " + states + ">> /Font << /F1 5000 0 R >>", {{5000, kHelvetica}}));
    EXPECT_FALSE(many->result.Failed) << many->result.Error;
    EXPECT_EQ(many->result.Rows, 400);
}

// A copy of the CMap for each font would take about 1,300 times 56,000 bytes, some 73 MB.
// Comparing the FCMap pointers, not the bytes, is what proves that all records hold the one
// stream.
TEST(FontListing, FontsSharingOneCMapStreamAreAllRight) {
    // 1,300 pages with a Type0 font each, all sharing one large ToUnicode
    // stream: every record has the CMap, and they share its bytes.
    std::string cmap = "/CIDInit /ProcSet findresource begin\n";
    while (cmap.size() < 56000) cmap += "<0001> <0041>\n";
    const int pages = 1300;
    std::vector<std::string> pageTexts;
    std::vector<std::pair<int, std::string>> objects{
        {5, "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"},
        {6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+MSMincho >>"}};
    for (int i = 0; i < pages; ++i) {
        const int font = 2000 + i;
        pageTexts.push_back("/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
        objects.emplace_back(font,
                             "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+MSMincho /Encoding /Identity-H "
                             "/DescendantFonts [6 0 R] /ToUnicode 5 0 R >>");
    }
    auto run = List(Pages(pageTexts, objects));
    ASSERT_FALSE(run->result.Failed) << run->result.Error;
    ASSERT_EQ(run->fonts.Count(), pages);
    for (int32_t i = 0; i < pages; ++i) {
        const auto& record = run->fonts.Items(i);
        ASSERT_FALSE(record.FError) << i;
        ASSERT_TRUE(record.HasCMap()) << i;
        EXPECT_EQ(record.FCMap.get(), run->fonts.Items(0).FCMap.get()) << i;
    }
    // The stored CMap starts with two newlines ahead of the stream's own bytes, so any check of
    // its size or content has to allow for them.
    EXPECT_EQ(run->fonts.Items(0).FCMap->Data(), "\n\n" + cmap);
    // The subset prefix "ABCDEF+" is dropped from the name that is shown.
    EXPECT_EQ(run->rows.back()[1], "MSMincho");
    EXPECT_EQ(run->rows.back()[2], "Type0");
    EXPECT_EQ(run->rows.back()[5], kMarkYes);
}

namespace {

// Each row as the callbacks see it: its texts, the annotation mark and the
// object number the page named.
struct SeenRow {
    TFontRowTexts texts;
    bool annotation;
    int32_t object;
    // Lets two whole runs be compared with a single EXPECT_EQ on their vectors, which covers the
    // order of the rows too.
    bool operator==(const SeenRow&) const = default;
};

// Result and fonts belong to the caller, who reads them after the analyst is gone. The object
// number comes from the callback and not from the record, since the copy of a failed record no
// longer holds the number its page named.
std::vector<SeenRow> ListWith(const std::string& pdf, const TListingScope& scope, TListingResult& result,
                              TPDFFontResourceList& fonts) {
    std::vector<SeenRow> rows;
    auto analyst = Open(pdf);
    TListingCallbacks callbacks;
    callbacks.OnReference = [&](int32_t page, int32_t object, const TPDFFontResource& record) {
        rows.push_back({FontRowTexts(page, record), record.FAnnotation, object});
    };
    result = RunFontListing(*analyst, fonts, callbacks, scope);
    return rows;
}

// Page 10 names font 100 on the page, in a form and in an annotation's
// appearance; page 11 names 100 again and font 101, whose descriptor
// cannot be read, twice; the form's default resources name 100 too.
std::string SharedFontsEverywhere() {
    // Without annotations there are five uses: F1 and the form's G1 on page 10, then F1, Bad and
    // Bad2 on page 11. With annotations the appearance's A1 and the default resources' Helv make
    // seven. Font 101 is named twice on one page so that a failed font is repeated there too.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] /DR << /Font << /Helv 100 0 R >> >> >> >>")
        .Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>")
        .Obj(10,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /Font << /F1 100 0 R >> "
             "/XObject << /Fm 30 0 R >> >> /Annots [20 0 R] >>")
        .Obj(11,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /Font << /F1 100 0 R /Bad 101 0 R "
             "/Bad2 101 0 R >> >> >>")
        .Obj(20, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /AP << /N 31 0 R >> >>")
        .StreamObj(30, "/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /G1 100 0 R >> >>", "")
        .StreamObj(31, "/BBox [0 0 1 1] /Resources << /Font << /A1 100 0 R >> >>", "")
        .Obj(100, kHelvetica)
        .Obj(101, "<< /Subtype /TrueType /FontDescriptor 102 0 R >>")
        .Obj(102, "[/NoDictionary]")
        .Xref("/Root 1 0 R");
    return b.Build();
}

}  // namespace

// KeepRows may change only how many records stay in the list, not what the callbacks see. Both
// runs must give equal rows in equal order, whether or not annotations are listed. With kept rows
// the list grows by one record per row; without them it stays at the few records that get reused.
TEST(FontListing, WithoutKeptRowsTheSameRowsComeFromFewRecords) {
    for (const bool annotations : {false, true}) {
        SCOPED_TRACE(annotations);
        TListingScope kept, streamed;
        kept.Annotations = streamed.Annotations = annotations;
        streamed.KeepRows = false;
        TListingResult keptResult, streamedResult;
        TPDFFontResourceList keptFonts, streamedFonts;
        const auto keptRows = ListWith(SharedFontsEverywhere(), kept, keptResult, keptFonts);
        const auto streamedRows = ListWith(SharedFontsEverywhere(), streamed, streamedResult, streamedFonts);
        EXPECT_EQ(streamedRows, keptRows);
        EXPECT_EQ(keptRows.size(), annotations ? 7u : 5u);
        EXPECT_EQ(streamedResult.Rows, keptResult.Rows);
        EXPECT_EQ(streamedResult.Fonts, 2);
        EXPECT_EQ(keptFonts.Count(), keptResult.Rows);
        // Two analysed records, a page copy of each, and with annotations
        // an annotation copy of 100.
        EXPECT_EQ(streamedFonts.Count(), annotations ? 5 : 4);
    }
}

TEST(FontListing, RowBoundStopsBeforeThePageThatGoesPastIt) {
    // Two rows a page; the form's row counts with its page.
    const std::string page = "/Resources << /Font << /F1 100 0 R >> /XObject << /Fm 101 0 R >> >>";
    const std::string pdf =
        Pages({page, page, page},
              {{100, kHelvetica},
               {101,
                "<< /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /G1 100 0 R >> >> /Length 0 >>\n"
                "stream\n\nendstream"}});
    // The bound itself is allowed: three pages of two rows fit in 6. With 5, page 3 would bring
    // the total from 4 to 6, so the run fails with the 4 rows of pages 1 and 2. With 1, even the
    // first page is too much and no row is given out.
    const struct {
        int32_t bound;
        int32_t rows;
        bool failed;
    } cases[] = {{6, 6, false}, {5, 4, true}, {1, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        for (const bool keepRows : {true, false}) {
            TListingScope scope;
            scope.KeepRows = keepRows;
            scope.MaxRows = c.bound;
            TListingResult result;
            TPDFFontResourceList fonts;
            const auto rows = ListWith(pdf, scope, result, fonts);
            EXPECT_EQ(static_cast<int32_t>(rows.size()), c.rows);
            EXPECT_EQ(result.Rows, c.rows);
            EXPECT_EQ(result.Failed, c.failed);
            if (c.failed) {
                EXPECT_EQ(result.ErrorIdentity.Code, TErrorCode::TooManyRows);
            }
        }
    }
}

// --- Fonts written in place ---------------------------------------------------

namespace {

// An embedded TrueType font written in place, with a ToUnicode stream.
const char kDirectArial[] =
    "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /Widths 7 0 R /FontDescriptor 6 0 R "
    "/ToUnicode 8 0 R >>";
// These numbers stay between 5 and 9, below the first page and clear of the shared dictionary 4,
// so the same parts can be added to the documents of Pages, SharedPages and InheritedPages alike.
const std::vector<std::pair<int, std::string>> kDirectParts = {
    {5, kHelvetica},
    {6, "<< /Type /FontDescriptor /FontName /ABCDEF+Arial /Flags 32 /FontFile2 9 0 R >>"},
    {7, "[278]"},
    {8, "<< /Length 12 >>\nstream\n<01> <0041>\nendstream"},
    {9, "<< /Length 4 >>\nstream\nABCD\nendstream"}};

std::vector<std::pair<int, std::string>> WithDirectParts(std::vector<std::pair<int, std::string>> objects) {
    objects.insert(objects.end(), kDirectParts.begin(), kDirectParts.end());
    return objects;
}

// Pages 10 on whose page tree node 2 gives them resources (the inside of
// its /Resources dictionary).
std::string InheritedPages(int pages, const std::string& resources,
                           const std::vector<std::pair<int, std::string>>& objects) {
    // The pages have no /Resources of their own, so their fonts can be found only by going up to
    // the page tree node.
    PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /Resources << " + resources +
                    " >> >>");
    for (int i = 0; i < pages; ++i) b.Obj(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>");
    for (const auto& [num, body] : objects) b.Obj(num, body);
    b.Xref("/Root 1 0 R");
    return b.Build();
}

}  // namespace

// A font written in place has no object number to show, so its row carries kDirectObjectText and
// the number in its record is one that IsDirectResource recognises. Everything else is read as
// usual, including the embedded font file, object 9.
TEST(FontListing, AFontWrittenInPlaceIsListedLikeAnyOther) {
    auto run = List(
        Pages({"/Resources << /Font << /F1 " + std::string(kDirectArial) + " /F2 5 0 R >> >>"}, WithDirectParts({})));
    ASSERT_EQ(run->rows.size(), 2u);
    EXPECT_EQ(run->rows[0],
              (TFontRowTexts{"   1", "Arial", "TrueType", kTextBuiltin, kMarkYes, kMarkYes, kDirectObjectText, "/F1"}));
    EXPECT_EQ(run->rows[1],
              (TFontRowTexts{"   1", "Helvetica", "Type1", kTextStandard, kMarkNo, kMarkNo, "5 x R", "/F2"}));
    EXPECT_TRUE(IsDirectResource(run->fonts.Items(0).FObjectNumber));
    EXPECT_EQ(run->fonts.Items(0).FFontFileID, 9);
    EXPECT_EQ(run->result.Fonts, 2);
}

// Each page uses three fonts, F1 and F3 in place and F2 as object 5, so three pages give 9 rows in
// every case. The number of fonts depends on where the dictionaries stand: one shared place gives
// 2 + 1 = 3, while a place on each page gives 3 * 2 + 1 = 7.
TEST(FontListing, EachFontWrittenInPlaceIsAnalysedOnceAndGroupsOnItsOwn) {
    const std::string twoDirect =
        "/Font << /F1 " + std::string(kDirectArial) + " /F3 << /Subtype /Type1 /BaseFont /Courier >> /F2 5 0 R >>";
    struct Case {
        const char* name;
        std::string pdf;
        int32_t rows;
        int32_t fonts;
    } cases[] = {
        // The page tree node's dictionary, inherited by three pages.
        {"inherited", InheritedPages(3, twoDirect, WithDirectParts({})), 9, 3},
        // A shared resource dictionary object, read again for each page.
        {"shared resources", SharedPages(3, twoDirect, WithDirectParts({})), 9, 3},
        // One form drawn on three pages, its resources in place.
        {"form", SharedPages(3, "/XObject << /Fm 100 0 R >>", WithDirectParts({{100, Form(twoDirect)}})), 9, 3},
        // The same text on three pages of their own: three places, three
        // dictionaries, each a font of its own.
        {"a page each", Pages(std::vector<std::string>(3, "/Resources << " + twoDirect + " >>"), WithDirectParts({})),
         9, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool keepRows : {true, false}) {
            TListingScope scope;
            scope.KeepRows = keepRows;
            TListingResult result;
            TPDFFontResourceList fonts;
            const auto rows = ListWith(c.pdf, scope, result, fonts);
            EXPECT_FALSE(result.Failed) << result.Error;
            EXPECT_EQ(result.Rows, c.rows);
            EXPECT_EQ(result.Fonts, c.fonts);
            // Rows of one dictionary share the number they are grouped by;
            // other dictionaries, and font 5, have numbers of their own.
            std::map<int32_t, std::string> nameOf;
            std::set<int32_t> keys;
            for (const auto& row : rows) {
                EXPECT_EQ(row.texts[6], row.object == 5 ? "5 x R" : kDirectObjectText);
                // The first row with a given number records its font name, and later rows with
                // that number must show the same name. This catches two different dictionaries
                // that end up under one number.
                const auto [it, added] = nameOf.try_emplace(row.object, row.texts[1]);
                EXPECT_EQ(it->second, row.texts[1]);
                keys.insert(row.object);
            }
            // The name check cannot tell apart equal dictionaries on different pages, as they
            // share their names. Counting the distinct numbers does: they must come to 7 in the
            // last case and 3 in the others.
            EXPECT_EQ(static_cast<int32_t>(keys.size()), c.fonts);
        }
    }
}
