/*
 * Walks the operators of a page's decoded content and reports to a processor the fonts declared
 * and selected and the strings shown. RunPage first fills FOwn and FFontRefs from the decoder's
 * resource records, since name lookups and nested runs depend on both. Run then interprets one
 * stream, and forms, patterns, glyph procedures, soft mask groups and annotation appearances come
 * back to it through RunObject, which drops repeats, cycles and hidden objects. Contexts are
 * linked from inner to outer so that a name missing in one resource set is sought in the next.
 * Operators are counted per page, decoded bytes over the interpreter's whole life.
 */
#include "content/TextInterpreter.h"

#include <algorithm>

#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/Texts.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// One content stream's decoded bytes: a dense map page runs to tens of
// megabytes; the inflater's own bound stops a bomb at the same size.
constexpr int64_t kMaxContentStreamSize = int64_t{256} << 20;

// Annotation flags that keep an appearance off the page.
constexpr int64_t kHiddenFlag = 2;
constexpr int64_t kNoViewFlag = 32;

// Searches from the end, so surplus operands in front do no harm: "/X /F1 12 Tf" still yields /F1.
// The pointer leads into the operand vector and must not be kept past the next read of an
// operator.
const TOperand* LastOf(const std::vector<TOperand>& operands, TOperandKind kind) {
    for (auto it = operands.rbegin(); it != operands.rend(); ++it)
        if (it->Kind == kind) return &*it;
    return nullptr;
}

}  // namespace

// A link in the chain of resource scopes. Each link lives on the stack of the call that made it
// and points at its caller's, so a context must not be stored beyond the run it was built for.
struct TTextInterpreter::TContext {
    const TPageResource* Resources = nullptr;
    const TContext* Parent = nullptr;
};

// The budget grows with the file: with the default limits a file of 1 MiB may decode 1 GiB + 256
// MiB, and a source without a stream gets the base alone.
TTextInterpreter::TTextInterpreter(TPDFObjectSource& objects, TContentProcessor& processor, TContentLimits limits)
    : FObjects(objects), FProcessor(processor), FLimits(limits), FDecoder(&objects), FQuarrier(&objects) {
    FDecoder.SetInnerResources(true);
    const int64_t size = FObjects.Stream() ? FObjects.Stream()->Size() : 0;
    FDecodedBudget = FLimits.DecodedBytesBase + size * FLimits.DecodedBytesPerFileByte;
}

TTextInterpreter::~TTextInterpreter() = default;

// The bytes are charged after extraction, so the total can pass the budget by at most one stream
// before the throw. A stream decoded again is charged again, as nothing is cached here.
std::string TTextInterpreter::Decode(int32_t n) {
    TMemoryStream data;
    FQuarrier.ExtractStreamData(data, n, kMaxContentStreamSize);
    FDecodedBudget -= data.Size();
    if (FDecodedBudget < 0) throw Exception(TErrorCode::TooMuchData, n);
    return data.TakeData();
}

// A page object without an offset, or a page with no usable /Contents, gives an empty string,
// which Run reads as a page that draws nothing.
std::string TTextInterpreter::PageContents(int32_t pageObject) {
    static const TKeySet kPageKeys = {"/Contents"};
    if (!FObjects.HasOffset(pageObject)) return {};
    const TPDFObject page = FObjects.ReadObject(pageObject, &kPageKeys).Value;
    const TPDFObject& contents = page.Get("/Contents");
    // A stream, or an array of streams written in place or as an object
    // of its own; the array is one content: a token may not be split
    // between its streams, but an operator and its operands may.
    TPDFObject array;
    if (contents.IsReference() && FObjects.HasOffset(contents.ObjectNumber())) {
        TIndirectObject object = FObjects.ReadObject(contents.ObjectNumber());
        // A data start marks the object as a stream; otherwise its value is taken as the array of
        // streams.
        if (object.DataStart >= 0) return Decode(contents.ObjectNumber());
        array = std::move(object.Value);
    } else if (contents.IsArray()) {
        array = contents;
    }
    std::string data;
    for (const TPDFObject& item : array.Items()) {
        if (!item.IsReference() || !FObjects.HasOffset(item.ObjectNumber())) continue;
        data += Decode(item.ObjectNumber());
        // Without the separator a stream ending in "12" and a next one starting with "0 Td" would
        // join into "120 Td".
        data.push_back('\n');
    }
    return data;
}

