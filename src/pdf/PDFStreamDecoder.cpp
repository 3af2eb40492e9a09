#include "PDFStreamDecoder.h"

#include <string_view>
#include <unordered_set>

#include "Exceptions.h"
#include "ObjectScan.h"
#include "Texts.h"

namespace pq {

// Tokens are compared with view literals: the lengths are compared first,
// and only a token of the right length reaches a byte comparison.
using namespace std::string_view_literals;

namespace {

// A page may draw a form that draws others; each use is listed, so forms
// that each use the next one twice double the list with every level. Real
// pages attach a few dozen at most.
constexpr int32_t kMaxFormsPerPage = 65536;
// Forms nest a few levels in practice; the bound keeps a hostile chain of
// distinct forms from exhausting the stack.
constexpr size_t kMaxFormDepth = 256;
// Entries of all categories one page holds, its forms' included: each form
// use copies the form's lists, so forms with thousands of entries used
// thousands of times would fill the memory with a single page. Real pages
// hold a few dozen.
constexpr int64_t kMaxEntriesPerPage = int64_t{1} << 20;

// Appends the seven category lists of from to those of to.
void CopyResourceLists(const TPageResource& from, TPageResource& to) {
    TPDFResourceList TPageResource::*const lists[] = {&TPageResource::FFonts,       &TPageResource::FXObjects,
                                                      &TPageResource::FColorSpaces, &TPageResource::FExtGStates,
                                                      &TPageResource::FPatterns,    &TPageResource::FProperties,
                                                      &TPageResource::FShadings};
    for (const auto list : lists) {
        const TPDFResourceList& source = from.*list;
        TPDFResourceList& target = to.*list;
        for (const auto& entry : source.FList) target.Add(entry->FName, entry->FObjectNumber);
    }
}

void SkipInlineValue(TStream& s);

}  // namespace

TPDFStreamDecoder::TPDFStreamDecoder(TPDFAnalyst* analyst) : FAnalyst(analyst) {
    TPDFAnalyst::RequireReadable(analyst);
}

TPageResource& TPDFStreamDecoder::DecodePage(int32_t pageObjectNumber) {
    FAnalyst->CheckObjectNumber(pageObjectNumber);
    TPageResource& res = FPages.Add();
    FPageEntryCount = 0;
    TStream& s = *FAnalyst->FStream;
    TPositionKeeper keep(s);
    if (FAnalyst->HasOffset(pageObjectNumber)) {
        FAnalyst->SeekObject(pageObjectNumber);
        SkipObjectHeader(s);
        int32_t parent = -1;
        if (!ScanResourcesKey(res, parent) && parent != -1) InheritResources(parent, res);
        CountEntries(res);

        FFormPath.clear();
        FFormCount = 0;
        const int32_t count = res.FXObjects.Count();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n = res.FXObjects.GetObjectNumber(i);
            if (GetXObjectSubtype(n) == "/Form"sv) AddFormResources(res, res.FXObjects.GetName(i), n);
        }
    }
    keep.Restore();
    return res;
}

void TPDFStreamDecoder::ReleasePages() { FPages.FList.clear(); }

bool TPDFStreamDecoder::ScanResourcesKey(TPageResource& res, int32_t& parent) {
    TStream& s = *FAnalyst->FStream;
    // A page or a node of the tree: no stream, so up to "endobj" with
    // strings and comments passed over.
    constexpr TScanRules kNodeKeys{};
    std::string value;
    return ScanObject(*FAnalyst, s, kNodeKeys, [&](const std::string& token) {
        if (token == "/Resources"sv) {
            ReadResourcesValue(res);
            return true;
        }
        if (token == "/Parent"sv) {
            ReadToken(s, value);
            if (FAnalyst->IsValidObjectText(value)) parent = StrToIntDef(value, -1);
        }
        return false;
    });
}

void TPDFStreamDecoder::ReadResourcesValue(TPageResource& res) {
    TStream& s = *FAnalyst->FStream;
    std::string value;
    ReadToken(s, value);
    if (value == "<"sv) {
        s.Seek(1);
        ReadResourceDict(res);
    } else if (IsReferenceText(value)) {
        const int32_t n = StrToIntDef(value, -1);
        if (FAnalyst->IsValidObjectNumber(n)) ReadResourceObject(n, res);
    }
}

void TPDFStreamDecoder::InheritResources(int32_t n, TPageResource& res) {
    // Every page under a node without resources of its own walks up from
    // it to the same ancestor, and that ancestor is often the node whose
    // "/Kids" lists every page: scanned again for each page, it made the
    // run grow with the square of the page count. What a walk from n adds
    // depends on n alone, so it is kept after the first walk. res is empty
    // here: the page's own scan found no "/Resources".
    const auto known = FInherited.find(n);
    if (known != FInherited.end()) {
        CopyResourceLists(*known->second, res);
        return;
    }
    const int32_t start = n;
    // The walk up "/Parent" as a loop: a node met twice means the chain
    // comes back on itself without "/Resources", so nothing is inherited.
    TStream& s = *FAnalyst->FStream;
    TPositionKeeper keep(s);
    std::unordered_set<int32_t> seen;
    while (n != -1 && FAnalyst->HasOffset(n) && seen.insert(n).second) {
        FAnalyst->SeekObject(n);
        SkipObjectHeader(s);
        int32_t parent = -1;
        if (ScanResourcesKey(res, parent)) break;
        n = parent;
    }
    keep.Restore();
    auto kept = std::make_unique<TPageResource>();
    CopyResourceLists(res, *kept);
    FInherited.emplace(start, std::move(kept));
}

