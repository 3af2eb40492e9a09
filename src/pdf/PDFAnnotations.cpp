// Fonts that only annotations use: a form field's appearance is a form
// drawn with the page, so its fonts print like the page's own. The walk
// reads each annotation's /AP and hands every appearance stream to the
// same form expansion a page's forms go through.

#include <string_view>

#include "Exceptions.h"
#include "ObjectScan.h"
#include "PDFStreamDecoder.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// /AP, its /N /R /D entries, a state dictionary under one of them: three
// levels hold every appearance; one more allows a dictionary by reference.
constexpr int32_t kMaxAppearanceDepth = 4;

// Scans the object's dictionary up to key; false at its end. Strings and
// comments are passed over, and the data after "stream" is not read.
bool FindKey(TPDFAnalyst& analyst, TStream& s, std::string_view key) {
    constexpr TScanRules kDictionaryKeys{.StopAtStream = true};
    return ScanObject(analyst, s, kDictionaryKeys, [&](const std::string& token) { return token == key; });
}

// Passes over a dictionary whose "<<" has been read, nested ones included.
void SkipDictionary(TStream& s) {
    std::string token;
    for (int depth = 1; depth > 0;) {
        ReadToken(s, token);
        if (token == "("sv) {
            SkipLiteralString(s);
        } else if (token == "%"sv) {
            SkipToLineEnd(s);
        } else if (token == "<"sv) {
            if (s.ReadByte() == '<') ++depth;
        } else if (token == ">"sv) {
            if (s.ReadByte() == '>')
                --depth;
            else
                s.Seek(-1);
        } else if (token == "endobj"sv || token == "stream"sv) {
            return;
        }
    }
}

}  // namespace

void TPDFStreamDecoder::CollectAppearances(int32_t depth, std::vector<int32_t>& forms,
                                           std::unordered_set<int32_t>& seen) {
    TStream& s = *FAnalyst->FStream;
    std::string token;
    ReadToken(s, token);
    if (token == "<"sv) {
        if (s.ReadByte() != '<') return;  // a hexadecimal string
        if (depth >= kMaxAppearanceDepth) {
            SkipDictionary(s);
            return;
        }
        for (;;) {
            ReadToken(s, token);
            if (token == "("sv) {
                SkipLiteralString(s);
            } else if (token == "%"sv) {
                SkipToLineEnd(s);
            } else if (token == ">"sv) {
                if (s.ReadByte() == '>') return;
                s.Seek(-1);
            } else if (token == "endobj"sv || token == "stream"sv) {
                return;
            } else if (token[0] == '/') {
                CollectAppearances(depth + 1, forms, seen);
            }
        }
    }
    if (!IsReferenceText(token)) return;
    const int32_t n = StrToIntDef(token, -1);
    const int64_t mark = s.Position();
    std::string generation, keyword;
    ReadToken(s, generation);
    ReadToken(s, keyword);
    if (keyword != "R"sv) {
        s.SetPosition(mark);
        return;
    }
    // Each object is looked at once per page: many states naming the same
    // stream, or dictionaries naming each other, cost nothing more.
    if (!FAnalyst->HasOffset(n) || !seen.insert(n).second) return;
    if (GetXObjectSubtype(n) == "/Form"sv) {
        forms.push_back(n);
    } else if (depth < kMaxAppearanceDepth) {
        TPositionKeeper keep(s);
        FAnalyst->SeekObject(n);
        SkipObjectHeader(s);
        CollectAppearances(depth + 1, forms, seen);
        keep.Restore();
    }
}

TPageResource& TPDFStreamDecoder::DecodeAnnotations(int32_t pageObjectNumber) {
    FAnalyst->CheckObjectNumber(pageObjectNumber);
    TPageResource& res = FPages.Add();
    if (!FAnalyst->HasOffset(pageObjectNumber)) return res;
    FPageEntryCount = 0;
    FFormPath.clear();
    FFormCount = 0;
    TStream& s = *FAnalyst->FStream;
    TPositionKeeper keep(s);
    FAnalyst->SeekObject(pageObjectNumber);
    SkipObjectHeader(s);
    TStringList annotations;
    if (FindKey(*FAnalyst, s, "/Annots"sv)) FAnalyst->ReadReferenceList(s, annotations);
    std::vector<int32_t> forms;
    std::unordered_set<int32_t> seen;
    for (const std::string& text : annotations) {
        const int32_t annotation = StrToIntDef(text, -1);
        if (!FAnalyst->HasOffset(annotation) || !seen.insert(annotation).second) continue;
        FAnalyst->SeekObject(annotation);
        SkipObjectHeader(s);
        if (FindKey(*FAnalyst, s, "/AP"sv)) CollectAppearances(0, forms, seen);
    }
    for (const int32_t form : forms) AddFormResources(res, "/AP", form);
    keep.Restore();
    return res;
}

TPageResource& TPDFStreamDecoder::DecodeFormDefaults() {
    TPageResource& res = FPages.Add();
    const int32_t root = FAnalyst->FRootID;
    if (!FAnalyst->HasOffset(root)) return res;
    TStream& s = *FAnalyst->FStream;
    TPositionKeeper keep(s);
    FAnalyst->SeekObject(root);
    SkipObjectHeader(s);
    if (FindKey(*FAnalyst, s, "/AcroForm"sv)) {
        std::string token;
        const int64_t mark = s.Position();
        ReadToken(s, token);
        if (IsReferenceText(token)) {
            const int32_t form = StrToIntDef(token, -1);
            if (FAnalyst->HasOffset(form)) {
                FAnalyst->SeekObject(form);
                SkipObjectHeader(s);
            }
        } else {
            s.SetPosition(mark);
        }
        if (FindKey(*FAnalyst, s, "/DR"sv)) {
            FPageEntryCount = 0;
            ReadResourcesValue(res);
            CountEntries(res);
        }
    }
    keep.Restore();
    return res;
}

}  // namespace pq
