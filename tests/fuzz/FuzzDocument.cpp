#include "FuzzDocument.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FontListing.h"
#include "content/GlyphFacts.h"
#include "document/PDFAnalyst.h"
#include "fonts/FontProgram.h"
#include "fonts/PDFQuarrier.h"
#include "fonts/PDFStreamDecoder.h"
#include "syntax/Stream.h"

namespace pqfuzz {

namespace {

// Enough for every object of a small input; keeps one run short when the
// table claims millions of entries.
constexpr int32_t kMaxObjects = 2000;
// The glyphs drawn per program: the first screen of the pane, no more, so
// that a run stays short.
constexpr int32_t kPreviewGlyphs = 16;
// Rows of one streamed run: a small input naming a page over and over
// still ends its run quickly.
constexpr int32_t kMaxStreamedRows = 100000;

// Only the reader's own errors are expected; anything else (a standard
// library exception, an allocation failure) is a fault and must escape.
template <typename F>
void Try(F&& step) {
    try {
        step();
    } catch (const pq::Exception&) {
    }
}

// The listing run as the front ends make it (page list, each page's
// resources, FindCopy before DecodeFont for each reference, the row texts),
// without its catch-all, so that a fault other than the reader's own
// errors reaches the fuzzer.
void ListFonts(pq::TPDFAnalyst& analyst, pq::TPDFFontResourceList& fonts) {
    std::vector<int32_t> pages;
    pq::TPDFStreamDecoder pageDecoder(&analyst.Objects());
    pq::TPDFQuarrier fontDecoder(&analyst.Objects());
    analyst.Pages().GetPageList(&pages);
    auto handleFont = [&](int32_t pageNumber, const pq::TPDFResourceList& list, int32_t index) {
        std::unique_ptr<pq::TPDFFontResource> record = fonts.FindCopy(list.GetObjectNumber(index));
        if (!record) record = fontDecoder.DecodeFont(list.GetName(index), list.GetObjectNumber(index));
        pq::FontRowTexts(pageNumber, *record);
        fonts.Add(std::move(record));
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        const int32_t pageNumber = static_cast<int32_t>(i) + 1;
        pq::TPageResource& page = pageDecoder.DecodePage(pages[i]);
        for (int32_t f = 0; f < page.FFonts.Count(); ++f) handleFont(pageNumber, page.FFonts, f);
        for (int32_t c = 0; c < page.ChildCount(); ++c) {
            const pq::TPDFResourceList& formFonts = page.GetChild(c).FResource->FFonts;
            for (int32_t f = 0; f < formFonts.Count(); ++f) handleFont(pageNumber, formFonts, f);
        }
        // The annotations' appearances, as list --annotations reads them.
        pq::TPageResource& shown = pageDecoder.DecodeAnnotations(pages[i]);
        for (int32_t c = 0; c < shown.ChildCount(); ++c) {
            const pq::TPDFResourceList& formFonts = shown.GetChild(c).FResource->FFonts;
            for (int32_t f = 0; f < formFonts.Count(); ++f) handleFont(pageNumber, formFonts, f);
        }
        pageDecoder.ReleasePages();
    }
    pq::TPageResource& defaults = pageDecoder.DecodeFormDefaults();
    for (int32_t f = 0; f < defaults.FFonts.Count(); ++f) handleFont(0, defaults.FFonts, f);
}

}  // namespace

void FuzzDocument(const uint8_t* data, size_t size) {
    pq::TPDFAnalyst analyst;
    // The wider reading reads everything the classic one does, and more;
    // encrypted inputs reach the handler, with the password of the
    // encrypted seeds that need one.
    const std::string password = "user";
    try {
        analyst.LoadFromStream(
            std::make_unique<pq::TMemoryStream>(std::string(reinterpret_cast<const char*>(data), size)),
            {.WideReading = true, .Password = &password});
    } catch (const pq::Exception&) {
        return;
    }
    if (!analyst.ContentReadable()) return;

    pq::TPDFFontResourceList fonts;
    Try([&] { ListFonts(analyst, fonts); });
    // What the pages draw, as list --glyphs and check's glyph rules read
    // it, annotations included.
    pq::TGlyphScope glyphScope;
    glyphScope.Annotations = true;
    glyphScope.Limits.MaxOperatorsPerPage = 1 << 18;
    pq::CollectGlyphFacts(analyst.Objects(), analyst.Pages(), glyphScope);

    // The run as the command line makes it, each row handed on as it comes
    // and only the font objects' records kept, must give the rows of the
    // run that keeps every record; a difference is a fault.
    for (const bool annotations : {false, true}) {
        std::vector<pq::TFontRowTexts> rows[2];
        pq::TListingResult results[2];
        for (const bool keepRows : {true, false}) {
            pq::TListingScope scope;
            scope.Annotations = annotations;
            scope.KeepRows = keepRows;
            scope.MaxRows = kMaxStreamedRows;
            pq::TListingCallbacks callbacks;
            callbacks.OnReference = [&](int32_t page, int32_t, const pq::TPDFFontResource& record) {
                rows[keepRows].push_back(pq::FontRowTexts(page, record));
                rows[keepRows].back()[7] += record.FAnnotation ? "*" : "";
            };
            pq::TPDFFontResourceList kept;
            results[keepRows] = pq::RunFontListing(analyst, kept, callbacks, scope);
        }
        if (rows[0] != rows[1] || results[0].Rows != results[1].Rows || results[0].Fonts != results[1].Fonts ||
            results[0].Error != results[1].Error)
            std::abort();
    }

    // The two save commands on every listed font: the font program through
    // a fresh decoder, and the CMap text the record holds.
    std::unique_ptr<pq::TPDFQuarrier> saver;
    Try([&] { saver = std::make_unique<pq::TPDFQuarrier>(&analyst.Objects()); });
    if (!saver) return;
    for (int32_t i = 0; i < std::min(fonts.Count(), kMaxObjects); ++i) {
        const pq::TPDFFontResource& record = fonts.Items(i);
        if (record.FFontFileID != -1) {
            pq::TMemoryStream program;
            Try([&] { saver->ExtractFontFile(program, record.FFontFileID); });
        }
        // The program check of list --details and check, and the pane's
        // first glyphs, on whatever the program holds.
        if (record.FEmbedded) {
            pq::TFontProgram program;
            Try([&] { pq::InspectFontProgram(*saver, record, &program); });
            pq::TGlyphRenderer renderer(std::move(program.Data));
            pq::TGlyphRenderer::TBitmap bitmap;
            for (int32_t g = 0; g < std::min(renderer.GlyphCount(), kPreviewGlyphs); ++g)
                renderer.Render(g, 32, bitmap);
        }
        if (record.HasCMap()) {
            pq::TMemoryStream text;
            text.CopyFrom(*record.FCMap, 0);
        }
    }

    // Every object through the object readers and the stream data reader.
    const int32_t objects = std::min(analyst.Objects().ObjectCount(), kMaxObjects);
    for (int32_t n = 0; n < objects; ++n) {
        Try([&] { analyst.Objects().GetObjectStream(n); });
        Try([&] { analyst.Objects().ReadIntegerObject(n); });
        Try([&] {
            pq::TMemoryStream target;
            saver->ExtractFontFile(target, n);
        });
    }
}

}  // namespace pqfuzz
