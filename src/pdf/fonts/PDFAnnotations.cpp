// Fonts that only annotations use: a form field's appearance is a form
// drawn with the page, so its fonts print like the page's own. The walk
// reads each annotation's /AP and hands every appearance stream to the
// same form expansion a page's forms go through.

#include <optional>
#include <string_view>

#include "fonts/PDFStreamDecoder.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFParser.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// /AP, its /N /R /D entries, a state dictionary under one of them: three
// levels hold every appearance; one more allows a dictionary by reference.
constexpr int32_t kMaxAppearanceDepth = 4;

}  // namespace

void TPDFStreamDecoder::CollectAppearances(const TPDFObject& value, int32_t depth, std::vector<int32_t>& forms,
                                           std::unordered_set<int32_t>& seen) {
    if (value.IsDictionary()) {
        if (depth >= kMaxAppearanceDepth) return;
        for (const auto& entry : value.Entries()) CollectAppearances(entry.second, depth + 1, forms, seen);
        return;
    }
    if (!value.IsReference()) return;
    const int32_t n = value.ObjectNumber();
    // Each object is looked at once per page: many states naming the same
    // stream, or dictionaries naming each other, cost nothing more.
    if (!FObjects.HasOffset(n) || !seen.insert(n).second) return;
    if (GetXObjectSubtype(n) == "/Form"sv) {
        forms.push_back(n);
    } else if (depth < kMaxAppearanceDepth) {
        if (const std::optional<TPDFObject> dict = ReadDictionaryObject(n))
            CollectAppearances(*dict, depth + 1, forms, seen);
    }
}

TPageResource& TPDFStreamDecoder::DecodeAnnotations(int32_t pageObjectNumber) {
    FObjects.CheckObjectNumber(pageObjectNumber);
    TPageResource& res = FPages.Add();
    if (!FObjects.HasOffset(pageObjectNumber)) return res;
    FPageEntryCount = 0;
    BeginChildren();
    TStream& s = *FObjects.Stream();
    TPositionKeeper keep(s);
    // The page's dictionary as DecodePage read it, when it was the last
    // one decoded; a run lists a page's annotations right after the page.
    static const TKeySet kPageKeys = {"/Annots"};
    std::optional<TPDFObject> page;
    if (FAnnotsPage != pageObjectNumber) page = ReadDictionaryObject(pageObjectNumber, &kPageKeys);
    // "/Annots": an array of references, or one naming such an array (or,
    // written wrongly, the single annotation itself). An annotation may
    // also be written in place in the array, as its dictionary: its
    // appearances are read from there.
    const TPDFObject& list = FAnnotsPage == pageObjectNumber ? FAnnots
                             : page                          ? page->Get("/Annots")
                                                             : TPDFObject::Null();
    std::optional<TIndirectObject> array;
    int32_t single = -1;
    if (list.IsReference() && FObjects.HasOffset(list.ObjectNumber())) {
        try {
            array = FObjects.ReadObject(list.ObjectNumber());
        } catch (const Exception&) {
        }
        if (!array || !array->Value.IsArray()) single = list.ObjectNumber();
    }
    const TPDFObject& items = array && array->Value.IsArray() ? array->Value : list;
    std::vector<int32_t> forms;
    std::unordered_set<int32_t> seen;
    // The annotation's own "/AP": one kept in an application's private
    // dictionary inside it draws nothing.
    auto fromObject = [&](int32_t annotation) {
        static const TKeySet kAnnotationKeys = {"/AP"};
        if (!FObjects.HasOffset(annotation) || !seen.insert(annotation).second) return;
        if (const std::optional<TPDFObject> dict = ReadDictionaryObject(annotation, &kAnnotationKeys))
            CollectAppearances(dict->Get("/AP"), 0, forms, seen);
    };
    if (single >= 0) {
        fromObject(single);
    } else if (items.IsArray()) {
        for (const TPDFObject& item : items.Items()) {
            if (item.IsReference())
                fromObject(item.ObjectNumber());
            else if (item.IsDictionary())
                CollectAppearances(item.Get("/AP"), 0, forms, seen);
        }
    }
    for (const int32_t form : forms) AddFormResources(res, "/AP", form);
    keep.Restore();
    return res;
}

TPageResource& TPDFStreamDecoder::DecodeFormDefaults() {
    TPageResource& res = FPages.Add();
    const int32_t root = FObjects.RootID();
    if (!FObjects.HasOffset(root)) return res;
    TStream& s = *FObjects.Stream();
    TPositionKeeper keep(s);
    static const TKeySet kCatalogKeys = {"/AcroForm"}, kFormKeys = {"/DR"};
    const std::optional<TPDFObject> catalog = ReadDictionaryObject(root, &kCatalogKeys);
    if (catalog) {
        const TPDFObject& form = catalog->Get("/AcroForm");
        std::optional<TPDFObject> referenced;
        if (form.IsReference()) referenced = ReadDictionaryObject(form.ObjectNumber(), &kFormKeys);
        const TPDFObject& dict = referenced ? *referenced : form;
        if (dict.IsDictionary() && dict.Has("/DR")) {
            FPageEntryCount = 0;
            ReadResourcesValue(dict.Get("/DR"), res, referenced ? form.ObjectNumber() : root);
            CountEntries(res);
        }
    }
    keep.Restore();
    return res;
}

}  // namespace pq
