// PDF 1.5 to 2.0 under the wider reading: cross-reference streams, object
// streams, hybrid files and mixed update chains; and the classic reader's
// refusal of the same files.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FontListing.h"
#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;
using pqtest::Open;
using pqtest::OpenError;
using pqtest::PdfBuilder;
using pqtest::XrefStreamRow;

namespace {

const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R >>";
const char kPages[] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
const char kPage3[] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 20 0 R >> >> >>";
const char kPage4[] =
    "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R /F2 21 0 R >> /XObject << /X 22 0 R >> >> >>";
const char kHelvetica[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const char kGothic[] =
    "<< /Type /Font /Subtype /Type0 /BaseFont /Gothic /Encoding /90ms-RKSJ-H /DescendantFonts [23 0 R] >>";
const char kGothicCid[] = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Gothic /FontDescriptor 24 0 R >>";
const char kGothicDescriptor[] = "<< /Type /FontDescriptor /FontName /Gothic /Flags 4 >>";

// The same two-page document, its objects either all in the file or the
// dictionaries in object streams, as a 1.4 file and in the modern forms.
enum class TForm { Classic, XrefStream, ObjectStreams, Hybrid, TableThenStream, StreamThenTable };

std::string Document(TForm form, const std::string& version = "1.5") {
    PdfBuilder b(form == TForm::Classic ? "1.4" : version);
    const std::string form22 = "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F3 25 0 R >> >>";
    const std::vector<std::pair<int, std::string>> dictionaries = {
        {1, kCatalog},    {2, kPages},   {3, kPage3},      {4, kPage4},
        {20, kHelvetica}, {21, kGothic}, {23, kGothicCid}, {24, kGothicDescriptor},
        {25, kHelvetica}};
    switch (form) {
        case TForm::Classic:
        case TForm::XrefStream:
            for (const auto& [n, body] : dictionaries) b.Obj(n, body);
            b.StreamObj(22, form22, "BT ET");
            if (form == TForm::Classic)
                b.Xref("/Root 1 0 R");
            else
                b.XrefStream(30, "/Root 1 0 R");
            break;
        case TForm::ObjectStreams:
            b.ObjStm(10, {dictionaries.begin(), dictionaries.begin() + 5});
            b.ObjStm(11, {dictionaries.begin() + 5, dictionaries.end()}, "/Extends 10 0 R");
            b.StreamObj(22, form22, "BT ET");
            b.XrefStream(30, "/Root 1 0 R");
            break;
        case TForm::Hybrid:
            b.Obj(1, kCatalog).Obj(2, kPages).Obj(3, kPage3).Obj(4, kPage4);
            b.ObjStm(10, {dictionaries.begin() + 4, dictionaries.end()});
            b.StreamObj(22, form22, "BT ET");
            b.HybridXref(30, "/Root 1 0 R");
            break;
        case TForm::TableThenStream:
            // The update replaces font 20 (a wrong one first) and page 4.
            for (const auto& [n, body] : dictionaries)
                b.Obj(n, n == 20 ? "<< /Type /Font /Subtype /TrueType /BaseFont /Old >>" : body);
            b.StreamObj(22, form22, "BT ET");
            b.Xref("/Root 1 0 R");
            b.ObjStm(10, {{20, kHelvetica}, {4, kPage4}});
            b.XrefStream(30, "/Root 1 0 R");
            break;
        case TForm::StreamThenTable:
            // The update's table replaces font 20 of the object stream.
            b.ObjStm(10, {{1, kCatalog},
                          {2, kPages},
                          {3, kPage3},
                          {4, kPage4},
                          {20, "<< /Type /Font /Subtype /TrueType /BaseFont /Old >>"},
                          {21, kGothic},
                          {23, kGothicCid},
                          {24, kGothicDescriptor},
                          {25, kHelvetica}});
            b.StreamObj(22, form22, "BT ET");
            b.XrefStream(30, "/Root 1 0 R");
            b.Obj(20, kHelvetica);
            b.Xref("/Root 1 0 R");
            break;
    }
    return b.Build();
}

// Every row of the listing but the object number column.
std::vector<TFontRowTexts> Rows(const std::string& pdf) {
    auto analyst = Open(pdf);
    TPDFFontResourceList fonts;
    std::vector<TFontRowTexts> rows;
    TListingCallbacks callbacks;
    callbacks.OnRow = [&](int32_t page, const TPDFFontResource& record) {
        rows.push_back(FontRowTexts(page, record));
        rows.back()[6].clear();
    };
    callbacks.OnPageDone = [](int32_t, int32_t) { return false; };
    const TListingResult result = RunFontListing(*analyst, fonts, callbacks, 1, 0);
    EXPECT_FALSE(result.Failed) << result.Error;
    return rows;
}

std::string Edited(std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

}  // namespace

TEST(WideReading, EveryModernFormListsLikeTheClassicTwin) {
    const auto classic = Rows(Document(TForm::Classic));
    ASSERT_EQ(classic.size(), 4u);
    for (const auto form :
         {TForm::XrefStream, TForm::ObjectStreams, TForm::Hybrid, TForm::TableThenStream, TForm::StreamThenTable}) {
        SCOPED_TRACE(static_cast<int>(form));
        EXPECT_EQ(Rows(Document(form)), classic);
    }
}

TEST(WideReading, ReportsTheKindOfCrossReferenceAndTheObjectStreams) {
    struct Case {
        TForm form;
        const char* kind;
        int32_t objectStreams;
    };
    for (const Case& c : {Case{TForm::Classic, "table", 0}, Case{TForm::XrefStream, "stream", 0},
                          Case{TForm::ObjectStreams, "stream", 2}, Case{TForm::Hybrid, "hybrid", 1},
                          Case{TForm::TableThenStream, "hybrid", 1}}) {
        auto a = Open(Document(c.form));
        EXPECT_STREQ(a->Objects().XrefKind(), c.kind);
        EXPECT_EQ(a->Objects().ObjectStreamCount(), c.objectStreams);
        EXPECT_EQ(a->Pages().PageCount(), 2);
        EXPECT_EQ(a->Pages().MediaBox(), (std::array<int32_t, 4>{0, 0, 612, 792}));
    }
}

TEST(WideReading, ObjectsInObjectStreamsReadLikeObjectsOfTheFile) {
    auto a = Open(Document(TForm::ObjectStreams));
    auto object = a->Objects().GetObjectStream(21);
    EXPECT_EQ(object->Data(), std::string("21 0 obj\n") + kGothic + "\n\nendobj\n");
    std::vector<int32_t> pages;
    a->Pages().GetPageList(&pages);
    EXPECT_EQ(pages, (std::vector<int32_t>{3, 4}));
}

TEST(WideReading, ClassicReaderRefusesModernFilesAsBefore) {
    EXPECT_EQ(OpenError(Document(TForm::ObjectStreams), false), kMsgUnsupportedVersion);
    EXPECT_EQ(OpenError(Document(TForm::XrefStream, "2.0"), false), kMsgUnsupportedVersion);
    // A 1.4 header over a cross-reference stream: no "xref" where it points.
    EXPECT_EQ(OpenError(Document(TForm::XrefStream, "1.4"), false), kMsgXrefPosition);
    EXPECT_EQ(OpenError(Document(TForm::XrefStream, "1.4")), "");
}

TEST(WideReading, VersionsUpTo2xAndTheCatalogVersion) {
    // Minor versions no standard names yet (1.9, 2.9) open as the newest
    // known, as the peers open them; the version is what the header says.
    for (const char* version : {"1.5", "1.6", "1.7", "1.9", "2.0", "2.1", "2.9"}) {
        PdfBuilder b(version);
        b.Obj(1, kCatalog).Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").Obj(3, "<< /Type /Page >>");
        const std::string pdf = b.Xref("/Root 1 0 R").Build();
        EXPECT_EQ(Open(pdf)->Facts().Version, version);
        EXPECT_EQ(OpenError(pdf, false), kMsgUnsupportedVersion) << version;
    }
    EXPECT_EQ(Open(Edited(Document(TForm::XrefStream), "%PDF-1.5", "%PDF-2.9"))->Facts().Version, "2.9");
    EXPECT_EQ(OpenError(Edited(Document(TForm::XrefStream), "%PDF-1.5", "%PDF-3.0")), kMsgUnsupportedVersion);
    // The catalog's /Version counts where it is the newer one (same length
    // as the text it replaces, so the offsets stay).
    const std::string newer = Edited(Document(TForm::Classic), "/Type /Catalog", "/Version /1.7 ");
    EXPECT_EQ(Open(newer)->Facts().Version, "1.7");
    EXPECT_EQ(Open(newer, false)->Facts().Version, "1.4");
    const std::string older = Edited(Document(TForm::XrefStream, "1.6"), "/Type /Catalog", "/Version /1.5 ");
    EXPECT_EQ(Open(older)->Facts().Version, "1.6");
}

TEST(WideReading, CrossReferenceStreamForms) {
    PdfBuilder::XrefStreamForm plain;
    plain.Flate = false;
    plain.Predictor = 0;
    PdfBuilder::XrefStreamForm tiff;
    tiff.Predictor = 2;
    PdfBuilder::XrefStreamForm indexed;
    indexed.AlwaysIndex = true;
    PdfBuilder::XrefStreamForm wide;
    wide.Widths = "1 8 1";
    PdfBuilder::XrefStreamForm noType;  // a type width of 0: every entry type 1
    noType.Widths = "0 3 0";
    for (const auto& form : {plain, tiff, indexed, wide, noType}) {
        SCOPED_TRACE(form.Widths + " " + std::to_string(form.Predictor));
        PdfBuilder b("1.5");
        b.Obj(1, kCatalog).Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").Obj(3, "<< /Type /Page >>");
        if (form.Widths != "0 3 0") b.Free(4);
        auto a = Open(b.XrefStream(5, "/Root 1 0 R /Info 3 0 R", form).Build());
        EXPECT_EQ(a->Pages().PageCount(), 1);
        EXPECT_EQ(a->Objects().InfoID(), 3);
        EXPECT_EQ(a->Objects().ObjectCount(), 6);
    }
}

TEST(WideReading, EncryptInAStreamTrailerIsReported) {
    // The stream's dictionary is the trailer: its /Encrypt and /ID open the
    // file (RC4 40 bits, empty user password) as a table's trailer would.
    PdfBuilder b("1.5");
    b.Obj(1, kCatalog)
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page >>")
        .Obj(4,
             "<< /Filter /Standard /Length 40 /O <688c3ff3920e673b9628b7956c520025cedad7e5db8a413a90602fae9293f028> "
             "/P -4 /R 2 /U <672e09982426a0eca1b99f739d91e06c42b942e2e2ab207c4c1f808d7b64e1b2> /V 1 >>");
    auto a = Open(b.XrefStream(5, "/Root 1 0 R /Encrypt 4 0 R /ID [<066c4f3346a7c879fc4ae4dea91dabd3><00>]").Build());
    EXPECT_TRUE(a->Objects().Encrypted());
    ASSERT_NE(a->Objects().Security(), nullptr);
    EXPECT_TRUE(a->Objects().Security()->FOpenedWithEmptyPassword);

    // Without the /ID the key cannot be found: a damaged dictionary for
    // this reader, not a file without encryption.
    PdfBuilder c("1.5");
    c.Obj(1, kCatalog).Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").Obj(3, "<< /Type /Page >>");
    EXPECT_EQ(OpenError(c.XrefStream(5, "/Root 1 0 R /Encrypt 4 0 R").Build()), kMsgEncryptDict);
}

TEST(WideReading, BrokenStreamsAreRebuiltOrFailWithTheirMessages) {
    PdfBuilder::XrefStreamForm plain;
    plain.Flate = false;
    plain.Predictor = 0;
    PdfBuilder::XrefStreamForm rows = plain;
    rows.Predictor = 12;
    auto simple = [](const std::string& trailer, const PdfBuilder::XrefStreamForm& form) {
        PdfBuilder b("1.5");
        b.ObjStm(10, {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}});
        b.Obj(3, "<< /Type /Page >>");
        return b.XrefStream(11, "/Root 1 0 R" + trailer, form).Build();
    };
    auto objStm = [](const std::vector<std::pair<int, std::string>>& objects, const std::string& dict) {
        PdfBuilder b("1.5");
        b.ObjStm(10, objects, dict);
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").Obj(3, "<< /Type /Page >>");
        return b.XrefStream(11, "/Root 1 0 R");
    };
    const std::vector<std::pair<int, std::string>> catalog = {{1, kCatalog}};
    PdfBuilder loop("1.5");
    loop.Obj(1, kCatalog).Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").Obj(3, "<< /Type /Page >>");
    const std::string loopStart = loop.Build();
    loop.XrefStream(11, "/Root 1 0 R /Prev " + std::to_string(loopStart.size() - 1));
    PdfBuilder freed = objStm(catalog, "");
    freed.Free(10).XrefStream(13, "");

    // A cross-reference stream whose entries do not read fails the table;
    // the rebuild then finds the objects, in the file and in the object
    // stream, and the catalog the stream's dictionary names.
    const std::pair<const char*, std::string> rebuilt[] = {
        {"W of two fields", Edited(simple("", plain), "/W [1 4 2]", "/W [1 4]")},
        {"W field of 9 bytes", Edited(simple("", plain), "/W [1 4 2]", "/W [1 9 2]")},
        {"Index of odd length", simple(" /Index [0 1 2]", plain)},
        {"Index past the data", simple(" /Index [0 100]", plain)},
        {"entries cut short", Edited(Edited(simple("", plain), "/Size 12", "/Size 13"), "10 2 ]", "10 3 ]")},
        {"predictor row cut short", Edited(simple("", rows), "/Columns 7", "/Columns 6")},
        {"row longer than the data", Edited(simple("", rows), "/Columns 7", "/Columns 99999")},
        {"unknown row filter", Edited(simple("", rows), "stream\n\x02", "stream\n\x07")},
        {"unknown predictor", Edited(simple("", rows), "/Predictor 12", "/Predictor 17")},
        {"data that does not inflate", Edited(simple("", {}), "stream\nx", "stream\ny")},
    };
    for (const auto& [name, pdf] : rebuilt) {
        SCOPED_TRACE(name);
        std::unique_ptr<pq::TPDFAnalyst> a;
        ASSERT_NO_THROW(a = Open(pdf));
        EXPECT_TRUE(a->Objects().Rebuilt());
        EXPECT_EQ(a->Pages().FirstPageID(), 3);
    }

    struct Case {
        const char* name;
        std::string pdf;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"N past the header", objStm(catalog, "/N 5").Build(), kMsgObjectStream},
        {"First past the data", objStm(catalog, "/First 9999").Build(), kMsgObjectStream},
        {"header offset past the data", Edited(objStm(catalog, "").Build(), "1 0 \n", "1 999"), kMsgObjectStream},
        // An entry naming no object stream of the file is ignored until
        // its object is wanted: here the catalog, which is then missing.
        {"object stream inside itself", objStm({{10, "<< >>"}, {1, kCatalog}}, "").Build(), kMsgObjectId},
        {"object stream freed by an update", freed.Build(), kMsgObjectId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenError(c.pdf), c.message);
    }
}

