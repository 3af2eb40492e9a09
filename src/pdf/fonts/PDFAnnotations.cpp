/*
 * Walks from a page's annotation list down to the form XObjects that draw the annotations, and
 * separately looks up the interactive form's default resources. FormsOf resolves the list,
 * FromObject reads an annotation kept as its own object, and Collect descends the "/AP" value,
 * adding form numbers to FForms. FromObject and Collect share FSeen, so an object number is
 * followed once.
 */
#include "fonts/PDFAnnotations.h"

#include <utility>

#include "fonts/PDFResources.h"
#include "syntax/Exceptions.h"

namespace pq {

namespace {

// /AP, its /N /R /D entries, a state dictionary under one of them: three
// levels hold every appearance; one more allows a dictionary by reference.
constexpr int32_t kMaxAppearanceDepth = 4;

}  // namespace

TAnnotationAppearances::TAnnotationAppearances(TPDFObjectSource& objects, std::function<bool(int32_t)> isForm)
    : FObjects(objects), FIsForm(std::move(isForm)) {}

// Depth grows at a dictionary's entries and again at a followed reference. With "/AP" and "/N"
// both references, the values run 0, 1, 2, 3, and a state's stream is met at 4: a form is still
// recorded there, but no dictionary is opened.
void TAnnotationAppearances::Collect(const TPDFObject& value, int32_t depth) {
    if (value.IsDictionary()) {
        if (depth >= kMaxAppearanceDepth) return;
        for (const auto& entry : value.Entries()) Collect(entry.second, depth + 1);
        return;
    }
    if (!value.IsReference()) return;
    const int32_t n = value.ObjectNumber();
    // Marked before it is read, so a dictionary that names itself ends here on the second visit.
    if (!FObjects.HasOffset(n) || !FSeen.insert(n).second) return;
    if (FIsForm(n)) {
        FForms.push_back(n);
    } else if (depth < kMaxAppearanceDepth) {
        if (const std::optional<TPDFObject> dict = ReadDictionaryObject(FObjects, n)) Collect(*dict, depth + 1);
    }
}

// The annotation's own "/AP": one kept in an application's private
// dictionary inside it draws nothing.
void TAnnotationAppearances::FromObject(int32_t annotation) {
    static const TKeySet kAnnotationKeys = {"/AP"};
    if (!FObjects.HasOffset(annotation) || !FSeen.insert(annotation).second) return;
    if (const std::optional<TPDFObject> dict = ReadDictionaryObject(FObjects, annotation, &kAnnotationKeys))
        Collect(dict->Get("/AP"), 0);
}

std::vector<int32_t> TAnnotationAppearances::FormsOf(const TPDFObject& annots) {
    std::optional<TIndirectObject> array;
    int32_t single = -1;
    if (annots.IsReference() && FObjects.HasOffset(annots.ObjectNumber())) {
        try {
            array = FObjects.ReadObject(annots.ObjectNumber());
        } catch (const Exception&) {
        }
        // An object that failed to read or holds no array is tried as one annotation.
        if (!array || !array->Value.IsArray()) single = annots.ObjectNumber();
    }
    // A reference without an offset stays the value here; being no array, it yields an empty
    // result.
    const TPDFObject& items = array && array->Value.IsArray() ? array->Value : annots;
    if (single >= 0) {
        FromObject(single);
    } else if (items.IsArray()) {
        for (const TPDFObject& item : items.Items()) {
            if (item.IsReference())
                FromObject(item.ObjectNumber());
            else if (item.IsDictionary())
                Collect(item.Get("/AP"), 0);
        }
    }
    // FSeen stays filled, so a second call would pass over whatever this one met.
    return std::move(FForms);
}

std::optional<TPDFObject> FormDefaultResources(TPDFObjectSource& objects, int32_t& holder) {
    holder = objects.RootID();
    if (!objects.HasOffset(holder)) return std::nullopt;
    static const TKeySet kCatalogKeys = {"/AcroForm"}, kFormKeys = {"/DR"};
    const std::optional<TPDFObject> catalog = ReadDictionaryObject(objects, holder, &kCatalogKeys);
    if (!catalog) return std::nullopt;
    const TPDFObject& form = catalog->Get("/AcroForm");
    std::optional<TPDFObject> referenced;
    if (form.IsReference()) referenced = ReadDictionaryObject(objects, form.ObjectNumber(), &kFormKeys);
    // If the referenced form could not be read, this is the bare reference, which the dictionary
    // test below turns away.
    const TPDFObject& dict = referenced ? *referenced : form;
    if (!dict.IsDictionary() || !dict.Has("/DR")) return std::nullopt;
    // With "/AcroForm 12 0 R" holder becomes 12; a form written in the catalog leaves it at the
    // root's number.
    if (referenced) holder = form.ObjectNumber();
    return dict.Get("/DR");
}

}  // namespace pq
