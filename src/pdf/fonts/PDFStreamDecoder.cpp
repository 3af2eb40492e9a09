#include "fonts/PDFStreamDecoder.h"

#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "fonts/PDFAnnotations.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFParser.h"
#include "syntax/Texts.h"

namespace pq {

// Tokens are compared with view literals: the lengths are compared first,
// and only a token of the right length reaches a byte comparison.
using namespace std::string_view_literals;

namespace {

// Distinct forms one page draws; real pages attach a few dozen at most.
constexpr int32_t kMaxFormsPerPage = 65536;
// Forms nest a few levels in practice; the bound keeps a hostile chain of
// distinct forms from exhausting the stack.
constexpr size_t kMaxFormDepth = 256;
// Entries of all categories one page holds, its forms' included: each form
// use copies the form's lists, so forms with thousands of entries used
// thousands of times would fill the memory with a single page. Real pages
// hold a few dozen.
constexpr int64_t kMaxEntriesPerPage = int64_t{1} << 20;

// The keys of a resources dictionary the decoder reads; the values of any
// other (a page's /ProcSet) are passed over, not built.
const TKeySet kCategoryKeys = {"/Font", "/XObject", "/ColorSpace", "/ExtGState", "/Pattern", "/Properties", "/Shading"};

// Appends the seven category lists of from to those of to.
void CopyResourceLists(const TPageResource& from, TPageResource& to) {
    TPDFResourceList TPageResource::*const lists[] = {&TPageResource::FFonts,       &TPageResource::FXObjects,
                                                      &TPageResource::FColorSpaces, &TPageResource::FExtGStates,
                                                      &TPageResource::FPatterns,    &TPageResource::FProperties,
                                                      &TPageResource::FShadings};
    for (const auto list : lists) {
        const TPDFResourceList& source = from.*list;
        TPDFResourceList& target = to.*list;
        for (const auto& entry : source.FList)
            target.Add(entry->FName, entry->FObjectNumber).FDictionary = entry->FDictionary;
    }
}

}  // namespace

TPDFStreamDecoder::TPDFStreamDecoder(TPDFObjectSource* objects) : FObjects(TPDFObjectSource::Readable(objects)) {}

TPageResource& TPDFStreamDecoder::DecodePage(int32_t pageObjectNumber, TPDFPageTree::TPageResourcesAt resourcesAt) {
    FObjects.CheckObjectNumber(pageObjectNumber);
    TPageResource& res = FPages.Add();
    FPageEntryCount = 0;
    FAnnotsPage = -1;
    TStream& s = *FObjects.Stream();
    TPositionKeeper keep(s);
    if (FObjects.HasOffset(pageObjectNumber)) {
        int32_t parent = -1;
        bool own = true;
        if (resourcesAt != TPDFPageTree::kReadPageWhole) {
            // The walk read the page and found its resources there, and no
            // annotations: the value alone is read, as the dictionary's
            // read would have built it.
            FAnnots = TPDFObject();
            s.SetPosition(FObjects.Table().Offset(pageObjectNumber) + resourcesAt);
            TPDFParser parser(s);
            parser.KeepOnly(&kCategoryKeys);
            ReadResourcesValue(parser.ReadValue(), res, pageObjectNumber);
        } else {
            own = ReadNodeResources(pageObjectNumber, res, parent, &FAnnots);
        }
        FAnnotsPage = pageObjectNumber;
        if (!own && parent != -1) InheritResources(parent, res);
        CountEntries(res);
        BeginChildren();
        AddChildrenOf(res, res, TFontVia::None);
    }
    keep.Restore();
    return res;
}

void TPDFStreamDecoder::ReleasePages() { FPages.FList.clear(); }

bool TPDFStreamDecoder::ReadNodeResources(int32_t n, TPageResource& res, int32_t& parent, TPDFObject* annots) {
    parent = -1;
    static const TKeySet kNodeKeys = {"/Resources", "/Parent"};
    static const TKeySet kPageKeys = {"/Resources", "/Parent", "/Annots"};
    const std::optional<TPDFObject> node = ReadDictionaryObject(n, annots ? &kPageKeys : &kNodeKeys);
    if (annots) *annots = node ? node->Get("/Annots") : TPDFObject::Null();
    if (!node) return false;
    // Keys of the node's own dictionary only: a "/Resources" kept in a
    // nested one (an application's private data) belongs to no page.
    if (node->Has("/Resources")) {
        ReadResourcesValue(node->Get("/Resources"), res, n);
        return true;
    }
    const TPDFObject& up = node->Get("/Parent");
    if (up.IsReference() && FObjects.IsValidObjectNumber(up.ObjectNumber())) parent = up.ObjectNumber();
    return false;
}

void TPDFStreamDecoder::ReadResourcesValue(const TPDFObject& value, TPageResource& res, int32_t holder) {
    if (value.IsDictionary()) {
        ReadResourceDict(value, res, holder);
    } else if (value.IsReference() && FObjects.IsValidObjectNumber(value.ObjectNumber())) {
        if (const std::optional<TPDFObject> dict = ReadDictionaryObject(value.ObjectNumber(), &kCategoryKeys))
            ReadResourceDict(*dict, res, value.ObjectNumber());
    }
}

void TPDFStreamDecoder::InheritResources(int32_t n, TPageResource& res) {
    // Every page under a node without resources of its own walks up from
    // it to the same ancestor, and that ancestor is often the node whose
    // "/Kids" lists every page: read again for each page, it made the run
    // grow with the square of the page count. What a walk from n adds
    // depends on n alone, so it is kept after the first walk. res is empty
    // here: the page itself has no "/Resources".
    const auto known = FInherited.find(n);
    if (known != FInherited.end()) {
        CopyResourceLists(*known->second, res);
        return;
    }
    const int32_t start = n;
    // The walk up "/Parent" as a loop: a node met twice means the chain
    // comes back on itself without "/Resources", so nothing is inherited.
    std::unordered_set<int32_t> seen;
    while (n != -1 && FObjects.HasOffset(n) && seen.insert(n).second) {
        int32_t parent = -1;
        if (ReadNodeResources(n, res, parent)) break;
        n = parent;
    }
    auto kept = std::make_unique<TPageResource>();
    CopyResourceLists(res, *kept);
    FInherited.emplace(start, std::move(kept));
}

void TPDFStreamDecoder::ReadResourceDict(const TPDFObject& dict, TPageResource& res, int32_t holder) {
    static constexpr std::pair<std::string_view, TPDFResourceList TPageResource::*> kCategories[] = {
        {"/Font"sv, &TPageResource::FFonts},
        {"/XObject"sv, &TPageResource::FXObjects},
        {"/ColorSpace"sv, &TPageResource::FColorSpaces},
        {"/ExtGState"sv, &TPageResource::FExtGStates},
        {"/Pattern"sv, &TPageResource::FPatterns},
        {"/Properties"sv, &TPageResource::FProperties},
        {"/Shading"sv, &TPageResource::FShadings}};
    // In the order of the file, a category written twice read twice, as
    // the lists always had them.
    const auto& entries = dict.Entries();
    for (size_t slot = 0; slot < entries.size(); ++slot) {
        const auto& [key, value] = entries[slot];
        const bool escaped = key.find('#') != std::string::npos;
        for (const auto& [category, list] : kCategories)
            if (escaped ? DecodeName(key) == category : std::string_view(key) == category)
                ReadResourceCategory(value, res.*list, holder, static_cast<int32_t>(slot),
                                     list == &TPageResource::FFonts);
    }
}

void TPDFStreamDecoder::ReadResourceCategory(const TPDFObject& value, TPDFResourceList& list, int32_t holder,
                                             int32_t slot, bool fonts) {
    if (value.IsReference()) {
        if (!FObjects.IsValidObjectNumber(value.ObjectNumber())) return;
        if (const std::optional<TPDFObject> dict = ReadDictionaryObject(value.ObjectNumber()))
            ReadResourceCategory(*dict, list, value.ObjectNumber(), -1, fonts);
        return;
    }
    if (!value.IsDictionary()) return;
    // An entry names its resource by reference; a font may also be written
    // in place, as its dictionary. Any other value is no object of the file
    // and is left out.
    const auto& entries = value.Entries();
    // Room for the entries at once; only in an empty list, since a list
    // filled from many categories must keep growing geometrically.
    if (list.FList.empty()) list.FList.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, entry] = entries[i];
        if (entry.IsReference() && FObjects.IsValidObjectNumber(entry.ObjectNumber())) {
            list.Add(name, entry.ObjectNumber());
        } else if (fonts && entry.IsDictionary()) {
            list.Add(name, DirectKey(holder, slot, static_cast<int32_t>(i))).FDictionary =
                std::make_shared<const TPDFObject>(entry);
        }
    }
}

