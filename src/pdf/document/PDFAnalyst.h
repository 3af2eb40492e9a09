#pragma once
// The document reader: TPDFAnalyst, which opens a file, reads its object
// table (TPDFObjectTable) and answers questions about single objects by
// seeking to them and parsing or scanning them.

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

#include "objects/PDFObjectTable.h"
#include "objects/PDFSecurity.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/PDFParser.h"
#include "syntax/Stream.h"

namespace pq {

// --- The document --------------------------------------------------------

// How a file is to be read. The settings go down with the load: a caller
// never writes them on the reader.
struct TReadOptions {
    // Off keeps every refusal of the classic reader.
    bool WideReading = false;
    // The password the load tries after the empty one; null: none. The
    // caller owns it (and wipes it); the reader keeps no copy past the load.
    const std::string* Password = nullptr;
};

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

// The object table could not be read (wide reading, before a rebuild).
class ETableBroken : public Exception {
public:
    using Exception::Exception;
};

class TPDFAnalyst {
public:
    TPDFAnalyst();  // Create
    ~TPDFAnalyst();
    TPDFAnalyst(const TPDFAnalyst&) = delete;
    TPDFAnalyst& operator=(const TPDFAnalyst&) = delete;

    std::unique_ptr<TStream> FStream;
    // Where each object stands: offsets in the file are 64-bit, so that
    // files past 2 GiB are read like any other.
    TPDFObjectTable FTable;
    std::string FVersion;
    std::string FFileName;
    // The table's size once a section was read (-1 before): kept beside
    // the table for the readers that size their own arrays by it.
    int32_t FObjectCount = -1;
    int32_t FPageCount = -1;
    int32_t FRootID = -1;
    int32_t FInfoID = -1;
    int32_t FFirstPageID = -1;
    int32_t FFirstPagesID = -1;
    bool FEncrypted = false;
    bool FFailed = false;
    // With the wide reading, the handler of an encrypted file that opened:
    // its key decrypts the strings and streams of single objects.
    std::unique_ptr<TPDFSecurity> FSecurity;
    // The last open failed because no password was given (TErrorCode::PasswordNeeded)
    // or the one given opened nothing (TErrorCode::PasswordWrong).
    bool FPasswordRequired = false;
    int32_t FMediaBox[4] = {0, 0, 0, 0};
    TStringList FXrefOffsets;
    std::function<void(TPDFAnalyst&)> FOnFail;
    int32_t FObjectStreamCount = 0;
    // "table", "stream" or "hybrid" (a table completed by a stream, or both
    // kinds of section in one chain of updates).
    const char* XrefKind() const;

    void Clear();
    TDocumentFacts Facts() const;
    // Fonts and resources can be read: the file opened and is either not
    // encrypted or was unlocked.
    bool ContentReadable() const { return !FFailed && (!FEncrypted || FSecurity != nullptr); }
    // Ends the load; object and offset where the fault lies, if known.
    [[noreturn]] void Fail(TErrorCode code, int32_t object = -1, int64_t offset = -1);

    // The object table could not be read and was rebuilt by scanning the
    // file (wide reading only).
    bool FRebuilt = false;
    // Where "%PDF-" stands: 0, or with the wide reading further in when
    // bytes precede it, or -1 when the first kilobyte holds none.
    int64_t FHeaderOffset = 0;
    // The table's offsets were taken relative to the header, not to the
    // file's first byte.
    bool FOffsetsFromHeader = false;

    bool IsValidObjectNumber(int32_t n) const { return n >= 0 && n < FObjectCount; }
    bool IsValidObjectText(const std::string& s) const { return IsValidObjectNumber(StrToIntDef(s, -1)); }
    void CheckObjectNumber(int32_t n) const;
    // An object whose table entry is in use and points into the file.
    bool HasOffset(int32_t n) const;
    // The guard of every reader built on an analyst: there is one, and its
    // fonts and resources can be read.
    static void RequireReadable(const TPDFAnalyst* analyst);
    // Seeks FStream to object n's offset from the table. With the wide
    // reading an entry is checked on its first use and, when no header of
    // object n stands there, corrected from a scan of the file.
    void SeekObject(int32_t n) {
        FStream->SetPosition(FTable.Offset(n));
        if (FWideReading) CheckEntry(n);
    }

    // Object n was laid out from an object stream, which was decrypted
    // whole: its strings are plain.
    bool FromObjectStream(int32_t n) const { return FTable.IsLaid(n); }
    // Object n parsed from where the table puts it; its strings decrypted
    // when the file is. Throws when no object parses there. With keys, a
    // dictionary keeps only their values (TPDFParser::KeepOnly).
    // With locate, the positions of those keys' values (TPDFParser::Locate);
    // with collect, the references of its key's array
    // (TPDFParser::CollectReferences).
    TIndirectObject ReadObject(int32_t n, const TKeySet* keys = nullptr, const TKeySet* locate = nullptr,
                               int64_t* positions = nullptr, const TReferenceCollection* collect = nullptr);
    // The value of ReadObject, or null when no object parses there; only a
    // read past the end of the data still throws, as the file is cut off.
    TPDFObject ReadObjectValue(int32_t n, const TKeySet* keys = nullptr);

    // Whole objects. Sizes are 64-bit like the offsets: an object of a
    // large file may itself be larger than 2 GiB.
    std::unique_ptr<char[]> ReadObjectBytes(int32_t n, int64_t size);
    int64_t GetObjectSize(int32_t n);
    std::unique_ptr<TMemoryStream> GetObjectStream(int32_t n);