// One bad part of a cross-reference stream no longer makes the file
// unreadable (pdffonts and mutool list such files): a bad entry is ignored
// until its object is wanted, and a wrong /Length is found by "endstream".
// Cross-reference streams as careless writers make them, which the peers
// read: filters under the short names of inline images, an /Index that
// runs past /Size. The table reads as it stands, with no rebuild.
TEST(WideReading, CrossReferenceStreamsWrittenLooselyReadAsTheyStand) {
    auto document = [](const PdfBuilder::XrefStreamForm& form, const std::string& trailer = "") {
        PdfBuilder b("1.5");
        b.ObjStm(10, {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {20, kHelvetica}})
            .Obj(3, kPage3);
        return b.XrefStream(11, "/Root 1 0 R" + trailer, form).Build();
    };
    auto form = [](const std::string& flate, const std::string& text) {
        PdfBuilder::XrefStreamForm f;
        f.FlateName = flate;
        f.TextFilter = text;
        return f;
    };
    const std::string sound = document({});
    const std::pair<const char*, std::string> cases[] = {
        {"/Fl", document(form("/Fl", ""))},
        {"/AHx /Fl", document(form("/Fl", "/AHx"))},
        {"/A85 /FlateDecode", document(form("/FlateDecode", "/A85"))},
        {"/ASCIIHexDecode /FlateDecode", document(form("/FlateDecode", "/ASCIIHexDecode"))},
        // Objects 0 to 3, 10, 11 and 20 in two subsections.
        {"Index past Size", Edited(sound, "/Size 21", "/Size 4")},
    };
    const auto expected = Rows(sound);
    ASSERT_EQ(expected.size(), 1u);
    for (const auto& [name, pdf] : cases) {
        SCOPED_TRACE(name);
        std::unique_ptr<TPDFAnalyst> a;
        ASSERT_NO_THROW(a = Open(pdf));
        EXPECT_FALSE(a->Objects().Rebuilt());
        EXPECT_EQ(a->Objects().ObjectStreamCount(), 1);
        EXPECT_EQ(Rows(pdf), expected);
    }
}