// Makes one TFontRef for each font entry, keyed by the entry's address. FontByName finds a font
// only through this map, so a resource set has to be declared before content using it runs.
void TTextInterpreter::DeclareFonts(const TPageResource& res) {
    for (const auto& entry : res.FFonts.FList) {
        auto ref = std::make_unique<TFontRef>();
        ref->Key = entry->FObjectNumber;
        ref->Name = DecodeName(entry->FName);
        ref->Dictionary = entry->FDictionary;
        FProcessor.FontDeclared(*ref);
        FFontRefs.emplace(entry.get(), ref.get());
        // The map took the raw pointer before this move; the font itself stays where it is on the
        // heap, even when the vector grows.
        FPageFonts.push_back(std::move(ref));
    }
}

// Everything tied to one page is reset first, while the caches keyed by object number (FGStates,
// FCharProcs, FOff, FHidden) carry over to later pages. FDecodedBudget is not refilled either.
void TTextInterpreter::RunPage(int32_t pageNumber, int32_t pageObject, TPDFPageTree::TPageResourcesAt resourcesAt,
                               bool annotations) {
    FDecoder.ReleasePages();
    // FOwn and FFontRefs hold pointers to the decoder's page records, so they are emptied along
    // with the release of those records.
    FOwn.clear();
    FRun.clear();
    FType3Run.clear();
    // Not always empty here: when a run throws, RunObject's pop is skipped and the path keeps the
    // objects that were open.
    FPath.clear();
    FPageFonts.clear();
    FFontRefs.clear();
    FOperators = 0;
    FProcessor.BeginPage(pageNumber);
    const TPageResource& page = FDecoder.DecodePage(pageObject, resourcesAt);
    DeclareFonts(page);
    for (const auto& child : page.FChildren) {
        // The first record of an object number wins, since emplace leaves an existing entry alone;
        // the annotations' records added later follow the same rule.
        FOwn.emplace(child->FObjectNumber, child->FResource.get());
        DeclareFonts(*child->FResource);
    }
    const TContext context{&page, nullptr};
    Run(PageContents(pageObject), context, {});
    if (annotations) RunAnnotations(pageObject, context);
}

