/*
 * Builds small PDF documents in memory and checks what TPDFStreamDecoder lists as the resources of
 * a page: fonts and the other categories by name and object number, and the forms, patterns,
 * glyphs and masks reached through them as children. Most tests take the same path: a builder
 * makes the bytes, an analyst loads them, a decoder works on the analyst's objects and returns a
 * record, and EntriesOf turns its lists into plain pairs to compare. The analyst has to outlive
 * the decoder, and the decoder the records it hands out by reference. Object numbers tie the parts
 * together, so expected results are written as numbers chosen in the test's own document. Tables
 * of cases hold the variants of one rule, and the case name is printed on failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "PdfBuilder.h"
#include "ReaderRefusals.h"
#include "fonts/PDFStreamDecoder.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;
using pqtest::PdfBuilder;

namespace {

using Entries = std::vector<std::pair<std::string, int32_t>>;

// Copies a list into name and number pairs in list order, so one EXPECT_EQ checks names, numbers,
// count and order at once. An entry listed twice, or in another place, fails the comparison.
Entries EntriesOf(const TPDFResourceList& list) {
    Entries out;
    for (int32_t i = 0; i < list.Count(); ++i) out.emplace_back(list.GetName(i), list.GetObjectNumber(i));
    return out;
}

// The stream is moved into the analyst, so the caller has a single object to keep alive. It is
// returned by unique_ptr, which leaves its address fixed while decoders hold a pointer to its
// objects.
std::unique_ptr<TPDFAnalyst> OpenPages(const std::string& pdf) {
    auto analyst = std::make_unique<TPDFAnalyst>();
    analyst->LoadFromStream(std::make_unique<TMemoryStream>(pdf));
    return analyst;
}

// A one-page document: catalog 1, page tree 2, page 3 with the given page
// dictionary inside, and further objects by number.
std::string OnePage(const std::string& page, const std::vector<std::pair<int, std::string>>& objects = {}) {
    // Numbers 1 to 3 are taken here, so the numbers in objects have to start above them. The page
    // text is pasted into the dictionary of object 3 as it stands, which lets a test write
    // comments, strings or a key twice.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R " + page + " >>");
    // The order given is the order in the file; Xref comes after the last object because the table
    // covers the objects added before it.
    for (const auto& [num, body] : objects) b.Obj(num, body);
    b.Xref("/Root 1 0 R");
    return b.Build();
}

// A plain font without descriptor or resources: it can be listed, but brings no children of its
// own, so the children seen in a test come from the objects under test.
const char kFont[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// The resources text goes straight into the form's dictionary, key included: Form("") is a form
// with no /Resources at all, which is a different case from one with an empty dictionary.
std::string Form(const std::string& resources) {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] " + resources +
           " /Length 10 >>\nstream\n0 0 m (x) Tj\nendstream";
}

// Member order matters: members are destroyed last to first, so the decoder goes before the
// analyst whose objects it points to. The page is not owned here; it points at a record reached
// through the decoder and is good only while the decoder lives and has not released its pages.
struct Decoded {
    std::unique_ptr<TPDFAnalyst> analyst;
    std::unique_ptr<TPDFStreamDecoder> decoder;
    TPageResource* page = nullptr;
};

// The page is named by its object number, not by its place in the document; 3 is the page OnePage
// writes. Returning the struct by value is fine, since analyst and decoder sit on the heap and the
// pointers between them survive the move.
Decoded Decode(const std::string& pdf, int32_t pageNumber = 3) {
    Decoded d;
    d.analyst = OpenPages(pdf);
    d.decoder = std::make_unique<TPDFStreamDecoder>(&d.analyst->Objects());
    d.page = &d.decoder->DecodePage(pageNumber);
    return d;
}

}  // namespace

// The documents and the checks are in the shared helper; the template argument makes it try them
// on this decoder type.
TEST(PageDecoderCreate, RefusesMissingFailedAndEncryptedDocuments) {
    pqtest::ExpectRefusesMissingFailedAndEncryptedDocuments<TPDFStreamDecoder>();
}

// One pair of fonts is written in several layouts, and each has to give the same list. In the last
// case a string and a comment both hold a decoy /Resources 9 0 R ahead of the real key; object 9
// does not exist, so a reader that took either decoy would miss the fonts.
TEST(PageDecoder, ReadsInlineAndReferencedResources) {
    const Entries twoFonts = {{"/F1", 5}, {"/F2", 6}};
    struct Case {
        const char* name;
        std::string pdf;
    } cases[] = {
        {"inline",
         OnePage("/Resources << /Font << /F1 5 0 R /F2 6 0 R >> /ProcSet [/PDF /Text] >>", {{5, kFont}, {6, kFont}})},
        {"resources object",
         OnePage("/Resources 10 0 R",
                 {{5, kFont}, {6, kFont}, {10, "<< /Font << /F1 5 0 R /F2 6 0 R >> /ProcSet [/PDF /Text] >>"}})},
        {"font category object", OnePage("/Resources << /ProcSet [/PDF] /Font 7 0 R >>",
                                         {{5, kFont}, {6, kFont}, {7, "<< /F1 5 0 R /F2 6 0 R >>"}})},
        {"comment and string before resources",
         OnePage("/Annots (a /Resources 9 0 R) % /Resources 9 0 R\n/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >>",
                 {{5, kFont}, {6, kFont}})},
    };
    for (const auto& c : cases) {
        auto d = Decode(c.pdf);
        EXPECT_EQ(EntriesOf(d.page->FFonts), twoFonts) << c.name;
        // Nothing but fonts was named, so the other lists have to stay empty. This also shows that
        // the /ProcSet array beside the fonts does not end up in a category.
        for (const TPDFResourceList* other : {&d.page->FXObjects, &d.page->FColorSpaces, &d.page->FExtGStates,
                                              &d.page->FPatterns, &d.page->FProperties, &d.page->FShadings})
            EXPECT_EQ(other->Count(), 0) << c.name;
        EXPECT_EQ(d.page->ChildCount(), 0) << c.name;
    }
}

// Each category gets an object number of its own, 20 to 25 and 5 for the font, so an entry filed
// under the wrong key shows up as a wrong number. The keys are not in the order of the checks,
// which keeps the test free of any fixed order in the file.
TEST(PageDecoder, FillsEachCategoryFromItsKey) {
    auto d = Decode(
        OnePage("/Resources << /XObject << /Im1 20 0 R >> /ColorSpace << /CS0 21 0 R >> /ExtGState << /GS0 22 0 R >> "
                "/Pattern << /P0 23 0 R >> /Properties << /MC0 24 0 R >> /Shading << /Sh0 25 0 R >> "
                "/Font << /F1 5 0 R >> >>",
                {{5, kFont},
                 {20, "<< /Subtype /Image /Width 1 /Height 1 >>"},
                 {21, "[/ICCBased 26 0 R]"},
                 {22, "<< /CA 1 >>"},
                 {23, "<< /PatternType 2 >>"},
                 {24, "<< /MCID 1 >>"},
                 {25, "<< /ShadingType 2 >>"}}));
    EXPECT_EQ(EntriesOf(d.page->FXObjects), (Entries{{"/Im1", 20}}));
    EXPECT_EQ(EntriesOf(d.page->FColorSpaces), (Entries{{"/CS0", 21}}));
    EXPECT_EQ(EntriesOf(d.page->FExtGStates), (Entries{{"/GS0", 22}}));
    EXPECT_EQ(EntriesOf(d.page->FPatterns), (Entries{{"/P0", 23}}));
    EXPECT_EQ(EntriesOf(d.page->FProperties), (Entries{{"/MC0", 24}}));
    EXPECT_EQ(EntriesOf(d.page->FShadings), (Entries{{"/Sh0", 25}}));
    EXPECT_EQ(EntriesOf(d.page->FFonts), (Entries{{"/F1", 5}}));
    EXPECT_EQ(d.page->ChildCount(), 0);  // an image is no form
}

// A category's entry counts only if its value is a reference to a number in the table, and a value
// that does not count must not disturb what follows it. With /F1 5, /F2 999 and /F3 6 the result
// is /F1 and /F3, since the small table has no 999. The deeper nesting case puts >> in a string
// and 3E3E, its hex form, in a hex string: neither may close a dictionary.
TEST(PageDecoder, EntryValuesThatAreNoReferencesAreLeftOut) {
    struct Case {
        const char* name;
        std::string resources;
        Entries fonts;
        Entries colorSpaces;
    } cases[] = {
        // A name is no object of the file; the entry after it still counts.
        {"name value",
         "/ColorSpace << /CS0 /DeviceRGB /CS1 7 0 R >> /Font << /F1 5 0 R >>",
         {{"/F1", 5}},
         {{"/CS1", 7}}},
        {"tab and comments between tokens", "/Font <<\t/F1\t5 0 R %x\n/F2%y\n6 0 R>>", {{"/F1", 5}, {"/F2", 6}}, {}},
        {"number outside the table", "/Font << /F1 5 0 R /F2 999 0 R /F3 6 0 R >>", {{"/F1", 5}, {"/F3", 6}}, {}},
        // A dictionary nested in an inline category is passed over whole,
        // so the fonts written after it are still read (cairo's layout).
        {"nested ExtGState",
         "/ExtGState << /GS0 << /Type /ExtGState /CA 1 >> >> /Font << /F1 5 0 R >>",
         {{"/F1", 5}},
         {}},
        {"deeper nesting, strings and hex",
         "/Pattern << /P0 << /A << /B (>>) /C <3E3E> >> >> >> /Font << /F1 5 0 R >>",
         {{"/F1", 5}},
         {}},
        {"nested dictionary after the fonts",
         "/Font << /F1 5 0 R >> /ExtGState << /GS0 << /CA 1 >> >>",
         {{"/F1", 5}},
         {}},
    };
    for (const auto& c : cases) {
        // Fonts 5 and 6 and the color space array 7 are present for each case, so an entry missing
        // from the result was dropped because of how it is written, not because its target is
        // absent.
        auto d = Decode(OnePage("/Resources << " + c.resources + " >>", {{5, kFont}, {6, kFont}, {7, "[/CalRGB]"}}));
        EXPECT_EQ(EntriesOf(d.page->FFonts), c.fonts) << c.name;
        EXPECT_EQ(EntriesOf(d.page->FColorSpaces), c.colorSpaces) << c.name;
    }
}

// Inheritance goes up the /Parent links and ends at the first node that has the key, whatever its
// value. Results are not merged: with /F6 on the parent and /F9 on the grandparent, the page gets
// /F6 alone.
TEST(PageDecoder, InheritsFromTheNearestAncestorWithResources) {
    // Page 4 hangs under node 3, which hangs under root 2 with font /F9. The extra text goes into
    // node 3, so a case decides what the walk meets before it reaches the root.
    auto tree = [](const std::string& parentExtra) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F9 5 0 R >> >> >>")
            .Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 " + parentExtra + " >>")
            .Obj(4, "<< /Type /Page /Parent 3 0 R >>")
            .Obj(5, kFont)
            .Obj(6, kFont)
            .Xref("/Root 1 0 R");
        return b.Build();
    };
    // The last two cases expect no fonts although the root offers /F9. If an empty dictionary or a
    // name in place of one were treated as a missing key, /F9 would turn up here.
    struct Case {
        const char* name;
        std::string pdf;
        Entries fonts;
    } cases[] = {
        {"grandparent", tree(""), {{"/F9", 5}}},
        {"parent", tree("/Resources << /Font << /F6 6 0 R >> >>"), {{"/F6", 6}}},
        {"empty resources stop the walk", tree("/Resources << >>"), {}},
        {"unusable value stops the walk", tree("/Resources /None"), {}},
    };
    for (const auto& c : cases) {
        // The page is object 4 in this tree, so the default of 3 would decode the node between.
        auto d = Decode(c.pdf, 4);
        EXPECT_EQ(EntriesOf(d.page->FFonts), c.fonts) << c.name;
    }

    // A page with resources of its own inherits nothing.
    PdfBuilder own;
    own.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F9 5 0 R >> >> >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>")
        .Obj(5, kFont)
        .Xref("/Root 1 0 R");
    // The temporary Decoded lives to the end of the full expression, so the page is still valid
    // when its fonts are counted.
    EXPECT_EQ(Decode(own.Build()).page->FFonts.Count(), 0);
}

// One decoder serves every page of a run: pages under the same node, in
// any order and more than once, each get the whole inherited set in every
// category and every form drawn, nested ones included; no record is changed
// by the pages after it.
TEST(PageDecoder, PagesSharingAnAncestorEachGetItsResources) {
    // Pages 4 and 5 share node 3, which has no resources, so they inherit from root 2 through it;
    // page 6 is right under the root. Page 7 is under node 8, whose own /F3 hides everything of
    // the root, the form and color space included.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2,
             "<< /Type /Pages /Kids [3 0 R 6 0 R 8 0 R] /Count 4 /Resources << /Font << /F1 10 0 R /F2 11 0 R >> "
             "/XObject << /Fm 20 0 R >> /ColorSpace << /CS 12 0 R >> /ExtGState << /GS 13 0 R >> >> >>")
        .Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>")
        .Obj(4, "<< /Type /Page /Parent 3 0 R >>")
        .Obj(5, "<< /Type /Page /Parent 3 0 R >>")
        .Obj(6, "<< /Type /Page /Parent 2 0 R >>")
        .Obj(7, "<< /Type /Page /Parent 8 0 R >>")
        .Obj(8, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /Resources << /Font << /F3 11 0 R >> >> >>")
        .Obj(10, kFont)
        .Obj(11, kFont)
        .Obj(12, "[/ICCBased 14 0 R]")
        .Obj(13, "<< /Type /ExtGState >>")
        .Obj(20, Form("/Resources << /Font << /F4 10 0 R >> /XObject << /Fm2 21 0 R /Im 22 0 R >> >>"))
        .Obj(21, Form("/Resources << /Font << /F5 11 0 R >> >>"))
        .Obj(22, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 1 >>\nstream\nx\nendstream")
        .Xref("/Root 1 0 R");
    auto analyst = OpenPages(b.Build());
    TPDFStreamDecoder decoder(&analyst->Objects());
    const Entries inherited = {{"/F1", 10}, {"/F2", 11}};
    // Compares one record with the full expected set. withForm stands for the root's set as a
    // whole: true expects its form, color space and graphics state, false expects none of them.
    auto check = [&](const TPageResource& page, const Entries& fonts, bool withForm, const char* name) {
        const Entries none;
        EXPECT_EQ(EntriesOf(page.FFonts), fonts) << name;
        EXPECT_EQ(EntriesOf(page.FXObjects), (withForm ? Entries{{"/Fm", 20}} : none)) << name;
        EXPECT_EQ(EntriesOf(page.FColorSpaces), (withForm ? Entries{{"/CS", 12}} : none)) << name;
        EXPECT_EQ(EntriesOf(page.FExtGStates), (withForm ? Entries{{"/GS", 13}} : none)) << name;
        // The two children are /Fm and the /Fm2 it draws, both attached to the page itself; the
        // image /Im in the same form adds none. A failed ASSERT leaves this lambda, so GetChild
        // below is not called with an index that does not exist.
        ASSERT_EQ(page.ChildCount(), withForm ? 2 : 0) << name;
        if (withForm) {
            EXPECT_EQ(EntriesOf(page.GetChild(0).FResource->FFonts), (Entries{{"/F4", 10}})) << name;
            EXPECT_EQ(page.GetChild(1).FName, "/Fm2") << name;
            EXPECT_EQ(EntriesOf(page.GetChild(1).FResource->FFonts), (Entries{{"/F5", 11}})) << name;
        }
    };
    // Kept by reference over the four calls that follow, to be checked once more at the end. If a
    // later page moved, emptied or added to this record, the last check would fail.
    TPageResource& first = decoder.DecodePage(4);
    check(first, inherited, true, "first page under the node");
    check(decoder.DecodePage(5), inherited, true, "second page under the node");
    // A page with another set comes between pages sharing the root's, so a result remembered from
    // the page before would be caught here and again at page 6.
    check(decoder.DecodePage(7), {{"/F3", 11}}, false, "page under a node with its own");
    check(decoder.DecodePage(6), inherited, true, "page right under the root");
    check(decoder.DecodePage(4), inherited, true, "first page again");
    check(first, inherited, true, "first record afterwards");
}

// The walk goes from page 3 to node 2, to node 4 and back to node 2, with no resources on the way.
// It has to notice the return and end; otherwise this test would not finish. The outcome is an
// empty page, not an exception.
TEST(PageDecoder, ParentChainThatLoopsEndsWithNothingInherited) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>")
        .Obj(4, "<< /Type /Pages /Parent 2 0 R >>")
        .Xref("/Root 1 0 R");
    auto d = Decode(b.Build());
    EXPECT_EQ(d.page->FFonts.Count(), 0);
}

// Forms become children of the page in the order a depth-first walk first reaches them. In the
// diamond, A leads to B, B to D, and then C is reached, whose D is already listed: A, B, D, C.
// Without a /Subtype, whichever of /BBox and /Width comes first decides between form and image, as
// the two cases with the same keys in opposite order show.
TEST(PageDecoder, FormsAttachTheirResourcesToThePage) {
    struct Child {
        std::string name;
        int32_t number;
        Entries fonts;
        // Lets whole vectors of children be compared, so a missing, extra or misplaced child fails
        // as well as a wrong font.
        bool operator==(const Child&) const = default;
    };
    struct Case {
        const char* name;
        std::string xobjects;
        std::vector<std::pair<int, std::string>> objects;
        std::vector<Child> children;
    } cases[] = {
        {"form with fonts",
         "/Fm1 20 0 R",
         {{20, Form("/Resources << /Font << /F2 6 0 R >> >>")}},
         {{"/Fm1", 20, {{"/F2", 6}}}}},
        {"form without resources", "/Fm1 20 0 R", {{20, Form("")}}, {{"/Fm1", 20, {}}}},
        {"image", "/Im1 20 0 R", {{20, "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 >>"}}, {}},
        {"no subtype, BBox before Width",
         "/X1 20 0 R",
         {{20, "<< /BBox [0 0 1 1] /Width 1 /Resources << /Font << /F2 6 0 R >> >> >>"}},
         {{"/X1", 20, {{"/F2", 6}}}}},
        {"no subtype, Width first", "/X1 20 0 R", {{20, "<< /Width 1 /BBox [0 0 1 1] >>"}}, {}},
        {"nested: A before B, each with its own fonts",
         "/A 20 0 R",
         {{20, Form("/Resources << /Font << /F2 6 0 R >> /XObject << /B 21 0 R >> >>")},
          {21, Form("/Resources << /Font << /F1 5 0 R >> >>")}},
         {{"/A", 20, {{"/F2", 6}}}, {"/B", 21, {{"/F1", 5}}}}},
        // A form's fonts are its references, once per page however often
        // the page draws it, as the page's own fonts are.
        {"one form under two names: once, by the first",
         "/A 20 0 R /A2 20 0 R",
         {{20, Form("/Resources << /Font << /F2 6 0 R >> >>")}},
         {{"/A", 20, {{"/F2", 6}}}}},
        {"diamond: D through B and through C, once",
         "/A 20 0 R",
         {{20, Form("/Resources << /XObject << /B 21 0 R /C 22 0 R >> >>")},
          {21, Form("/Resources << /XObject << /D 23 0 R >> >>")},
          {22, Form("/Resources << /XObject << /D 23 0 R >> >>")},
          {23, Form("/Resources << /Font << /F1 5 0 R >> >>")}},
         {{"/A", 20, {}}, {"/B", 21, {}}, {"/D", 23, {{"/F1", 5}}}, {"/C", 22, {}}}},
        // A form that comes back to itself through the forms it uses is
        // not expanded again; the walk goes on with the other entries.
        {"cycle A -> B -> A",
         "/A 20 0 R",
         {{20, Form("/Resources << /XObject << /B 21 0 R >> /Font << /F2 6 0 R >> >>")},
          {21, Form("/Resources << /XObject << /A 20 0 R /C 22 0 R >> >>")},
          {22, Form("")}},
         {{"/A", 20, {{"/F2", 6}}}, {"/B", 21, {}}, {"/C", 22, {}}}},
        {"form using itself", "/A 20 0 R", {{20, Form("/Resources << /XObject << /A 20 0 R >> >>")}}, {{"/A", 20, {}}}},
    };
    for (const auto& c : cases) {
        auto objects = c.objects;
        // Fonts 5 and 6 are added to each case's objects, so a case may refer to them but must not
        // define those numbers itself.
        objects.emplace_back(5, kFont);
        objects.emplace_back(6, kFont);
        auto d = Decode(OnePage("/Resources << /Font << /F1 5 0 R >> /XObject << " + c.xobjects + " >> >>", objects));
        std::vector<Child> children;
        for (int32_t i = 0; i < d.page->ChildCount(); ++i) {
            const auto& child = d.page->GetChild(i);
            // Nested forms are flattened: they hang on the page, not on the form that draws them,
            // so a child's own record has no children.
            EXPECT_EQ(child.FResource->ChildCount(), 0) << c.name;
            children.push_back({child.FName, child.FObjectNumber, EntriesOf(child.FResource->FFonts)});
        }
        EXPECT_EQ(children, c.children) << c.name;
        // The fonts of forms stay in the children's records; the page's own list keeps just the
        // font it names itself, however many forms are drawn.
        EXPECT_EQ(EntriesOf(d.page->FFonts), (Entries{{"/F1", 5}})) << c.name;
    }
}

// Scribus writes forms that name every form before them: form k names
// forms 1 .. k-1 and the page names them all, 2^N paths for N forms. Each
// form is one child of the page, in the order first reached.
TEST(PageDecoder, FormsNamingEachOtherAreExpandedOncePerPage) {
    // Counting every path, form k would be reached in 2^(23-k) ways, which sums to 2^24 - 1, or
    // 16,777,215 visits. Expanding each form once needs 24, so a walk that repeats them shows as a
    // wrong count or a test that hardly ends.
    const int forms = 24;
    std::vector<std::pair<int, std::string>> objects;
    std::string all;
    for (int k = 0; k < forms; ++k) {
        // The text in all holds just the earlier forms at this point, because form k is added to
        // it after its own object is written. Form 0 therefore names none, and form 2 names /X0
        // and /X1.
        objects.emplace_back(100 + k, Form("/Resources << /Font << /F1 " + std::to_string(200 + k) +
                                           " 0 R >> /XObject << " + all + ">> >>"));
        objects.emplace_back(200 + k, kFont);
        all += "/X" + std::to_string(k) + " " + std::to_string(100 + k) + " 0 R ";
    }
    auto d = Decode(OnePage("/Resources << /XObject << " + all + ">> >>", objects));
    ASSERT_EQ(d.page->ChildCount(), forms);
    // The page names the forms in rising order, and each form names only lower ones already
    // reached, so child k is /Xk. Its font 200 + k is unique, which proves that the record belongs
    // to that form.
    for (int k = 0; k < forms; ++k) {
        const auto& child = d.page->GetChild(k);
        EXPECT_EQ(child.FName, "/X" + std::to_string(k));
        EXPECT_EQ(EntriesOf(child.FResource->FFonts), (Entries{{"/F1", 200 + k}}));
    }
}

// Two separate limits are crossed, one by breadth and one by depth, and each has to end in its own
// message. Both documents use distinct forms, so expanding a form just once per page does not keep
// them under the limit.
TEST(PageDecoder, BoundsFormExpansion) {
    // More distinct forms on one page than any real page draws.
    std::vector<std::pair<int, std::string>> wide;
    std::string names;
    // The bound is inclusive: i runs from 0 to 65536, which makes 65,537 forms.
    for (int i = 0; i <= 65536; ++i) {
        wide.emplace_back(100 + i, "<< /Subtype /Form >>");
        names += "/X" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
    }
    // A chain of distinct forms deeper than any real page.
    std::vector<std::pair<int, std::string>> chain;
    // Objects 100 to 499 each draw the next one, and 500 below ends the chain, so the last form
    // lies 401 forms deep.
    for (int i = 0; i < 400; ++i)
        chain.emplace_back(100 + i, Form("/Resources << /XObject << /X " + std::to_string(101 + i) + " 0 R >> >>"));
    chain.emplace_back(500, Form(""));

    // Each tuple carries the objects, the entries of the page's /XObject dictionary and the
    // message expected. The chain needs only its first form named on the page.
    for (const auto& [objects, xobjects, message] :
         {std::tuple{wide, names, kMsgTooManyForms}, std::tuple{chain, std::string("/X 100 0 R"), kMsgNestingDepth}}) {
        auto analyst = OpenPages(OnePage("/Resources << /XObject << " + xobjects + " >> >>", objects));
        TPDFStreamDecoder decoder(&analyst->Objects());
        // Caught by hand because the message has to be compared: the type of the exception alone
        // would not tell which of the two limits stopped the walk.
        try {
            decoder.DecodePage(3);
            FAIL() << message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

// Fonts a page paints only through a tiling pattern, a Type 3 font's glyphs
// or a soft mask's group: children marked with the way, on request only.
TEST(PageDecoder, InnerResourcesAreChildrenMarkedWithTheirWay) {
    // Here the way is compared in place of the name. The number is that of the object whose
    // resources are listed: for a soft mask it is the group 22, not the graphics state 20 that
    // leads to it.
    struct Child {
        int32_t number;
        TFontVia via;
        Entries fonts;
        bool operator==(const Child&) const = default;
    };
    // Both bodies hold the same font /F2 in resources of their own, so the cases differ in the way
    // to the font and not in the font.
    const std::string tiling =
        "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
        "/XStep 1 /YStep 1 /Resources << /Font << /F2 6 0 R >> >> /Length 0 >>\nstream\n\nendstream";
    const std::string type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
        "/CharProcs << >> /Encoding << >> /Resources << /Font << /F2 6 0 R >> >> >>";
    // The expected children are those with inner resources switched on. Where patterns name each
    // other, 20 leads to 21, and 21 names 20 and itself, both already listed, so the walk ends
    // with two children. The unparsable font is a dictionary cut off in the middle: decoding the
    // page must not throw, and the font gives no child.
    struct Case {
        const char* name;
        std::string resources;
        std::vector<std::pair<int, std::string>> objects;
        std::vector<Child> children;
    } cases[] = {
        {"tiling pattern", "/Pattern << /P1 20 0 R >>", {{20, tiling}}, {{20, TFontVia::Pattern, {{"/F2", 6}}}}},
        {"shading pattern paints no fonts",
         "/Pattern << /P1 20 0 R >>",
         {{20, "<< /Type /Pattern /PatternType 2 /Shading 21 0 R >>"}},
         {}},
        {"Type 3 glyphs", "/Font << /T3 20 0 R >>", {{20, type3}}, {{20, TFontVia::Type3, {{"/F2", 6}}}}},
        {"soft mask group by reference",
         "/ExtGState << /G1 20 0 R >>",
         {{20, "<< /Type /ExtGState /SMask 21 0 R >>"},
          {21, "<< /Type /Mask /S /Luminosity /G 22 0 R >>"},
          {22, Form("/Group << /S /Transparency >> /Resources << /Font << /F2 6 0 R >> >>")}},
         {{22, TFontVia::SoftMask, {{"/F2", 6}}}}},
        {"soft mask written in place",
         "/ExtGState << /G1 20 0 R >>",
         {{20, "<< /SMask << /S /Alpha /G 22 0 R >> >>"}, {22, Form("/Resources << /Font << /F2 6 0 R >> >>")}},
         {{22, TFontVia::SoftMask, {{"/F2", 6}}}}},
        {"no soft mask", "/ExtGState << /G1 20 0 R >>", {{20, "<< /SMask /None /CA 0.5 >>"}}, {}},
        // The innermost way names what holds the font: a form inside a
        // pattern is the pattern's, a Type 3 font inside it its own.
        {"pattern drawing a form and a Type 3 font",
         "/Pattern << /P1 20 0 R >>",
         {{20, "<< /PatternType 1 /Resources << /XObject << /X 21 0 R >> /Font << /T3 22 0 R >> >> >>"},
          {21, Form("/Resources << /Font << /F1 5 0 R >> >>")},
          {22, type3}},
         {{20, TFontVia::Pattern, {{"/T3", 22}}},
          {21, TFontVia::Pattern, {{"/F1", 5}}},
          {22, TFontVia::Type3, {{"/F2", 6}}}}},
        {"patterns naming each other end",
         "/Pattern << /P1 20 0 R >>",
         {{20, "<< /PatternType 1 /Resources << /Pattern << /P2 21 0 R >> >> >>"},
          {21, "<< /PatternType 1 /Resources << /Pattern << /P1 20 0 R /P2 21 0 R >> /Font << /F2 6 0 R >> >> >>"}},
         {{20, TFontVia::Pattern, {}}, {21, TFontVia::Pattern, {{"/F2", 6}}}}},
        // Left to the font decoder, which marks its row: the page still lists.
        {"font that does not parse", "/Font << /Bad 20 0 R >>", {{20, "<< /Subtype /Type3 /Resources << /Font"}}, {}},
        {"Type 3 font whose glyphs use itself",
         "/Font << /T3 20 0 R >>",
         {{20, "<< /Type /Font /Subtype /Type3 /Resources << /Font << /T3 20 0 R >> >> >>"}},
         {{20, TFontVia::Type3, {{"/T3", 20}}}}},
    };
    for (const auto& c : cases) {
        auto objects = c.objects;
        objects.emplace_back(5, kFont);
        objects.emplace_back(6, kFont);
        // Every case runs both ways. With the switch off the same document must give no children
        // at all, which holds here because no case has a form directly on its page.
        for (const bool inner : {false, true}) {
            auto analyst = OpenPages(OnePage("/Resources << " + c.resources + " >>", objects));
            TPDFStreamDecoder decoder(&analyst->Objects());
            // Has to be set before DecodePage, which builds the children; each round uses a fresh
            // analyst and decoder, so nothing carries over from the other setting.
            decoder.SetInnerResources(inner);
            const TPageResource& page = decoder.DecodePage(3);
            std::vector<Child> children;
            for (int32_t i = 0; i < page.ChildCount(); ++i) {
                const auto& child = page.GetChild(i);
                children.push_back({child.FObjectNumber, child.FVia, EntriesOf(child.FResource->FFonts)});
            }
            EXPECT_EQ(children, inner ? c.children : std::vector<Child>{}) << c.name << " inner " << inner;
        }
    }
}

// Objects 7 and 8 are marked free in the table, so references to them lead nowhere. The font
// category given as 7 stays empty. The entry /Fm is still listed, as its number is within the
// table, unlike 999 in an earlier test, but there is no form to expand into a child.
TEST(PageDecoder, ObjectsWithoutAPlaceInTheFileAddNothing) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font 7 0 R /XObject << /Fm 8 0 R >> >> >>")
        .Obj(5, kFont)
        .Free(7)
        .Free(8)
        .Xref("/Root 1 0 R");
    auto d = Decode(b.Build());
    EXPECT_EQ(d.page->FFonts.Count(), 0);
    EXPECT_EQ(d.page->FXObjects.Count(), 1);
    EXPECT_EQ(d.page->ChildCount(), 0);
}

TEST(PageDecoder, EachCallMakesANewRecordAndRestoresThePosition) {
    auto analyst = OpenPages(OnePage("/Resources << /Font << /F1 5 0 R >> /XObject << /Fm 20 0 R >> >>",
                                     {{5, kFont}, {20, Form("/Resources << /Font << /F2 5 0 R >> >>")}}));
    TPDFStreamDecoder decoder(&analyst->Objects());
    // An arbitrary place in the stream, away from the start. Decoding reads all over the file, so
    // the caller's position must be put back for code that shares the stream.
    analyst->Objects().Stream()->SetPosition(17);
    TPageResource& first = decoder.DecodePage(3);
    EXPECT_EQ(analyst->Objects().Stream()->Position(), 17);
    TPageResource& second = decoder.DecodePage(3);
    // Both records are alive here, so different addresses mean two records and not one handed out
    // twice. The comparisons after it show that their contents agree, children included.
    EXPECT_NE(&first, &second);
    EXPECT_EQ(EntriesOf(first.FFonts), EntriesOf(second.FFonts));
    ASSERT_EQ(second.ChildCount(), 1);
    EXPECT_EQ(EntriesOf(first.GetChild(0).FResource->FFonts), EntriesOf(second.GetChild(0).FResource->FFonts));
}

// The run-wide bound on resource entries grows with the pages decoded, also
// when the listing releases each page's record once it is listed: a long
// document of pages with many fonts each is no blow-up.
TEST(PageDecoder, RunWideBoundsFollowThePagesDecodedNotTheRecordsHeld) {
    // 1100 pages with 250 font entries each make the total.
    const int pages = 1100;  // 275,000 entries in all
    // The number of the single font object handed to SimpleDocument below. All 250 names refer to
    // it, so the document has many entries but stays small.
    const std::string font = std::to_string(pqtest::SimpleDocumentExtra(pages));
    std::string fonts = "/Font << ";
    for (int i = 0; i < 250; ++i) fonts += "/F" + std::to_string(i) + " " + font + " 0 R ";
    fonts += ">>";
    const auto path = pqtest::WriteTemp("many-entries.pdf",
                                        pqtest::SimpleDocument(pages, fonts, {"<< /Type /Font /Subtype /Type1 >>"}));
    TPDFAnalyst analyst;
    analyst.LoadFromFile(path);
    std::vector<int32_t> list;
    analyst.Pages().GetPageList(&list);
    // Makes sure the loop below runs over the whole document; with a short list the bound would
    // not be put to the test.
    ASSERT_EQ(static_cast<int>(list.size()), pages);
    TPDFStreamDecoder decoder(&analyst.Objects());
    for (const int32_t page : list) {
        // The count is read before ReleasePages, since the record must not be used after it.
        // Releasing in each round leaves the decoder holding one page at most while its total of
        // entries keeps growing, which is the situation the bound has to allow for.
        ASSERT_EQ(decoder.DecodePage(page).FFonts.Count(), 250);
        decoder.ReleasePages();
    }
}

// An empty hex string <> starts and ends with the same signs as the dictionary marks. Taken for
// one of them, it would upset the nesting count and the fonts behind it would be lost. The cases
// place it in a nested dictionary, in an array, as an entry's value and beside the categories.
TEST(PageDecoder, EmptyHexStringsBeforeTheFontsAreSkipped) {
    const char* cases[] = {
        "/Resources << /Properties << /OC1 << /Name <> >> >> /Font << /F1 5 0 R >> >>",
        "/Resources << /ExtGState << /GS1 << /TR <> /SMask /None >> >> /Font << /F1 5 0 R >> >>",
        "/Resources << /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <>] >> /Font << /F1 5 0 R >> >>",
        "/Resources << /Properties << /OC1 <> >> /Font << /F1 5 0 R >> >>",
        "/Resources << /Extra <> /Font << /F1 5 0 R >> >>",
    };
    for (const char* page : cases) {
        Decoded d = Decode(OnePage(page, {{5, kFont}}));
        EXPECT_EQ(EntriesOf(d.page->FFonts), (Entries{{"/F1", 5}})) << page;
    }
}

// Application data nested in a dictionary may hold keys of the same names
// (Acrobat's fill-and-sign data, Preview's annotation extras, PieceInfo):
// they belong to that dictionary, never to the object around it.
TEST(PageDecoder, KeysOfNestedDictionariesBelongToThem) {
    // Object 12 leads to /F1 and object 13 to /F9, so the font found tells which /Resources was
    // followed. For the page and the annotation 12 is right and 13 the decoy; the form uses 13 as
    // its real resources.
    const std::vector<std::pair<int, std::string>> objects = {
        {5, kFont}, {6, kFont}, {12, "<< /Font << /F1 5 0 R >> >>"}, {13, "<< /Font << /F9 6 0 R >> >>"}};
    {
        SCOPED_TRACE("page");
        // The nested key is written first, so a plain search for the first /Resources would end at
        // object 13 and give /F9.
        auto d = Decode(OnePage("/PieceInfo << /Private << /Resources 13 0 R >> >> /Resources 12 0 R", objects));
        EXPECT_EQ(EntriesOf(d.page->FFonts), (Entries{{"/F1", 5}}));
    }
    {
        SCOPED_TRACE("form");
        auto withForm = objects;
        // Here the nested key is /Subtype with another value, again ahead of the real one. Were it
        // taken for the form's own, object 20 would not count as a form and the page would have no
        // child.
        withForm.emplace_back(20,
                              "<< /ADBE_FillSign << /Subtype /page >> /Type /XObject /Subtype /Form /BBox [0 0 1 "
                              "1] /Resources 13 0 R /Length 0 >>\nstream\n\nendstream");
        auto d = Decode(OnePage("/Resources << /XObject << /Fm1 20 0 R >> >>", withForm));
        ASSERT_EQ(d.page->ChildCount(), 1);
        EXPECT_EQ(EntriesOf(d.page->GetChild(0).FResource->FFonts), (Entries{{"/F9", 6}}));
    }
    {
        SCOPED_TRACE("annotation");
        auto withAnnotation = objects;
        // Two appearance entries: the one nested in the extras points to form 11, the annotation's
        // own to form 10. Only the second is what the annotation shows.
        withAnnotation.emplace_back(
            20,
            "<< /Type /Annot /Subtype /FreeText /AAPL:AKExtras << /AAPL:AKPDFAnnotationDictionary << /AP << "
            "/N 11 0 R >> >> >> /AP << /N 10 0 R >> >>");
        withAnnotation.emplace_back(10, Form("/Resources 12 0 R"));
        withAnnotation.emplace_back(11, Form("/Resources 13 0 R"));
        auto analyst = OpenPages(OnePage("/Annots [20 0 R]", withAnnotation));
        TPDFStreamDecoder decoder(&analyst->Objects());
        // Takes the page's number, not the annotation's. The child it gives is the appearance
        // form, hence number 10 below and not 20.
        TPageResource& shown = decoder.DecodeAnnotations(3);
        ASSERT_EQ(shown.ChildCount(), 1);
        EXPECT_EQ(shown.GetChild(0).FObjectNumber, 10);
        EXPECT_EQ(EntriesOf(shown.GetChild(0).FResource->FFonts), (Entries{{"/F1", 5}}));
    }
}

TEST(PageDecoder, ResourcesTheWalkFoundGiveWhatTheWholePageGives) {
    // The listing decodes each page from where the walk of the page tree
    // found its "/Resources", where it could tell the value alone gives
    // what the page's dictionary gives: the same lists, the same keys for
    // fonts written in place, the same forms.
    const std::vector<std::pair<int, std::string>> objects = {
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /FP 6 0 R >> >> >>"},
        {4, "<< /Font << /F1 5 0 R /F2 " + std::string(kFont) + " >> /XObject << /Fm 7 0 R >> >>"},
        {5, kFont},
        {6, kFont},
        {7, Form("/Resources << /Font << /F3 6 0 R >> >>")},
        {8, "<< /Type /Annot /Subtype /Text >>"}};
    // The flag says whether the walk of the page tree is expected to hand over a position. It does
    // so for a null value and a repeated key too, but not where the only /Resources is nested, nor
    // where the page has /Annots. Object 2 offers the inherited font /FP, so wrongly falling back
    // to the parent, or failing to, changes the result.
    const struct {
        const char* name;
        std::string page;
        bool found;
    } cases[] = {
        {"in place", "/Resources << /Font << /F1 5 0 R /F2 " + std::string(kFont) + " >> /XObject << /Fm 7 0 R >> >>",
         true},
        {"by reference", "/Resources 4 0 R /Contents 9 0 R", true},
        {"null", "/Resources null", true},
        {"written twice", "/Resources 4 0 R /MediaBox [0 0 1 1] /Resources << /Font << /F9 6 0 R >> >>", true},
        {"written twice, the second without a value", "/Resources 4 0 R /Resources", true},
        {"escaped", "/R#65sources 4 0 R", true},
        {"after a comment", "/Resources %c\n4 0 R", true},
        {"nested ones only", "/PieceInfo << /Resources 4 0 R >>", false},
        {"with annotations", "/Resources 4 0 R /Annots [8 0 R]", false},
    };
    // Writes a record as one line of text: fonts, then XObjects, then the fonts of each child,
    // with a bar after each list. A page with font /F1 at 5, form /Fm at 7 and that form's /F3 at
    // 6 gives "/F1=5 | /Fm=7 | /F3=6 | ". The bars keep an entry that moved to another list from
    // going unnoticed.
    auto show = [](const TPageResource& page) {
        std::string out;
        auto list = [&](const TPDFResourceList& l) {
            for (const auto& [name, number] : EntriesOf(l)) out += name + "=" + std::to_string(number) + " ";
            out += "| ";
        };
        list(page.FFonts);
        list(page.FXObjects);
        for (int32_t c = 0; c < page.ChildCount(); ++c) list(page.GetChild(c).FResource->FFonts);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(3, "<< /Type /Page /Parent 2 0 R " + c.page + " >>");
        for (const auto& [num, body] : objects) b.Obj(num, body);
        b.Xref("/Root 1 0 R");
        const std::string pdf = b.Build();
        auto analyst = OpenPages(pdf);
        std::vector<int32_t> pages;
        std::vector<TPDFPageTree::TPageResourcesAt> at;
        // Fills two lists side by side, at[i] belonging to pages[i]; the size check below guards
        // the use of at[0].
        analyst->Pages().GetPageList(&pages, nullptr, &at);
        ASSERT_EQ(pages, std::vector<int32_t>{3});
        ASSERT_EQ(at.size(), 1u);
        // kReadPageWhole is the value that stands for no position, so the page's dictionary has to
        // be read in full.
        EXPECT_EQ(at[0] != TPDFPageTree::kReadPageWhole, c.found);
        TPDFStreamDecoder decoder(&analyst->Objects());
        // The position goes in whether or not one was found. With kReadPageWhole the call must
        // still agree with the plain one below, so both outcomes of the walk are compared.
        const std::string found = show(decoder.DecodePage(3, at[0]));
        const TPageResource& annotated = decoder.DecodeAnnotations(3);
        // A second analyst and decoder on the same bytes, so the expected result cannot lean on
        // anything the first pair has already read or numbered.
        auto whole = OpenPages(pdf);
        TPDFStreamDecoder wholeDecoder(&whole->Objects());
        EXPECT_EQ(found, show(wholeDecoder.DecodePage(3)));
        // Annotations are decoded after the page in both decoders; starting from the found
        // position must not change how many children they give.
        EXPECT_EQ(annotated.ChildCount(), wholeDecoder.DecodeAnnotations(3).ChildCount());
    }
}