TEST(WideReading, ACrossReferenceStreamWithOneBadPartStillOpens) {
    PdfBuilder b("1.5");
    b.Obj(1, kCatalog)
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >>")
        .Obj(4, "(unused)")
        .ObjStm(10, {{5, "<< /Unused true >>"}});
    PdfBuilder::XrefStreamForm raw;
    raw.Flate = false;
    raw.Predictor = 0;
    raw.Widths = "1 8 2";
    const std::string pdf = b.XrefStream(11, "/Root 1 0 R", raw).Build();
    // Objects 0 to 5, 10 and 11: eight entries of eleven bytes.
    const std::string length = "/Length 88 >>";
    struct Case {
        const char* name;
        std::string pdf;
        int32_t missing;  // the object the bad part costs, or -1
    } cases[] = {
        {"offset of 2^40", Edited(pdf, XrefStreamRow(1, b.Offset(4), 0), XrefStreamRow(1, int64_t{1} << 40, 0)), 4},
        {"object stream 2^31-1", Edited(pdf, XrefStreamRow(2, 10, 0), XrefStreamRow(2, 0x7FFFFFFF, 0)), 5},
        {"object stream 2^40", Edited(pdf, XrefStreamRow(2, 10, 0), XrefStreamRow(2, int64_t{1} << 40, 0)), 5},
        {"Length 3", Edited(pdf, length, "/Length 3 >>"), -1},
        {"Length 999999", Edited(pdf, length, "/Length 999999 >>"), -1},
        // Not its low 32 bits, which are the right length here.
        {"Length 2^32 + 88", Edited(pdf, length, "/Length 4294967384 >>"), -1},
        {"Length 2^63 - 1", Edited(pdf, length, "/Length 9223372036854775807 >>"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Open(c.pdf);
        EXPECT_EQ(a->Pages().PageCount(), 1);
        EXPECT_EQ(a->Pages().MediaBox()[3], 20);
        // Only streams of the file count.
        EXPECT_EQ(a->Objects().ObjectStreamCount(), c.missing == 5 ? 0 : 1);
        for (const int32_t n : {4, 5}) {
            if (n == c.missing)
                EXPECT_THROW(a->Objects().ReadObject(n), Exception);
            else
                EXPECT_NO_THROW(a->Objects().ReadObject(n));
        }
    }
}

// An object stream's /Length past 32 bits, in place or by reference, is a
// length past the file like any other: the data runs up to "endstream".
TEST(WideReading, ObjectStreamLengthsPastThirtyTwoBits) {
    const std::vector<std::pair<int, std::string>> objects = {{5, "<< /Kept true >>"}};
    PdfBuilder probe("1.5");
    const std::string alone = probe.ObjStm(10, objects).Build();
    const size_t at = alone.find("/Length ") + 8;
    const int64_t right = std::stoll(alone.substr(at, alone.find_first_not_of("0123456789", at) - at));
    for (const int64_t length : {int64_t{1} << 31, (int64_t{1} << 32) + right, INT64_MAX}) {
        for (const bool indirect : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (indirect ? " by reference" : " in place"));
            PdfBuilder b("1.5");
            b.Obj(1, kCatalog)
                .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
                .Obj(12, std::to_string(length))
                .ObjStm(10, objects, indirect ? "/Length 12 0 R" : "/Length " + std::to_string(length));
            auto a = Open(b.XrefStream(11, "/Root 1 0 R").Build());
            EXPECT_EQ(a->Objects().ObjectStreamCount(), 1);
            EXPECT_TRUE(a->Objects().ReadObject(5).Value.Get("/Kept").BooleanValue());
        }
    }
}

// /Extends only groups object streams: every object's place comes from the
// table, so a chain that loops, names itself, a missing object or some
// other object harms no lookup (qpdf --check finds no fault in such files).
TEST(WideReading, ExtendsIsNeverFollowed) {
    const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    auto extending = [&](const std::string& extends10, const std::string& extends12) {
        PdfBuilder b("1.5");
        b.ObjStm(10, {{1, kCatalog}}, extends10).ObjStm(12, {{2, pages}}, extends12);
        b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >>").Obj(4, "<< /Type /Catalog >>");
        return b.XrefStream(11, "/Root 1 0 R").Build();
    };
    const std::pair<const char*, std::string> cases[] = {
        {"loop", extending("/Extends 12 0 R", "/Extends 10 0 R")},
        {"itself", extending("/Extends 10 0 R", "")},
        {"missing target", extending("/Extends 99 0 R", "")},
        {"target no object stream", extending("/Extends 4 0 R", "/Extends 3 0 R")},
    };
    for (const auto& [name, pdf] : cases) {
        SCOPED_TRACE(name);
        auto a = Open(pdf);
        EXPECT_EQ(a->Pages().PageCount(), 1);
        EXPECT_EQ(a->Pages().MediaBox()[3], 20);
        EXPECT_EQ(a->Objects().ObjectStreamCount(), 2);
    }
}

// A loop of sections and an /XRefStm into nowhere leave a table that cannot
// be read; the wide reading rebuilds it from a scan, the classic one
// refuses as before.
TEST(WideReading, DamagedSectionChainsAreRebuilt) {
    PdfBuilder loop("1.5");
    loop.Obj(1, kCatalog).Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").Obj(3, "<< /Type /Page >>");
    const std::string loopStart = loop.Build();
    loop.XrefStream(11, "/Root 1 0 R /Prev " + std::to_string(loopStart.size() - 1));
    const std::string hybrid = Edited(Document(TForm::Hybrid), "/XRefStm ", "/XRefStm 1");
    EXPECT_TRUE(Open(loop.Build())->Objects().Rebuilt());
    EXPECT_EQ(Open(loop.Build())->Pages().PageCount(), 1);
    EXPECT_TRUE(Open(hybrid)->Objects().Rebuilt());
    EXPECT_EQ(Rows(hybrid), Rows(Document(TForm::Hybrid)));
    EXPECT_EQ(OpenError(loop.Build(), false), kMsgUnsupportedVersion);
    EXPECT_EQ(OpenError(hybrid, false), kMsgUnsupportedVersion);
}

TEST(WideReading, ObjectsAcrossTheBlocksOfAnInflatedObjectStreamReadWhole) {
    // A string object of the given size before the font, so that the font
    // starts before, on or after a boundary of the decoded blocks (1 MiB),
    // or across the end of the first bytes a block takes (64 KiB).
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    for (const size_t padding :
         {size_t{10}, (size_t{64} << 10) - 40, (size_t{1} << 20) - 40, (size_t{1} << 20) - 12, (size_t{2} << 20) + 3}) {
        SCOPED_TRACE(padding);
        for (const bool deflate : {true, false}) {
            PdfBuilder b("1.5");
            b.ObjStm(10,
                     {{1, kCatalog},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                      {5, "(" + std::string(padding, 'x') + ")"},
                      {20, font},
                      {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> >> >>"}},
                     "", deflate)
                .XrefStream(30, "/Root 1 0 R");
            const std::string pdf = b.Build();
            auto a = Open(pdf);
            EXPECT_EQ(a->Objects().GetObjectStream(20)->Data(), "20 0 obj\n" + font + "\n\nendobj\n");
            EXPECT_EQ(a->Objects().GetObjectStream(3)->Data().substr(0, 22), "3 0 obj\n<< /Type /Page");
            const auto rows = Rows(pdf);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][1], "Helvetica");
            EXPECT_EQ(rows[0][3], "WinAnsiEncoding");
        }
    }
}
