// The rebuilt object table: what the scan takes for each object, what it
// reads of the trailers, and what a hostile file cannot make it allocate.
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "PDFAnalyst.h"
#include "PdfBuilder.h"
#include "Texts.h"

using namespace pq;
using pqtest::Open;
using pqtest::OpenError;

namespace {

std::string BreakStartxref(const std::string& pdf) {
    const size_t at = pdf.rfind("startxref") + 10;
    return pdf.substr(0, at) + "5\n%%EOF\n";
}

}  // namespace

// An update redefines the page and adds /Info: the scan keeps the last
// header of each number and reads the newest trailer first.
TEST(RebuiltTable, LastDefinitionWinsAndTheNewestTrailerCounts) {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
        .Xref("/Root 1 0 R");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>")
        .Obj(4, "<< /Title (t) >>")
        .Xref("/Root 1 0 R /Info 4 0 R");
    const std::string broken = BreakStartxref(b.Build());

    const auto analyst = Open(broken);
    EXPECT_TRUE(analyst->FRebuilt);
    EXPECT_EQ(analyst->FMediaBox[2], 200);
    EXPECT_EQ(analyst->FMediaBox[3], 300);
    EXPECT_EQ(analyst->FInfoID, 4);
    EXPECT_EQ(analyst->FObjectCount, 5);
    EXPECT_TRUE(analyst->FTable.IsFree(0));
    // The classic reading refuses it as it always did.
    EXPECT_EQ(OpenError(broken, false), kMsgXrefPosition);
    // A sound file is not rebuilt.
    EXPECT_FALSE(Open(b.Build())->FRebuilt);
}

// Numbers, headers and trailers a file repeats or inflates: the table never
// gets more entries than the file has bytes, and a file whose scan finds no
// catalog keeps the reader's message.
TEST(RebuiltTable, HostileNumbersSizeNothingAndNoCatalogKeepsTheMessage) {
    const std::string huge =
        "%PDF-1.4\n8000000 0 obj\n<< >>\nendobj\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n4294967299 0 obj << >> endobj\n"
        "trailer << /Root 1 0 R >>\nstartxref\n0\n%%EOF\n";
    const auto analyst = Open(huge);
    EXPECT_TRUE(analyst->FRebuilt);
    EXPECT_EQ(analyst->FObjectCount, 3);

    std::string noCatalog = "%PDF-1.4\n";
    for (int i = 0; i < 1000; ++i) noCatalog += "trailer << /Size 3 >>\n";
    noCatalog += "1 0 obj << >> endobj\nstartxref\n9999\n%%EOF\n";
    EXPECT_EQ(OpenError(noCatalog), kMsgXrefPosition);
    EXPECT_EQ(OpenError("%PDF-1.4\nstartxref\n9\n%%EOF\n"), kMsgXrefPosition);
}

// Strings and stream data may spell an object header (an embedded file, a
// font program, a comment of the author): the scan takes none of them for
// an object of the file, whether the stream's /Length can be trusted or
// the data must be passed over up to "endstream".
TEST(RebuiltTable, HeadersInsideStringsAndStreamDataAreNoObjects) {
    const std::string fake = "9 0 obj << /Type /Font /Subtype /Type1 /BaseFont /FAKE-IN-DATA >> endobj";
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
        .Obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Real >>")
        .Obj(10, "<< /Title (" + fake + " (nested) \\) " + fake + ") >>")
        .StreamObj(11, "", fake)
        .StreamObj(12, "/Length 99 0 R", "\n" + fake + "\n")
        .StreamObj(13, "/Length 3", "\n" + fake + "\n");
    const std::string broken = BreakStartxref(b.Xref("/Root 1 0 R").Build());
    const auto analyst = Open(broken);
    ASSERT_TRUE(analyst->FRebuilt);
    EXPECT_EQ(analyst->FTable.Offset(9), b.Offset(9));
    EXPECT_EQ(analyst->FTable.Offset(13), b.Offset(13));
}