void TPDFStreamDecoder::ReadResourceObject(int32_t n, TPageResource& res) {
    if (!FAnalyst->HasOffset(n)) return;
    TStream& s = *FAnalyst->FStream;
    TPositionKeeper keep(s);
    FAnalyst->SeekObject(n);
    SkipObjectHeader(s);
    std::string token;
    do {
        ReadToken(s, token);
    } while (token != "<"sv);
    s.Seek(1);
    ReadResourceDict(res);
    keep.Restore();
}

void TPDFStreamDecoder::ReadResourceDict(TPageResource& res) {
    TStream& s = *FAnalyst->FStream;
    std::string token;
    for (;;) {
        ReadToken(s, token);
        if (token == "/Font"sv) {
            ReadResourceCategory(res.FFonts);
        } else if (token == "/XObject"sv) {
            ReadResourceCategory(res.FXObjects);
        } else if (token == "/ColorSpace"sv) {
            ReadResourceCategory(res.FColorSpaces);
        } else if (token == "/ExtGState"sv) {
            ReadResourceCategory(res.FExtGStates);
        } else if (token == "/Pattern"sv) {
            ReadResourceCategory(res.FPatterns);
        } else if (token == "/Properties"sv) {
            ReadResourceCategory(res.FProperties);
        } else if (token == "/Shading"sv) {
            ReadResourceCategory(res.FShadings);
        } else if (token == "<"sv) {
            SkipInlineValue(s);
        } else if (token == ">"sv) {
            return;
        }
    }
}

namespace {
// Passes over the rest of a hexadecimal string whose "<" and first digit
// have been read.
void SkipHexString(TStream& s) {
    std::string token;
    do {
        ReadToken(s, token);
    } while (token != ">"sv);
}

// Passes over an inline category value already read by its category step;
// the stream stands after its first "<". Dictionaries nested in it are
// passed over whole: cairo, for one, writes every page's resources as
// "/ExtGState << /a0 << /CA 1 /ca 1 >> >> /Font << ... >>", and stopping at
// the first ">" took the category's own closing for the end of the
// resources, so such a page listed no fonts at all.
void SkipInlineValue(TStream& s) {
    std::string token;
    const uint8_t second = s.ReadByte();
    if (second != '<') {
        // A hexadecimal string, not a dictionary; "<>" has ended already.
        if (second != '>') SkipHexString(s);
        return;
    }
    for (int depth = 1; depth > 0;) {
        ReadToken(s, token);
        if (token == "("sv) {
            SkipLiteralString(s);
        } else if (token == "%"sv) {
            SkipToLineEnd(s);
        } else if (token == "<"sv) {
            const uint8_t second = s.ReadByte();
            if (second == '<')
                ++depth;
            else if (second != '>')
                SkipHexString(s);
        } else if (token == ">"sv) {
            if (s.ReadByte() == '>')
                --depth;
            else
                s.Seek(-1);
        }
    }
}

// One entry "/Name n g R" of a category, the name just read. The value is
// added only when it is a number in the table; the two tokens after it go
// whatever they are, so a value that is no reference takes the next entry's
// name and value with it.
void ReadCategoryEntry(TPDFAnalyst& analyst, TStream& s, TPDFResourceList& list, const std::string& name) {
    std::string value, dropped;
    ReadToken(s, value);
    if (analyst.IsValidObjectText(value)) list.AddText(name, value);
    ReadToken(s, dropped);
    ReadToken(s, dropped);
}
}  // namespace

void TPDFStreamDecoder::ReadResourceCategory(TPDFResourceList& list) {
    TStream& s = *FAnalyst->FStream;
    TPositionKeeper keep(s);
    std::string token;
    ReadToken(s, token);
    if (token == "<"sv) {
        s.Seek(1);
        for (;;) {
            ReadToken(s, token);
            if (token[0] == '/') {
                ReadCategoryEntry(*FAnalyst, s, list, token);
            } else if (token == ">"sv) {
                s.Seek(1);
                break;
            }
        }
    } else if (IsReferenceText(token)) {
        const int32_t n = StrToIntDef(token, -1);
        if (FAnalyst->IsValidObjectNumber(n)) ReadResourceCategoryObject(list, n);
    }
    keep.Restore();
}