int32_t TPDFStreamDecoder::DirectKey(int32_t holder, int32_t slot, int32_t entry) {
    const auto [it, added] =
        FDirectKeys.try_emplace({holder, slot, entry}, kFirstDirectKey - static_cast<int32_t>(FDirectKeys.size()));
    // Each key stands for a dictionary of the file, some bytes at least:
    // a file of gigabytes stays far from the end of the keys.
    if (added && FDirectKeys.size() > (size_t{1} << 30)) throw Exception(TErrorCode::TooManyResources);
    return it->second;
}

std::string TPDFStreamDecoder::GetXObjectSubtype(int32_t n) {
    // Pages drawing the same forms and images ask about the same objects
    // again and again; the answer depends on the object alone.
    const auto known = FSubtypes.find(n);
    if (known != FSubtypes.end()) return known->second;
    std::string result = ReadXObjectSubtype(n);
    FSubtypes.emplace(n, result);
    return result;
}

std::string TPDFStreamDecoder::ReadXObjectSubtype(int32_t n) {
    // The dictionary alone: the data after "stream" (an image's samples, a
    // form's content) says nothing of the kind. Without "/Subtype" the
    // first key only a form or only an image has tells.
    // The other keys' values are not wanted: only their names tell.
    static const TKeySet kSubtypeKeys = {"/Subtype"};
    const std::optional<TPDFObject> dict = ReadDictionaryObject(n, &kSubtypeKeys);
    if (!dict) return {};
    for (const auto& [written, value] : dict->Entries()) {
        const std::string& key = written.find('#') == std::string::npos ? written : DecodeName(written);
        if (key == "/Subtype") return value.IsName() ? value.Text() : std::string();
        if (key == "/Width" || key == "/Height" || key == "/BitsPerComponent") return "/Image";
        if (key == "/BBox" || key == "/FormType" || key == "/Matrix" || key == "/Resources") return "/Form";
    }
    return {};
}