// Runs after the page's content and shares its FRun, FOwn and operator count. The appearances take
// the page as their parent context, so fonts they lack are looked up there.
void TTextInterpreter::RunAnnotations(int32_t pageObject, const TContext& page) {
    const TPageResource& shown = FDecoder.DecodeAnnotations(pageObject);
    for (const auto& child : shown.FChildren) {
        FOwn.emplace(child->FObjectNumber, child->FResource.get());
        DeclareFonts(*child->FResource);
    }
    static const TKeySet kPageKeys = {"/Annots"};
    static const TKeySet kAnnotationKeys = {"/AP", "/AS", "/F", "/OC"};
    const TPDFObject list = FObjects.Resolve(FObjects.ReadObjectValue(pageObject, &kPageKeys).Get("/Annots"));
    // An annotation listed twice in /Annots is handled once.
    std::unordered_set<int32_t> seen;
    for (const TPDFObject& item : list.Items()) {
        if (!item.IsReference() || !FObjects.HasOffset(item.ObjectNumber()) || !seen.insert(item.ObjectNumber()).second)
            continue;
        const TPDFObject annotation = FObjects.ReadObjectValue(item.ObjectNumber(), &kAnnotationKeys);
        const TPDFObject& flags = annotation.Get("/F");
        // The two flags make the mask 34: /F 4 passes, while 6 (4 + 2) and 36 (4 + 32) are
        // skipped.
        if (flags.IsInteger() && (flags.IntegerValue() & (kHiddenFlag | kNoViewFlag)) != 0) continue;
        if (Hidden(annotation.Get("/OC"))) continue;
        // The normal appearance, or of a state dictionary the state /AS
        // names: the one a viewer and a printer show.
        const TPDFObject ap = FObjects.Resolve(annotation.Get("/AP"));
        const TPDFObject& normal = ap.Get("/N");
        int32_t form = -1;
        // A reference known to FOwn is the appearance form itself. Any other value is resolved and
        // tried as a dictionary of states: with /AS /On and /N << /On 12 0 R /Off 13 0 R >> form
        // 12 is chosen.
        if (normal.IsReference() && FOwn.count(normal.ObjectNumber())) {
            form = normal.ObjectNumber();
        } else {
            const TPDFObject states = FObjects.Resolve(normal);
            const TPDFObject& state = annotation.Get("/AS");
            if (states.IsDictionary() && state.IsName()) {
                const TPDFObject& chosen = states.Get(state.Text());
                if (chosen.IsReference()) form = chosen.ObjectNumber();
            }
        }
        // A form still at -1, or one the decoder gave no record for, is not found here and the
        // annotation adds nothing.
        const auto own = FOwn.find(form);
        if (own != FOwn.end()) RunObject(form, own->second, page, {});
    }
}

// The innermost scope is searched first. A name matches an entry either as written or with its
// escapes decoded, so an entry /F#31 answers to /F1 as well. A matching entry that was never
// declared doesn't end the search.
const TFontRef* TTextInterpreter::FontByName(const TContext& context, const std::string& name) {
    // A form without fonts of its own takes those of what draws it, as
    // viewers do for forms written without /Resources.
    for (const TContext* c = &context; c; c = c->Parent) {
        if (!c->Resources) continue;
        for (const auto& entry : c->Resources->FFonts.FList) {
            if (entry->FName != name && DecodeName(entry->FName) != name) continue;
            const auto known = FFontRefs.find(entry.get());
            if (known != FFontRefs.end()) return known->second;
        }
    }
    return nullptr;
}

// The same walk as FontByName's for the other resource lists, with the list picked by a member
// pointer. The first match ends it, and -1 means no scope has the name.
int32_t TTextInterpreter::ObjectByName(const TContext& context, TPDFResourceList TPageResource::*list,
                                       const std::string& name) {
    for (const TContext* c = &context; c; c = c->Parent) {
        if (!c->Resources) continue;
        for (const auto& entry : (c->Resources->*list).FList)
            if (entry->FName == name || DecodeName(entry->FName) == name) return entry->FObjectNumber;
    }
    return -1;
}

// Entries are kept for the interpreter's life and not erased, which callers rely on: a TState
// holds a raw pointer to the entry's font, and SetGState keeps its reference while nested runs add
// entries. References into an unordered_map survive such insertions.
const TTextInterpreter::TGState& TTextInterpreter::GState(int32_t n) {
    const auto known = FGStates.find(n);
    if (known != FGStates.end()) return known->second;
    TGState state;
    static const TKeySet kGStateKeys = {"/Font", "/SMask"};
    const TPDFObject dict = FObjects.HasOffset(n) ? FObjects.ReadObjectValue(n, &kGStateKeys) : TPDFObject();
    const TPDFObject& font = dict.Get("/Font");
    if (font.IsArray() && !font.Items().empty() && font.Items().front().IsReference()) {
        state.Font = std::make_shared<TFontRef>();
        // Only the object number is known here; CharProcs later reads the font's dictionary by
        // this key.
        state.Font->Key = font.Items().front().ObjectNumber();
    }
    TPDFObject mask = dict.Get("/SMask");
    if (mask.IsReference() && FObjects.HasOffset(mask.ObjectNumber()))
        mask = FObjects.ReadObjectValue(mask.ObjectNumber());
    // The mask may stand in place or behind a reference. Without a /G reference the group stays -1
    // and SetGState runs nothing.
    const TPDFObject& group = mask.Get("/G");
    if (group.IsReference()) state.SoftMaskGroup = group.ObjectNumber();
    return FGStates.emplace(n, std::move(state)).first->second;
}

