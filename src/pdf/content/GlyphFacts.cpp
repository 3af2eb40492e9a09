/*
 * Runs the text interpreter over a range of pages and turns what it reports into per-font tallies.
 * The interpreter calls back into a collector, which splits each shown string into codes and
 * describes a code the first time it appears; later sightings only raise its count. Those working
 * tables live in the collector, while the facts they point to sit in the result. A final pass
 * moves the codes into the facts, sorts them and counts the faults, and it runs even after a
 * failure or a stop, so partial results survive.
 */
#include "content/GlyphFacts.h"

#include <algorithm>
#include <unordered_map>

#include "fonts/PDFQuarrier.h"

namespace pq {

namespace {

// The length goes in the high half, so equal values of different lengths stay apart: code 0x41
// gives 0x100000041 as one byte and 0x200000041 as two. Ordering by this key sorts by length
// first, then value.
uint64_t CodeKey(uint32_t code, int32_t length) { return uint64_t{static_cast<uint32_t>(length)} << 32 | code; }

// The facts processor: codes counted per font as they are shown, each
// distinct code described once.
class TGlyphCollector : public TContentProcessor {
public:
    TGlyphCollector(TPDFObjectSource& objects, TGlyphRun& run) : FObjects(objects), FQuarrier(&objects), FRun(run) {}

    void BeginPage(int32_t pageNumber) override { FPage = pageNumber; }
    // Looking the font up is enough to create its entry, so a font that no text uses is still
    // listed.
    void FontDeclared(const TFontRef& font) override { Font(font); }
    void FontSelected(const TFontRef& font) override { Font(font).Facts->Selected = true; }
    void ShowText(const TFontRef& font, std::string_view bytes, int32_t mode) override {
        TFontState& state = Font(font);
        TFontGlyphFacts& facts = *state.Facts;
        facts.Shown = true;
        if (mode != 3) facts.Drawn = true;
        if (facts.FirstPage == 0) facts.FirstPage = FPage;
        const TFontGlyphs& glyphs = Glyphs(font, state);
        for (size_t pos = 0; pos < bytes.size();) {
            uint32_t code = 0;
            const int32_t length = glyphs.NextCode(bytes, pos, code);
            // At least one byte is consumed, since a length of zero would keep the loop on the
            // same position forever.
            pos += static_cast<size_t>(std::max(length, 1));
            const uint64_t key = CodeKey(code, length);
            auto found = state.Uses.find(key);
            if (found == state.Uses.end()) {
                // At the cap only new codes are dropped; codes already in the table go on being
                // counted.
                if (state.Uses.size() >= kMaxCodesPerFont) continue;
                TGlyphUse use;
                // Fills only the inherited part, leaving the count, first page and visibility at
                // their defaults.
                static_cast<TGlyphInfo&>(use) = glyphs.Describe(code, length);
                use.FirstPage = FPage;
                found = state.Uses.emplace(key, std::move(use)).first;
            }
            ++found->second.Count;
            if (mode != 3) found->second.Visible = true;
            // The last append may overshoot: 199 characters plus a three-character ligature make
            // 202, which Finish cuts back to 200.
            if (facts.Text.size() < kTextSampleLength && !found->second.NoUnicode())
                facts.Text += found->second.Unicode;
        }
    }

