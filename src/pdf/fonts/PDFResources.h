#pragma once
// The page resource records: what a page's resources, and the forms,
// patterns, Type 3 fonts and soft masks it draws, name by category. Plain
// containers that the page decoder (TPDFStreamDecoder) fills.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "objects/PDFObjectSource.h"
#include "syntax/PDFObject.h"

namespace pq {

// A font written in place, as a dictionary inside a resource dictionary,
// has no object number. Its entry carries a key below -1 instead, one for
// each place such a dictionary is written in, so that a run still tells
// these fonts apart and analyses each once; -1 stays the mark of a font
// copy that could not be analysed.
inline constexpr int32_t kFirstDirectKey = -2;
inline bool IsDirectResource(int32_t objectNumber) { return objectNumber <= kFirstDirectKey; }

// How the fonts of a child record are reached when not through forms alone:
// a tiling pattern's resources, a Type 3 font's glyph procedures, a soft
// mask's transparency group named from a graphics state. Fonts met there
// are painted like any other but hidden from a walk of the forms.
enum class TFontVia : uint8_t { None, Pattern, Type3, SoftMask };
inline constexpr int32_t kFontViaCount = 4;

class TPDFResource {
public:
    TPDFResource(std::string name, int32_t objectNumber) : FName(std::move(name)), FObjectNumber(objectNumber) {}
    virtual ~TPDFResource() = default;

    std::string FName;
    int32_t FObjectNumber;
    // The dictionary of a resource written in place; null for one given by
    // reference. Shared: the entry is copied for every page that uses it.
    std::shared_ptr<const TPDFObject> FDictionary;
};

class TPDFResourceList {
public:
    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    TPDFResource& Add(const std::string& name, int32_t objectNumber);
    TPDFResource& AddText(const std::string& name, const std::string& numberText);
    const std::string& GetName(int32_t index) const;
    int32_t GetObjectNumber(int32_t index) const;

    std::vector<std::unique_ptr<TPDFResource>> FList;

private:
    const TPDFResource& Item(int32_t index) const;
};

class TPageChildResourceList;

class TPageResource {
public:
    TPageResource();
    ~TPageResource();

    TPDFResourceList FFonts;
    TPDFResourceList FXObjects;
    TPDFResourceList FColorSpaces;
    TPDFResourceList FExtGStates;
    TPDFResourceList FPatterns;
    TPDFResourceList FProperties;
    TPDFResourceList FShadings;
    std::vector<std::unique_ptr<TPageChildResourceList>> FChildren;

    TPageChildResourceList& AddChild(const std::string& name, int32_t objectNumber);
    // Raises EListError for an index outside 0 .. ChildCount() - 1.
    TPageChildResourceList& GetChild(int32_t index) const;
    int32_t ChildCount() const { return static_cast<int32_t>(FChildren.size()); }
};

class TPageChildResourceList {
public:
    TPageChildResourceList(std::string name, int32_t objectNumber);

    std::string FName;
    int32_t FObjectNumber;
    TFontVia FVia = TFontVia::None;
    std::unique_ptr<TPageResource> FResource;
};

class TPageResourceList {
public:
    TPageResource& Add();
    int32_t Count() const { return static_cast<int32_t>(FList.size()); }

    std::vector<std::unique_ptr<TPageResource>> FList;
};

// Object n when it is a dictionary (a stream's dictionary included), as
// the resource readers take it; keys: those the caller takes (TKeySet),
// null for every value. An object that does not parse throws.
std::optional<TPDFObject> ReadDictionaryObject(TPDFObjectSource& objects, int32_t n, const TKeySet* keys = nullptr);

}  // namespace pq
