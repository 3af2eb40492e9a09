#pragma once
// The document reader: TPDFAnalyst, the façade that opens a file on its
// object source (TPDFObjectSource), reads the catalog and the first page
// through its page tree (TPDFPageTree), and hands both to the decoders above
// it.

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

#include "document/PDFPageTree.h"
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

// Told what a load had found when it fails, before the reader is cleared.
using TFailureWatch = std::function<void(const TDocumentFacts&)>;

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
    // The catalog and the pages, read on the same objects.
    TPDFPageTree& Pages() { return FPages; }
    const TPDFPageTree& Pages() const { return FPages; }

    void Clear();
    TDocumentFacts Facts() const;
    // The last load failed (and left the reader empty).
    bool Failed() const { return FObjects.Failed(); }
    // Fonts and resources can be read: the file opened and is either not
    // encrypted or was unlocked.
    bool ContentReadable() const { return FObjects.ContentReadable(); }
    // Ends the load; object and offset where the fault lies, if known.
    [[noreturn]] void Fail(TErrorCode code, int32_t object = -1, int64_t offset = -1);

    // Opening a file; onFail, when given, is told of a failure.
    void LoadFromFile(const std::string& fileName, const TReadOptions& options = {},
                      const TFailureWatch& onFail = nullptr);
    // The same on bytes already in memory (the analyst owns the stream).
    void LoadFromStream(std::unique_ptr<TStream> stream, const TReadOptions& options = {},
                        const TFailureWatch& onFail = nullptr);

private:
    TPDFObjectSource FObjects;
    // Reads the document from the stream FObjects holds.
    void Analyze();
    // What a failing open does before the object source throws, whether
    // the fault lay in its objects or, through Fail, in the document.
    void ClearForFailure();
    TPDFPageTree FPages{FObjects};
    std::string FVersion;
    std::string FFileName;
    // The watch the last load was given.
    TFailureWatch FOnFail;
};

}  // namespace pq