// The result is either empty or exactly 256 entries long, so Show can index it with any byte once
// it has checked for empty. It is cached by font key, the empty result too, so other fonts are
// examined once.
const std::vector<int32_t>& TTextInterpreter::CharProcs(const TFontRef& font) {
    const auto known = FCharProcs.find(font.Key);
    if (known != FCharProcs.end()) return known->second;
    std::vector<int32_t> procs;
    TPDFObject dict;
    if (font.Dictionary)
        dict = *font.Dictionary;
    else if (font.Key > 0 && FObjects.HasOffset(font.Key)) {
        static const TKeySet kFontKeys = {"/Subtype", "/CharProcs", "/Encoding"};
        dict = FObjects.ReadObjectValue(font.Key, &kFontKeys);
    }
    const TPDFObject& subtype = dict.Get("/Subtype");
    if (subtype.IsName() && subtype.NameIs("/Type3")) {
        // A Type 3 font's codes name their procedures through its
        // /Differences alone: one byte a code, one procedure a name.
        const TPDFObject charProcs = FObjects.Resolve(dict.Get("/CharProcs"));
        const TPDFObject differences = FObjects.Resolve(FObjects.Resolve(dict.Get("/Encoding")).Get("/Differences"));
        procs.assign(256, -1);
        // An integer sets the code and each name takes the current one, then moves on: [65 /A /B
        // 97 /a] gives 65 to /A, 66 to /B and 97 to /a. Names before the first integer are
        // ignored, and codes above 255 are counted but not stored.
        int64_t code = -1;
        for (const TPDFObject& item : differences.Items()) {
            if (item.IsInteger()) {
                code = item.IntegerValue();
            } else if (item.IsName() && code >= 0) {
                const TPDFObject& proc = code < 256 ? charProcs.Get(item.Text()) : TPDFObject::Null();
                if (proc.IsReference() && FObjects.HasOffset(proc.ObjectNumber()))
                    procs[static_cast<size_t>(code)] = proc.ObjectNumber();
                ++code;
            }
        }
    }
    return FCharProcs.emplace(font.Key, std::move(procs)).first->second;
}

// The processor hears of every string shown with a font; only the glyph procedures behind it are
// limited to one run. Text shown while no font is selected is not reported.
void TTextInterpreter::Show(const TState& state, const std::string& bytes, const TContext& context) {
    if (!state.Font) return;
    FProcessor.ShowText(*state.Font, bytes, state.Mode);
    // A Type 3 font's glyphs are content of their own, with the font's
    // resources; fonts they use print as the page's. Each glyph's
    // procedure is read once a page, however often it is shown.
    const std::vector<int32_t>& procs = CharProcs(*state.Font);
    if (procs.empty()) return;
    const auto own = FOwn.find(state.Font->Key);
    // Null when the font has no record of its own; the procedure's names are then looked up in the
    // context that shows the text.
    const TPageResource* resources = own == FOwn.end() ? nullptr : own->second;
    for (const char c : bytes) {
        const auto code = static_cast<uint8_t>(c);
        const int32_t proc = procs[code];
        // The font key and the code are packed into one number: key 12 and code 65 give 12 * 256 +
        // 65 = 3137. The cast to 32 bits first keeps a negative key from spreading its sign over
        // the upper half.
        if (proc < 0 || !FType3Run.insert(uint64_t{static_cast<uint32_t>(state.Font->Key)} << 8 | code).second)
            continue;
        RunObject(proc, resources, context, TState{nullptr, state.Mode});
    }
}

