// The font records shown in the list and the list that owns them.

#include "fonts/PDFFontRecords.h"

namespace pq {

namespace {
constexpr char kNotFound[] = "???";
}

// --- TPDFFontResource --------------------------------------------------------

TPDFFontResource::TPDFFontResource(std::string name, int32_t objectNumber)
    : TPDFResource(std::move(name), objectNumber), FFontType(kNotFound), FBaseFont(kNotFound), FEncoding(kNotFound) {}

void TPDFFontResource::Assign(const TPDFFontResource& source) {
    if (source.FError) {
        FError = true;
        return;
    }
    FObjectNumber = source.FObjectNumber;
    FName = source.FName;
    FFontType = source.FFontType;
    FBaseFont = source.FBaseFont;
    FEncoding = source.FEncoding;
    FEmbedded = source.FEmbedded;
    FFontFileID = source.FFontFileID;
    FFontFileKey = source.FFontFileKey;
    FSubset = source.FSubset;
    FCMapPartial = source.FCMapPartial;
    FError = false;
    // A listed record's CMap is never written again, so the copy shares its
    // buffer; either record can go first, the other keeps the text.
    FCMap = source.FCMap;
    if (FCMap) FCMap->SetPosition(FCMap->Size());
}

// --- TPDFFontResourceList ----------------------------------------------------

int32_t TPDFFontResourceList::Add(std::unique_ptr<TPDFFontResource> record) {
    FList.push_back(std::move(record));
    return static_cast<int32_t>(FList.size() - 1);
}

void TPDFFontResourceList::Clear() {
    // In list order, as the records were added.
    for (auto& record : FList) record.reset();
    FList.clear();
    FFirstIndex.clear();
    FIndexed = 0;
}

const TPDFFontResource* TPDFFontResourceList::FindFirst(int32_t objectNumber) const {
    // FList is open to callers; an index that no longer matches it is rebuilt.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0 || FIndexed > FList.size()) {
            FFirstIndex.clear();
            FIndexed = 0;
        }
        for (; FIndexed < FList.size(); ++FIndexed)
            if (FList[FIndexed]) FFirstIndex.try_emplace(FList[FIndexed]->FObjectNumber, FIndexed);
        const auto it = FFirstIndex.find(objectNumber);
        if (it == FFirstIndex.end()) return nullptr;
        const TPDFFontResource* found = FList[it->second].get();
        if (found != nullptr && found->FObjectNumber == objectNumber) return found;
    }
    return nullptr;
}

std::unique_ptr<TPDFFontResource> TPDFFontResourceList::FindCopy(int32_t objectNumber) const {
    const TPDFFontResource* first = FindFirst(objectNumber);
    if (first == nullptr) return nullptr;
    auto copy = std::make_unique<TPDFFontResource>("Error", -1);
    copy->Assign(*first);
    // A font written in place keeps its key even when it failed: it still
    // has no object number to show, -1 or any other.
    if (IsDirectResource(objectNumber)) copy->FObjectNumber = objectNumber;
    return copy;
}

}  // namespace pq
