// The rebuilt object table: what the scan takes for each object, what it
// reads of the trailers, and what a hostile file cannot make it allocate.
#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "objects/PDFRepair.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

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
    EXPECT_TRUE(analyst->Objects().Rebuilt());
    EXPECT_EQ(analyst->Pages().MediaBox()[2], 200);
    EXPECT_EQ(analyst->Pages().MediaBox()[3], 300);
    EXPECT_EQ(analyst->Objects().InfoID(), 4);
    EXPECT_EQ(analyst->Objects().ObjectCount(), 5);
    EXPECT_TRUE(analyst->Objects().Table().IsFree(0));
    // The classic reading refuses it as it always did.
    EXPECT_EQ(OpenError(broken, false), kMsgXrefPosition);
    // A sound file is not rebuilt.
    EXPECT_FALSE(Open(b.Build())->Objects().Rebuilt());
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
    EXPECT_TRUE(analyst->Objects().Rebuilt());
    EXPECT_EQ(analyst->Objects().ObjectCount(), 3);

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
    ASSERT_TRUE(analyst->Objects().Rebuilt());
    EXPECT_EQ(analyst->Objects().Table().Offset(9), b.Offset(9));
    EXPECT_EQ(analyst->Objects().Table().Offset(13), b.Offset(13));
}

