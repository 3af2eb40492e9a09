#pragma once
// The font records: what the list shows of each font a page uses, and the
// list that owns them. TPDFQuarrier fills a record from a font dictionary.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/PDFResources.h"
#include "syntax/Stream.h"

namespace pq {

class TPDFFontResource : public TPDFResource {
public:
    TPDFFontResource(std::string name, int32_t objectNumber);

    // Copies another record; an erroneous source only marks this one.
    void Assign(const TPDFFontResource& source);
    bool HasCMap() const { return FCMap != nullptr; }

    std::string FFontType;
    std::string FBaseFont;
    std::string FEncoding;
    bool FEmbedded = false;
    int32_t FFontFileID = -1;
    // The descriptor key that named FFontFileID, without its slash
    // ("FontFile", "FontFile2" or "FontFile3"); empty when none did.
    std::string FFontFileKey;
    // The name carried a subset tag, six capitals and "+", which the name
    // text no longer shows.
    bool FSubset = false;
    bool FError = false;
    // Listed from an annotation's appearance or the form's default
    // resources, not from the page's own resources.
    bool FAnnotation = false;
    // Reached through a tiling pattern, a Type 3 font's glyphs or a soft
    // mask, not through the resources of the page or its forms alone.
    TFontVia FVia = TFontVia::None;
    // The CMap text, absent when none was found. Records are never changed
    // once listed, so copies share one buffer instead of duplicating it.
    std::shared_ptr<TMemoryStream> FCMap;
    // A piece of FCMap did not decode whole (cut, damaged, unsupported):
    // the text is there but cannot be trusted to be all of it.
    bool FCMapPartial = false;
};

class TPDFFontResourceList {
public:
    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    int32_t Add(std::unique_ptr<TPDFFontResource> record);
    void Clear();
    std::unique_ptr<TPDFFontResource> FindCopy(int32_t objectNumber) const;
    TPDFFontResource& Items(int32_t index) const { return *FList[static_cast<size_t>(index)]; }

    std::vector<std::unique_ptr<TPDFFontResource>> FList;

private:
    // The first index of each object number among FList[0 .. FIndexed - 1],
    // so that FindCopy stays cheap with thousands of fonts in the list.
    mutable std::unordered_map<int32_t, size_t> FFirstIndex;
    mutable size_t FIndexed = 0;
    const TPDFFontResource* FindFirst(int32_t objectNumber) const;
};

}  // namespace pq