void TPDFStreamDecoder::ReadFormResources(int32_t n, TPageResource& res, const TPDFObject* resources) {
    // A form drawn on many pages (a letterhead, a stamp) is read once; a
    // form without "/Resources" would otherwise have its whole content
    // stream scanned again on every page. res is the empty record of the
    // form's new child entry.
    const auto known = FFormResources.find(n);
    if (known != FFormResources.end()) {
        CopyResourceLists(*known->second, res);
        return;
    }
    if (resources)
        ReadResourcesValue(*resources, res, n);
    else
        ScanFormResources(n, res);
    auto kept = std::make_unique<TPageResource>();
    CopyResourceLists(res, *kept);
    FFormResources.emplace(n, std::move(kept));
}

void TPDFStreamDecoder::ScanFormResources(int32_t n, TPageResource& res) {
    // The form's own "/Resources"; a form without one lists nothing (its
    // content is never read for keys).
    static const TKeySet kFormKeys = {"/Resources"};
    if (const std::optional<TPDFObject> form = ReadDictionaryObject(n, &kFormKeys))
        ReadResourcesValue(form->Get("/Resources"), res, n);
}

void TPDFStreamDecoder::CountEntries(const TPageResource& res) {
    for (const TPDFResourceList* list : {&res.FFonts, &res.FXObjects, &res.FColorSpaces, &res.FExtGStates,
                                         &res.FPatterns, &res.FProperties, &res.FShadings})
        FPageEntryCount += list->Count();
    if (FPageEntryCount > kMaxEntriesPerPage) throw Exception(TErrorCode::TooManyResources);
}

void TPDFStreamDecoder::BeginChildren() {
    FFormPath.clear();
    FFormsSeen.clear();
    FFormCount = 0;
}

void TPDFStreamDecoder::AddChildrenOf(TPageResource& page, const TPageResource& own, TFontVia via) {
    // own stays in place while children are added: every record is held
    // through its own pointer, and adding a child changes no list.
    const auto each = [](const TPDFResourceList& list, auto&& visit) {
        const int32_t count = list.Count();
        for (int32_t i = 0; i < count; ++i) visit(list.GetName(i), list.GetObjectNumber(i));
    };
    each(own.FXObjects, [&](const std::string& name, int32_t n) {
        if (GetXObjectSubtype(n) == "/Form"sv) AddFormResources(page, name, n, via);
    });
    if (!FInner) return;
    // A form reached through a pattern is the pattern's: the innermost of
    // the ways names what holds the font.
    const auto inner = [&](const TPDFResourceList& list, TFontVia way) {
        each(list, [&](const std::string& name, int32_t n) {
            const int32_t target = InnerObject(way, n);
            if (target != -1) AddFormResources(page, name, target, way);
        });
    };
    inner(own.FPatterns, TFontVia::Pattern);
    // A Type 3 font written in place has no object to read: its own
    // dictionary holds the resources its glyphs draw with, and its key
    // names them as an object number names a form's.
    const TPDFResourceList& fonts = own.FFonts;
    for (int32_t i = 0; i < fonts.Count(); ++i) {
        const TPDFResource& entry = *fonts.FList[static_cast<size_t>(i)];
        if (entry.FDictionary) {
            if (DrawsWithResources(*entry.FDictionary))
                AddFormResources(page, entry.FName, entry.FObjectNumber, TFontVia::Type3,
                                 &entry.FDictionary->Get("/Resources"));
        } else {
            const int32_t target = InnerObject(TFontVia::Type3, entry.FObjectNumber);
            if (target != -1) AddFormResources(page, entry.FName, target, TFontVia::Type3);
        }
    }
    inner(own.FExtGStates, TFontVia::SoftMask);
}

