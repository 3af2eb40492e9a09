#include "FontListing.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>

#include "fonts/PDFStreamDecoder.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

std::string PageText(int32_t pageNumber) {
    char text[16];
    std::snprintf(text, sizeof text, "%4d", pageNumber);
    return text;
}

TFontRowTexts FontRowTexts(int32_t pageNumber, const TPDFFontResource& record) {
    return {PageText(pageNumber),
            record.FBaseFont,
            record.FFontType,
            record.FEncoding,
            record.FEmbedded ? kMarkYes : kMarkNo,
            record.HasCMap() ? kMarkYes : kMarkNo,
            ObjectText(record.FObjectNumber),
            record.FName};
}

std::string ObjectText(int32_t objectNumber) {
    return IsDirectResource(objectNumber) ? std::string(kDirectObjectText) : IntToStr(objectNumber) + " x R";
}

std::string FontViaText(TFontVia via) {
    switch (via) {
        case TFontVia::Pattern:
            return kViaPattern;
        case TFontVia::Type3:
            return kViaType3;
        case TFontVia::SoftMask:
            return kViaSoftMask;
        case TFontVia::None:
            break;
    }
    return {};
}

const char* FontViaName(TFontVia via) {
    switch (via) {
        case TFontVia::Pattern:
            return "pattern";
        case TFontVia::Type3:
            return "type3";
        case TFontVia::SoftMask:
            return "softmask";
        case TFontVia::None:
            break;
    }
    return nullptr;
}

int32_t ProgressPosition(int32_t index, int32_t pageCount) {
    // One page leaves no span to divide; the run is done after it.
    if (pageCount <= 1) return 100;
    const int64_t divisor = int64_t{pageCount} - 1;
    // Rounded to the nearest integer, a half going up.
    return static_cast<int32_t>((int64_t{index} * 200 + divisor) / (2 * divisor));
}

TListingResult RunFontListing(TPDFAnalyst& analyst, TPDFFontResourceList& fonts, const TListingCallbacks& callbacks,
                              int32_t firstPage, int32_t lastPage, bool annotations) {
    TListingScope scope;
    scope.FirstPage = firstPage;
    scope.LastPage = lastPage;
    scope.Annotations = annotations;
    return RunFontListing(analyst, fonts, callbacks, scope);
}

namespace {

// One run over the pages: the decoders, the records seen and the rows
// counted so far are what every page adds to, and what a failure or a
// cancel must leave consistent for the caller.
class TFontListingRun {
public:
    TFontListingRun(TPDFAnalyst& analyst, TPDFFontResourceList& fonts, const TListingCallbacks& callbacks,
                    const TListingScope& scope, TListingResult& result)
        : FAnalyst(analyst),
          FFonts(fonts),
          FCallbacks(callbacks),
          FScope(scope),
          FResult(result),
          FPageDecoder(&analyst.Objects()),
          FFontDecoder(&analyst.Objects()) {
        FPageDecoder.SetInnerResources(scope.InnerResources);
    }

    void Run() {
        std::vector<int32_t> pages;
        std::vector<TPDFPageTree::TPageResourcesAt> resourcesAt;
        // A branch of the page tree left out by the wide reading: the pages
        // that could be reached are listed, then the run fails with it.
        std::optional<Exception> treeFault;
        FAnalyst.Pages().GetPageList(&pages, &treeFault, &resourcesAt);
        FResult.Pages = static_cast<int32_t>(pages.size());

        const int32_t first = std::max(FScope.FirstPage, 1) - 1;
        const int32_t last = FScope.LastPage <= 0 ? FResult.Pages : std::min(FScope.LastPage, FResult.Pages);
        for (int32_t i = first; i < last; ++i) {
            ListPage(i + 1, pages[static_cast<size_t>(i)], resourcesAt[static_cast<size_t>(i)]);
            if (FCallbacks.OnPageDone && FCallbacks.OnPageDone(i, FResult.Pages)) {
                FResult.Cancelled = true;
                break;
            }
        }
        if (FScope.Annotations && !FResult.Cancelled && last == FResult.Pages) ListFormDefaults();
        if (treeFault && !FResult.Cancelled) throw *treeFault;
    }

private:
    void ListPage(int32_t pageNumber, int32_t pageObject, const TPDFPageTree::TPageResourcesAt& at) {
        const TPageResource& page = FPageDecoder.DecodePage(pageObject, at);
        CheckRows(page.FFonts.Count() + FormFontCount(page));
        for (int32_t f = 0; f < page.FFonts.Count(); ++f) HandleFont(pageNumber, page.FFonts, f);
        ListForms(pageNumber, page, false);
        if (FScope.Annotations) {
            const TPageResource& shown = FPageDecoder.DecodeAnnotations(pageObject);
            CheckRows(FormFontCount(shown));
            ListForms(pageNumber, shown, true);
        }
        // Nothing refers to the page's record any more.
        FPageDecoder.ReleasePages();
    }

