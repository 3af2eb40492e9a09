// The facts a Japanese prepress check asks of a font: the character
// collection, the CMap's kind and collection, the writing mode, the
// embedding licence and the substitute for a font not embedded.
#include "fonts/FontFacts.h"

#include <gtest/gtest.h>

#include "LicenceFonts.h"
#include "PdfBuilder.h"
#include "ToolKit.h"
#include "fonts/FontProgram.h"
#include "fonts/FontSubstitute.h"

using namespace pq;
using namespace pqtest;

namespace {

// A composite font (object 100) with the given /Encoding value over a
// CIDFont (101) of the given /CIDSystemInfo; more objects from 102 on.
std::string CompositeDocument(const std::string& encoding, const std::string& systemInfo,
                              const std::vector<std::string>& more = {}) {
    // The position in this list decides the object number: the first entry is 100, the second 101,
    // and the first of more becomes 102. The references written in the tests rely on that order.
    std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding " + encoding +
            " /DescendantFonts [101 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 /CIDSystemInfo " + systemInfo + " >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    return SimpleDocument(1, "/Font << /F1 100 0 R >>", objects);
}

// The registry is fixed, so a case varies only ordering and supplement: Collection("Japan1", 6) is
// what the facts later spell as Adobe-Japan1-6.
std::string Collection(const std::string& ordering, int supplement) {
    return "<< /Registry (Adobe) /Ordering (" + ordering + ") /Supplement " + std::to_string(supplement) + " >>";
}

// dict comes without its brackets, because /Length is added inside them. The length counts the
// bytes as stored, so data for a filter must be passed in already encoded; the line break before
// endstream is not counted.
std::string CMapStreamBody(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Reads the facts of object 100 under the name /F1, so every document given here must keep its
// font there. The quarrier works on the analyst's objects, which is why the analyst is held until
// the facts are read. Simple fonts go through here too.
TFontFacts CompositeFactsOf(const std::string& pdf) {
    auto analyst = Open(pdf);
    TPDFQuarrier quarrier(&analyst->Objects());
    const auto record = quarrier.DecodeFont("/F1", 100);
    return ReadFontFacts(analyst->Objects(), quarrier, *record);
}

// Only the header matters: collection, name and writing mode are told, but no code is mapped to a
// CID. Put behind a dictionary that lacks these entries, it shows that the facts were taken from
// the stream's text.
const std::string kEmbeddedCMapText =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def /Supplement 6 def end def\n"
    "/CMapName /Own-V def /WMode 1 def\n"
    "1 begincodespacerange <0000> <FFFF> endcodespacerange\nendcmap\n";

}  // namespace

// Each case sets a font's own collection against that of its CMap, through every way an encoding
// can be given: a name, a reference to a name, an embedded stream, or nothing usable.
TEST(FontFacts, CollectionCMapAndWritingMode) {
    struct Case {
        const char* name;
        std::string pdf;
        // Missing covers an unknown name, a reference to a free object and a null encoding alike;
        // the name is kept if there was one, as with NoSuchCMap.
        TCMapKind kind;
        const char* cmapName;
        const char* collection;
        // Empty when the CMap tells no collection. The one extending 90ms-RKSJ-V takes over its
        // vertical writing but not its collection.
        const char* cmapCollection;
        bool vertical;
        // True when the orderings differ, when the font's supplement is above the CMap's, or when
        // the CMap is missing. Japan1-6 under a Japan1-4 CMap is a mismatch, Japan1-2 under the
        // same CMap is not. Identity, and an embedded CMap without a collection, give nothing to
        // compare and stay false.
        bool mismatch;
    } cases[] = {
        {"a newer collection than the CMap's", CompositeDocument("/UniJIS-UCS2-H", Collection("Japan1", 6)),
         TCMapKind::Predefined, "UniJIS-UCS2-H", "Adobe-Japan1-6", "Adobe-Japan1-4", false, true},
        {"an older collection than the CMap's", CompositeDocument("/UniJIS-UCS2-H", Collection("Japan1", 2)),
         TCMapKind::Predefined, "UniJIS-UCS2-H", "Adobe-Japan1-2", "Adobe-Japan1-4", false, false},
        {"a Chinese font under a Japanese CMap", CompositeDocument("/90ms-RKSJ-H", Collection("GB1", 2)),
         TCMapKind::Predefined, "90ms-RKSJ-H", "Adobe-GB1-2", "Adobe-Japan1-2", false, true},
        {"a vertical predefined CMap", CompositeDocument("/90ms-RKSJ-V", Collection("Japan1", 2)),
         TCMapKind::Predefined, "90ms-RKSJ-V", "Adobe-Japan1-2", "Adobe-Japan1-2", true, false},
        {"a name that is no CMap", CompositeDocument("/NoSuchCMap", Collection("Japan1", 6)), TCMapKind::Missing,
         "NoSuchCMap", "Adobe-Japan1-6", "", false, true},
        {"Identity takes any collection", CompositeDocument("/Identity-V", Collection("GB1", 5)), TCMapKind::Identity,
         "Identity-V", "Adobe-GB1-5", "", true, false},
        {"an embedded CMap with /WMode 1 in its dictionary",
         CompositeDocument(
             "102 0 R", Collection("Japan1", 7),
             {CMapStreamBody("/Type /CMap /CMapName /Emb-V /WMode 1 /CIDSystemInfo " + Collection("Japan1", 6),
                             "begincmap endcmap")}),
         TCMapKind::Embedded, "Emb-V", "Adobe-Japan1-7", "Adobe-Japan1-6", true, true},
        {"an embedded CMap telling its facts in its text alone",
         CompositeDocument("102 0 R", Collection("Japan1", 6),
                           {CMapStreamBody("/Type /CMap /Filter /FlateDecode", Deflate(kEmbeddedCMapText))}),
         TCMapKind::Embedded, "Own-V", "Adobe-Japan1-6", "Adobe-Japan1-6", true, false},
        {"an embedded CMap built on a vertical predefined one",
         CompositeDocument("102 0 R", Collection("Japan1", 2),
                           {CMapStreamBody("/Type /CMap /CMapName /Ext /UseCMap /90ms-RKSJ-V", "begincmap endcmap")}),
         TCMapKind::Embedded, "Ext", "Adobe-Japan1-2", "", true, false},
        {"a CMap name kept in an object of its own, collection by reference",
         CompositeDocument("102 0 R", "103 0 R", {"/UniJIS-UTF16-V", Collection("Japan1", 7)}), TCMapKind::Predefined,
         "UniJIS-UTF16-V", "Adobe-Japan1-7", "Adobe-Japan1-7", true, false},
        {"an encoding that is a free object", CompositeDocument("150 0 R", Collection("Japan1", 2)), TCMapKind::Missing,
         "", "Adobe-Japan1-2", "", false, true},
        {"no encoding at all", CompositeDocument("null", Collection("Japan1", 2)), TCMapKind::Missing, "",
         "Adobe-Japan1-2", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TFontFacts facts = CompositeFactsOf(c.pdf);
        EXPECT_TRUE(facts.Composite);
        EXPECT_EQ(facts.CMapKind, c.kind);
        EXPECT_EQ(facts.CMapName, c.cmapName);
        EXPECT_EQ(facts.Collection.Text(), c.collection);
        EXPECT_EQ(facts.CMapCollection.Text(), c.cmapCollection);
        EXPECT_EQ(facts.Vertical, c.vertical);
        EXPECT_EQ(facts.CMapMismatch(), c.mismatch);
    }
}

// Fonts that share a CMap object have its header read once, and each gets
// the facts of its own CIDFont against it.
TEST(FontFacts, ASharedEmbeddedCMapIsReadOnce) {
    // The numbers run on from 100: /F1 is 100 with its CIDFont 101, the shared CMap is 102, and
    // /F2 is 103 with its CIDFont 104.
    const std::string pdf =
        SimpleDocument(1, "/Font << /F1 100 0 R /F2 103 0 R >>",
                       {"<< /Type /Font /Subtype /Type0 /Encoding 102 0 R /DescendantFonts [101 0 R] >>",
                        "<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo " + Collection("Japan1", 6) + " >>",
                        CMapStreamBody("/Type /CMap", kEmbeddedCMapText),
                        "<< /Type /Font /Subtype /Type0 /Encoding 102 0 R /DescendantFonts [104 0 R] >>",
                        "<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo " + Collection("GB1", 2) + " >>"});
    auto analyst = Open(pdf);
    TPDFQuarrier quarrier(&analyst->Objects());
    // Headers already read, keyed by the CMap's object number. The same map goes to both calls, so
    // the second font can find what the first left under 102.
    TEmbeddedCMapHeaders known;
    const auto japanese = ReadFontFacts(analyst->Objects(), quarrier, *quarrier.DecodeFont("/F1", 100),
                                        TPredefinedCMaps::Installed(), &known);
    const auto chinese = ReadFontFacts(analyst->Objects(), quarrier, *quarrier.DecodeFont("/F2", 103),
                                       TPredefinedCMaps::Installed(), &known);
    EXPECT_EQ(known.size(), 1u);
    EXPECT_EQ(known.at(102).Name, "Own-V");
    for (const auto* facts : {&japanese, &chinese}) {
        EXPECT_EQ(facts->CMapKind, TCMapKind::Embedded);
        EXPECT_EQ(facts->CMapName, "Own-V");
        EXPECT_TRUE(facts->Vertical);
    }
    // Only the header is shared, not the verdict: Japan1-6 fits the CMap's Japan1-6, while GB1-2
    // is of another ordering.
    EXPECT_FALSE(japanese.CMapMismatch());
    EXPECT_TRUE(chinese.CMapMismatch());
}

// None is not Missing: a simple font needs no CMap and so has no mismatch, whereas a composite
// font without a usable one does.
TEST(FontFacts, SimpleAndUnreadableFontsHaveNoCMap) {
    const auto simple = CompositeFactsOf(
        SimpleDocument(1, "/Font << /F1 100 0 R >>", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    EXPECT_FALSE(simple.Composite);
    EXPECT_EQ(simple.CMapKind, TCMapKind::None);
    EXPECT_FALSE(simple.CMapMismatch());
    // A descendant cut off: the encoding read before it still tells.
    const auto cut = CompositeFactsOf(
        SimpleDocument(1, "/Font << /F1 100 0 R >>",
                       {"<< /Type /Font /Subtype /Type0 /Encoding /90ms-RKSJ-V /DescendantFonts [150 0 R] >>"}));
    EXPECT_TRUE(cut.Composite);
    // With the descendant gone the font's collection is unknown. The CMap's own is not held
    // against it, so the mismatch below stays false.
    EXPECT_FALSE(cut.Collection.Known());
    EXPECT_TRUE(cut.Vertical);
    EXPECT_FALSE(cut.CMapMismatch());
}

TEST(FontFacts, WithoutInstalledCMapsANameIsNotJudged) {
    const std::string pdf = CompositeDocument("/UniJIS-UCS2-H", Collection("Japan1", 6));
    auto analyst = Open(pdf);
    TPDFQuarrier quarrier(&analyst->Objects());
    const auto record = quarrier.DecodeFont("/F1", 100);
    // Building the set from a directory that does not exist must succeed, since this stands
    // outside the try; the error is due only once a name has to be looked up.
    const TPredefinedCMaps none("/nonexistent/cMap");
    try {
        // Without data it cannot be told whether the name is a real CMap, so an exception is
        // expected here and not the kind Missing, which would blame the font.
        ReadFontFacts(analyst->Objects(), quarrier, *record, none);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), TErrorCode::CMapData);
    }
    // Identity needs no data.
    const std::string identity = CompositeDocument("/Identity-H", Collection("Japan1", 6));
    auto other = Open(identity);
    TPDFQuarrier otherQuarrier(&other->Objects());
    EXPECT_EQ(ReadFontFacts(other->Objects(), otherQuarrier, *otherQuarrier.DecodeFont("/F1", 100), none).CMapKind,
              TCMapKind::Identity);
}

// fsType is a set of bits: 2, 4 and 8 give the usage, 0x0100 forbids subsetting and 0x0200 allows
// bitmaps only. So 0x0104 is preview and print without subsetting, and 0x000E, which is 2 + 4 + 8,
// counts as editable.
TEST(FontFacts, LicenceFromTheProgramsFSType) {
    struct Case {
        int fsType;
        TLicence licence;
        bool noSubsetting;
        bool bitmapOnly;
    } cases[] = {
        {0, TLicence::Installable, false, false},
        {2, TLicence::Restricted, false, false},
        {4, TLicence::PreviewPrint, false, false},
        {8, TLicence::Editable, false, false},
        {0x0104, TLicence::PreviewPrint, true, false},
        {0x0202, TLicence::Restricted, false, true},
        // More than one usage bit: the least restrictive holds.
        {0x000E, TLicence::Editable, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fsType);
        const std::string program = TrueTypeWithFSType(c.fsType);
        // An empty program means the helper could not make the font; stopping here keeps that from
        // looking like a wrong licence.
        ASSERT_FALSE(program.empty()) << "fontTools did not run";
        const TFontProgramFacts facts = InspectProgramData(program, TProgramKind::TrueType, true);
        EXPECT_EQ(facts.FSType, c.fsType);
        EXPECT_EQ(LicenceOf(facts.FSType), c.licence);
        EXPECT_EQ(NoSubsetting(facts.FSType), c.noSubsetting);
        EXPECT_EQ(BitmapOnly(facts.FSType), c.bitmapOnly);
    }
    // A program without the table says nothing: cairo's TrueType subsets
    // leave it out.
    TPDFAnalyst analyst;
    analyst.LoadFromFile(std::string(PQ_FIXTURES) + "/sample.pdf");
    TPDFQuarrier quarrier(&analyst.Objects());
    const auto cairo = InspectFontProgram(quarrier, *quarrier.DecodeFont("/F", 15));
    EXPECT_EQ(cairo.Error, TProgramError::None);
    // -1 stands for no value and must stay apart from 0, which is a real value meaning
    // installable. Its absence is no error of the program either, as the check above shows.
    EXPECT_EQ(cairo.FSType, -1);
    EXPECT_EQ(LicenceOf(cairo.FSType), TLicence::Unknown);
}

// In the expected values -1 means the name asks for nothing. The other numbers are fontconfig's:
// weight 50 is light, 100 medium and 200 bold; slant 100 is italic and 110 oblique.
TEST(FontSubstitute, PatternsFromNamesAndCollections) {
    struct Case {
        const char* name;
        TCIDSystemInfo collection;
        const char* family;
        int weight, slant;
        const char* lang;
    } cases[] = {
        {"Helvetica", {}, "Helvetica", -1, -1, ""},
        {"Arial,Bold", {}, "Arial", 200, -1, ""},
        {"Helvetica-BoldOblique", {}, "Helvetica", 200, 110, ""},
        {"Times-Roman", {}, "Times", -1, -1, ""},
        {"Ryumin-Light", {"Adobe", "Japan1", 2}, "Ryumin", 50, -1, "ja"},
        {"MS-Mincho", {"Adobe", "Japan1", 4}, "MS Mincho", -1, -1, "ja"},
        {"STSong-Light", {"Adobe", "GB1", 4}, "STSong", 50, -1, "zh-cn"},
        {"MSung-Light", {"Adobe", "CNS1", 0}, "MSung", 50, -1, "zh-tw"},
        {"HYGoThic-Medium", {"Adobe", "Korea1", 1}, "HYGoThic", 100, -1, "ko"},
    };
    for (const auto& c : cases) {
        // A style after a comma or hyphen is taken off the family and turned into numbers:
        // Helvetica-BoldOblique gives Helvetica, 200 and 110. Roman is taken off but sets nothing,
        // and a tail that is no style stays, so MS-Mincho becomes MS Mincho. The language follows
        // from the ordering alone.
        const TSubstitutePattern p = SubstitutePattern(c.name, c.collection);
        EXPECT_EQ(p.Family, c.family) << c.name;
        EXPECT_EQ(p.Weight, c.weight) << c.name;
        EXPECT_EQ(p.Slant, c.slant) << c.name;
        EXPECT_EQ(p.Lang, c.lang) << c.name;
        EXPECT_EQ(p.Width, -1) << c.name;
        EXPECT_FALSE(p.Mono) << c.name;
    }
    // The descriptor's FixedPitch flag and /FontStretch.
    const TSubstitutePattern mono = SubstitutePattern("FooBar", {}, true, "SemiCondensed");
    EXPECT_TRUE(mono.Mono);
    EXPECT_EQ(mono.Width, 87);
    // Wide is not among the stretch names PDF defines, so the width is left unset, not guessed.
    EXPECT_EQ(SubstitutePattern("FooBar", {}, false, "Wide").Width, -1);
}

// The substitute is fc-match's for the same request.
TEST(FontSubstitute, AgreesWithFcMatch) {
    if (!HaveTool("fc-match")) GTEST_SKIP() << "fc-match is missing";
    struct Case {
        const char* name;
        TCIDSystemInfo collection;
        // The pattern expected from name and collection, written in fontconfig's own syntax; a
        // property that would be -1 is left out, as in plain "Helvetica".
        const char* request;
    } cases[] = {
        {"Helvetica", {}, "Helvetica"},
        {"Helvetica-Bold", {}, "Helvetica:weight=200"},
        {"Times-Italic", {}, "Times:slant=100"},
        {"Ryumin-Light", {"Adobe", "Japan1", 2}, "Ryumin:weight=50:lang=ja"},
    };
    for (const auto& c : cases) {
        const TFontSubstitute s = FindSubstitute(SubstitutePattern(c.name, c.collection));
        ASSERT_TRUE(s.Found) << c.name;
        // The single quotes keep the shell from touching the format and the request. The format
        // ends without a line break, so the output can be compared as it is.
        EXPECT_EQ(s.File, Capture(std::string("fc-match -f '%{file}' '") + c.request + "'")) << c.name;
        EXPECT_EQ(s.Name, Capture(std::string("fc-match -f '%{postscriptname}' '") + c.request + "'")) << c.name;
    }
}

// A collection that no installed font covers has no substitute.
TEST(FontSubstitute, NoneWhereNoFontCoversTheCollection) {
    if (!HaveTool("fc-list")) GTEST_SKIP() << "fc-list is missing";
    // Some language no font of this machine has: Tibetan stands in for a
    // collection the machine lacks.
    for (const char* lang : {"bo", "ko"}) {
        // A language that some installed font covers is passed over, because a substitute could
        // then rightly be found.
        if (!Capture(std::string("fc-list :lang=") + lang).empty()) continue;
        TSubstitutePattern p;
        // fontconfig falls back to its nearest font even for an unknown family, so a match alone
        // proves nothing; the language has to decide that nothing was found.
        p.Family = "NoSuchFamily";
        p.Lang = lang;
        EXPECT_FALSE(FindSubstitute(p).Found) << lang;
    }
}