bool TPDFStreamDecoder::DrawsWithResources(const TPDFObject& font) {
    const TPDFObject& subtype = font.Get("/Subtype");
    return subtype.IsName() && subtype.NameIs("/Type3") && font.Has("/Resources");
}

int32_t TPDFStreamDecoder::InnerObject(TFontVia via, int32_t n) {
    auto& known = FInnerObjects[static_cast<size_t>(via)];
    const auto found = known.find(n);
    if (found != known.end()) return found->second;
    const int32_t target = ReadInnerObject(via, n);
    known.emplace(n, target);
    return target;
}

int32_t TPDFStreamDecoder::ReadInnerObject(TFontVia via, int32_t n) {
    // Every font of the wider reading is asked about: one that does not
    // parse is the font decoder's to report on its row, not a fault that
    // costs the page; a pattern or graphics state that does not parse
    // paints nothing that can be listed.
    std::optional<TPDFObject> dict;
    try {
        dict = ReadDictionaryObject(n);
    } catch (const Exception&) {
        return -1;
    }
    if (!dict) return -1;
    switch (via) {
        case TFontVia::Pattern: {
            // A shading pattern paints no content of its own.
            const TPDFObject& type = dict->Get("/PatternType");
            return type.IsInteger() && type.IntegerValue() == 1 && dict->Has("/Resources") ? n : -1;
        }
        case TFontVia::Type3:
            return DrawsWithResources(*dict) ? n : -1;
        case TFontVia::SoftMask: {
            // "/SMask /None" or a mask dictionary, written in place or by
            // reference, whose "/G" is the group form.
            const TPDFObject& mask = dict->Get("/SMask");
            std::optional<TPDFObject> referenced;
            if (mask.IsReference() && FObjects.IsValidObjectNumber(mask.ObjectNumber())) {
                try {
                    referenced = ReadDictionaryObject(mask.ObjectNumber());
                } catch (const Exception&) {
                    return -1;
                }
            }
            const TPDFObject& value = referenced ? *referenced : mask;
            if (!value.IsDictionary()) return -1;
            const TPDFObject& group = value.Get("/G");
            if (!group.IsReference() || !FObjects.IsValidObjectNumber(group.ObjectNumber())) return -1;
            try {
                return GetXObjectSubtype(group.ObjectNumber()) == "/Form"sv ? group.ObjectNumber() : -1;
            } catch (const Exception&) {
                return -1;
            }
        }
        case TFontVia::None:
            break;
    }
    return -1;
}

void TPDFStreamDecoder::AddFormResources(TPageResource& page, const std::string& name, int32_t n, TFontVia via,
                                         const TPDFObject* resources) {
    // A form met before on this page, along another path or around a
    // cycle through the forms below it, adds nothing more.
    if (!FFormsSeen.insert(n).second) return;
    if (FFormPath.size() >= kMaxFormDepth) throw Exception(TErrorCode::NestingDepth, n);
    if (++FFormCount > kMaxFormsPerPage) throw Exception(TErrorCode::TooManyForms, n);

    TPageChildResourceList& child = page.AddChild(name, n);
    child.FVia = via;
    // The record is owned by the page's vector through a unique_ptr, so it
    // stays where it is as more children are added.
    TPageResource& own = *child.FResource;
    ReadFormResources(n, own, resources);
    CountEntries(own);

    FFormPath.push_back(n);
    AddChildrenOf(page, own, via);
    FFormPath.pop_back();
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
    const TPDFObject& list = FAnnotsPage == pageObjectNumber ? FAnnots
                             : page                          ? page->Get("/Annots")
                                                             : TPDFObject::Null();
    auto isForm = [this](int32_t n) { return GetXObjectSubtype(n) == "/Form"; };
    for (const int32_t form : TAnnotationAppearances(FObjects, isForm).FormsOf(list))
        AddFormResources(res, "/AP", form);
    keep.Restore();
    return res;
}

TPageResource& TPDFStreamDecoder::DecodeFormDefaults() {
    TPageResource& res = FPages.Add();
    if (!FObjects.HasOffset(FObjects.RootID())) return res;
    TStream& s = *FObjects.Stream();
    TPositionKeeper keep(s);
    int32_t holder = -1;
    if (const std::optional<TPDFObject> defaults = FormDefaultResources(FObjects, holder)) {
        FPageEntryCount = 0;
        ReadResourcesValue(*defaults, res, holder);
        CountEntries(res);
    }
    keep.Restore();
    return res;
}

}  // namespace pq