    // The uses gathered into each font's facts.
    void Finish() {
        for (auto& [key, state] : FStates) {
            TFontGlyphFacts& facts = *state.Facts;
            if (facts.Text.size() > kTextSampleLength) facts.Text.resize(kTextSampleLength);
            if (state.Glyphs) {
                facts.Subtype = state.Glyphs->Subtype();
                facts.Embedded = state.Glyphs->Embedded();
                facts.CharsetIncomplete = state.Glyphs->CharsetIncomplete();
            }
            facts.Glyphs.reserve(state.Uses.size());
            // The uses are moved out, so this pass can run only once per collector.
            for (auto& [code, use] : state.Uses) facts.Glyphs.push_back(std::move(use));
            std::sort(facts.Glyphs.begin(), facts.Glyphs.end(), [](const TGlyphUse& a, const TGlyphUse& b) {
                return CodeKey(a.Code, a.CodeLength) < CodeKey(b.Code, b.CodeLength);
            });
            // These totals count distinct codes, not showings: a missing glyph shown fifty times
            // adds one.
            for (const TGlyphUse& use : facts.Glyphs) {
                if (facts.Embedded && !use.Present) ++facts.GlyphsMissing;
                if (use.Notdef) ++facts.NotdefUsed;
                if (use.WidthMismatch()) ++facts.WidthMismatches;
                if (use.NoUnicode()) ++facts.NoUnicode;
            }
        }
    }

private:
    struct TFontState {
        // Points into the run's std::map, whose nodes stay put as more fonts are added.
        TFontGlyphFacts* Facts = nullptr;
        std::shared_ptr<const TPDFObject> Dictionary;
        std::unique_ptr<TFontGlyphs> Glyphs;
        std::unordered_map<uint64_t, TGlyphUse> Uses;
    };
    TPDFObjectSource& FObjects;
    // Each TFontGlyphs keeps a reference to this, so it must stay declared before FStates and be
    // destroyed after it.
    TPDFQuarrier FQuarrier;
    TGlyphRun& FRun;
    int32_t FPage = 0;
    std::unordered_map<int32_t, TFontState> FStates;

    TFontState& Font(const TFontRef& font) {
        TFontState& state = FStates[font.Key];
        if (!state.Facts) {
            state.Facts = &FRun.Fonts[font.Key];
            state.Facts->Key = font.Key;
        }
        if (!state.Dictionary && font.Dictionary) state.Dictionary = font.Dictionary;
        return state;
    }
    // Built on the first shown string, so fonts merely declared or selected cost no parsing. With
    // neither a dictionary nor a readable object number, an empty object is passed on.
    const TFontGlyphs& Glyphs(const TFontRef& font, TFontState& state) {
        if (!state.Glyphs) {
            TPDFObject dict;
            if (state.Dictionary)
                dict = *state.Dictionary;
            else if (font.Key > 0 && FObjects.HasOffset(font.Key))
                dict = FObjects.ReadObjectValue(font.Key);
            state.Glyphs = std::make_unique<TFontGlyphs>(FObjects, FQuarrier, dict);
        }
        return *state.Glyphs;
    }
};

}  // namespace

TGlyphRun CollectGlyphFacts(TPDFObjectSource& objects, TPDFPageTree& pages, const TGlyphScope& scope) {
    TGlyphRun run;
    TGlyphCollector collector(objects, run);
    try {
        std::vector<int32_t> list;
        std::vector<TPDFPageTree::TPageResourcesAt> resourcesAt;
        std::optional<Exception> treeFault;
        TTextInterpreter interpreter(objects, collector, scope.Limits);
        pages.GetPageList(&list, &treeFault, &resourcesAt);
        const int32_t count = static_cast<int32_t>(list.size());
        // Turns one-based inclusive pages into a zero-based half-open range: pages 3 to 5 of 10
        // give first 2 and last 5.
        const int32_t first = std::max(scope.FirstPage, 1) - 1;
        const int32_t last = scope.LastPage <= 0 ? count : std::min(scope.LastPage, count);
        for (int32_t i = first; i < last; ++i) {
            interpreter.RunPage(i + 1, list[static_cast<size_t>(i)], resourcesAt[static_cast<size_t>(i)],
                                scope.Annotations);
            if (scope.OnPageDone && scope.OnPageDone(i - first, last - first)) {
                run.Cancelled = true;
                break;
            }
        }
        // Held back until here so that the pages listed despite the fault are read first.
        if (treeFault && !run.Cancelled) throw *treeFault;
    } catch (const std::exception& e) {
        run.Failed = true;
        run.Error = e.what();
        run.ErrorIdentity = IdentityOf(e);
    }
    collector.Finish();
    return run;
}

}  // namespace pq
