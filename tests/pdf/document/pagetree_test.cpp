// The page tree as one reader opens document after document: what the walk
// to the first page kept of the root must not answer for the next file.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "document/PDFPageTree.h"
#include "syntax/Exceptions.h"
#include "syntax/Stream.h"

using namespace pq;

namespace {

// A catalog 1, the root 2 naming pages as its kids, and one page object
// for each, 3 on, each with a box as wide as its number.
std::string Flat(int pages) {
    pqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i)
        b.Obj(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(3 + i) + " 9] >>");
    return b.Xref("/Root 1 0 R").Build();
}

void Load(TPDFAnalyst& a, const std::string& pdf, bool wide) {
    a.LoadFromStream(std::make_unique<TMemoryStream>(pdf), {.WideReading = wide});
}

std::vector<int32_t> PageList(TPDFAnalyst& a) {
    std::vector<int32_t> pages;
    a.Pages().GetPageList(&pages);
    return pages;
}

}  // namespace

// The root has the same number in each file; only the newest file's kids,
// count and box count, in both readings, and a failed load between them
// leaves no tree to walk.
TEST(PageTree, EachLoadReadsItsOwnRootAgain) {
    for (const bool wide : {false, true}) {
        TPDFAnalyst a;
        Load(a, Flat(3), wide);
        EXPECT_EQ(PageList(a), (std::vector<int32_t>{3, 4, 5})) << wide;

        EXPECT_THROW(Load(a, "%PDF-1.4\nno table", wide), Exception);
        EXPECT_EQ(a.Pages().FirstPagesID(), -1) << wide;
        EXPECT_EQ(a.Pages().PageCount(), -1) << wide;
        try {
            PageList(a);
            ADD_FAILURE() << wide;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), TErrorCode::BadStream) << wide;
        }

        Load(a, Flat(1), wide);
        EXPECT_EQ(a.Pages().PageCount(), 1) << wide;
        EXPECT_EQ(a.Pages().FirstPageID(), 3) << wide;
        EXPECT_EQ(a.Pages().MediaBox(), (std::array<int32_t, 4>{0, 0, 3, 9})) << wide;
        EXPECT_EQ(PageList(a), (std::vector<int32_t>{3})) << wide;
        Load(a, Flat(2), wide);
        EXPECT_EQ(PageList(a), (std::vector<int32_t>{3, 4})) << wide;
        EXPECT_EQ(a.Facts().PageCount, 2) << wide;
    }
}
