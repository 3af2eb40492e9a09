/*
 * Loads small PDF files and checks what the reader makes of their cross-reference tables, page
 * trees, page boxes and objects. Most cases add numbered objects to a PdfBuilder, close a section
 * with Xref and turn the result into bytes with Build; OpenError then writes these to a temporary
 * file, loads it and returns the message of the exception, or "" on success. After a load the
 * tests ask the analyst's Objects, Pages and Facts. Some tests load several files into one
 * analyst, so a load must not depend on what the one before it left. The default reading is
 * strict, and WideReading accepts some files that it refuses.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;
using pqtest::PdfBuilder;
using pqtest::WriteTemp;

namespace {

// A well-formed one-page document, to be bent by the cases below.
PdfBuilder OnePage() {
    // Objects 1 to 3 and the free entry 0 give a table of four, which is the "0 4" that the fault
    // cases look for and replace.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    return b;
}

std::string OnePagePdf() { return OnePage().Xref("/Root 1 0 R").Build(); }

// Opens bytes; returns the message of the exception raised, "" when none.
std::string OpenError(TPDFAnalyst& a, const std::string& bytes, const TReadOptions& options = {},
                      const TFailureWatch& onFail = nullptr) {
    // The reader works from a file, so the bytes go to disk first.
    const auto path = WriteTemp("doc.pdf", bytes);
    try {
        a.LoadFromFile(path, options, onFail);
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// Replaces the first match and no other, so the text sought must be long enough to hit the right
// place: the table's offset is sought together with the line ends and the end marker around it. A
// missing text is reported and then makes replace throw, which ends the test.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
}

}  // namespace

TEST(LoadFromFile, OpensAWellFormedDocument) {
    TPDFAnalyst a;
    ASSERT_EQ(OpenError(a, OnePagePdf()), "");
    EXPECT_EQ(a.Facts().Version, "1.4");
    // The count is the size of the table, entry 0 included, and not the number of objects in use.
    EXPECT_EQ(a.Objects().ObjectCount(), 4);
    EXPECT_EQ(a.Pages().PageCount(), 1);
    EXPECT_EQ(a.Objects().RootID(), 1);
    EXPECT_EQ(a.Pages().FirstPagesID(), 2);
    EXPECT_EQ(a.Pages().FirstPageID(), 3);
    EXPECT_FALSE(a.Objects().Encrypted());
    EXPECT_FALSE(a.Failed());
    EXPECT_EQ(a.Pages().MediaBox(), (std::array<int32_t, 4>{0, 0, 612, 792}));
    std::vector<int32_t> pages;
    a.Pages().GetPageList(&pages);
    // The list holds object numbers, not page numbers.
    EXPECT_EQ(pages, std::vector<int32_t>{3});
}

TEST(LoadFromFile, EveryStructuralFaultFailsWithItsMessage) {
    const std::string good = OnePagePdf();
    // OnePagePdf returns bytes alone, so the same document is built again to learn where its table
    // starts. Both must come from the same calls, or the offset would not match the text in good.
    PdfBuilder b = OnePage();
    b.Xref("/Root 1 0 R");
    const std::string xrefAt = std::to_string(b.LastXrefOffset());
    // A case spoils one spot of the good file and names the message of the first check that
    // notices. An offset one too low points at the byte before "xref". A section "8388600 8"
    // reaches up to 8388608 in number, and 400000 entries of 20 bytes would take 8,000,000 bytes,
    // far more than the file has.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"four bytes", "%PDF", kMsgFileBroken},
        {"byte order mark", "\xEF\xBB\xBF" + good, kMsgNotPdf},
        {"other header", Replace(good, "%PDF-", "%PDX-"), kMsgNotPdf},
        {"two-byte version", Replace(good, "%PDF-1.4", "%PDF-14"), kMsgNotPdf},
        {"version 1.5", Replace(good, "%PDF-1.4", "%PDF-1.5"), kMsgUnsupportedVersion},
        {"version 1.7", Replace(good, "%PDF-1.4", "%PDF-1.7"), kMsgUnsupportedVersion},
        {"version 2.0", Replace(good, "%PDF-1.4", "%PDF-2.0"), kMsgUnsupportedVersion},
        {"version letters", Replace(good, "%PDF-1.4", "%PDF-a.b"), kMsgUnsupportedVersion},
        {"no end marker", good.substr(0, good.size() - 6), kMsgNoEof},
        {"tab after marker", good + "\t", kMsgNoEof},
        {"nul after marker", good + std::string(1, '\0'), kMsgNoEof},
        {"offset not a number", Replace(good, xrefAt + "\n%%EOF", "abc\n%%EOF"), kMsgXrefOffset},
        {"offset one before xref",
         Replace(good, "\n" + xrefAt + "\n%%EOF", "\n" + std::to_string(std::stoi(xrefAt) - 1) + "\n%%EOF"),
         kMsgXrefPosition},
        {"offset past the end", Replace(good, "\n" + xrefAt + "\n%%EOF", "\n99999999\n%%EOF"), kMsgXrefPosition},
        {"negative first object", Replace(good, "xref\n0 4", "xref\n-1 4"), kMsgXrefFirstObject},
        {"first object not a number", Replace(good, "xref\n0 4", "xref\nx 4"), kMsgXrefFirstObject},
        {"count not a number", Replace(good, "xref\n0 4", "xref\n0 y"), kMsgXrefEntryCount},
        {"nine-digit offset field", Replace(good, "0000000009 00000 n", " 000000009 00000 n"), kMsgXrefEntryCount},
        {"count past the object limit", Replace(good, "xref\n0 4", "xref\n8388600 8"), kMsgXrefEntryCount},
        {"count larger than the file", Replace(good, "xref\n0 4", "xref\n0 400000"), kMsgXrefEntryCount},
        {"trailer without <<", Replace(good, "trailer\n<<", "trailer\n[["), kMsgTrailer},
        {"root not a reference", Replace(good, "/Root 1 0 R", "/Root (1 0 R)"), kMsgRootId},
        {"root a word", Replace(good, "/Root 1 0 R", "/Root x 0 R"), kMsgRootId},
        {"trailer that does not parse", Replace(good, "/Root 1 0 R", "/Root 1 0 R /A [1"), kMsgTrailer},
        {"prev not a number", Replace(good, "/Root 1 0 R", "/Root 1 0 R /Prev x"), kMsgPrevId},
        {"info not a number", Replace(good, "/Root 1 0 R", "/Root 1 0 R /Info /x"), kMsgInfoId},
        {"no root", Replace(good, "/Root 1 0 R", "/Rot 1 0 R"), kMsgNoRoot},
        {"catalog without pages", Replace(good, "/Pages 2 0 R", "/Pagez 2 0 R"), kMsgNoPages},
        {"prev pointing to itself", Replace(good, "/Root 1 0 R", "/Root 1 0 R /Prev " + xrefAt), kMsgXrefLoop},
    };
    for (const auto& c : cases) {
        // A new analyst for each case, so that the state checked below can come from this load
        // alone.
        TPDFAnalyst a;
        // Counts the calls, because the watcher must run exactly once for a failed load, not once
        // per layer that sees the error.
        int notified = 0;
        // Told what the load had found, before the reader is cleared.
        auto told = [&](const TDocumentFacts& facts) {
            EXPECT_FALSE(facts.FileName.empty()) << c.name;
            ++notified;
        };
        EXPECT_EQ(OpenError(a, c.bytes, {}, told), c.message) << c.name;
        EXPECT_TRUE(a.Failed()) << c.name;
        // The source itself knows, whichever layer failed the load: the
        // decoders made on it ask it, not the analyst.
        EXPECT_TRUE(a.Objects().Failed()) << c.name;
        EXPECT_FALSE(a.Objects().ContentReadable()) << c.name;
        EXPECT_EQ(notified, 1) << c.name;
        // The watcher saw a file name, yet after the exception the facts are empty: whoever needs
        // details of a failure must take them inside the callback.
        EXPECT_EQ(a.Facts().FileName, "") << c.name;
        // A cleared reader counts -1 objects, which sets it apart from a table with no entries.
        EXPECT_EQ(a.Objects().ObjectCount(), -1) << c.name;
        EXPECT_EQ(a.Objects().Stream(), nullptr) << c.name;
    }
}

TEST(LoadFromFile, AcceptsEveryEndMarkerAndEntryLineEnd) {
    // Blanks and line ends may follow the end marker; a tab or a NUL there is refused in the test
    // above.
    for (const std::string tail : {"", "\r\n", "\n", "   ", "\r"}) {
        TPDFAnalyst a;
        EXPECT_EQ(OpenError(a, OnePage().Xref("/Root 1 0 R").Tail(tail).Build()), "") << "tail [" << tail << "]";
    }
    // The first three endings make an entry of 20 bytes, the lone line feed one of 19, so the
    // entries cannot be found by a fixed step of 20.
    for (const std::string eol : {"\r\n", " \n", " \r", "\n"}) {
        TPDFAnalyst a;
        PdfBuilder b = OnePage().EntryEol(eol);
        EXPECT_EQ(OpenError(a, b.Xref("/Root 1 0 R").Build()), "") << "eol [" << eol << "]";
        EXPECT_EQ(a.Pages().PageCount(), 1);
        // Object 3 has the last entry, where an error of one byte per entry would have added up to
        // three.
        EXPECT_EQ(a.Objects().Table().Offset(3), b.Offset(3)) << "eol [" << eol << "]";
    }
}

TEST(LoadFromFile, TakesTheOffsetFromTheLastWordEvenWithoutStartxref) {
    // The section is found; the trailer scan then runs to the end of the
    // data looking for "startxref" and ends with the read error.
    TPDFAnalyst a;
    // Unlike the faults above, this error leaves the reader uncleared: the offset of the section
    // stays recorded and Failed() is false.
    EXPECT_EQ(OpenError(a, Replace(OnePagePdf(), "startxref", "startxrf")), kMsgReadError);
    EXPECT_EQ(a.Objects().XrefOffsets().size(), 1u);
    EXPECT_FALSE(a.Failed());
    // The wide reading takes the trailer's dictionary, which is whole.
    TPDFAnalyst wide;
    EXPECT_EQ(OpenError(wide, Replace(OnePagePdf(), "startxref", "startxrf"), {.WideReading = true}), "");
    EXPECT_FALSE(wide.Objects().Rebuilt());
}

TEST(XrefSection, SubsectionsSizeTheTableFromZero) {
    PdfBuilder b;
    b.Obj(5, "<< /Type /Catalog /Pages 6 0 R >>")
        .Obj(6, "<< /Type /Pages /Kids [7 0 R] /Count 1 >>")
        .Obj(7, "<< /Type /Page /Parent 6 0 R >>")
        .Obj(9, "42");
    TPDFAnalyst a;
    ASSERT_EQ(OpenError(a, b.Xref("/Root 5 0 R").Build()), "");
    // The highest number is 9, so the table runs from 0 to 9, though only four objects are
    // defined.
    EXPECT_EQ(a.Objects().ObjectCount(), 10);
    // Numbers that no subsection covers get offset -1, which differs from the free entry 0.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(a.Objects().Table().Offset(n), -1);
    EXPECT_TRUE(a.Objects().Table().IsFree(0));
    EXPECT_EQ(a.Objects().Table().Offset(9), b.Offset(9));
}

TEST(XrefSection, TheNewestSectionWinsAcrossPrev) {
    // The first section defines objects 1 to 4. The second replaces object 3, frees 4 and adds a
    // new catalog 5, while object 2 is still found through the older section.
    PdfBuilder b = OnePage();
    b.Obj(4, "1").Xref("/Root 1 0 R /Info 4 0 R");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>")
        .Free(4)
        .Obj(5, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Xref("/Root 5 0 R");
    TPDFAnalyst a;
    ASSERT_EQ(OpenError(a, b.Build()), "");
    EXPECT_EQ(a.Objects().RootID(), 5);
    // The newer trailer has no /Info, so this number comes from the older one. It is kept although
    // the newer section frees object 4.
    EXPECT_EQ(a.Objects().InfoID(), 4);
    EXPECT_TRUE(a.Objects().Table().IsFree(4));
    EXPECT_EQ(a.Pages().MediaBox()[3], 200);
    ASSERT_EQ(a.Objects().XrefOffsets().size(), 2u);
    // The offsets stand in the order of reading, newest section first.
    EXPECT_EQ(a.Objects().XrefOffsets()[0], std::to_string(b.LastXrefOffset()));
    EXPECT_EQ(a.Objects().Table().Offset(3), b.Offset(3));
}

TEST(LoadFromFile, EncryptedFileOpensWithTheFlagSet) {
    TPDFAnalyst a;
    // Object 9 does not exist: the key in the trailer is enough to set the flag, and opening does
    // not need the dictionary it names.
    ASSERT_EQ(OpenError(a, OnePage().Xref("/Root 1 0 R /Encrypt 9 0 R").Build()), "");
    EXPECT_TRUE(a.Objects().Encrypted());
}

TEST(LoadFromFile, ObjectIdMismatchIsRaisedDirectly) {
    TPDFAnalyst a;
    auto pdf = OnePage().Xref("/Root 7 0 R").Build();
    EXPECT_EQ(OpenError(a, pdf), kMsgObjectId);  // 7 is outside the table
    // The mismatch is raised without marking the load as failed, so Failed() alone does not tell
    // whether a load went through.
    EXPECT_FALSE(a.Failed());
    auto shifted = OnePagePdf();
    // The replacement has the same length, so the table still leads to this object and finds 8
    // where it expects 1.
    shifted = Replace(shifted, "1 0 obj", "8 0 obj");
    EXPECT_EQ(OpenError(a, shifted), kMsgObjectId);
    // The page tree's root is checked as written, though its number reads
    // (the same length, so that the table still points at it).
    EXPECT_EQ(OpenError(a, Replace(OnePagePdf(), "2 0 obj\n", "02 0 obj")), kMsgObjectId);
}

TEST(PageTree, WalksKidsDepthFirstAndCountsByReference) {
    // The root's children come from object 9 and its count from object 8. Node 3 names page 5
    // before page 4, so the expected order 5, 4, 7, 10 follows the /Kids arrays and not the object
    // numbers.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids 9 0 R /Count 8 0 R >>")
        .Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 4 0 R] /MediaBox [0 0 10.5 791.5] >>")
        .Obj(4, "<< /Type /Page /Parent 3 0 R >>")
        .Obj(5, "<< /Type /Page /Parent 3 0 R >>")
        .Obj(6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 10 0 R] >>")
        .Obj(7, "<< /Type /Page /Parent 6 0 R >>")
        .Obj(8, "4")
        .Obj(9, "[3 0 R 6 0 R]")
        .Obj(10, "<< /Type /Page /Parent 6 0 R >>");
    TPDFAnalyst a;
    ASSERT_EQ(OpenError(a, b.Xref("/Root 1 0 R").Build()), "");
    EXPECT_EQ(a.Pages().PageCount(), 4);
    EXPECT_EQ(a.Pages().FirstPageID(), 5);
    // Page 5 has no box and takes that of node 3. Halves round to the even neighbour: 10.5 gives
    // 10 and 791.5 gives 792.
    EXPECT_EQ(a.Pages().MediaBox(), (std::array<int32_t, 4>{0, 0, 10, 792}));
    // The value already in the list must survive, which shows that GetPageList appends and does
    // not clear.
    std::vector<int32_t> pages{-7};
    a.Pages().GetPageList(&pages);
    EXPECT_EQ(pages, (std::vector<int32_t>{-7, 5, 4, 7, 10}));
}

// Comments and all six blank bytes separate tokens wherever they stand:
// some producers end every line with "%", and a comment inside /Kids once
// cost the pages after it.
TEST(PageTree, CommentsAndEveryBlankSeparateTokens) {
    PdfBuilder b;
    // The length 10 is given because the text holds a NUL, at which a plain C string would end. It
    // stands directly behind the version, which must still read as 1.2.
    b.Header(std::string("%PDF-1.2\0\n", 10))
        .Obj(1, "<< /Type /Catalog %\n/Pages 2 0 R %\n>>")
        .Obj(2, "<<\t/Type\f/Pages /Kids [3 0 R %note\n 6 0 R 7 0 R] %\n/Count 3 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
        .Obj(6, "<< /Type /Page /Parent 2 0 R >>")
        .Obj(7, "<< /Type /Page /Parent 2 0 R >>");
    TPDFAnalyst a;
    ASSERT_EQ(OpenError(a, b.Xref("/Root 1 0 R").Build()), "");
    EXPECT_EQ(a.Facts().Version, "1.2");
    EXPECT_EQ(a.Pages().PageCount(), 3);
    std::vector<int32_t> pages;
    a.Pages().GetPageList(&pages);
    EXPECT_EQ(pages, (std::vector<int32_t>{3, 6, 7}));
}

TEST(PageTree, LoopsAndHostileDepthEndWithAnError) {
    PdfBuilder loop;
    // Node 2 leads to 3 and 3 back to 2, with no page on the way. The load itself fails, since it
    // goes down the tree to find the first page.
    loop.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Pages /Kids [2 0 R] >>");
    TPDFAnalyst a;
    EXPECT_EQ(OpenError(a, loop.Xref("/Root 1 0 R").Build()), kMsgPageTreeLoop);

    PdfBuilder deep;
    deep.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Objects 2 to 4999 are nodes with one child each, and the page is object 5000. No node
    // repeats, so it is the limit on depth that ends the walk, not the check for loops.
    const int levels = 5000;
    for (int i = 2; i < levels; ++i) deep.Obj(i, "<< /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] >>");
    deep.Obj(levels, "<< /Type /Page >>");
    EXPECT_EQ(OpenError(a, deep.Xref("/Root 1 0 R").Build()), kMsgPageTreeDepth);
}

TEST(PageTree, GetPageListNeedsAnOpenDocument) {
    TPDFAnalyst a;
    std::vector<int32_t> pages;
    try {
        a.Pages().GetPageList(&pages);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kMsgBadStream);
    }
}

TEST(MediaBox, InheritsFromTheNearestAncestorAndStopsOnLoops) {
    // Neither the page nor node 3 has a box, so the search climbs two levels, from 4 over 3 to 2.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [1 2 3 4] >>")
        .Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] >>")
        .Obj(4, "<< /Type /Page /Parent 3 0 R >>");
    TPDFAnalyst a;
    ASSERT_EQ(OpenError(a, b.Xref("/Root 1 0 R").Build()), "");
    EXPECT_EQ(a.Pages().MediaBox(), (std::array<int32_t, 4>{1, 2, 3, 4}));

    // The way down from 2 to page 3 is sound; only the /Parent entries form a circle. With no box
    // on either node the search returns to where it began, and since the box is looked up while
    // loading, the load reports it.
    PdfBuilder loop;
    loop.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 3 0 R >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    EXPECT_EQ(OpenError(a, loop.Xref("/Root 1 0 R").Build()), kMsgParentLoop);
}

// A box with a number that cannot be converted is no box: all four values
// are 0, in both readings, however the number is written; one that fits
// 64 bits but not 32 is refused alike, and a long run of zeros is a 0.
TEST(MediaBox, ANumberThatCannotBeConvertedZeroesAllFour) {
    // The largest double is about 1.8e308, a number of 309 digits, so 320 nines exceed it.
    const std::string digits(320, '9');
    struct Case {
        std::string box;
        std::array<int32_t, 4> expected;
    };
    const std::vector<Case> cases = {
        {"0 0 " + digits + " 7", {0, 0, 0, 0}},  {"0 0 0 " + digits, {0, 0, 0, 0}},
        {"-" + digits + " 0 0 7", {0, 0, 0, 0}}, {"0 0 12345678901234567890 7", {0, 0, 0, 0}},
        {"0 0 99999999999 7", {0, 0, 0, 0}},     {"0 0 " + std::string(30, '0') + " 7", {0, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [" + c.box + "] >>");
        const std::string pdf = b.Xref("/Root 1 0 R").Build();
        // Both readings are run because they must agree on the box.
        for (const bool wide : {false, true}) {
            const auto a = pqtest::Open(pdf, wide);
            // The message shows the length of the box text, since the text itself may run to
            // hundreds of digits.
            EXPECT_EQ(a->Pages().MediaBox(), c.expected) << c.box.size() << wide;
        }
    }
}

TEST(StrToRect, RoundsHalvesToEvenAndZeroesMalformedText) {
    // A malformed number such as 1.2.3 zeroes the whole box, while a missing one leaves the values
    // before it: "0 0 612" gives 0, 0, 612, 0. Halves go to the even neighbour, so 612.5 becomes
    // 612 and -1.5 becomes -2.
    struct Case {
        std::string text;
        std::vector<int32_t> values;
    } cases[] = {
        {" [0 0 612.5 791.5]", {0, 0, 612, 792}},
        {" [-1.5 +2 3 .5]", {-2, 2, 3, 5}},
        {" [0 0 1.2.3 4]", {0, 0, 0, 0}},
        {" [0 0 612]", {0, 0, 612, 0}},
        {"", {0, 0, 0, 0}},
        {" [1e3 0 0 0]", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Filled with nines, so that a zero in the result must have been written by StrToRect and
        // cannot be a leftover.
        std::array<int32_t, 4> v = {9, 9, 9, 9};
        TPDFPageTree::StrToRect(c.text, v);
        EXPECT_EQ(std::vector<int32_t>(v.begin(), v.end()), c.values) << c.text;
    }
}

TEST(ObjectAccess, TableLimitsAndFreeObjects) {
    PdfBuilder b = OnePage();
    // The length 15 stands in an object of its own and covers the 14 characters of the data line
    // and its line end.
    b.Free(4).Obj(5, "<< /Length 6 0 R >>\nstream\nabc endobj xyz\nendstream").Obj(6, "15");
    TPDFAnalyst a;
    // Before a load there is no table, so no number is valid.
    EXPECT_FALSE(a.Objects().IsValidObjectNumber(0));
    ASSERT_EQ(OpenError(a, b.Xref("/Root 1 0 R").Build()), "");
    EXPECT_FALSE(a.Objects().IsValidObjectText("x"));
    EXPECT_TRUE(a.Objects().IsValidObjectText("6"));
    // The table runs from 0 to 6, which makes 7 the first number outside it.
    EXPECT_FALSE(a.Objects().IsValidObjectNumber(7));

    // A free object has size 0 and raises nothing here, but asking for its stream below does.
    EXPECT_EQ(a.Objects().GetObjectSize(4), 0);
    try {
        a.Objects().GetObjectStream(4);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kMsgObjectRead);
    }
    // A number outside the table raises EListError, with the number in its message, where a free
    // object raised the reader's read error.
    try {
        a.Objects().GetObjectStream(7);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(std::string(e.what()), "Index\x82\xCC\x8Ew\x92\xE8\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81\x42(7)");
    }

    // The stream data holds "endobj" but is jumped over by its /Length.
    auto s = a.Objects().GetObjectStream(5);
    const std::string& bytes = s->Data();
    EXPECT_EQ(bytes.substr(bytes.size() - 7), "endobj\n");
    // Had the object been cut at the "endobj" inside its data, the "endstream" behind that would
    // be missing.
    EXPECT_NE(bytes.find("endstream"), std::string::npos);
    // Reading tokens up to the final line end leaves the last one in t. It must be the object's
    // closing word and not part of the stream's data.
    std::string t;
    while (s->Position() < s->Size() - 1) ReadToken(*s, t);
    EXPECT_EQ(t, "endobj");
}

// The root node's count, the nodes' children and the first page's box come
// from their dictionaries' own keys; a key in a string or in a dictionary
// within counts for nothing. Object 4 is at each case's disposal.
TEST(PageTree, CountKidsAndBoxAreTheNodesOwnKeys) {
    // The text in root goes into the page tree's root, page into the page, and four is the whole
    // of object 4. A root without a /Count of its own counts -1; one whose /Count leads to no
    // usable number counts 0. The pages listed come from /Kids alone, so a count of 42 still lists
    // one page.
    struct Case {
        std::string root;
        std::string page;
        std::string four;
        int32_t count;
        std::vector<int32_t> pages;
        std::array<int32_t, 4> box;
    } cases[] = {
        {"/Kids [3 0 R] /Count 42", "", "0", 42, {3}, {0, 0, 0, 0}},
        {"/Kids [3 0 R] /Count 4 0 R", "", "7", 7, {3}, {0, 0, 0, 0}},
        // An object that is no number counts as 0 (its first number was
        // taken before, a number after "-5" or in a string included).
        {"/Kids [3 0 R] /Count 4 0 R", "", "-5 12", 0, {3}, {0, 0, 0, 0}},
        {"/Kids [3 0 R] /Count 4 0 R", "", "(12)", 0, {3}, {0, 0, 0, 0}},
        {"/Kids [3 0 R] /Count 99 0 R", "", "0", 0, {3}, {0, 0, 0, 0}},
        {"/Kids [3 0 R] /Count /Two", "", "0", 0, {3}, {0, 0, 0, 0}},
        {"/Kids [3 0 R] /Count 2 /X << /Count 9 >> /T (/Count 8)", "", "0", 2, {3}, {0, 0, 0, 0}},
        {"/Kids [3 0 R] /T (/Count 8)", "", "0", -1, {3}, {0, 0, 0, 0}},
        // Entries that name no object of the table are no children.
        {"/Kids [3 0 R 99 0 R 3 0] /Count 1", "", "0", 1, {3}, {0, 0, 0, 0}},
        {"/Kids 4 0 R /Count 2", "", "[3 0 R 3 0 R]", 2, {3, 3}, {0, 0, 0, 0}},
        {"/Kids 3 0 R /Count 1", "", "0", 1, {3}, {0, 0, 0, 0}},
        {"/Kids [3 0 R] /X << /Kids [4 0 R] >>", "", "<< /Type /Page >>", -1, {3}, {0, 0, 0, 0}},
        {"/Kids [3 0 R 4 0 R]", "", "<< /X << /Type /Page >> >>", -1, {3}, {0, 0, 0, 0}},
        // The box: the page's own, inherited, or an object of its own.
        {"/Kids [3 0 R]", "/MediaBox [0 0 612.5 791.5]", "0", -1, {3}, {0, 0, 612, 792}},
        {"/Kids [3 0 R] /MediaBox [0 0 5 6]", "", "0", -1, {3}, {0, 0, 5, 6}},
        {"/Kids [3 0 R] /MediaBox [0 0 5 6]", "/MediaBox 4 0 R", "[0 0 300 400]", -1, {3}, {0, 0, 300, 400}},
        {"/Kids [3 0 R] /MediaBox [0 0 5 6]", "/X << /MediaBox [1 1 1 1] >>", "0", -1, {3}, {0, 0, 5, 6}},
    };
    for (const auto& c : cases) {
        // Object 4 is written in all the cases, used or not, so the table has the same size
        // throughout and 99 stays outside it.
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages " + c.root + " >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R " + c.page + " >>")
            .Obj(4, c.four);
        TPDFAnalyst a;
        ASSERT_EQ(OpenError(a, b.Xref("/Root 1 0 R").Build()), "") << c.root;
        EXPECT_EQ(a.Pages().PageCount(), c.count) << c.root << " / " << c.four;
        std::vector<int32_t> pages;
        a.Pages().GetPageList(&pages);
        EXPECT_EQ(pages, c.pages) << c.root << " / " << c.four;
        EXPECT_EQ(a.Pages().MediaBox(), c.box) << c.root << " / " << c.page;
    }
}

// Hostile input: whatever the bytes, opening and listing the pages either
// works or throws the reader's own exception, and always comes back.
TEST(HostileInput, RandomBytesAndEveryTruncationEndWithAnError) {
    const std::string good = OnePagePdf();
    // The seed is fixed, and the standard defines this generator's sequence, so an input that
    // fails comes again on the next run.
    std::mt19937 rng(1234);
    std::vector<std::string> inputs;
    // Takes all the proper prefixes of the good file, from the empty one to the one that lacks
    // just the last byte.
    for (size_t cut = 0; cut < good.size(); ++cut) inputs.push_back(good.substr(0, cut));
    for (int i = 0; i < 200; ++i) {
        std::string r(1 + rng() % 600, '\0');
        for (auto& c : r) c = static_cast<char>(rng());
        // Half of the random inputs get a valid header and end marker, with 0 as the table's
        // offset; without these they would hardly get past the first checks.
        if (i % 2) r = "%PDF-1.4\n" + r + "\n0\n%%EOF";
        inputs.push_back(r);
    }
    for (int i = 0; i < 300; ++i) {
        std::string m = good;
        // Overwrites up to three bytes and leaves the length alone, so most of the structure still
        // holds and the damage reaches deeper code.
        for (int k = 0; k < 3; ++k) m[rng() % m.size()] = static_cast<char>(rng());
        inputs.push_back(m);
    }
    for (const auto& bytes : inputs) {
        // Nothing is asserted about the result. The test fails if another type of exception
        // escapes, or if a load crashes or does not return.
        TPDFAnalyst a;
        try {
            a.LoadFromFile(WriteTemp("hostile.pdf", bytes));
            std::vector<int32_t> pages;
            a.Pages().GetPageList(&pages);
        } catch (const Exception&) {
        }
    }
}

// --- Long chains and shared nodes: every walk stays linear in the file ------

TEST(MediaBox, ALongParentChainIsWalkedWithoutRecursion) {
    // Sixty thousand ancestors; the box comes from the last one.
    const int chain = 60000;
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 4 0 R >>");
    // Objects 4 to 60003 hold nothing but a parent, and 60004 has the box. The page names 4 as its
    // parent although node 2 lists it, so the way down stays short while the way up is long.
    for (int i = 4; i < 4 + chain; ++i) b.Obj(i, "<< /Parent " + std::to_string(i + 1) + " 0 R >>");
    b.Obj(4 + chain, "<< /MediaBox [0 0 5 6] >>");
    TPDFAnalyst a;
    ASSERT_EQ(OpenError(a, b.Xref("/Root 1 0 R").Build()), "");
    EXPECT_EQ(a.Pages().MediaBox(), (std::array<int32_t, 4>{0, 0, 5, 6}));
}

TEST(PageTree, PagesListedTwiceOrSharedAreListedEachTime) {
    PdfBuilder twice;
    twice.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
        .Obj(4, "<< /Type /Page /Parent 2 0 R >>");
    PdfBuilder shared;
    // Nodes 5 and 6 name the same two pages in opposite order, so the list 3, 4, 4, 3 shows that a
    // page seen before is neither dropped nor moved.
    shared.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 4 >>")
        .Obj(3, "<< /Type /Page /Parent 5 0 R >>")
        .Obj(4, "<< /Type /Page /Parent 6 0 R >>")
        .Obj(5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] >>")
        .Obj(6, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 3 0 R] >>");
    for (const auto& [b, expected] :
         {std::pair{twice, std::vector<int32_t>{3, 3, 4}}, std::pair{shared, std::vector<int32_t>{3, 4, 4, 3}}}) {
        TPDFAnalyst a;
        // The pairs of the list are const and Xref changes its builder, so a copy is closed and
        // built.
        ASSERT_EQ(OpenError(a, PdfBuilder(b).Xref("/Root 1 0 R").Build()), "");
        EXPECT_EQ(a.Pages().FirstPageID(), 3);
        std::vector<int32_t> pages;
        a.Pages().GetPageList(&pages);
        EXPECT_EQ(pages, expected);
    }
}

// The wide reading numbers a page named again as the peers do, once per
// mention, and a "/Kids" repeating its page more often than the file has
// objects is no tree too large there. A node among its own ancestors is
// still a loop.
TEST(PageTree, TheWideReadingListsAPageNamedAgainAtEachMention) {
    // Pages 3 and 4 are in every tree; nodes brings the extra objects. /Count stays 1 whatever the
    // kids are, so the expected lists also show that the listing does not stop at the count.
    auto tree = [](const std::string& rootKids, const std::vector<std::pair<int, std::string>>& nodes) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(2, "<< /Type /Pages /Kids " + rootKids + " /Count 1 >>");
        b.Obj(3, "<< /Type /Page /Parent 2 0 R >>").Obj(4, "<< /Type /Page /Parent 2 0 R >>");
        for (const auto& [n, body] : nodes) b.Obj(n, body);
        return b.Xref("/Root 1 0 R").Build();
    };
    std::string dozen;
    // Twelve mentions exceed the four objects of this file, so a limit set by the number of
    // objects would refuse the tree.
    for (int i = 0; i < 12; ++i) dozen += "3 0 R ";
    struct Case {
        const char* name;
        std::string pdf;
        std::vector<int32_t> pages;
        const char* fault;  // kept by the walk, nullptr: none
    } cases[] = {
        {"page named twice", tree("[3 0 R 3 0 R 4 0 R]", {}), {3, 3, 4}, nullptr},
        {"page named a dozen times", tree("[" + dozen + "]", {}), std::vector<int32_t>(12, 3), nullptr},
        {"pages shared by two nodes",
         tree("[5 0 R 6 0 R]",
              {{5, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"}, {6, "<< /Type /Pages /Kids [4 0 R 3 0 R] >>"}}),
         {3, 4, 4, 3},
         nullptr},
        {"node named twice",
         tree("[5 0 R 5 0 R]", {{5, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"}}),
         {3, 4, 3, 4},
         nullptr},
        {"node among its ancestors",
         tree("[3 0 R 5 0 R]", {{5, "<< /Type /Pages /Kids [4 0 R 2 0 R] >>"}}),
         {3, 4},
         kMsgPageTreeLoop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TPDFAnalyst> a;
        ASSERT_NO_THROW(a = pqtest::Open(c.pdf));
        EXPECT_EQ(a->Pages().FirstPageID(), 3);
        std::vector<int32_t> pages;
        // With this second argument the fault is handed back and the pages found before it stay in
        // the list. In the last case the walk takes page 3, enters node 5, takes page 4 and meets
        // node 2 again: the list is 3, 4 and the fault is the loop.
        std::optional<Exception> fault;
        a->Pages().GetPageList(&pages, &fault);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(fault ? std::string(fault->what()) : "", c.fault ? c.fault : "");
    }
}

TEST(PageTree, ListsLongerThanTheFileCanHoldEndWithAnError) {
    // "/Kids 4 0 R" named thousands of times, object 4 naming the page
    // thousands of times: the children would be millions.
    std::string refs, keys;
    // The root names object 4 in 3000 keys and object 4 names the page 3000 times, which makes
    // 9,000,000 children if all are followed. The load already refuses this.
    for (int i = 0; i < 3000; ++i) refs += "3 0 R ", keys += "/Kids 4 0 R ";
    PdfBuilder repeated;
    repeated.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages " + keys + "/Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
        .Obj(4, "[" + refs + "]");
    TPDFAnalyst a;
    EXPECT_EQ(OpenError(a, repeated.Xref("/Root 1 0 R").Build()), kMsgPageTreeTooLarge);

    // Forty levels, each naming the next twice: 2^40 pages from 42 objects.
    PdfBuilder doubling;
    doubling.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 2; i < 42; ++i) {
        const std::string next = std::to_string(i + 1) + " 0 R ";
        doubling.Obj(i, "<< /Type /Pages /Kids [" + next + next + "] >>");
    }
    doubling.Obj(42, "<< /Type /Page >>");
    // Finding the first page follows one path of forty nodes, so the load succeeds; only the full
    // listing has to visit the doubled branches and meets the limit.
    ASSERT_EQ(OpenError(a, doubling.Xref("/Root 1 0 R").Build()), "");
    EXPECT_EQ(a.Pages().FirstPageID(), 42);
    std::vector<int32_t> pages;
    try {
        a.Pages().GetPageList(&pages);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kMsgPageTreeTooLarge);
    }
}

TEST(ValueReaders, AnIntegerObjectNamedByThousandsOfKeys) {
    std::string keys;
    // All 20000 keys name the same object, so a reader that went back to the file for each of them
    // would be slow here.
    for (int i = 0; i < 20000; ++i) keys += "/Count 4 0 R ";
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] " + keys + ">>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
        .Obj(4, "1")
        .Obj(5, "<< /Length 4 0 R >>");
    TPDFAnalyst a;
    ASSERT_EQ(OpenError(a, b.Xref("/Root 1 0 R").Build()), "");
    EXPECT_EQ(a.Pages().PageCount(), 1);
    EXPECT_EQ(a.Objects().ReadIntegerObject(4), 1);
    // Asking again must give the same value as the first time.
    EXPECT_EQ(a.Objects().ReadIntegerObject(4), 1);
    // An object whose reading fails keeps failing.
    // The table names object 9 at the end of the file, where its value is
    // cut off (the wide reading takes a file that ends so).
    const int end = static_cast<int>(OnePage().Entry(9, 0).Xref("/Root 1 0 R").Build().size());
    // The first build, with offset 0, serves to measure the file. Offsets in the table have a
    // fixed width, so the second build is as long as the first, and the text appended here starts
    // exactly at end.
    const std::string pdf = OnePage().Entry(9, end).Xref("/Root 1 0 R").Build() + "9 0 obj\n";
    TPDFAnalyst c;
    ASSERT_EQ(OpenError(c, pdf, {.WideReading = true}), "");
    // The second round shows that a failed reading is not remembered as a value.
    for (int i = 0; i < 2; ++i) EXPECT_THROW(c.Objects().ReadIntegerObject(9), EReadError) << i;
}

TEST(XrefSection, AThousandsLongPrevChainOpensAndALoopInItFails) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>")
        .Xref("/Root 1 0 R /Pad 0000000000");
    const int first = b.LastXrefOffset();
    // Each round writes object 4 anew and closes another section, so together with the first there
    // are 5001 sections, and the last offset in the list is that of the oldest.
    for (int i = 0; i < 5000; ++i) b.Obj(4, "<< /Generation " + std::to_string(i) + " >>").Xref("/Root 1 0 R");
    TPDFAnalyst a;
    ASSERT_EQ(OpenError(a, b.Build()), "");
    EXPECT_EQ(a.Objects().XrefOffsets().size(), 5001u);
    EXPECT_EQ(a.Objects().XrefOffsets().back(), std::to_string(first));

    // The oldest section points back at the newest (in place of the pad,
    // so that no offset moves).
    std::string looped = b.Build();
    const std::string pad = "/Pad 0000000000";
    std::string prev = "/Prev " + std::to_string(b.LastXrefOffset());
    // The pad is 15 characters long and "/Prev " takes 6, which leaves room for an offset of nine
    // digits. Blanks fill the rest, so the text has the same length and the sections stay where
    // their offsets say.
    prev.resize(pad.size(), ' ');
    looped.replace(looped.find(pad), pad.size(), prev);
    EXPECT_EQ(OpenError(a, looped), kMsgXrefLoop);
}

TEST(StrToRect, NumbersBeyondADoubleAreUnreadable) {
    // Three hundred nines come to about 1e300, far outside 32 bits, and the whole box becomes 0.
    // The tiny number is 1e-401, below the smallest double, so it reads as 0 and the 7 after it is
    // kept.
    const std::string huge(300, '9');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    struct Case {
        std::string text;
        std::vector<int32_t> values;
    } cases[] = {
        {" [0 0 " + huge + " 7]", {0, 0, 0, 0}},
        {" [0 0 -" + huge + ".5 7]", {0, 0, 0, 0}},
        {" [0 0 " + tiny + " 7]", {0, 0, 0, 7}},
    };
    for (const auto& c : cases) {
        std::array<int32_t, 4> v = {9, 9, 9, 9};
        TPDFPageTree::StrToRect(c.text, v);
        EXPECT_EQ(std::vector<int32_t>(v.begin(), v.end()), c.values) << c.text.substr(0, 20);
    }
}

// Objects past 2 GiB: a stream of that size stands before the document's
// objects, as a print file's large image does. The stream is a hole in a
// sparse file, so the test writes a few hundred bytes.
TEST(LoadFromFile, ObjectsPast2GiBAreRead) {
    // The sum is 2147487744, beyond the largest signed 32-bit number, so the objects behind the
    // stream have offsets that need 64 bits. The constant is made 64 bits wide before the shift,
    // since an int could not hold the result.
    const int64_t hole = (int64_t{1} << 31) + 4096;
    const std::string path = WriteTemp("large.pdf", "");
    std::map<int, int64_t> at;
    int64_t xref = 0;
    {
        // The stream lives in this inner block so that it is flushed and closed before the file is
        // loaded.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The header line "%PDF-1.4" and its line end take 9 bytes, so the first object starts at
        // offset 9.
        at[4] = 9;
        out << "%PDF-1.4\n4 0 obj\n<< /Length " << hole << " >>\nstream\n";
        // Seeking past the end and writing there leaves a gap that reads as zeros.
        out.seekp(hole, std::ios::cur);
        out << "\nendstream\nendobj\n";
        auto obj = [&](int n, const std::string& body) {
            // The position is taken before the object's first byte is written, because the table
            // must point at its number.
            at[n] = out.tellp();
            out << n << " 0 obj\n" << body << "\nendobj\n";
        };
        obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        xref = out.tellp();
        out << "xref\n0 5\n0000000000 65535 f \n";
        for (int n = 1; n <= 4; ++n) {
            char entry[32];
            // Ten digits padded with zeros, five for the generation, the letter and a two-byte
            // line end make the 20 bytes of an entry. The offsets here need all ten digits.
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(at[n]));
            out << entry;
        }
        out << "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
    }
    for (const bool wide : {false, true}) {
        TPDFAnalyst a;
        ASSERT_NO_THROW(a.LoadFromFile(path, {.WideReading = wide})) << wide;
        EXPECT_FALSE(a.Objects().Rebuilt());
        EXPECT_EQ(a.Objects().Table().Offset(3), at[3]);
        EXPECT_EQ(a.Pages().PageCount(), 1);
        EXPECT_EQ(a.Pages().MediaBox()[2], 612);
        // The table's own offset lies past 2 GiB too, so the number after startxref must also be
        // read in 64 bits.
        EXPECT_EQ(a.Objects().XrefOffsets(), TStringList{std::to_string(xref)});
    }
    // The file claims more than 2 GiB, so it is not left among the temporary files.
    std::filesystem::remove(path);
}
