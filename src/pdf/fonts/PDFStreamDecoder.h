#pragma once
// TPDFStreamDecoder, which fills the page resource records (fonts/PDFResources.h)
// from a page's own or inherited resources and from the forms the page draws.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/PDFPageTree.h"
#include "fonts/PDFResources.h"
#include "objects/PDFFilter.h"
#include "objects/PDFObjectSource.h"
#include "objects/PDFStreamData.h"
#include "syntax/PDFObject.h"
#include "syntax/Stream.h"

namespace pq {

// --- Page resource decoder -------------------------------------------------

class TPDFStreamDecoder {
public:
    // Raises for a missing source, or one whose open failed or whose
    // encryption it could not undo.
    explicit TPDFStreamDecoder(TPDFObjectSource* objects);

    // The record stays owned by the decoder until it is destroyed. Each
    // form the page draws is one child, however many paths reach it: the
    // fonts of a form are the form's references, once per page, as the
    // page's own fonts are once per page however often it shows them.
    // resourcesAt: where the walk of the page tree found the page's
    // resources (TPDFPageTree::GetPageList).
    TPageResource& DecodePage(int32_t pageObjectNumber,
                              TPDFPageTree::TPageResourcesAt resourcesAt = TPDFPageTree::kReadPageWhole);
    // With it on, the children also hold the resources of tiling patterns,
    // Type 3 fonts and soft masks' groups (marked FVia), and what those
    // draw in turn. Off keeps the classic walk of forms alone.
    void SetInnerResources(bool on) { FInner = on; }
    // Frees the page records made so far, which callers must no longer
    // use: a run done with each page before the next keeps its memory
    // from growing with the page count.
    void ReleasePages();
    // The appearance streams of the page's annotations (/AP /N, /R and /D,
    // check boxes' state dictionaries included) as forms: each one and the
    // forms it draws are children of the record, which lives like a page's.
    TPageResource& DecodeAnnotations(int32_t pageObjectNumber);
    // The default resources (/DR) of the catalog's AcroForm, empty when the
    // document has none.
    TPageResource& DecodeFormDefaults();

private:
    TPDFObjectSource& FObjects;
    TPageResourceList FPages;

    // The steps of DecodePage; each leaves the object source's stream where
    // it found it.
    // ReadDictionaryObject of fonts/PDFResources.h on the decoder's source.
    std::optional<TPDFObject> ReadDictionaryObject(int32_t n, const TKeySet* keys = nullptr) {
        return pq::ReadDictionaryObject(FObjects, n, keys);
    }
    // holder: the object the value was read from, which with the places
    // inside it names each font written in place.
    void ReadResourceDict(const TPDFObject& dict, TPageResource& res, int32_t holder);
    void ReadResourceCategory(const TPDFObject& value, TPDFResourceList& list, int32_t holder, int32_t slot,
                              bool fonts);
    void InheritResources(int32_t n, TPageResource& res);
    std::string GetXObjectSubtype(int32_t n);
    // resources: the value of a holder written in place (a Type 3 font
    // inside a resource dictionary), whose key n is then no object number;
    // null to read object n's own.
    void ReadFormResources(int32_t n, TPageResource& res, const TPDFObject* resources = nullptr);
    void AddFormResources(TPageResource& page, const std::string& name, int32_t n, TFontVia via = TFontVia::None,
                          const TPDFObject* resources = nullptr);
    // A Type 3 font whose glyphs draw with resources of their own.
    static bool DrawsWithResources(const TPDFObject& font);
    // The children that a record's lists name: forms, and with FInner the
    // patterns, Type 3 fonts and soft masks' groups.
    void AddChildrenOf(TPageResource& page, const TPageResource& own, TFontVia via);
    // Starts the walk of one page's or one annotation set's children.
    void BeginChildren();
    // The object whose resources an entry brings in by the given way, or
    // -1: a tiling pattern itself, a Type 3 font itself, the group of a
    // graphics state's soft mask. Remembered per object.
    int32_t InnerObject(TFontVia via, int32_t n);
    int32_t ReadInnerObject(TFontVia via, int32_t n);

    // What a page and the nodes it inherits from share. Returns true when
    // node n has "/Resources"; parent is its valid "/Parent", else -1.
    // annots, when given, receives the node's "/Annots" value.
    bool ReadNodeResources(int32_t n, TPageResource& res, int32_t& parent, TPDFObject* annots = nullptr);
    // The "/Annots" value of the page DecodePage read last (FAnnotsPage,
    // -1: none), so that the annotations of a page cost no second parse of
    // its dictionary.
    TPDFObject FAnnots;
    int32_t FAnnotsPage = -1;
    // Reads a "/Resources" value (a dictionary or a reference) into res;
    // holder is the object that holds the value.
    void ReadResourcesValue(const TPDFObject& value, TPageResource& res, int32_t holder);
    // The key of the font dictionary written at entry of the category at
    // slot (-1: the category is an object of its own) of object holder:
    // the same place gives the same key however often it is read.
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> FDirectKeys;
    int32_t DirectKey(int32_t holder, int32_t slot, int32_t entry);

    // The form expansion of the page being decoded: the forms on the
    // current path (a form met again there is a cycle) and the number of
    // children attached so far.
    std::vector<int32_t> FFormPath;
    int32_t FFormCount = 0;
    // Every object expanded for the page so far: one reached again, along
    // another path or around a cycle, adds nothing, so the work follows
    // the distinct forms, not the paths to them.
    std::unordered_set<int32_t> FFormsSeen;
    bool FInner = false;
    std::unordered_map<int32_t, int32_t> FInnerObjects[kFontViaCount];
    // Entries held by the page being decoded.
    int64_t FPageEntryCount = 0;
    // Adds the entries of a filled record to the counts; raises when a page
    // holds, or the run lists, more than any real document.
    void CountEntries(const TPageResource& res);
    // What InheritResources added for each node it started from, what
    // ReadFormResources found for each form and the subtype of each
    // XObject asked about: each depends on the object alone, and a run
    // meets the same ones on page after page.
    std::unordered_map<int32_t, std::unique_ptr<TPageResource>> FInherited;
    std::unordered_map<int32_t, std::unique_ptr<TPageResource>> FFormResources;
    std::unordered_map<int32_t, std::string> FSubtypes;
    std::string ReadXObjectSubtype(int32_t n);
    void ScanFormResources(int32_t n, TPageResource& res);
};

}  // namespace pq
