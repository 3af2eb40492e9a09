#include <gtest/gtest.h>

#include <cstdio>

#include "fonts/PDFQuarrier.h"
#include "fonts/PDFStreamDecoder.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;

namespace {

std::string Formatted(const char* format, int value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

template <typename E, typename F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return "<no exception>";
}

std::unique_ptr<TPDFFontResource> Font(const std::string& name, int32_t n, const std::string& cmap = "",
                                       bool error = false) {
    auto f = std::make_unique<TPDFFontResource>(name, n);
    f->FFontType = "Type0";
    f->FBaseFont = "Base" + name;
    f->FEncoding = "Identity-H";
    f->FEmbedded = true;
    f->FFontFileID = n + 1;
    f->FError = error;
    if (!cmap.empty()) f->FCMap = std::make_shared<TMemoryStream>(cmap);
    return f;
}

}  // namespace

TEST(ResourceList, KeepsEntriesInOrderAndChecksIndexes) {
    TPDFResourceList list;
    list.Add("/F1", 5);
    list.AddText("/F1", "7");
    list.AddText("/F2", "x7");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetName(0), "/F1");
    EXPECT_EQ(list.GetName(1), "/F1");
    EXPECT_EQ(list.GetObjectNumber(0), 5);
    EXPECT_EQ(list.GetObjectNumber(1), 7);
    EXPECT_EQ(list.GetName(2), "/F2");
    EXPECT_EQ(list.GetObjectNumber(2), -1);

    for (int index : {-1, 3, 1000}) {
        const std::string expected = Formatted(kMsgResourceIndexFmt, index);
        EXPECT_EQ(MessageOf<Exception>([&] { list.GetName(index); }), expected);
        EXPECT_EQ(MessageOf<Exception>([&] { list.GetObjectNumber(index); }), expected);
    }
    EXPECT_EQ(Formatted(kMsgResourceIndexFmt, 3),
              "Index\x92l\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81"
              "B[ 3 ]");
}

TEST(PageResource, HoldsSevenListsAndTheFormsOfThePage) {
    TPageResourceList pages;
    TPageResource& page = pages.Add();
    for (const TPDFResourceList* l : {&page.FFonts, &page.FXObjects, &page.FColorSpaces, &page.FExtGStates,
                                      &page.FPatterns, &page.FProperties, &page.FShadings})
        EXPECT_EQ(l->Count(), 0);
    EXPECT_EQ(page.ChildCount(), 0);

    page.FFonts.Add("/F1", 10);
    TPageChildResourceList& form = page.AddChild("/Fm0", 20);
    form.FResource->FFonts.Add("/F9", 30);
    page.AddChild("/Fm1", 21);
    EXPECT_EQ(&page.GetChild(0), &form);
    EXPECT_EQ(page.GetChild(1).FName, "/Fm1");
    EXPECT_EQ(page.GetChild(1).FObjectNumber, 21);
    EXPECT_EQ(page.GetChild(1).FResource->FFonts.Count(), 0);
    EXPECT_EQ(form.FResource->ChildCount(), 0);

    // The walk of the listing run: the page's fonts, then each form's.
    std::vector<std::pair<std::string, int32_t>> fonts;
    for (int32_t i = 0; i < page.FFonts.Count(); ++i)
        fonts.emplace_back(page.FFonts.GetName(i), page.FFonts.GetObjectNumber(i));
    for (int32_t j = 0; j < page.ChildCount(); ++j) {
        const TPDFResourceList& f = page.GetChild(j).FResource->FFonts;
        for (int32_t i = 0; i < f.Count(); ++i) fonts.emplace_back(f.GetName(i), f.GetObjectNumber(i));
    }
    EXPECT_EQ(fonts, (std::vector<std::pair<std::string, int32_t>>{{"/F1", 10}, {"/F9", 30}}));

    for (int index : {-1, 2})
        EXPECT_EQ(MessageOf<EListError>([&] { page.GetChild(index); }), Formatted(kMsgListIndexFmt, index));
    EXPECT_EQ(pages.Count(), 1);
}

TEST(FontResource, StartsUnknown) {
    const TPDFFontResource f("/F1", 12);
    EXPECT_EQ(f.FName, "/F1");
    EXPECT_EQ(f.FObjectNumber, 12);
    EXPECT_EQ(f.FFontType, "???");
    EXPECT_EQ(f.FBaseFont, "???");
    EXPECT_EQ(f.FEncoding, "???");
    EXPECT_FALSE(f.FEmbedded);
    EXPECT_EQ(f.FFontFileID, -1);
    EXPECT_FALSE(f.FError);
    EXPECT_FALSE(f.HasCMap());
}

