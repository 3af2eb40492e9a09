#pragma once
// What a page draws with its fonts: the interpreter of the text state over
// the content streams. It follows q/Q, BT/ET, Tf, Tr, gs (an ExtGState's
// /Font selects a font too), the text-showing operators, forms drawn by Do
// with their own resources, and the reach of the font listing: tiling
// patterns, Type 3 glyph procedures, soft masks' groups and the
// annotations' appearances in force. What is done with the shown strings
// is a processor's business; the interpreter only reports them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "content/ContentReader.h"
#include "document/PDFPageTree.h"
#include "fonts/PDFQuarrier.h"
#include "fonts/PDFStreamDecoder.h"
#include "objects/PDFObjectSource.h"

namespace pq {

// What a hostile file may make one run cost, each bound named for why.
struct TContentLimits {
    // Forms within forms (and glyph procedures, patterns, soft masks):
    // real files nest a handful; beyond this a chain of distinct forms
    // only deepens the walk.
    int32_t MaxDepth = 64;
    // Graphics states saved at once; real pages stay below 30, and
    // PostScript's own limit was 31.
    int32_t MaxSaves = 256;
    // Operators one page, its forms included, may run: a dense page of
    // a map or a scan's text layer runs a few hundred thousand.
    int64_t MaxOperatorsPerPage = int64_t{1} << 25;
    // Decoded content bytes a run may read, over the file's own size: a
    // form drawn on every page is read once per page, so real files read
    // many times their size, and a bomb repeated stops here.
    int64_t DecodedBytesBase = int64_t{1} << 30;
    int64_t DecodedBytesPerFileByte = 256;
};

// One font as the content selects it: the resource entry of a name, or an
// ExtGState's reference (no name then).
struct TFontRef {
    int32_t Key = -1;                              // the object number, or the key of a font written in place
    std::string Name;                              // the resource name; empty for one chosen by gs
    std::shared_ptr<const TPDFObject> Dictionary;  // a font written in place
};

class TContentProcessor {
public:
    virtual ~TContentProcessor() = default;
    virtual void BeginPage(int32_t /*pageNumber*/) {}
    // A font of a resource dictionary whose content the page reads.
    virtual void FontDeclared(const TFontRef& /*font*/) {}
    // Tf or gs chose the font.
    virtual void FontSelected(const TFontRef& /*font*/) {}
    // A string shown with the font in the text rendering mode (0 to 7).
    virtual void ShowText(const TFontRef& font, std::string_view bytes, int32_t mode) = 0;
};

class TTextInterpreter {
public:
    // Raises as the decoders do for a source whose content cannot be read.
    TTextInterpreter(TPDFObjectSource& objects, TContentProcessor& processor, TContentLimits limits = {});
    ~TTextInterpreter();

    // The page's content, and with annotations the appearances its
    // annotations show. Throws on a bound reached or a page that does not
    // read, as the listing fails on one.
    void RunPage(int32_t pageNumber, int32_t pageObject, TPDFPageTree::TPageResourcesAt resourcesAt, bool annotations);

private:
    struct TContext;
    struct TState {
        const TFontRef* Font = nullptr;
        int32_t Mode = 0;
    };
    struct TGState {
        std::shared_ptr<TFontRef> Font;  // an ExtGState's /Font
        int32_t SoftMaskGroup = -1;
    };
    TPDFObjectSource& FObjects;
    TContentProcessor& FProcessor;
    TContentLimits FLimits;
    TPDFStreamDecoder FDecoder;
    TPDFQuarrier FQuarrier;
    int64_t FDecodedBudget = 0;
    int64_t FOperators = 0;
    // The page's resource records by object (forms, patterns, Type 3
    // fonts, groups), from the decoder's walk.
    std::unordered_map<int32_t, const TPageResource*> FOwn;
    // (stream, context, font, mode) already run on this page.
    std::unordered_set<std::string> FRun;
    std::vector<int32_t> FPath;
    std::unordered_map<int32_t, TGState> FGStates;
    std::vector<std::unique_ptr<TFontRef>> FPageFonts;
    std::unordered_map<const TPDFResource*, const TFontRef*> FFontRefs;
    // A Type 3 font's glyph procedure of each code (-1: none), empty for
    // other fonts; by key. FType3Run: the font's codes run on this page.
    std::unordered_map<int32_t, std::vector<int32_t>> FCharProcs;
    std::unordered_set<uint64_t> FType3Run;
    const std::vector<int32_t>& CharProcs(const TFontRef& font);

    std::string Decode(int32_t n);
    std::string PageContents(int32_t pageObject);
    void DeclareFonts(const TPageResource& res);
    void Run(const std::string& data, const TContext& context, TState state);
    void RunObject(int32_t n, const TPageResource* own, const TContext& parent, TState state);
    // Operators of Run with more to them than a line: BDC's /OC (whether
    // the section hides what it holds), gs, and Do with scn/SCN (a form or
    // a pattern run in its own resources).
    bool MarkedHidden(const std::vector<TOperand>& operands, const TContext& context);
    void SetGState(const std::vector<TOperand>& operands, const TContext& context, TState& state);
    void RunDrawn(bool form, const std::vector<TOperand>& operands, const TContext& context, const TState& state);
    const TFontRef* FontByName(const TContext& context, const std::string& name);
    int32_t ObjectByName(const TContext& context, TPDFResourceList TPageResource::*list, const std::string& name);
    const TGState& GState(int32_t n);
    void Show(const TState& state, const std::string& bytes, const TContext& context);
    void RunAnnotations(int32_t pageObject, const TContext& page);
    // Optional content: the groups the document's default configuration
    // turns off, read once; content marked with one of them, or a form or
    // annotation whose /OC names one, shows nothing.
    bool FOffRead = false;
    std::unordered_set<int32_t> FOff;
    std::unordered_map<int32_t, bool> FHidden;
    bool Hidden(const TPDFObject& oc);
    bool HiddenObject(int32_t n);
};

}  // namespace pq