// The first call reads the default configuration into FOff, whatever its argument. After that the
// answer comes from FOff for a group and from the FHidden cache for a membership dictionary. An
// /OC that is not a reference counts as visible.
bool TTextInterpreter::Hidden(const TPDFObject& oc) {
    if (!FOffRead) {
        FOffRead = true;
        static const TKeySet kCatalogKeys = {"/OCProperties"};
        const TPDFObject catalog = FObjects.HasOffset(FObjects.RootID())
                                       ? FObjects.ReadObjectValue(FObjects.RootID(), &kCatalogKeys)
                                       : TPDFObject();
        const TPDFObject properties = FObjects.Resolve(catalog.Get("/OCProperties"));
        const TPDFObject config = FObjects.Resolve(properties.Get("/D"));
        const TPDFObject& base = config.Get("/BaseState");
        if (base.IsName() && base.NameIs("/OFF")) {
            // Every group off but those named on.
            std::unordered_set<int32_t> on;
            const TPDFObject named = FObjects.Resolve(config.Get("/ON")),
                             groups = FObjects.Resolve(properties.Get("/OCGs"));
            for (const TPDFObject& group : named.Items())
                if (group.IsReference()) on.insert(group.ObjectNumber());
            for (const TPDFObject& group : groups.Items())
                if (group.IsReference() && !on.count(group.ObjectNumber())) FOff.insert(group.ObjectNumber());
        } else {
            const TPDFObject off = FObjects.Resolve(config.Get("/OFF"));
            for (const TPDFObject& group : off.Items())
                if (group.IsReference()) FOff.insert(group.ObjectNumber());
        }
    }
    if (FOff.empty() || !oc.IsReference()) return false;
    const int32_t n = oc.ObjectNumber();
    if (FOff.count(n)) return true;
    // A membership dictionary: hidden when its groups are, by its policy
    // (AnyOn unless told otherwise); groups only, no expressions.
    const auto known = FHidden.find(n);
    if (known != FHidden.end()) return known->second;
    static const TKeySet kMembershipKeys = {"/Type", "/OCGs", "/P"};
    const TPDFObject dict = FObjects.HasOffset(n) ? FObjects.ReadObjectValue(n, &kMembershipKeys) : TPDFObject();
    bool hidden = false;
    if (dict.Get("/Type").IsName() && dict.Get("/Type").NameIs("/OCMD")) {
        std::vector<bool> off;
        const TPDFObject& groups = dict.Get("/OCGs");
        if (groups.IsReference()) off.push_back(FOff.count(groups.ObjectNumber()) > 0);
        for (const TPDFObject& group : groups.Items())
            if (group.IsReference()) off.push_back(FOff.count(group.ObjectNumber()) > 0);
        const TPDFObject& policy = dict.Get("/P");
        // Over an empty list both tests are true, hence the check for empty below, which leaves a
        // dictionary naming no groups visible.
        const bool all = std::all_of(off.begin(), off.end(), [](bool o) { return o; });
        const bool none = std::none_of(off.begin(), off.end(), [](bool o) { return o; });
        if (!off.empty()) {
            // With one group on and one off, neither all nor none holds: /AllOn and /AllOff hide
            // the content, /AnyOff and the default show it.
            if (policy.IsName() && policy.NameIs("/AllOn"))
                hidden = !none;
            else if (policy.IsName() && policy.NameIs("/AnyOff"))
                hidden = none;
            else if (policy.IsName() && policy.NameIs("/AllOff"))
                hidden = !all;
            else
                hidden = all;
        }
    }
    FHidden.emplace(n, hidden);
    return hidden;
}

// Loads the groups through a call with an empty object, so that in a document with nothing turned
// off no object has to be read for its /OC.
bool TTextInterpreter::HiddenObject(int32_t n) {
    static const TKeySet kOcKeys = {"/OC"};
    if (!FOffRead) Hidden(TPDFObject());
    if (FOff.empty() || !FObjects.HasOffset(n)) return false;
    return Hidden(FObjects.ReadObjectValue(n, &kOcKeys).Get("/OC"));
}