void TPDFStreamDecoder::ReadResourceCategoryObject(TPDFResourceList& list, int32_t n) {
    if (!FAnalyst->HasOffset(n)) return;
    TStream& s = *FAnalyst->FStream;
    TPositionKeeper keep(s);
    FAnalyst->SeekObject(n);
    // Every name is an entry; neither strings nor comments are passed over,
    // as they never were here: a category dictionary holds names and
    // references, and what a string would hide is read as entries.
    constexpr TScanRules kCategoryEntries{.SkipStrings = false, .SkipComments = false};
    ScanObject(*FAnalyst, s, kCategoryEntries, [&](const std::string& token) {
        if (token[0] == '/') ReadCategoryEntry(*FAnalyst, s, list, token);
        return false;
    });
    keep.Restore();
}

std::string TPDFStreamDecoder::GetXObjectSubtype(int32_t n) {
    // Pages drawing the same forms and images ask about the same objects
    // again and again; the answer depends on the object alone.
    const auto known = FSubtypes.find(n);
    if (known != FSubtypes.end()) return known->second;
    std::string result = ScanXObjectSubtype(n);
    FSubtypes.emplace(n, result);
    return result;
}

std::string TPDFStreamDecoder::ScanXObjectSubtype(int32_t n) {
    std::string result;
    if (!FAnalyst->HasOffset(n)) return result;
    TStream& s = *FAnalyst->FStream;
    TPositionKeeper keep(s);
    FAnalyst->SeekObject(n);
    // The dictionary alone: the data after "stream" (an image's samples, a
    // form's content) says nothing of the kind.
    constexpr TScanRules kStreamDictionary{.StopAtStream = true};
    ScanObject(*FAnalyst, s, kStreamDictionary, [&](const std::string& token) {
        if (token == "/Subtype"sv) {
            ReadToken(s, result);
            return true;
        }
        if (token == "/Width"sv || token == "/Height"sv || token == "/BitsPerComponent"sv) {
            result = "/Image";
            return true;
        }
        if (token == "/BBox"sv || token == "/FormType"sv || token == "/Matrix"sv || token == "/Resources"sv) {
            result = "/Form";
            return true;
        }
        return false;
    });
    keep.Restore();
    return result;
}

void TPDFStreamDecoder::ReadFormResources(int32_t n, TPageResource& res) {
    // A form drawn on many pages (a letterhead, a stamp) is read once; a
    // form without "/Resources" would otherwise have its whole content
    // stream scanned again on every page. res is the empty record of the
    // form's new child entry.
    const auto known = FFormResources.find(n);
    if (known != FFormResources.end()) {
        CopyResourceLists(*known->second, res);
        return;
    }
    ScanFormResources(n, res);
    auto kept = std::make_unique<TPageResource>();
    CopyResourceLists(res, *kept);
    FFormResources.emplace(n, std::move(kept));
}

void TPDFStreamDecoder::ScanFormResources(int32_t n, TPageResource& res) {
    if (!FAnalyst->HasOffset(n)) return;
    TStream& s = *FAnalyst->FStream;
    TPositionKeeper keep(s);
    FAnalyst->SeekObject(n);
    SkipObjectHeader(s);
    // Up to "endobj", strings and comments passed over. "stream" does not
    // end it: a form without "/Resources" has its content read on as
    // tokens, and a "/Resources" there is taken, as it always was.
    constexpr TScanRules kFormKeys{};
    ScanObject(*FAnalyst, s, kFormKeys, [&](const std::string& token) {
        if (token != "/Resources"sv) return false;
        ReadResourcesValue(res);
        return true;
    });
    keep.Restore();
}

void TPDFStreamDecoder::CountEntries(const TPageResource& res) {
    for (const TPDFResourceList* list : {&res.FFonts, &res.FXObjects, &res.FColorSpaces, &res.FExtGStates,
                                         &res.FPatterns, &res.FProperties, &res.FShadings})
        FPageEntryCount += list->Count();
    if (FPageEntryCount > kMaxEntriesPerPage) throw Exception(kMsgTooManyResources);
}

void TPDFStreamDecoder::AddFormResources(TPageResource& page, const std::string& name, int32_t n) {
    // A form that is being expanded already uses itself through the forms
    // below it: the repeated use is left out and the walk goes on.
    for (const int32_t onPath : FFormPath)
        if (onPath == n) return;
    if (FFormPath.size() >= kMaxFormDepth) throw Exception(kMsgNestingDepth, n);
    if (++FFormCount > kMaxFormsPerPage) throw Exception(kMsgTooManyForms, n);

    TPageChildResourceList& child = page.AddChild(name, n);
    TPageResource& own = *child.FResource;
    ReadFormResources(n, own);
    CountEntries(own);

    FFormPath.push_back(n);
    const int32_t count = own.FXObjects.Count();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t used = own.FXObjects.GetObjectNumber(i);
        if (GetXObjectSubtype(used) == "/Form"sv) AddFormResources(page, own.FXObjects.GetName(i), used);
    }
    FFormPath.pop_back();
}

}  // namespace pq
