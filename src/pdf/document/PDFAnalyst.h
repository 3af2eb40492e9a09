#pragma once
// The document reader: TPDFAnalyst, the façade that opens a file on its
// object source (TPDFObjectSource), reads the catalog and the page tree, and
// hands the objects to the decoders above it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "objects/PDFObjectSource.h"
#include "objects/PDFObjectTable.h"
#include "objects/PDFSecurity.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/PDFParser.h"
#include "syntax/Stream.h"

namespace pq {

// --- The document --------------------------------------------------------

// What opening a document learnt, as one value for the front ends: taken
// after a load, whether it opened the file or not (a failed load keeps what
// it had found before the fault only until the reader is cleared).
struct TDocumentFacts {
    std::string FileName;
    std::string Version;
    int32_t PageCount = -1;
    // The table's size (-1 before a section was read).
    int32_t ObjectCount = -1;
    bool Encrypted = false;
    // The handler of an encrypted file that opened (wide reading), else null;
    // it lives as long as the reader.
    const TPDFSecurity* Security = nullptr;
    // The load failed because no password was given or the one given
    // opened nothing.
    bool PasswordRequired = false;
    std::array<int32_t, 4> MediaBox{};
    TStringList XrefOffsets;
    // "table", "stream" or "hybrid".
    const char* XrefKind = "table";
    bool HasXrefStm = false;
    int32_t ObjectStreamCount = 0;
    bool Rebuilt = false;
    int64_t HeaderOffset = 0;
    bool OffsetsFromHeader = false;
    // The reading the load was given (TReadOptions::WideReading).
    bool WideReading = false;
};

class TPDFAnalyst {
public:
    TPDFAnalyst();  // Create
    ~TPDFAnalyst();
    TPDFAnalyst(const TPDFAnalyst&) = delete;
    TPDFAnalyst& operator=(const TPDFAnalyst&) = delete;

    // The document's objects: its stream, table and key, and the readers
    // of single objects, for the decoders built on the analyst.
    TPDFObjectSource& Objects() { return FObjects; }
    const TPDFObjectSource& Objects() const { return FObjects; }

    std::string FVersion;
    std::string FFileName;
    int32_t FPageCount = -1;
    int32_t FRootID = -1;
    int32_t FInfoID = -1;
    int32_t FFirstPageID = -1;
    int32_t FFirstPagesID = -1;
    bool FFailed = false;
    int32_t FMediaBox[4] = {0, 0, 0, 0};
    std::function<void(TPDFAnalyst&)> FOnFail;

    void Clear();
    TDocumentFacts Facts() const;
    // Fonts and resources can be read: the file opened and is either not
    // encrypted or was unlocked.
    bool ContentReadable() const { return !FFailed && (!FObjects.Encrypted() || FObjects.Security() != nullptr); }
    // Ends the load; object and offset where the fault lies, if known.
    [[noreturn]] void Fail(TErrorCode code, int32_t object = -1, int64_t offset = -1);

    // The guard of every reader built on an analyst: there is one, and its
    // fonts and resources can be read.
    static void RequireReadable(const TPDFAnalyst* analyst);
    // The object source of an analyst that passes RequireReadable.
    static TPDFObjectSource& ReadableObjects(TPDFAnalyst* analyst);

    // The object source's readers of single objects (TPDFObjectSource).
    bool IsValidObjectNumber(int32_t n) const { return FObjects.IsValidObjectNumber(n); }
    bool IsValidObjectText(const std::string& s) const { return FObjects.IsValidObjectText(s); }
    void CheckObjectNumber(int32_t n) const { FObjects.CheckObjectNumber(n); }
    bool HasOffset(int32_t n) const { return FObjects.HasOffset(n); }
    void SeekObject(int32_t n) { FObjects.SeekObject(n); }
    bool FromObjectStream(int32_t n) const { return FObjects.FromObjectStream(n); }
    TIndirectObject ReadObject(int32_t n, const TKeySet* keys = nullptr, const TKeySet* locate = nullptr,
                               int64_t* positions = nullptr, const TReferenceCollection* collect = nullptr) {
        return FObjects.ReadObject(n, keys, locate, positions, collect);
    }
    TPDFObject ReadObjectValue(int32_t n, const TKeySet* keys = nullptr) { return FObjects.ReadObjectValue(n, keys); }
    std::unique_ptr<char[]> ReadObjectBytes(int32_t n, int64_t size) { return FObjects.ReadObjectBytes(n, size); }
    int64_t GetObjectSize(int32_t n) { return FObjects.GetObjectSize(n); }
    std::unique_ptr<TMemoryStream> GetObjectStream(int32_t n) { return FObjects.GetObjectStream(n); }
    int64_t ReadIntegerObject(int32_t n) { return FObjects.ReadIntegerObject(n); }
    int64_t LengthValue(const TPDFObject& value) { return FObjects.LengthValue(value); }
    int32_t IntegerValue(const TPDFObject& value) { return FObjects.IntegerValue(value); }

    // Opening a file.
    void LoadFromFile(const std::string& fileName, const TReadOptions& options = {});
    // The same on bytes already in memory (the analyst owns the stream).
    void LoadFromStream(std::unique_ptr<TStream> stream, const TReadOptions& options = {});
    void ReadCatalog();
    void ReadFirstPageMediaBox();
    void FindFirstPage(int32_t n);
    void GetMediaBox(int32_t n, std::string& text);
    static void StrToRect(const std::string& text, int32_t (&values)[4]);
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

private:
    TPDFObjectSource FObjects;
    // Reads the document from the stream FObjects holds.
    void Analyze();
    // What Fail does before it throws, and what a fault of the object
    // source does before it throws its own.
    void ClearForFailure();
    // The catalog's facts that only the reader itself asks for.
    int32_t FMetadataID = -1;
    int32_t FOutlinesID = -1;
    bool FHasStructTree = false;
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

    // A catalog's /Version newer than the header replaces FVersion.
    void ReadCatalogVersion(const std::string& token);
    void WalkPageTree(int32_t n, std::vector<int32_t>* list, std::optional<Exception>* fault,
                      std::vector<TPageResourcesAt>* resourcesAt = nullptr);
};

}  // namespace pq
