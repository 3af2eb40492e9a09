#pragma once
// Fonts that only annotations use: a form field's appearance is a form
// drawn with the page, so its fonts print like the page's own. These
// readers find the appearance streams of a page's annotations and the
// interactive form's default resources; the page decoder expands what they
// find like a page's own forms and resources.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "objects/PDFObjectSource.h"
#include "syntax/PDFObject.h"

namespace pq {

// The forms an "/Annots" value draws: each annotation's appearance streams
// (/AP /N, /R and /D, check boxes' state dictionaries included), in the
// order met, each once however many states or annotations name it.
class TAnnotationAppearances {
public:
    // isForm tells whether object n is a form XObject: the page decoder
    // answers it from the subtypes it remembers for the whole run.
    TAnnotationAppearances(TPDFObjectSource& objects, std::function<bool(int32_t)> isForm);

    // annots: a page's "/Annots" value, an array of references or one
    // naming such an array (or, written wrongly, the single annotation
    // itself); an annotation may be written in place in the array. Once
    // for each reader: the forms are handed over.
    std::vector<int32_t> FormsOf(const TPDFObject& annots);

private:
    TPDFObjectSource& FObjects;
    std::function<bool(int32_t)> FIsForm;
    std::vector<int32_t> FForms;
    // Every object looked at: many states naming the same stream, or
    // dictionaries naming each other, cost nothing more.
    std::unordered_set<int32_t> FSeen;
    void FromObject(int32_t annotation);
    // An appearance value: a form, or a dictionary of them (possibly by
    // reference), down to depth levels.
    void Collect(const TPDFObject& value, int32_t depth);
};

// The default resources (/DR) of the catalog's interactive form; none when
// the document has none. holder receives the object that holds the value,
// which names the fonts written in place there.
std::optional<TPDFObject> FormDefaultResources(TPDFObjectSource& objects, int32_t& holder);

}  // namespace pq
