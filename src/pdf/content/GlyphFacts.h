#pragma once
// What each font of a document draws, found by running the text
// interpreter over the pages: whether it is drawn visibly, only invisibly
// or never chosen, each code it shows with its glyph, and the faults of
// those glyphs (missing from the program, .notdef, widths that disagree,
// no Unicode), with the first characters drawn. Asked for on demand: a
// plain listing decodes no content stream.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/FontGlyphs.h"
#include "content/TextInterpreter.h"
#include "document/PDFPageTree.h"
#include "objects/PDFObjectSource.h"
#include "syntax/Exceptions.h"

namespace pq {

// Characters of a font's text sample.
inline constexpr size_t kTextSampleLength = 200;
// Distinct codes kept per font: a two-byte CMap has 65,536, and codes of
// four bytes past this are noise of a damaged font.
inline constexpr size_t kMaxCodesPerFont = size_t{1} << 17;

struct TGlyphUse : TGlyphInfo {
    int64_t Count = 0;
    int32_t FirstPage = 0;
    // Shown at least once in a rendering mode that paints (not 3).
    bool Visible = false;
};

struct TFontGlyphFacts {
    int32_t Key = -1;  // object number, or the key of a font written in place
    std::string Subtype;
    bool Embedded = false;
    bool Selected = false;  // chosen by Tf or gs at least once
    bool Shown = false;     // a string shown with it, in any mode
    bool Drawn = false;     // shown in a mode that paints (not 3)
    bool InvisibleOnly() const { return Shown && !Drawn; }
    bool Unused() const { return !Selected; }
    int32_t FirstPage = 0;  // the first page that shows it; 0: none
    // Every code shown, by code length and value.
    std::vector<TGlyphUse> Glyphs;
    int64_t GlyphsMissing = 0;
    int64_t NotdefUsed = 0;
    int64_t WidthMismatches = 0;
    int64_t NoUnicode = 0;
    std::optional<bool> CharsetIncomplete;
    // The first characters drawn with it, as Unicode code points; a code
    // without Unicode adds nothing.
    std::u32string Text;
};

struct TGlyphScope {
    int32_t FirstPage = 1;
    int32_t LastPage = 0;  // 0: to the end
    bool Annotations = false;
    TContentLimits Limits;
    // After each page read, its index among the pages in scope and their
    // count: a window keeps alive and lets the user stop a long run.
    // True stops the run, Cancelled set.
    std::function<bool(int32_t index, int32_t count)> OnPageDone;
};

struct TGlyphRun {
    // Every font the pages' resources declare, by key.
    std::map<int32_t, TFontGlyphFacts> Fonts;
    bool Failed = false;
    bool Cancelled = false;  // stopped by OnPageDone: the pages after were not read
    std::string Error;       // the reader's message when Failed
    TErrorIdentity ErrorIdentity;
    const TFontGlyphFacts* Find(int32_t key) const {
        const auto found = Fonts.find(key);
        return found == Fonts.end() ? nullptr : &found->second;
    }
};

// The facts of every font the pages in scope declare. A fault ends the run
// with Failed set, a stop asked for with Cancelled; what was found until
// then stays.
TGlyphRun CollectGlyphFacts(TPDFObjectSource& objects, TPDFPageTree& pages, const TGlyphScope& scope);

}  // namespace pq