// Runs an object's stream in a scope of its own below the parent's. The state is passed by value,
// so fonts and modes set inside do not reach the caller.
void TTextInterpreter::RunObject(int32_t n, const TPageResource* own, const TContext& parent, TState state) {
    // The parent's resources and the font are part of the key because a form may inherit both, and
    // the same form can then show text in another font. The mode counts only as 3 or not 3, so a
    // second run in mode 1 after one in mode 0 is skipped.
    const std::string key = std::to_string(n) + ':' + std::to_string(reinterpret_cast<uintptr_t>(parent.Resources)) +
                            ':' + std::to_string(state.Font ? state.Font->Key : 0) + ':' +
                            std::to_string(state.Mode == 3);
    if (!FRun.insert(key).second) return;
    // The key alone does not stop a cycle: an object that draws itself meets a new parent scope or
    // font and so gets a new key. The path catches it by object number.
    if (std::find(FPath.begin(), FPath.end(), n) != FPath.end()) return;
    if (static_cast<int32_t>(FPath.size()) >= FLimits.MaxDepth) throw Exception(TErrorCode::NestingDepth, n);
    if (HiddenObject(n)) return;
    const TContext context{own, &parent};
    FPath.push_back(n);
    Run(Decode(n), context, state);
    FPath.pop_back();
}

// The stacks of saved states and marked sections are local, so a stray Q or EMC in a form cannot
// undo what its caller opened, and whatever the form leaves open ends with it.
void TTextInterpreter::Run(const std::string& data, const TContext& context, TState state) {
    TContentReader reader(data);
    std::string op;
    std::vector<TOperand> operands;
    std::vector<TState> saved;
    int32_t unsaved = 0;
    // Marked-content sections open, and how many of them hide what they
    // hold (optional content turned off). Past the bound a section counts
    // but is not kept, as for q.
    std::vector<bool> marked;
    int32_t hiding = 0, unmarked = 0;
    while (reader.Next(op, operands)) {
        // Counted before anything is skipped, hidden operators included, and shared with nested
        // runs, so a page's forms draw on the same allowance.
        if (++FOperators > FLimits.MaxOperatorsPerPage) throw Exception(TErrorCode::TooMuchData);
        if (op == "BDC"sv || op == "BMC"sv) {
            // BMC carries no properties and never hides, but is still pushed so that its EMC
            // closes the right section.
            const bool hides = op == "BDC"sv && MarkedHidden(operands, context);
            if (static_cast<int32_t>(marked.size()) < FLimits.MaxSaves) {
                marked.push_back(hides);
                hiding += hides ? 1 : 0;
            } else {
                ++unmarked;
            }
            continue;
        }
        if (op == "EMC"sv) {
            if (unmarked > 0) {
                --unmarked;
            } else if (!marked.empty()) {
                hiding -= marked.back() ? 1 : 0;
                marked.pop_back();
            }
            continue;
        }
        // Hidden content paints nothing, text, forms and patterns alike;
        // the graphics state still changes.
        if (hiding > 0 && (op == "Tj"sv || op == "TJ"sv || op == "'"sv || op == "\""sv || op == "Do"sv ||
                           op == "scn"sv || op == "SCN"sv))
            continue;
        if (op == "q"sv) {
            if (static_cast<int32_t>(saved.size()) < FLimits.MaxSaves)
                saved.push_back(state);
            else
                ++unsaved;
        } else if (op == "Q"sv) {
            // The uncounted saves are the innermost, so they are undone first. With the default
            // bound of 256, 258 q leave two unsaved: the first two Q only lower the count and the
            // third restores a state.
            if (unsaved > 0) {
                --unsaved;
            } else if (!saved.empty()) {
                state = saved.back();
                saved.pop_back();
            }
        } else if (op == "Tf"sv) {
            if (const TOperand* name = LastOf(operands, TOperandKind::Name)) {
                // A name found in no scope clears the font, and strings are then not reported
                // until Tf or gs selects another.
                state.Font = FontByName(context, name->Text);
                if (state.Font) FProcessor.FontSelected(*state.Font);
            }
        } else if (op == "Tr"sv) {
            // Clamped before the cast, so the conversion stays in range: 9 becomes 7, -1 becomes 0
            // and 2.7 becomes 2.
            if (const TOperand* mode = LastOf(operands, TOperandKind::Number))
                state.Mode = static_cast<int32_t>(std::clamp(mode->Number, 0.0, 7.0));
        } else if (op == "Tj"sv || op == "'"sv || op == "\""sv) {
            // The double-quote operator has two spacing numbers before its string; looking for the
            // last string passes over them.
            if (const TOperand* text = LastOf(operands, TOperandKind::String)) Show(state, text->Text, context);
        } else if (op == "TJ"sv) {
            // Each string is shown by itself and the adjustments between are dropped: [(Ab) -120
            // (c)] TJ reports "Ab" and then "c".
            if (const TOperand* array = LastOf(operands, TOperandKind::Array))
                for (const TOperand& item : array->Items)
                    if (item.IsString()) Show(state, item.Text, context);
        } else if (op == "gs"sv) {
            SetGState(operands, context, state);
        } else if (op == "Do"sv || op == "scn"sv || op == "SCN"sv) {
            RunDrawn(op == "Do"sv, operands, context, state);
        }
    }
}