// Bytes before the header, as mail and upload gateways add them: the
// offsets are tried as written (a writer that counted the junk) and then
// from the header (one that did not); with no header in the first
// kilobyte, a sound trailer still opens the file through the rebuild.
TEST(RebuiltTable, BytesBeforeTheHeaderAreLookedPast) {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>")
        .Xref("/Root 1 0 R");
    const std::string sound = b.Build();
    const std::string junk(1000, 'j');
    pqtest::PdfBuilder counted;
    counted.Header(junk + "\n%PDF-1.4\n")
        .Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>")
        .Xref("/Root 1 0 R");
    struct Case {
        const char* name;
        std::string pdf;
        int64_t headerOffset;
        bool fromHeader;
        bool rebuilt;
    } cases[] = {
        {"offsets from the header", junk + "\n" + sound, 1001, true, false},
        {"offsets counting the junk", counted.Build(), 1001, false, false},
        {"no header at all", sound.substr(sound.find('\n') + 1), -1, false, true},
        {"header past the first kilobyte", junk + junk + sound, -1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = Open(c.pdf);
        EXPECT_EQ(a->Objects().HeaderOffset(), c.headerOffset);
        EXPECT_EQ(a->Objects().OffsetsFromHeader(), c.fromHeader);
        EXPECT_EQ(a->Objects().Rebuilt(), c.rebuilt);
        EXPECT_EQ(a->Pages().PageCount(), 1);
        EXPECT_EQ(a->Pages().MediaBox()[3], 200);
        // The classic reading refuses any of them, as it always did.
        EXPECT_EQ(OpenError(c.pdf, false), kMsgNotPdf);
    }
    // Neither a header nor anything to rebuild from.
    EXPECT_EQ(OpenError(junk + "\n1 0 obj\n<< >>\nendobj\n"), kMsgNotPdf);
    EXPECT_EQ(OpenError("junk"), kMsgFileBroken);
}

// Without a table, the objects of object streams are found from the
// streams the scan meets: their header of numbers and offsets names them.
// A stream later in the file replaces an earlier header of the same number.
TEST(RebuiltTable, ObjectsOfObjectStreamsAreRecovered) {
    pqtest::PdfBuilder b("1.5");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
        .ObjStm(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}}, "",
                true)
        .ObjStm(11, {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"}}, "", true)
        .XrefStream(12, "/Root 1 0 R");
    const std::string pdf = b.Build();
    // The cross-reference stream's entries are gone too: only the scan
    // and the object streams remain.
    const std::string broken =
        BreakStartxref(pdf.substr(0, pdf.rfind("12 0 obj")) + "trailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n");
    const auto a = Open(broken);
    EXPECT_TRUE(a->Objects().Rebuilt());
    EXPECT_EQ(a->Pages().PageCount(), 1);
    EXPECT_EQ(a->Pages().MediaBox()[3], 400);
    EXPECT_TRUE(a->Objects().FromObjectStream(1));
    EXPECT_TRUE(a->Objects().FromObjectStream(3));
    EXPECT_EQ(a->Objects().ObjectStreamCount(), 2);
}

// Cross-reference streams of zeros that each inflate far beyond their
// bytes: the rebuild decodes no more than the file's size allows and ends
// with the catalog their dictionaries name (bench/rebuild_bomb.sh times the
// large version).
TEST(RebuiltTable, StreamsThatInflateFarBeyondTheFileEndWithTheCatalog) {
    pqtest::PdfBuilder b("1.5");
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    const std::string zeros = pqtest::Deflate(std::string(size_t{8} << 20, '\0'));
    for (int n = 10; n < 14; ++n)
        b.StreamObj(n, "/Type /XRef /Size 8388607 /W [1 4 2] /Root 1 0 R /Filter /FlateDecode", zeros);
    const std::string body = b.Build();
    // Without a table; and with startxref naming the first stream, whose
    // entries are all free, the catalog's too.
    for (const std::string& tail :
         {std::string("%%EOF\n"), "startxref\n" + std::to_string(b.Offset(10)) + "\n%%EOF\n"}) {
        const auto a = Open(body + tail);
        EXPECT_TRUE(a->Objects().Rebuilt());
        EXPECT_EQ(a->Pages().PageCount(), 1);
        EXPECT_LT(a->Objects().ObjectCount(), 100);
    }
}

// Bytes after "%%EOF" (a gateway's signature, padding, an object header
// in the junk) or no marker at all: the wide reading reads the table the
// last "startxref" names, as the peers do, and rebuilds only when that
// does not read. The classic reading refuses such files as it did.
TEST(FileEnd, ATailAfterTheMarkerReadsTheTableStartxrefNames) {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>")
        .Xref("/Root 1 0 R");
    const std::string sound = b.Build();
    const std::string cut = sound.substr(0, sound.rfind("%%EOF"));
    struct Case {
        const char* name;
        std::string pdf;
        bool rebuilt;
    } cases[] = {
        {"signature after the marker", sound + "-- \nSent through the gateway\n", false},
        {"NUL padding", sound + std::string(70000, '\0'), false},
        {"an object header in the junk", sound + "\n1 0 obj\n\x01\x02 junk", false},
        {"no marker", cut, false},
        {"no marker, the offset cut off", cut.substr(0, cut.rfind("startxref") + 9), true},
        {"startxref naming nothing, then junk", BreakStartxref(sound) + "junk", true},
        {"the last of two startxref names the table",
         BreakStartxref(sound) + "\nstartxref\n" + std::to_string(sound.rfind("xref\n0 ")) + "\njunk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TPDFAnalyst> a;
        ASSERT_NO_THROW(a = Open(c.pdf));
        EXPECT_EQ(a->Objects().Rebuilt(), c.rebuilt);
        EXPECT_EQ(a->Pages().MediaBox()[3], 200);
        EXPECT_EQ(OpenError(c.pdf, false), kMsgNoEof);
    }
}

// The pass itself, asked as the object source asks it: where each number's
// last header stands, the sections newest first whatever their kind, the
// object streams; and a single entry checked against the header at its
// offset, the pass run only when that header is not there.
TEST(ObjectScan, FindsWhatTheRebuildReadsAndCorrectsOneEntry) {
    pqtest::PdfBuilder b("1.5");
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
        .Xref("/Root 1 0 R");
    b.ObjStm(10, {{4, "<< /Unused true >>"}}).XrefStream(11, "/Root 1 0 R /Prev 0");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>").Xref("/Root 1 0 R");
    const std::string pdf = b.Build();
    const auto size = static_cast<int64_t>(pdf.size());
    const auto firstTrailer = static_cast<int64_t>(pdf.find("trailer") + 8);
    const auto lastTrailer = static_cast<int64_t>(pdf.rfind("trailer") + 8);
    const int64_t lastPage = b.Offset(3);

    // A sound entry needs no pass; one a few bytes off is moved to the
    // header, and the stream with it.
    TMemoryStream stream(pdf);
    TPDFObjectScan scan;
    scan.SetFileEnd(size);
    TPDFObjectTable table;
    table.Grow(12);
    table.SetInFile(1, b.Offset(1), 0);
    table.SetInFile(3, lastPage + 3, 0);
    stream.SetPosition(b.Offset(1));
    scan.CheckEntry(stream, table, 1);
    EXPECT_TRUE(scan.HeaderOffsets().empty());
    EXPECT_EQ(table.Offset(1), b.Offset(1));
    EXPECT_EQ(stream.Position(), b.Offset(1));
    stream.SetPosition(lastPage + 3);
    scan.CheckEntry(stream, table, 3);
    EXPECT_EQ(table.Offset(3), lastPage);
    EXPECT_EQ(stream.Position(), lastPage);

    EXPECT_EQ(scan.HeaderOffset(3), lastPage);
    EXPECT_EQ(scan.HeaderOffset(11), b.Offset(11));
    EXPECT_EQ(scan.HeaderOffset(5), -1);
    EXPECT_EQ(scan.HeaderOffset(-1), -1);
    EXPECT_EQ(scan.HeaderOffset(12), -1);
    ASSERT_EQ(scan.ObjectStreams().size(), 1U);
    EXPECT_EQ(scan.ObjectStreams()[0], std::make_pair(10, static_cast<int64_t>(b.Offset(10))));
    const std::vector<TPDFObjectScan::TSection> sections = scan.SectionsNewestFirst();
    ASSERT_EQ(sections.size(), 3U);
    EXPECT_EQ(sections[0].Position, lastTrailer);
    EXPECT_FALSE(sections[0].Stream);
    EXPECT_EQ(sections[1].Position, b.Offset(11));
    EXPECT_TRUE(sections[1].Stream);
    EXPECT_EQ(sections[2].Position, firstTrailer);
    EXPECT_TRUE(scan.TrailerAt(stream, sections[0].Position).Get("/Root").IsReference());
    // A trailer cut off by the file's end gives nothing.
    TMemoryStream cut(pdf.substr(0, static_cast<size_t>(lastTrailer) + 4));
    TPDFObjectScan cutScan;
    cutScan.SetFileEnd(cut.Size());
    EXPECT_TRUE(cutScan.TrailerAt(cut, lastTrailer).IsNull());

    // Headers place the entries of every number they define; the others,
    // pointing past the file, are freed.
    table.SetInFile(5, size + 100, 0);
    scan.PlaceHeaders(table);
    EXPECT_EQ(table.Offset(2), b.Offset(2));
    EXPECT_EQ(table.Offset(3), lastPage);
    EXPECT_TRUE(table.IsFree(5));
}
