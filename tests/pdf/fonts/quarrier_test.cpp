/*
 * Checks how fonts and their streams are read from small PDF files built in memory. A test lists
 * numbered object bodies, Document wraps them in a one-page file, Analyzed parses it, and a
 * TPDFQuarrier over the analyst's objects decodes a font or extracts a stream. Most font tests are
 * tables: a FontCase pairs objects with an Expected record, and ExpectFontCases decodes object 10
 * and compares the two. The quarrier works on the analyst's objects, so the analyst has to outlive
 * it. The last part reads one font under differing stream lengths and compares whole outcomes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "PdfBuilder.h"
#include "ReaderRefusals.h"
#include "fonts/PDFQuarrier.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;
using pqtest::Deflate;
using pqtest::PdfBuilder;

namespace {

using Objects = std::vector<std::pair<int, std::string>>;

// Hands back the analyst on the heap, because a quarrier is then built on a pointer to its
// Objects() and needs that address to stay put while it is in use.
std::unique_ptr<TPDFAnalyst> Analyzed(const std::string& pdf) {
    auto analyst = std::make_unique<TPDFAnalyst>();
    analyst->LoadFromStream(std::make_unique<TMemoryStream>(pdf));
    return analyst;
}

// A document whose single page names nothing; the objects under test come
// from number 10 on, so that any number can be decoded directly.
std::string Document(const Objects& objects, const std::vector<int>& freeNumbers = {}) {
    // Numbers 1 to 3 are taken by the catalog, the page tree and the page, so a test must not use
    // them. The table is written last, after the bodies and the free entries it has to describe.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    for (const auto& [num, body] : objects) b.Obj(num, body);
    for (int num : freeNumbers) b.Free(num);
    b.Xref("/Root 1 0 R");
    return b.Build();
}

// Encodes four bytes at a time as five base-85 digits. A short last group is padded with zero
// bytes, and of its digits only one more than its byte count is written: the single byte "A" gives
// 0x41000000, whose first digits are 20 and 75, so "5l". A group of four zero bytes is written out
// as "!!!!!", without the short form "z".
std::string AsciiBase85(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 4) {
        const size_t n = std::min<size_t>(4, data.size() - i);
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) v = v * 256 + (j < n ? static_cast<uint8_t>(data[i + j]) : 0);
        char group[5];
        // The remainders come out lowest digit first, so the group is filled from its end.
        for (int j = 4; j >= 0; --j) {
            group[j] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, n + 1);
    }
    // The "~>" marks the end of the data for the ASCII85 filter.
    return out + "~>";
}

// /Length counts the data alone; the line end before "endstream" lies outside it. For "ABCD" it is
// 4. The caller's keys come first, so dict must not hold a /Length of its own.
std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Tests expect this text back byte for byte, after the "\n\n" that the record puts before each
// CMap stream it takes in.
const char kCMapText[] = "/CIDInit /ProcSet findresource begin\nbeginbfchar\n<01> <0041>\nendbfchar\nend\n";

struct Expected {
    // The defaults describe a font that is not embedded, has no CMap and decoded without error, so
    // a case spells out only what differs from that.
    Expected(std::string type, std::string base, std::string enc, bool emb = false, int32_t file = -1,
             std::optional<std::string> cmapText = std::nullopt, bool failed = false)
        : fontType(std::move(type)),
          baseFont(std::move(base)),
          encoding(std::move(enc)),
          embedded(emb),
          fontFile(file),
          cmap(std::move(cmapText)),
          error(failed) {}
    std::string fontType, baseFont, encoding;
    // Separate from fontFile: a descriptor that names a program outside the table still makes the
    // font embedded, with fontFile left at -1.
    bool embedded;
    // Object number of the stream that holds the program, or -1 when there is none to read.
    int32_t fontFile;
    // No value means the record has no CMap at all. That differs from a CMap stream that gave no
    // data, which still leaves "\n\n".
    std::optional<std::string> cmap;
    bool error;
};

// The name only labels failures. FName and FObjectNumber are not compared here; a test that cares
// about them checks them itself.
void ExpectRecord(const TPDFFontResource& r, const Expected& e, const char* name) {
    EXPECT_EQ(r.FFontType, e.fontType) << name;
    EXPECT_EQ(r.FBaseFont, e.baseFont) << name;
    EXPECT_EQ(r.FEncoding, e.encoding) << name;
    EXPECT_EQ(r.FEmbedded, e.embedded) << name;
    EXPECT_EQ(r.FFontFileID, e.fontFile) << name;
    EXPECT_EQ(r.FError, e.error) << name;
    // This has to be fatal: were a CMap expected and none present, going on would read through an
    // empty FCMap. It leaves only this function, so the remaining cases of a table still run.
    ASSERT_EQ(r.HasCMap(), e.cmap.has_value()) << name;
    if (e.cmap) {
        EXPECT_EQ(r.FCMap->Data(), *e.cmap) << name;
    }
}

// Object 10 is the font by convention. The record is returned after the quarrier and the analyst
// are gone, so nothing in it, the CMap buffer included, may depend on them.
std::unique_ptr<TPDFFontResource> DecodeFontIn(const Objects& objects, const std::string& resourceName = "/F1",
                                               const std::vector<int>& freeNumbers = {}) {
    auto analyst = Analyzed(Document(objects, freeNumbers));
    TPDFQuarrier quarrier(&analyst->Objects());
    // A position other than 0 shows the difference between restoring the stream and merely
    // rewinding it.
    analyst->Objects().Stream()->SetPosition(5);
    auto record = quarrier.DecodeFont(resourceName, 10);
    EXPECT_EQ(analyst->Objects().Stream()->Position(), 5) << "position restored";
    return record;
}

// A font, object 10 among the given objects, read under a resource name,
// and what its record must say.
struct FontCase {
    const char* name;
    Objects objects;
    Expected expected;
    // Given with its slash, as in a resource dictionary. It shows in the result only when neither
    // the font nor its descriptor has a name: "/F7" then becomes "F7".
    std::string resourceName = "/F1";
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// keep in step.
template <size_t N>
void ExpectFontCases(const FontCase (&cases)[N]) {
    for (const auto& c : cases) ExpectRecord(*DecodeFontIn(c.objects, c.resourceName), c.expected, c.name);
}

// The program must be object 12 in a case that uses this descriptor. The tag "ABCDEF+" is there to
// be dropped: the expected name is "Arial".
const std::string kSubsetTrueTypeDescriptor =
    "<< /Type /FontDescriptor /FontName /ABCDEF+Arial /Flags 32 /FontFile2 12 0 R >>";

}  // namespace

TEST(QuarrierCreate, RefusesMissingFailedAndEncryptedDocuments) {
    pqtest::ExpectRefusesMissingFailedAndEncryptedDocuments<TPDFQuarrier>();
}

TEST(DecodeFont, SimpleAndType3Fonts) {
    // Four letters are enough, as decoding a font records which object holds the program and does
    // not require a valid one.
    const std::string fontFile = Stream("/Length1 4", "ABCD");
    const FontCase cases[] = {
        {"standard Type1",
         {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
         {"Type1", "Helvetica", kTextStandard}},
        {"subset TrueType, descriptor name wins",
         {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Other /FontDescriptor 11 0 R >>"},
          {11, kSubsetTrueTypeDescriptor},
          {12, fontFile}},
         {"TrueType", "Arial", kTextBuiltin, true, 12}},
        {"encoding before the descriptor",
         {{10, "<< /Subtype /TrueType /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>"},
          {11, kSubsetTrueTypeDescriptor},
          {12, fontFile}},
         {"TrueType", "Arial", "WinAnsiEncoding", true, 12}},
        {"encoding after the descriptor",
         {{10, "<< /Subtype /TrueType /FontDescriptor 11 0 R /Encoding /WinAnsiEncoding >>"},
          {11, kSubsetTrueTypeDescriptor},
          {12, fontFile}},
         {"TrueType", "Arial", "WinAnsiEncoding", true, 12}},
        {"no name anywhere: the resource name", {{10, "<< /Subtype /Type1 >>"}}, {"Type1", "F7", kTextStandard}, "/F7"},
        {"no subtype", {{10, "<< /BaseFont /Courier >>"}}, {"???", "Courier", kTextStandard}},
        {"Type3 with Differences",
         {{10,
           "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /Encoding << /Type /Encoding /Differences "
           "[65 /a /b] >> /CharProcs 11 0 R >>"},
          {11, "<< /a 12 0 R >>"}},
         {"Type3", "F3", kTextCustom},
         "/F3"},
        {"inline encoding with BaseEncoding, keys after it still read",
         {{10,
           "<< /Subtype /Type1 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 /x] >> "
           "/FontDescriptor << /FontName /Inline /FontFile 12 0 R >> >>"},
          {12, fontFile}},
         {"Type1", "Inline", kTextCustom, true, 12}},
        {"encoding object without Differences or CMapName",
         {{10, "<< /Subtype /Type1 /BaseFont /Times-Roman /Encoding 11 0 R >>"},
          {11, "<< /Type /Encoding /BaseEncoding /MacRomanEncoding >>"}},
         {"Type1", "Times-Roman", kTextStandard}},
        {"font file reference outside the table",
         {{10, "<< /Subtype /Type1 /FontDescriptor 11 0 R >>"}, {11, "<< /FontName /Foo /FontFile 999 0 R >>"}},
         {"Type1", "Foo", kTextBuiltin, true, -1}},
        {"Style with a hexadecimal string before the font file",
         {{10, "<< /Subtype /TrueType /FontDescriptor 11 0 R >>"},
          {11, "<< /FontName /Bar /Style << /Panose <0801020B0600000000000000> >> /FontFile2 12 0 R >>"},
          {12, fontFile}},
         {"TrueType", "Bar", kTextBuiltin, true, 12}},
        {"descriptor holding the program as its own data",
         {{10, "<< /Subtype /Type1 /FontDescriptor 11 0 R /BaseFont /Late >>"},
          {11, Stream("/FontName /Own", "\x80\x01>> endobj (")}},
         {"Type1", "Own", kTextBuiltin, true, 11}},
        {"last valid font file wins",
         {{10, "<< /Subtype /Type1 /FontDescriptor 11 0 R >>"},
          {11, "<< /FontName /Two /FontFile 12 0 R /FontFile3 13 0 R >>"},
          {12, fontFile},
          {13, fontFile}},
         {"Type1", "Two", kTextBuiltin, true, 13}},
        {"ToUnicode stream",
         {{10, "<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 11 0 R >>"}, {11, Stream("", kCMapText)}},
         {"Type1", "Helvetica", kTextStandard, false, -1, std::string("\n\n") + kCMapText}},
        // Some producers write a font as a stream holding its CMap.
        {"font object with data of its own",
         {{10, Stream("/Subtype /Type0 /BaseFont /Own", kCMapText)}},
         {"Type0", "Own", kTextStandard, false, -1, std::string("\n\n") + kCMapText}},
        {"ToUnicode with an unsupported filter still counts",
         {{10, "<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 11 0 R >>"},
          {11, Stream("/Filter /LZWDecode", "\x80\x0B\x60")}},
         {"Type1", "Helvetica", kTextStandard, false, -1, std::string("\n\n")}},
    };
    ExpectFontCases(cases);
}

// For composite fonts the type stays Type0 whatever the descendant's /Subtype says, and the name
// comes from the descendant's descriptor when it has one. CMap text is gathered in the order of
// the font's keys, and a CMap named by reference in /UseCMap goes before the one that uses it.
TEST(DecodeFont, CompositeFontsAndCMaps) {
    const std::string fontFile = Stream("", "ABCD");
    // The nested dictionary and the nested /W array surround the /FontDescriptor reference, so the
    // reader has to step over both correctly. The name "Desc" must not reach the record.
    const std::string descendant =
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Desc /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Japan1) /Supplement 6 >> /FontDescriptor 12 0 R /W [1 [500]] >>";
    // The /FD dictionary with its hexadecimal string stands before /FontFile2; a reader that took
    // the string's ">" and the closing ">>" wrongly would lose the program.
    const std::string descriptor =
        "<< /Type /FontDescriptor /FontName /QWERTY+IPAGothic /FD << /Dummy <0A0B> >> /FontFile2 13 0 R >>";
    // Differs from ownCMap only in its "% used" line, which makes both the presence and the order
    // of the two visible in the joined text.
    const std::string usedCMap = "/CIDInit begin\n12 dict begin\nbegincmap\n% used\nendcmap\n";
    const std::string ownCMap = "/CIDInit begin\n12 dict begin\nbegincmap\n% own\nendcmap\n";
    // Stored compressed but expected back as plain ownCMap, so the case also shows that the filter
    // is applied before the text is joined.
    const std::string deflated = Deflate(ownCMap);
    const FontCase cases[] = {
        {"Identity-H with a descendant and ToUnicode",
         {{10,
           "<< /Type /Font /Subtype /Type0 /BaseFont /QWERTY+IPAGothic-Identity-H /Encoding /Identity-H "
           "/DescendantFonts [11 0 R] /ToUnicode 14 0 R >>"},
          {11, descendant},
          {12, descriptor},
          {13, fontFile},
          {14, Stream("", kCMapText)}},
         {"Type0", "IPAGothic", "Identity-H", true, 13, std::string("\n\n") + kCMapText}},
        {"descendant array as an object",
         {{10, "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts 15 0 R >>"},
          {11, descendant},
          {12, descriptor},
          {13, fontFile},
          {15, "[11 0 R]"}},
         {"Type0", "IPAGothic", "Identity-V", true, 13}},
        {"inline descendant, inline descriptor takes the font's number for its data",
         {{10,
           "<< /Subtype /Type0 /BaseFont /Outer /Encoding /Identity-H /DescendantFonts [<< /Subtype "
           "/CIDFontType0 /CIDSystemInfo << /Ordering (Identity) >> /FontDescriptor << /FontFile3 13 0 R >> "
           ">>] >>"},
          {13, fontFile}},
         {"Type0", "Outer", "Identity-H", true, 13}},
        {"embedded CMap, compressed, naming a used CMap by reference",
         {{10, "<< /Subtype /Type0 /BaseFont /Emb /Encoding 11 0 R /DescendantFonts [<< >>] >>"},
          {11,
           "<< /Type /CMap /CMapName /Foo /CIDSystemInfo << /Registry (Adobe) >> /UseCMap 12 0 R /Filter "
           "/FlateDecode /Length " +
               std::to_string(deflated.size()) + " >>\nstream\n" + deflated + "\nendstream"},
          {12, Stream("/Type /CMap /CMapName /Used", usedCMap)}},
         {"Type0", "Emb", "Foo", false, -1, "\n\n" + usedCMap + "\n\n" + ownCMap}},
        {"used CMap by name adds nothing; CMap and ToUnicode in key order",
         {{10, "<< /Subtype /Type0 /ToUnicode 12 0 R /Encoding 11 0 R /BaseFont /Ord >>"},
          {11, Stream("/CMapName /Bar /UseCMap /Identity-H", ownCMap)},
          {12, Stream("", kCMapText)}},
         {"Type0", "Ord", "Bar", false, -1, std::string("\n\n") + kCMapText + "\n\n" + ownCMap}},
    };
    ExpectFontCases(cases);
}

TEST(DecodeFont, ErrorsBecomeMarkedRecords) {
    // The descriptor is a free object: the record keeps what was read
    // before, unfinished, slash and all.
    auto record = DecodeFontIn(
        {{10, "<< /Subtype /TrueType /BaseFont /ABCDEF+Arial /FontDescriptor 11 0 R /Encoding /WinAnsiEncoding >>"}},
        "/F1", {11});
    ExpectRecord(*record, {"/TrueType", "/ABCDEF+Arial", "???", false, -1, std::nullopt, true}, "free descriptor");
    // The failed record must still tell which font it was, by resource name and object number.
    EXPECT_EQ(record->FName, "/F1");
    EXPECT_EQ(record->FObjectNumber, 10);

    // The font dictionary itself is free, or runs into the end of the file.
    ExpectRecord(*DecodeFontIn({{11, "<< >>"}}, "/F1", {10}), {"???", "???", "???", false, -1, std::nullopt, true},
                 "free font");
    // The table names object 10 at the end of the file, where its
    // dictionary is cut off (the wide reading takes a file that ends so).
    auto head = [](int at) {
        // Builds everything up to the cut object, with the table placing object 10 at the given
        // offset.
        PdfBuilder b;
        return b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>")
            .Entry(10, at)
            .Xref("/Root 1 0 R")
            .Build();
    };
    // A first build with offset 0 only measures the file; the second names that length as the
    // offset. This holds only while the table entry takes the same room for both numbers, so that
    // the appended object starts exactly at end.
    const int end = static_cast<int>(head(0).size());
    auto analyst = std::make_unique<TPDFAnalyst>();
    // The string's parenthesis is never closed, so the parser meets the end of the data inside the
    // dictionary.
    analyst->LoadFromStream(
        std::make_unique<TMemoryStream>(head(end) + "10 0 obj\n<< /Subtype /Type1 /BaseFont (never closed"),
        {.WideReading = true});
    TPDFQuarrier quarrier(&analyst->Objects());
    auto cut = quarrier.DecodeFont("/F1", 10);
    EXPECT_TRUE(cut->FError);
    // An object that does not parse gives nothing of what it seemed to hold.
    EXPECT_EQ(cut->FFontType, "???");

    // A number outside the table is the one error that is raised.
    for (const int32_t bad : {-1, analyst->Objects().ObjectCount()}) {
        try {
            quarrier.DecodeFont("/F1", bad);
            FAIL() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), kMsgBadObjectNumber);
        }
    }
}

// Escapes are read as Shift-JIS bytes, and one bad escape leaves the whole name undecoded. In
// "/#82#a0" the lead byte 0x82 takes 0xA0 as its trail and both are kept; in "/#82#20" the trail
// 0x20 is not allowed, so the text stays "#82#20". An escape or a lead byte cut off by the end of
// the name is dropped instead. A name that had escapes decoded keeps its subset tag.
TEST(DecodeFont, NameTexts) {
    struct Case {
        const char* name;
        std::string baseFont;
        // Where a byte is followed by the letter b, the literal is split in two, because a C++
        // hexadecimal escape takes in every hexadecimal digit after it and "\x83b" would be a
        // single escape.
        std::string expected;
    } cases[] = {
        {"subset tag", "/ABCDEF+Arial", "Arial"},
        {"two plus signs", "/ABCDEF+Foo+Bar", "Foo+Bar"},
        {"Shift-JIS escapes", "/#82l#82r#83S#83V#83b#83N",
         "\x82l\x82r\x83S\x83V\x83"
         "b\x83N"},
        {"escapes keep the subset tag", "/ABCDEF+#82l#82r", "ABCDEF+\x82l\x82r"},
        {"escaped space and plus", "/A#20B#2BC", "A B+C"},
        {"lower-case hex", "/#82#a0", "\x82\xA0"},
        {"escaped 0x7F fails whole", "/A#7FB", "A#7FB"},
        {"escaped 0xFD fails whole", "/A#FD", "A#FD"},
        {"lead byte with a bad trail fails", "/#82#20", "#82#20"},
        {"not hexadecimal fails", "/A#GGB", "A#GGB"},
        {"cut escape at the end", "/AB#4", "AB"},
        {"hash at the end", "/AB#", "AB"},
        {"lead byte at the end dropped", "/AB#82", "AB"},
    };
    // With no descriptor in the file, /BaseFont is the only source of the name.
    for (const auto& c : cases) {
        auto record = DecodeFontIn({{10, "<< /Subtype /Type1 /BaseFont " + c.baseFont + " >>"}});
        EXPECT_EQ(record->FBaseFont, c.expected) << c.name;
    }
    // A descriptor's name given as a string is its text.
    for (const std::string fontName : {"(Mincho)", "<4D696E63686F>", "(ABCDEF+Mincho)"}) {
        // The hexadecimal form spells the same six letters: 4D is M, 69 is i, and so on to 6F for
        // o. The subset tag is dropped from a string as it is from a name.
        auto record = DecodeFontIn({{10, "<< /Subtype /TrueType /BaseFont /Other /FontDescriptor 11 0 R >>"},
                                    {11, "<< /Type /FontDescriptor /FontName " + fontName + " /Flags 4 >>"}});
        EXPECT_EQ(record->FBaseFont, "Mincho") << fontName;
    }
    // The length is passed because the text holds a zero byte, at which a plain literal would end.
    // Slashes go wherever they stand, and the text stops at the zero byte, so "/c" is lost.
    EXPECT_EQ(RemoveSlashes(std::string("/a/b\0/c", 7)), "ab");
    // "#41" is A. The "#7F" behind the zero byte would fail the whole name if it were looked at,
    // so "AB" shows that decoding stops before it.
    EXPECT_EQ(DecodeNameEscapes(std::string("#41B\0#7F", 8)), "AB");
}

// Unlike DecodeFont, extraction does not raise for a number outside the table: that, a free object
// and a dictionary without data all leave the target empty.
TEST(ExtractFontFile, DecodesTheProgramAndLeavesOthersEmpty) {
    // The explicit 4 keeps the zero bytes, which would otherwise end the literal at once.
    const std::string program = std::string("\x00\x01\x00\x00", 4) + std::string(300, 'g') + "glyf";
    // Filters are undone in the order the array lists them, so the data is deflated first and put
    // into ASCII85 last.
    const std::string a85 = AsciiBase85(Deflate(program));
    auto analyst = Analyzed(Document({{10, Stream("/Filter [/ASCII85Decode /FlateDecode] /Length1 312", a85)},
                                      {11, Stream("% a comment\n/Subtype (x) /Length1 4", "ABCD")},
                                      {12, "<< /Type /FontDescriptor >>"}},
                                     {13}));
    TPDFQuarrier q(&analyst->Objects());
    struct Case {
        int32_t number;
        std::string data;
    } cases[] = {
        {10, program}, {11, "ABCD"}, {12, ""}, {13, ""}, {-1, ""}, {analyst->Objects().ObjectCount(), ""},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so that the check below also covers the numbers that give
        // nothing.
        analyst->Objects().Stream()->SetPosition(9);
        TMemoryStream target;
        q.ExtractFontFile(target, c.number);
        EXPECT_EQ(target.Data(), c.data) << c.number;
        EXPECT_EQ(analyst->Objects().Stream()->Position(), 9) << c.number;
    }
}

// A descendant that cannot be found is passed over without an error, and the font's own name and
// encoding stand. A free descriptor, by contrast, fails the record.
TEST(DecodeFont, AFreeOrMissingDescendantIsNoDescendant) {
    const char* fonts[] = {
        "<< /Subtype /Type0 /BaseFont /ABCDEF+Mincho /Encoding /Identity-H /DescendantFonts 11 0 R >>",
        "<< /Subtype /Type0 /BaseFont /ABCDEF+Mincho /Encoding /Identity-H /DescendantFonts [11 0 R] >>",
        "<< /Subtype /Type0 /BaseFont /ABCDEF+Mincho /Encoding /Identity-H /DescendantFonts 12 0 R >>",
        "<< /Subtype /Type0 /BaseFont /ABCDEF+Mincho /Encoding /Identity-H /DescendantFonts [12 0 R] >>",
    };
    // Object 13 is not used by the font; it makes the table reach past number 12.
    for (const char* font : fonts) {
        // 11 is free; 12 lies inside the table but has no entry at all.
        ExpectRecord(*DecodeFontIn({{10, font}, {13, "<< >>"}}, "/F1", {11}), {"Type0", "Mincho", "Identity-H"}, font);
    }
}

// Guards the sharing of CMap data between fonts. If a font added its second CMap to a buffer that
// another font also holds, the other's text would grow with it.
TEST(DecodeFont, FontsSharingCMapObjectsGetTheSameBytes) {
    const std::string ownCMap = "/CIDInit begin\nbegincmap\n% own\nendcmap\n";
    auto analyst = Analyzed(Document(
        {
            {10, "<< /Subtype /Type0 /BaseFont /A /ToUnicode 20 0 R >>"},
            {11, "<< /Subtype /Type0 /BaseFont /B /ToUnicode 20 0 R /Encoding 21 0 R >>"},
            {12, "<< /Subtype /Type0 /BaseFont /C /Encoding 21 0 R /ToUnicode 20 0 R >>"},
            {13, "<< /Subtype /Type0 /BaseFont /D /ToUnicode 22 0 R >>"},
            {20, Stream("", kCMapText)},
            {21, Stream("/CMapName /Own /UseCMap 20 0 R", ownCMap)},
        },
        {22}));
    TPDFQuarrier quarrier(&analyst->Objects());
    const std::string toUnicode = std::string("\n\n") + kCMapText;
    // Object 21 uses object 20, so reading the encoding gives the text of 20 and then its own.
    // Font 11 therefore holds the text of 20 twice before that of 21, and font 12 has it on both
    // sides.
    const std::string encoding = toUnicode + "\n\n" + ownCMap;
    // The records are all kept until the end, so the comparison of buffer addresses below cannot
    // be fooled by memory that was freed and used again.
    std::vector<std::unique_ptr<TPDFFontResource>> records;
    // Each twice, in an order that mixes shared and grown buffers.
    for (const int32_t n : {10, 11, 12, 10, 11, 12, 13, 13}) records.push_back(quarrier.DecodeFont("/F1", n));
    ExpectRecord(*records[0], {"Type0", "A", kTextStandard, false, -1, toUnicode}, "ToUnicode alone");
    ExpectRecord(*records[1], {"Type0", "B", "Own", false, -1, toUnicode + encoding}, "ToUnicode, then encoding");
    ExpectRecord(*records[2], {"Type0", "C", "Own", false, -1, encoding + toUnicode}, "encoding, then ToUnicode");
    // Entry i + 3 is the second decoding of the font in entry i.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[static_cast<size_t>(i + 3)]->FCMap->Data(), records[static_cast<size_t>(i)]->FCMap->Data());
        EXPECT_EQ(records[static_cast<size_t>(i + 3)]->FEncoding, records[static_cast<size_t>(i)]->FEncoding);
    }
    // A font with a single CMap stream gets the very same buffer each time, not a copy. Such a
    // buffer must therefore not be changed through a record.
    EXPECT_EQ(records[0]->FCMap.get(), records[3]->FCMap.get());
    // A ToUnicode object that cannot be read fails every font naming it.
    EXPECT_TRUE(records[6]->FError);
    // The second attempt must fail like the first; a failed read may not leave behind an empty
    // CMap that then passes for a good one.
    EXPECT_TRUE(records[7]->FError);
}

// A key inside a nested dictionary must neither replace nor supply one of the font or its
// descriptor. Keys are compared after their escapes are decoded: #46 is F, #44 is D and #32 is 2,
// so "/Base#46ont" counts as /BaseFont.
TEST(DecodeFont, KeysCountOnlyAtTheirOwnDictionarysTopLevel) {
    const std::string fontFile = Stream("", "ABCD");
    const FontCase cases[] = {
        // An application's private data inside the font names no font.
        {"private dictionary in the font",
         {{10,
           "<< /Subtype /Type1 /PieceInfo << /App << /Subtype /Wrong /BaseFont /Wrong /Encoding /Wrong >> >> "
           "/BaseFont /Right >>"}},
         {"Type1", "Right", kTextStandard}},
        {"program named inside a nested dictionary of the descriptor",
         {{10, "<< /Subtype /TrueType /BaseFont /Arial /FontDescriptor 11 0 R >>"},
          {11, "<< /FontName /Arial /Private << /FontFile2 12 0 R >> >>"},
          {12, fontFile}},
         {"TrueType", "Arial", kTextStandard}},
        // A ToUnicode given in place has no data; the keys after it count.
        {"ToUnicode in place",
         {{10, "<< /Subtype /Type1 /ToUnicode << /Length 0 >> /BaseFont /After >>"}},
         {"Type1", "After", kTextStandard}},
        {"encoding name kept in an object of its own",
         {{10, "<< /Subtype /Type1 /BaseFont /Times-Roman /Encoding 11 0 R >>"}, {11, "/WinAnsiEncoding"}},
         {"Type1", "Times-Roman", "WinAnsiEncoding"}},
        {"escaped keys are the keys they spell",
         {{10, "<< /Subtype /TrueType /Base#46ont /Arial /Font#44escriptor 11 0 R >>"},
          {11, "<< /FontName /Arial /FontFile#32 12 0 R >>"},
          {12, fontFile}},
         {"TrueType", "Arial", kTextBuiltin, true, 12}},
        // Widths and boxes are passed over, references in them included.
        {"long widths before the keys",
         {{10, "<< /Subtype /Type1 /Widths [" + Repeated("500 ", 1000) +
                   "] /FontBBox [0 0 1 1] /FirstChar 1 0 R "
                   "/BaseFont /Late >>"}},
         {"Type1", "Late", kTextStandard}},
    };
    ExpectFontCases(cases);
}

// --- Lengths past 32 bits ------------------------------------------------------

namespace {

// What the readers made of one font whose program (object 12) and ToUnicode
// CMap (object 13) carry the same "/Length".
struct LengthOutcome {
    std::string program;
    bool programWhole = false;
    // Set when extraction threw EReadError; program then holds whatever had been written up to
    // that point.
    bool programRaised = false;
    bool fontError = false;
    // Kept apart from an empty text: no value means that the record has no CMap.
    std::optional<std::string> cmap;
    bool cmapPartial = false;
    bool sizeRaised = false;  // the whole object's size could not be told
    // Compares all the fields, so one added later takes part without further work.
    bool operator==(const LengthOutcome&) const = default;
};

// Used by the test framework to print a failed comparison. It gives sizes instead of the binary
// data, so two outcomes that differ only in their bytes print alike.
std::ostream& operator<<(std::ostream& out, const LengthOutcome& o) {
    return out << "program " << o.program.size() << " bytes, whole " << o.programWhole << ", raised " << o.programRaised
               << "; font error " << o.fontError << ", cmap "
               << (o.cmap ? std::to_string(o.cmap->size()) + " bytes" : "none") << ", partial " << o.cmapPartial
               << "; size raised " << o.sizeRaised;
}

// length is written in the dictionaries, or in object 20 that they name.
LengthOutcome ReadWithLength(const std::string& program, const std::string& cmap, const std::string& filter,
                             const std::string& length, bool indirect) {
    const std::string written = indirect ? "20 0 R" : length;
    // Stream() would not do here, because it writes the true length of the data.
    auto stream = [&](const std::string& data) {
        return "<< " + filter + " /Length " + written + " >>\nstream\n" + data + "\nendstream";
    };
    auto analyst = Open(Document({{10,
                                   "<< /Subtype /TrueType /BaseFont /Body /FontDescriptor 11 0 R "
                                   "/ToUnicode 13 0 R >>"},
                                  {11, "<< /Type /FontDescriptor /FontName /Body /FontFile2 12 0 R >>"},
                                  {12, stream(program)},
                                  {13, stream(cmap)},
                                  {20, length}}));
    TPDFQuarrier quarrier(&analyst->Objects());
    LengthOutcome o;
    TMemoryStream target;
    TFontFileInfo info;
    // Only EReadError counts as an outcome; another exception leaves the function and fails the
    // test.
    try {
        quarrier.ExtractFontFile(target, 12, &info);
    } catch (const EReadError&) {
        o.programRaised = true;
    }
    o.program = target.Data();
    o.programWhole = info.Whole;
    const auto record = quarrier.DecodeFont("/F1", 10);
    o.fontError = record->FError;
    if (record->HasCMap()) o.cmap = record->FCMap->Data();
    o.cmapPartial = record->FCMapPartial;
    try {
        // The size itself is dropped and only the raising is noted, as the number of digits in a
        // length written in place can change the size from case to case.
        analyst->Objects().GetObjectSize(12);
    } catch (const EReadError&) {
        o.sizeRaised = true;
    }
    return o;
}

}  // namespace

// A "/Length" past 32 bits is a length past the end of the file and reads
// as one in range that runs past it; it never shrinks to no data, nor to
// its low 32 bits (2^32 plus the data's length would read whole). A
// negative one reads as no data, however far below zero.
TEST(StreamLengths, PastThirtyTwoBitsReadAsTheLengthsTheyAre) {
    // 4 + 13 = 17 bytes. Unfiltered, the case of 2^32 plus the length is thus 4294967313, whose
    // low 32 bits are 17, the right length.
    const std::string program = std::string("\x00\x01\x00\x00", 4) + "glyf-and-more";
    const std::string cmap = kCMapText;
    struct Form {
        const char* name;
        std::string filter;
        std::string program, cmap;
    } forms[] = {
        {"unfiltered", "", program, cmap},
        {"flate", "/Filter /FlateDecode", Deflate(program), Deflate(cmap)},
    };
    for (const auto& f : forms) {
        for (const bool indirect : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (indirect ? ", by reference" : ", in place"));
            const std::string right = std::to_string(f.program.size());
            // Reading with the true length first proves the fixture itself, so that later
            // differences can only come from the length.
            const LengthOutcome exact = ReadWithLength(f.program, f.cmap, f.filter, right, indirect);
            ASSERT_EQ(exact.program, program) << "the fixture reads with its own length";
            // Fits easily in 32 bits yet lies far past the end of this small file, which makes it
            // the model for the larger numbers.
            const LengthOutcome tooLong = ReadWithLength(f.program, f.cmap, f.filter, "1000000", indirect);
            const LengthOutcome none = ReadWithLength(f.program, f.cmap, f.filter, "0", indirect);
            // If these two read alike, the cases below could not tell a huge length from none.
            EXPECT_NE(tooLong, none);
            // The values sit where narrowing would go wrong. As signed 32-bit numbers 2147483648
            // turns negative and 4294967295 becomes -1, while -2^32 plus the data's length turns
            // into the right length. The two 64-bit extremes would overflow if an offset were
            // added to the one or the other were negated.
            const std::pair<std::string, const LengthOutcome*> cases[] = {
                {"2147483648", &tooLong},
                {"4294967295", &tooLong},
                {std::to_string((int64_t{1} << 32) + static_cast<int64_t>(f.program.size())), &tooLong},
                {"9223372036854775807", &tooLong},
                {"-5", &none},
                {std::to_string(-(int64_t{1} << 32) + static_cast<int64_t>(f.program.size())), &none},
                {"-9223372036854775808", &none},
            };
            for (const auto& [length, expected] : cases)
                EXPECT_EQ(ReadWithLength(f.program, f.cmap, f.filter, length, indirect), *expected) << length;
        }
    }
}