// Only the form "/OC /Name BDC" can hide, judged by the last two operands. The name leads through
// the /Properties resources to an object number; a name not found there hides nothing.
bool TTextInterpreter::MarkedHidden(const std::vector<TOperand>& operands, const TContext& context) {
    if (operands.size() < 2 || !operands[operands.size() - 2].IsName() || operands[operands.size() - 2].Text != "/OC" ||
        !operands.back().IsName())
        return false;
    const int32_t n = ObjectByName(context, &TPageResource::FProperties, operands.back().Text);
    // Hidden looks at the object number alone, so generation 0 serves for any group.
    return n >= 0 && Hidden(TPDFObject::Reference(n, 0));
}

// The font is changed before the mask runs, but the mask's group starts from an empty state and so
// does not inherit it. The group is run when gs selects it, not when something is painted through
// it.
void TTextInterpreter::SetGState(const std::vector<TOperand>& operands, const TContext& context, TState& state) {
    const TOperand* name = LastOf(operands, TOperandKind::Name);
    const int32_t n = name ? ObjectByName(context, &TPageResource::FExtGStates, name->Text) : -1;
    if (n < 0) return;
    const TGState& gs = GState(n);
    if (gs.Font) {
        state.Font = gs.Font.get();
        FProcessor.FontSelected(*gs.Font);
    }
    if (gs.SoftMaskGroup >= 0) {
        const auto own = FOwn.find(gs.SoftMaskGroup);
        if (own != FOwn.end()) RunObject(gs.SoftMaskGroup, own->second, context, TState{nullptr, 0});
    }
}

// Do and the color operators share this path. An scn or SCN with only numbers sets a plain color,
// has no name operand and ends at the first check.
void TTextInterpreter::RunDrawn(bool form, const std::vector<TOperand>& operands, const TContext& context,
                                const TState& state) {
    const TOperand* name = LastOf(operands, TOperandKind::Name);
    if (!name) return;
    const int32_t n = ObjectByName(context, form ? &TPageResource::FXObjects : &TPageResource::FPatterns, name->Text);
    // Forms and tiling patterns are the page's children; images and
    // shading patterns are not, and show no text. A pattern cell starts
    // from a graphics state of its own.
    const auto own = FOwn.find(n);
    // A pattern's empty state also keeps its run key the same whatever font is current, so a
    // pattern used many times under one resource set is read once a page.
    if (own != FOwn.end()) RunObject(n, own->second, context, form ? state : TState{});
}

}  // namespace pq