    // Forms used by forms are attached to the page itself, so one level of
    // children covers every form the page draws.
    void ListForms(int32_t pageNumber, const TPageResource& page, bool annotation) {
        for (int32_t c = 0; c < page.ChildCount(); ++c) {
            const TPageChildResourceList& child = page.GetChild(c);
            const TPDFResourceList& formFonts = child.FResource->FFonts;
            for (int32_t f = 0; f < formFonts.Count(); ++f)
                HandleFont(pageNumber, formFonts, f, annotation, child.FVia);
        }
    }

    void ListFormDefaults() {
        const TPageResource& defaults = FPageDecoder.DecodeFormDefaults();
        CheckRows(defaults.FFonts.Count());
        for (int32_t f = 0; f < defaults.FFonts.Count(); ++f) HandleFont(0, defaults.FFonts, f, true);
        FPageDecoder.ReleasePages();
    }

    // Checked before a page's rows are listed, so a run that stops lists
    // whole pages only.
    void CheckRows(int64_t more) const {
        if (FResult.Rows + more > FScope.MaxRows) throw Exception(TErrorCode::TooManyRows);
    }

    static int64_t FormFontCount(const TPageResource& page) {
        int64_t count = 0;
        for (int32_t c = 0; c < page.ChildCount(); ++c) count += page.GetChild(c).FResource->FFonts.Count();
        return count;
    }

    void HandleFont(int32_t pageNumber, const TPDFResourceList& list, int32_t index, bool annotation = false,
                    TFontVia via = TFontVia::None) {
        const int32_t objectNumber = list.GetObjectNumber(index);
        const TPDFFontResource* listed = nullptr;
        TCopies* known = nullptr;
        const size_t kind = static_cast<size_t>(via) * 2 + (annotation ? 1 : 0);
        if (!FScope.KeepRows) {
            known = &FCopies.try_emplace(objectNumber).first->second;
            listed = (*known)[kind];
        }
        if (listed == nullptr) {
            std::unique_ptr<TPDFFontResource> record = FFonts.FindCopy(objectNumber);
            const bool copy = record != nullptr;
            if (!copy) {
                const TPDFResource& entry = *list.FList[static_cast<size_t>(index)];
                record = entry.FDictionary
                             ? FFontDecoder.DecodeDirectFont(entry.FName, objectNumber, *entry.FDictionary)
                             : FFontDecoder.DecodeFont(list.GetName(index), objectNumber);
                ++FResult.Fonts;
            }
            record->FAnnotation = annotation;
            record->FVia = via;
            listed = record.get();
            FFonts.Add(std::move(record));
            if (known && copy) (*known)[kind] = listed;
        }
        ++FResult.Rows;
        if (FCallbacks.OnRow) FCallbacks.OnRow(pageNumber, *listed);
        if (FCallbacks.OnReference) FCallbacks.OnReference(pageNumber, objectNumber, *listed);
    }

    TPDFAnalyst& FAnalyst;
    TPDFFontResourceList& FFonts;
    const TListingCallbacks& FCallbacks;
    const TListingScope& FScope;
    TListingResult& FResult;
    TPDFStreamDecoder FPageDecoder;
    TPDFQuarrier FFontDecoder;
    // Without the rows kept: the copy each later reference of an object
    // number would add, by whether it is an annotation's and by the way it
    // was reached. FindCopy's answer for a number no longer changes once it
    // has one, and the first record of every number stays in fonts, so the
    // records handed on are those a full list would hold.
    using TCopies = std::array<const TPDFFontResource*, 2 * kFontViaCount>;
    std::unordered_map<int32_t, TCopies> FCopies;
};

}  // namespace

TListingResult RunFontListing(TPDFAnalyst& analyst, TPDFFontResourceList& fonts, const TListingCallbacks& callbacks,
                              const TListingScope& scope) {
    TListingResult result;
    try {
        TFontListingRun(analyst, fonts, callbacks, scope, result).Run();
    } catch (const std::exception& e) {
        result.Failed = true;
        result.Error = e.what();
        result.ErrorIdentity = IdentityOf(e);
        if (callbacks.OnError) callbacks.OnError(result.Error, result.ErrorIdentity);
    }
    return result;
}

}  // namespace pq