TEST(FontResource, AssignCopiesAllButAnErroneousSource) {
    auto source = Font("/F1", 12, "\n\nbegincmap");
    auto target = Font("/F7", 70, "\n\nold");
    target->FError = true;
    target->Assign(*source);
    EXPECT_EQ(target->FName, "/F1");
    EXPECT_EQ(target->FObjectNumber, 12);
    EXPECT_EQ(target->FFontType, "Type0");
    EXPECT_EQ(target->FBaseFont, "Base/F1");
    EXPECT_EQ(target->FEncoding, "Identity-H");
    EXPECT_TRUE(target->FEmbedded);
    EXPECT_EQ(target->FFontFileID, 13);
    EXPECT_FALSE(target->FError);
    ASSERT_TRUE(target->HasCMap());
    EXPECT_EQ(target->FCMap->Data(), "\n\nbegincmap");
    EXPECT_EQ(source->FCMap->Position(), source->FCMap->Size());

    // Freeing either record leaves the other's CMap intact.
    source.reset();
    EXPECT_EQ(target->FCMap->Data(), "\n\nbegincmap");
    auto copy = std::make_unique<TPDFFontResource>("x", 1);
    copy->Assign(*target);
    target.reset();
    EXPECT_EQ(copy->FCMap->Data(), "\n\nbegincmap");

    // A source without a CMap takes the target's away.
    copy->Assign(*Font("/F2", 3));
    EXPECT_FALSE(copy->HasCMap());

    // An erroneous source only marks the target.
    auto kept = Font("/F5", 50, "\n\nkeep");
    kept->Assign(*Font("/F6", 60, "\n\nother", true));
    EXPECT_TRUE(kept->FError);
    EXPECT_EQ(kept->FName, "/F5");
    EXPECT_EQ(kept->FObjectNumber, 50);
    EXPECT_EQ(kept->FBaseFont, "Base/F5");
    EXPECT_EQ(kept->FCMap->Data(), "\n\nkeep");
}

TEST(FontResourceList, FindCopyCopiesTheFirstEntryWithTheNumber) {
    TPDFFontResourceList list;
    EXPECT_EQ(list.FindCopy(5), nullptr);
    EXPECT_EQ(list.Add(Font("/F1", 5, "\n\ncmap")), 0);
    EXPECT_EQ(list.Add(Font("/F2", 5)), 1);
    EXPECT_EQ(list.Add(Font("/F3", 6, "", true)), 2);

    auto copy = list.FindCopy(5);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FName, "/F1");  // the name of the entry copied, not of the later reference
    EXPECT_EQ(copy->FCMap->Data(), "\n\ncmap");
    list.Add(std::move(copy));

    // A copy of an erroneous entry keeps its construction values.
    auto error = list.FindCopy(6);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->FError);
    EXPECT_EQ(error->FName, "Error");
    EXPECT_EQ(error->FObjectNumber, -1);
    EXPECT_EQ(error->FFontType, "???");
    EXPECT_FALSE(error->FEmbedded);
    EXPECT_EQ(error->FFontFileID, -1);
    EXPECT_FALSE(error->HasCMap());

    EXPECT_EQ(list.FindCopy(7), nullptr);
    EXPECT_EQ(list.FindCopy(-1), nullptr);
    EXPECT_EQ(list.Count(), 4);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FindCopy(5), nullptr);
    list.Add(Font("/G1", 6));
    EXPECT_EQ(list.FindCopy(6)->FName, "/G1");
    EXPECT_EQ(list.FindCopy(5), nullptr);
}

TEST(FontResourceList, FindCopyAmongManyEntries) {
    TPDFFontResourceList list;
    for (int i = 0; i < 3000; ++i) {
        list.Add(Font("/F" + std::to_string(i), i % 700));
        if (i % 250 == 0) {
            // Lookups between additions see every entry added so far.
            const int n = (i * 7) % 700;
            auto copy = list.FindCopy(n);
            if (n <= i)
                EXPECT_EQ(copy->FName, "/F" + std::to_string(n)) << i;
            else
                EXPECT_EQ(copy, nullptr) << i;
        }
    }
    for (int n : {0, 1, 350, 699}) EXPECT_EQ(list.FindCopy(n)->FName, "/F" + std::to_string(n));
    // Entries put into the list directly are found as well.
    list.FList.push_back(Font("/Direct", 5000));
    EXPECT_EQ(list.FindCopy(5000)->FName, "/Direct");
}
