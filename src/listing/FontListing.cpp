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

// One run over the pages: the decoders, the records seen and the rows
// counted so far are what every page adds to, and what a failure or a
// cancel must leave consistent for the caller.
TListingResult RunFontListing(TPDFAnalyst& analyst, TPDFFontResourceList& fonts, const TListingCallbacks& callbacks,
                              const TListingScope& scope) {
    TListingResult result;
    try {
        std::vector<int32_t> pages;
        std::vector<TPDFPageTree::TPageResourcesAt> resourcesAt;
        // A branch of the page tree left out by the wide reading: the pages
        // that could be reached are listed, then the run fails with it.
        std::optional<Exception> treeFault;
        TPDFStreamDecoder pageDecoder(&analyst);
        pageDecoder.SetInnerResources(scope.InnerResources);
        TPDFQuarrier fontDecoder(&analyst);
        analyst.Pages().GetPageList(&pages, &treeFault, &resourcesAt);
        result.Pages = static_cast<int32_t>(pages.size());

        // Without the rows kept: the copy each later reference of an object
        // number would add, by whether it is an annotation's and by the way
        // it was reached. FindCopy's
        // answer for a number no longer changes once it has one, and the
        // first record of every number stays in fonts, so the records handed
        // on are those a full list would hold.
        using TCopies = std::array<const TPDFFontResource*, 2 * kFontViaCount>;
        std::unordered_map<int32_t, TCopies> copies;

        auto handleFont = [&](int32_t pageNumber, const TPDFResourceList& list, int32_t index, bool annotation = false,
                              TFontVia via = TFontVia::None) {
            const int32_t objectNumber = list.GetObjectNumber(index);
            const TPDFFontResource* listed = nullptr;
            TCopies* known = nullptr;
            const size_t kind = static_cast<size_t>(via) * 2 + (annotation ? 1 : 0);
            if (!scope.KeepRows) {
                known = &copies.try_emplace(objectNumber).first->second;
                listed = (*known)[kind];
            }
            if (listed == nullptr) {
                std::unique_ptr<TPDFFontResource> record = fonts.FindCopy(objectNumber);
                const bool copy = record != nullptr;
                if (!copy) {
                    const TPDFResource& entry = *list.FList[static_cast<size_t>(index)];
                    record = entry.FDictionary
                                 ? fontDecoder.DecodeDirectFont(entry.FName, objectNumber, *entry.FDictionary)
                                 : fontDecoder.DecodeFont(list.GetName(index), objectNumber);
                    ++result.Fonts;
                }
                record->FAnnotation = annotation;
                record->FVia = via;
                listed = record.get();
                fonts.Add(std::move(record));
                if (known && copy) (*known)[kind] = listed;
            }
            ++result.Rows;
            if (callbacks.OnRow) callbacks.OnRow(pageNumber, *listed);
            if (callbacks.OnReference) callbacks.OnReference(pageNumber, objectNumber, *listed);
        };
        // Checked before a page's rows are listed, so a run that stops lists
        // whole pages only.
        auto checkRows = [&](int64_t more) {
            if (result.Rows + more > scope.MaxRows) throw Exception(TErrorCode::TooManyRows);
        };
        auto formFontCount = [](const TPageResource& page) {
            int64_t count = 0;
            for (int32_t c = 0; c < page.ChildCount(); ++c) count += page.GetChild(c).FResource->FFonts.Count();
            return count;
        };

        const int32_t first = std::max(scope.FirstPage, 1) - 1;
        const int32_t last = scope.LastPage <= 0 ? result.Pages : std::min(scope.LastPage, result.Pages);
        for (int32_t i = first; i < last; ++i) {
            const int32_t pageNumber = i + 1;
            TPageResource& page =
                pageDecoder.DecodePage(pages[static_cast<size_t>(i)], resourcesAt[static_cast<size_t>(i)]);
            checkRows(page.FFonts.Count() + formFontCount(page));
            for (int32_t f = 0; f < page.FFonts.Count(); ++f) handleFont(pageNumber, page.FFonts, f);
            // Forms used by forms are attached to the page itself, so one
            // level of children covers every form the page draws.
            for (int32_t c = 0; c < page.ChildCount(); ++c) {
                const TPageChildResourceList& child = page.GetChild(c);
                const TPDFResourceList& formFonts = child.FResource->FFonts;
                for (int32_t f = 0; f < formFonts.Count(); ++f) handleFont(pageNumber, formFonts, f, false, child.FVia);
            }
            if (scope.Annotations) {
                const TPageResource& shown = pageDecoder.DecodeAnnotations(pages[static_cast<size_t>(i)]);
                checkRows(formFontCount(shown));
                for (int32_t c = 0; c < shown.ChildCount(); ++c) {
                    const TPageChildResourceList& child = shown.GetChild(c);
                    const TPDFResourceList& formFonts = child.FResource->FFonts;
                    for (int32_t f = 0; f < formFonts.Count(); ++f)
                        handleFont(pageNumber, formFonts, f, true, child.FVia);
                }
            }
            // Nothing refers to the page's record any more.
            pageDecoder.ReleasePages();
            if (callbacks.OnPageDone && callbacks.OnPageDone(i, result.Pages)) {
                result.Cancelled = true;
                break;
            }
        }
        if (scope.Annotations && !result.Cancelled && last == result.Pages) {
            const TPageResource& defaults = pageDecoder.DecodeFormDefaults();
            checkRows(defaults.FFonts.Count());
            for (int32_t f = 0; f < defaults.FFonts.Count(); ++f) handleFont(0, defaults.FFonts, f, true);
            pageDecoder.ReleasePages();
        }
        if (treeFault && !result.Cancelled) throw *treeFault;
    } catch (const std::exception& e) {
        result.Failed = true;
        result.Error = e.what();
        result.ErrorIdentity = IdentityOf(e);
        if (callbacks.OnError) callbacks.OnError(result.Error, result.ErrorIdentity);
    }
    return result;
}

}  // namespace pq