    // Value readers.
    // The value of an integer object that is not negative; 0 for any other.
    int64_t ReadIntegerObject(int32_t n);
    // A length or size given in place or by "n g R", whole in 64 bits: a
    // length past the file must fail as one, not shrink to a small or no
    // length. 0 when it is neither or its object does not read.
    int64_t LengthValue(const TPDFObject& value);
    // A count the same way; 0 as well when it is outside 32 bits.
    int32_t IntegerValue(const TPDFObject& value);

    // Opening a file.
    void LoadFromFile(const std::string& fileName, const TReadOptions& options = {});
    // The same on bytes already in memory (the analyst owns the stream).
    void LoadFromStream(std::unique_ptr<TStream> stream, const TReadOptions& options = {});
    void Analyze(TStream& stream);
    void ReadXrefSection(int64_t offset);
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
    void TakeOptions(const TReadOptions& options);
    // The catalog's facts that only the reader itself asks for.
    int32_t FMetadataID = -1;
    int32_t FOutlinesID = -1;
    bool FHasStructTree = false;
    // What the wider reading met while opening (never set by the classic
    // one); TDocumentFacts tells it.
    bool FHasXrefTable = false;
    bool FHasXrefStream = false;
    bool FHasXrefStm = false;  // a table's trailer pointed at a stream as well
    bool FWideReading = false;
    std::string FPassword;
    bool FHasPassword = false;
    // The newest trailer's /Encrypt value: a reference or the dictionary
    // written in the trailer itself (null: none met).
    TPDFObject FEncryptValue;
    std::string FFileId;  // the first string of the trailer's /ID
    // The keys of a trailer dictionary or of a cross-reference stream's
    // (which is its trailer): /Root, /Info, /Encrypt, /ID, and /Prev when
    // prev is given.
    void ReadTrailerKeys(const TPDFObject& trailer, int64_t* prev);
    void OpenSecurity();
    [[noreturn]] void FailPassword(TErrorCode code);

    // The table from "startxref" on, up to a trailer with /Root.
    void ReadTable(TStream& stream, int64_t size);
    // The offset after the last "startxref" in the file's last megabyte;
    // -1 when there is none.
    int64_t LastStartxrefOffset(TStream& stream, int64_t size);
    // ReadTable, rebuilding the table from a scan when it cannot be read.
    void ReadTableOrRebuild(TStream& stream, int64_t size);
    bool RebuildTable();
    // The table read from startxref with offsets plus base: true when it
    // reads and its catalog entry points at the catalog's header.
    bool TryTable(TStream& stream, int64_t size, int64_t base);
    // What a read of the table leaves, undone before another read.
    void ResetTable();
    int64_t FindHeader(TStream& stream);
    // Added to every offset the table's sections give.
    int64_t FBase = 0;
    void ScanObjects();
    void ReadScannedTrailer(int64_t position);
    void CheckEntry(int32_t n);
    // While the table is read for a possible rebuild, Fail throws
    // ETableBroken and keeps the analyst's state for the scan.
    bool FTableTrial = false;
    // Filled by the scan: the offset of each object's last header (-1:
    // none), where trailers and cross-reference streams stand.
    bool FScanned = false;
    int64_t FScanEnd = 0;
    std::vector<int64_t> FScanOffsets;
    std::vector<int64_t> FScanTrailers;
    std::vector<int64_t> FScanXrefStreams;
    // Object streams by number and header position, in file order.
    std::vector<std::pair<int32_t, int64_t>> FScanObjectStreams;
    std::vector<bool> FEntryChecked;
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

    void ReadOneXrefSection(int64_t offset, int64_t& prev);
    // Reads the cross-reference stream at offset; false when none stands
    // there. With entriesOnly (a table's /XRefStm) the trailer keys are
    // left to the table's own trailer.
    bool ReadXrefStream(int64_t offset, int64_t& prev, bool entriesOnly);
    void GrowTable(int64_t end);
    // A stream's /Length: direct, or an integer object in the file; -1
    // when neither.
    int64_t StreamLength(const TPDFObject& dictionary);
    // The raw data of a cross-reference or object stream: as long as its
    // /Length says when "endstream" follows there, else up to the next
    // "endstream". Fails with message when there is none.
    std::string ReadStreamData(const struct TStreamObjectHead& head, TErrorCode message);
    // What the searches for "endstream" may still read: the file's size.
    int64_t FEndSearchBudget = 0;
    // While the table is rebuilt, the bytes its streams may still decode
    // (-1: no rebuild running).
    int64_t FRebuildBudget = -1;
    // Objects of the object streams the scan found, for numbers no
    // cross-reference stream places and no newer header defines.
    void RecoverCompressedObjects();
    // Decodes every object stream that holds an object of the table and
    // makes its objects readable at offsets past the end of the file.
    void LoadObjectStreams();
    void ClearWideReading();
    // A catalog's /Version newer than the header replaces FVersion.
    void ReadCatalogVersion(const std::string& token);
    void CheckHeaderNumber(int32_t n);
    void WalkPageTree(int32_t n, std::vector<int32_t>* list, std::optional<Exception>* fault,
                      std::vector<TPageResourcesAt>* resourcesAt = nullptr);
    int64_t ParseIntegerObject(int32_t n);

    // The offsets of FXrefOffsets again, for the "/Prev" loop check.
    std::unordered_set<int64_t> FXrefOffsetSet;
    // Each integer object read so far: the offset it was read at and its
    // value, or no value when the read failed.
    struct TIntegerObject {
        int64_t Offset;
        bool Failed;
        int64_t Value;
    };
    std::unordered_map<int32_t, TIntegerObject> FIntegerObjects;
};

}  // namespace pq
