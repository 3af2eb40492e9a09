// The page resource records: plain containers filled by the page decoder.

#include "fonts/PDFResources.h"

#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

// --- TPDFResourceList ------------------------------------------------------

TPDFResource& TPDFResourceList::Add(const std::string& name, int32_t objectNumber) {
    FList.push_back(std::make_unique<TPDFResource>(name, objectNumber));
    return *FList.back();
}

TPDFResource& TPDFResourceList::AddText(const std::string& name, const std::string& numberText) {
    return Add(name, StrToIntDef(numberText, -1));
}

const TPDFResource& TPDFResourceList::Item(int32_t index) const {
    if (index < 0 || index >= Count()) throw Exception(TErrorCode::ResourceIndex, TErrorValue(index));
    return *FList[static_cast<size_t>(index)];
}

const std::string& TPDFResourceList::GetName(int32_t index) const { return Item(index).FName; }

int32_t TPDFResourceList::GetObjectNumber(int32_t index) const { return Item(index).FObjectNumber; }

// --- TPageResource ---------------------------------------------------------

TPageResource::TPageResource() = default;

// The children go first (declared last), then the seven lists.
TPageResource::~TPageResource() = default;

TPageChildResourceList& TPageResource::AddChild(const std::string& name, int32_t objectNumber) {
    FChildren.push_back(std::make_unique<TPageChildResourceList>(name, objectNumber));
    return *FChildren.back();
}

TPageChildResourceList& TPageResource::GetChild(int32_t index) const {
    if (index < 0 || index >= ChildCount()) throw EListError(TErrorCode::ListIndex, TErrorValue(index));
    return *FChildren[static_cast<size_t>(index)];
}

// --- TPageChildResourceList -------------------------------------------------

TPageChildResourceList::TPageChildResourceList(std::string name, int32_t objectNumber)
    : FName(std::move(name)), FObjectNumber(objectNumber), FResource(std::make_unique<TPageResource>()) {}

// --- TPageResourceList ------------------------------------------------------

TPageResource& TPageResourceList::Add() {
    FList.push_back(std::make_unique<TPageResource>());
    return *FList.back();
}

std::optional<TPDFObject> ReadDictionaryObject(TPDFObjectSource& objects, int32_t n, const TKeySet* keys) {
    if (!objects.HasOffset(n)) return std::nullopt;
    // An object that does not parse fails the page: what its keys would
    // have given cannot be told, and a page listed without them would pass
    // for a complete answer.
    TIndirectObject object = objects.ReadObject(n, keys);
    if (object.Value.IsDictionary()) return std::move(object.Value);
    return std::nullopt;
}

}  // namespace pq
