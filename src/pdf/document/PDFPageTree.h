#pragma once
// The page tree: TPDFPageTree, which reads the catalog, counts the pages,
// finds the first page and its media box and lists the pages in document
// order, reading every object through the document's object source.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "objects/PDFObjectSource.h"
#include "syntax/Exceptions.h"

namespace pq {

class TPDFPageTree {
public:
    // The objects are read through objects, which outlives the tree.
    explicit TPDFPageTree(TPDFObjectSource& objects) : FObjects(objects) {}
    TPDFPageTree(const TPDFPageTree&) = delete;
    TPDFPageTree& operator=(const TPDFPageTree&) = delete;

    void Clear();

    // The catalog the trailer names, read with the reading the load was
    // given. A newer /Version of the catalog replaces version (wide reading
    // only).
    void ReadCatalog(std::string& version);
    // The first page, the page count its root tells and the first page's
    // media box, as the file opens.
    void ReadFirstPageMediaBox();
    void FindFirstPage(int32_t n);
    // The box of page n, inherited from the nearest ancestor with one, as
    // the text of its numbers (" [0 0 612 792 ]"); empty when none reads.
    void GetMediaBox(int32_t n, std::string& text);
    // The first four numbers of text, rounded; all four 0 when one of them
    // is not a number a box can hold.
    static void StrToRect(const std::string& text, std::array<int32_t, 4>& values);

    // The page objects in document order. With the wide reading and a
    // fault to fill, a branch of the tree that cannot be walked is left out
    // and its first fault kept there; otherwise the fault is thrown.
    // Where the walk found a page's "/Resources" value, as its distance
    // from the page object's offset: the page decoder then reads that value
    // alone instead of the page's dictionary a second time. kReadPageWhole
    // when the decoder must read the dictionary: the page has "/Annots" or
    // no "/Resources", its strings are encrypted, it was listed before, or
    // the distance is too large to keep.
    using TPageResourcesAt = uint32_t;
    static constexpr TPageResourcesAt kReadPageWhole = UINT32_MAX;
    // With resourcesAt, one entry for each page listed.
    void GetPageList(std::vector<int32_t>* list, std::optional<Exception>* fault = nullptr,
                     std::vector<TPageResourcesAt>* resourcesAt = nullptr);

    // What the catalog and the walk to the first page found (-1: none).
    // The catalog's own number is the trailer's, TPDFObjectSource::RootID.
    int32_t MetadataID() const { return FMetadataID; }
    int32_t OutlinesID() const { return FOutlinesID; }
    bool HasStructTree() const { return FHasStructTree; }
    // The root's own "/Count" (-1 when it has none).
    int32_t PageCount() const { return FPageCount; }
    int32_t FirstPageID() const { return FFirstPageID; }
    // The catalog's "/Pages": the tree's root.
    int32_t FirstPagesID() const { return FFirstPagesID; }
    // The first page's box, all 0 when it has none that reads.
    const std::array<int32_t, 4>& MediaBox() const { return FMediaBox; }

private:
    // A catalog's "/1.7" replaces version when it is newer and one this
    // reader opens at all.
    static void ReadCatalogVersion(const std::string& token, std::string& version);
    class TWalk;
    friend class TWalk;
    // Depth first, pre-order, in "/Kids" order (TWalk).
    void WalkPageTree(int32_t root, std::vector<int32_t>* list, std::optional<Exception>* fault,
                      std::vector<TPageResourcesAt>* resourcesAt = nullptr);

    TPDFObjectSource& FObjects;
    int32_t FMetadataID = -1;
    int32_t FOutlinesID = -1;
    bool FHasStructTree = false;
    int32_t FPageCount = -1;
    int32_t FFirstPageID = -1;
    int32_t FFirstPagesID = -1;
    std::array<int32_t, 4> FMediaBox{};
    // The page tree's root as the walk to the first page read it when the
    // file was opened: the listing's walk starts from the same node, and
    // the root of a flat tree holds every page's reference, each of which
    // cost a value of its own to read again. Work: what reading it charged
    // to the walk's bound.
    struct TRootNode {
        int32_t Number = -1;
        bool Page = false;
        std::vector<int32_t> Children;
        int64_t Work = 0;
    };
    TRootNode FRootNode;
};

}  // namespace pq
