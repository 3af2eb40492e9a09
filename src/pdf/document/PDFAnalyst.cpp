#include "document/PDFAnalyst.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

// Tokens are compared with view literals: the lengths are compared first,
// and only a token of the right length reaches a byte comparison.
using namespace std::string_view_literals;

namespace {

// The newest major version the wider reading opens: PDF 2. A minor version
// past the newest known one (1.9, 2.9) is read as that one, as the peers
// open it; the header's text stays what the file says.
constexpr int32_t kMaxWideMajorVersion = 2;
// A cross-reference entry is at least 19 bytes (a bare LF as line end).
constexpr int64_t kMinEntrySize = 19;
// Page trees of real documents are a handful of levels deep; deeper trees
// are hostile.
constexpr size_t kMaxPageTreeDepth = 1024;
// A page may be listed twice and nodes may share pages, so a walk can visit
// more nodes than the file holds objects: a node naming its child twice at
// every level doubles the walk with each level. The walk's nodes visited
// and child entries held stay below this, room for two million pages, ten
// times the largest documents seen.
constexpr int64_t kMaxPageTreeWork = int64_t{1} << 22;
// An offset or count is at most eleven characters; a longer run before
// "%%EOF" is never a number worth keeping in memory.
constexpr size_t kMaxOffsetText = 4096;

// The blanks around "startxref"'s offset and after "%%EOF": only LF, CR and
// space, as the classic reader always had them. A file ending in a TAB or
// NUL after the marker stays refused, as it was.
bool IsEndBlank(uint8_t c) { return c == 0x0A || c == 0x0D || c == 0x20; }

}  // namespace

// --- TPDFAnalyst: lifecycle -------------------------------------------------

TPDFAnalyst::TPDFAnalyst() { Clear(); }

TPDFAnalyst::~TPDFAnalyst() = default;

void TPDFAnalyst::Clear() {
    FTable.Clear();
    FStream.reset();
    FVersion.clear();
    FFileName.clear();
    FEncrypted = FFailed = FHasStructTree = FPasswordRequired = false;
    FSecurity.reset();
    FEncryptValue = TPDFObject();
    FFileId.clear();
    FRootID = FInfoID = FMetadataID = FObjectCount = FPageCount = FFirstPageID = FFirstPagesID = FOutlinesID = -1;
    FXrefOffsets.clear();
    FXrefOffsetSet.clear();
    FIntegerObjects.clear();
    for (auto& v : FMediaBox) v = 0;
    ClearWideReading();
    FRebuilt = FScanned = FTableTrial = false;
    FHeaderOffset = 0;
    FOffsetsFromHeader = false;
    FBase = 0;
    FScanEnd = 0;
    FScanOffsets = {};
    FScanTrailers = {};
    FScanXrefStreams = {};
    FScanObjectStreams = {};
    FEntryChecked = {};
    FRootNode = {};
}

void TPDFAnalyst::Fail(TErrorCode code, int32_t object, int64_t offset) {
    if (FTableTrial) throw ETableBroken(code);
    if (FOnFail) FOnFail(*this);
    Clear();
    FFailed = true;
    throw Exception(code, object, offset);
}

void TPDFAnalyst::FailPassword(TErrorCode code) {
    if (FOnFail) FOnFail(*this);
    Clear();
    FFailed = true;
    FPasswordRequired = true;
    throw EPasswordError(code);
}

void TPDFAnalyst::CheckObjectNumber(int32_t n) const {
    if (!FStream) throw Exception(TErrorCode::BadStream);
    if (!IsValidObjectNumber(n)) throw EListError(TErrorCode::Index, TErrorValue(n), n);
}

bool TPDFAnalyst::HasOffset(int32_t n) const {
    if (!IsValidObjectNumber(n) || !FStream) return false;
    // A free entry holds the next free number, not a position: reading there
    // would take some other object's bytes for this one.
    return FTable.IsLaid(n) || FTable.InFileBefore(n, FStream->Size());
}

void TPDFAnalyst::RequireReadable(const TPDFAnalyst* analyst) {
    if (!analyst) throw Exception(TErrorCode::NilAnalyst);
    if (!analyst->ContentReadable()) throw Exception(TErrorCode::UnsupportedDoc);
}

// --- Whole objects ---------------------------------------------------------

std::unique_ptr<char[]> TPDFAnalyst::ReadObjectBytes(int32_t n, int64_t size) {
    CheckObjectNumber(n);
    if (FTable.IsFree(n)) return nullptr;
    TPositionKeeper keep(*FStream);
    SeekObject(n);
    if (size <= 0) {
        keep.Restore();
        return nullptr;
    }
    // The size comes from a scan of the same bytes, so it never exceeds the
    // file; the check keeps a hostile caller from allocating beyond it.
    if (size > FStream->Size() - FStream->Position()) throw EReadError(TErrorCode::ReadError);
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(size)]);
    FStream->ReadBuffer(bytes.get(), size);
    keep.Restore();
    return bytes;
}

int64_t TPDFAnalyst::GetObjectSize(int32_t n) {
    CheckObjectNumber(n);
    if (FTable.IsFree(n)) return 0;
    TPositionKeeper keep(*FStream);
    SeekObject(n);
    // The object runs to its "endobj". Its value is parsed, so that nothing
    // in a string is taken for the end; stream data, whose bytes may hold
    // anything, is jumped over by the dictionary's own "/Length".
    static const TKeySet kLengthKey = {"/Length"};
    TPDFParser parser(*FStream);
    parser.KeepOnly(&kLengthKey);
    const TIndirectObject object = parser.ReadIndirect();
    if (object.DataStart != -1) {
        const int64_t length = LengthValue(object.Value.Get("/Length"));
        // A negative length is taken as empty data, as it always was.
        if (length > 0) {
            if (length > FStream->Size() - object.DataStart) throw EReadError(TErrorCode::ReadError);
            FStream->SetPosition(object.DataStart + length);
        }
    }
    // What stands between the value and "endobj" ("endstream", or a
    // producer's stray bytes) belongs to the object too.
    std::string token;
    for (;;) {
        ReadToken(*FStream, token);
        if (token == "endobj"sv) break;
        if (token == "("sv) SkipLiteralString(*FStream);
    }
    const int64_t size = FStream->Position() - FTable.Offset(n);
    keep.Restore();
    return size;
}

std::unique_ptr<TMemoryStream> TPDFAnalyst::GetObjectStream(int32_t n) {
    const int64_t size = GetObjectSize(n);
    // ReadObjectBytes and a copy into the stream, in one: the bytes are read
    // straight into the stream's buffer, which already holds the line feed.
    if (FTable.IsFree(n) || size <= 0) throw Exception(TErrorCode::ObjectRead, n);
    TPositionKeeper keep(*FStream);
    SeekObject(n);
    if (size > FStream->Size() - FStream->Position()) throw EReadError(TErrorCode::ReadError);
    std::string data(static_cast<size_t>(size) + 1, '\n');
    FStream->ReadBuffer(data.data(), size);
    keep.Restore();
    return std::make_unique<TMemoryStream>(std::move(data));
}

TIndirectObject TPDFAnalyst::ReadObject(int32_t n, const TKeySet* keys, const TKeySet* locate, int64_t* positions,
                                        const TReferenceCollection* collect) {
    if (!HasOffset(n)) throw Exception(TErrorCode::ObjectRead, n);
    TPositionKeeper keep(*FStream);
    SeekObject(n);
    TObjectKey key;
    if (FSecurity && !FromObjectStream(n)) key.Security = FSecurity.get();
    TPDFParser parser(*FStream, key);
    parser.KeepOnly(keys);
    if (locate) parser.Locate(locate, positions);
    if (collect) parser.CollectReferences(collect->Key, collect->Numbers);
    TIndirectObject object = parser.ReadIndirect();
    keep.Restore();
    return object;
}

TPDFObject TPDFAnalyst::ReadObjectValue(int32_t n, const TKeySet* keys) {
    try {
        return ReadObject(n, keys).Value;
    } catch (const EReadError&) {
        throw;
    } catch (const Exception&) {
        return TPDFObject();
    }
}

// --- Value readers ---------------------------------------------------------

int64_t TPDFAnalyst::ReadIntegerObject(int32_t n) {
    // Thousands of "/Length 4 0 R" keys may name one object; read in full
    // each time, it made opening quadratic. The value depends on the bytes
    // at the object's offset alone, so it is kept while that offset holds.
    const int64_t offset = FTable.Offset(n);
    const auto known = FIntegerObjects.find(n);
    if (known != FIntegerObjects.end() && known->second.Offset == offset) {
        if (known->second.Failed) throw EReadError(TErrorCode::ReadError);
        return known->second.Value;
    }
    try {
        const int64_t value = ParseIntegerObject(n);
        FIntegerObjects.insert_or_assign(n, TIntegerObject{offset, false, value});
        return value;
    } catch (const std::exception&) {
        FIntegerObjects.insert_or_assign(n, TIntegerObject{offset, true, 0});
        throw;
    }
}

int64_t TPDFAnalyst::ParseIntegerObject(int32_t n) {
    // The object's value when it is a number an object may stand for (a
    // length, a count); anything else, an object that names no place or
    // does not parse included, counts as 0. Only the end of the data while
    // reading is a failure: the object is cut off.
    const TPDFObject value = ReadObjectValue(n);
    if (!value.IsInteger() || value.IntegerValue() < 0) return 0;
    return value.IntegerValue();
}

int64_t TPDFAnalyst::LengthValue(const TPDFObject& value) {
    if (value.IsInteger()) return value.IntegerValue();
    if (!value.IsReference() || !IsValidObjectNumber(value.ObjectNumber())) return 0;
    try {
        return ReadIntegerObject(value.ObjectNumber());
    } catch (const Exception&) {
        return 0;
    }
}

int32_t TPDFAnalyst::IntegerValue(const TPDFObject& value) {
    const int64_t count = LengthValue(value);
    return count >= INT32_MIN && count <= INT32_MAX ? static_cast<int32_t>(count) : 0;
}

// --- Opening a file ----------------------------------------------------------

namespace {
// A load ends with its password gone, whichever way it ends.
struct TPasswordWipe {
    std::string& Password;
    bool& Given;
    ~TPasswordWipe() {
        WipeString(Password);
        Given = false;
    }
};
}  // namespace

TDocumentFacts TPDFAnalyst::Facts() const {
    TDocumentFacts facts;
    facts.FileName = FFileName;
    facts.Version = FVersion;
    facts.PageCount = FPageCount;
    facts.ObjectCount = FObjectCount;
    facts.Encrypted = FEncrypted;
    facts.Security = FSecurity.get();
    facts.PasswordRequired = FPasswordRequired;
    std::copy(std::begin(FMediaBox), std::end(FMediaBox), facts.MediaBox.begin());
    facts.XrefOffsets = FXrefOffsets;
    facts.XrefKind = XrefKind();
    facts.HasXrefStm = FHasXrefStm;
    facts.ObjectStreamCount = FObjectStreamCount;
    facts.Rebuilt = FRebuilt;
    facts.HeaderOffset = FHeaderOffset;
    facts.OffsetsFromHeader = FOffsetsFromHeader;
    facts.WideReading = FWideReading;
    return facts;
}

void TPDFAnalyst::TakeOptions(const TReadOptions& options) {
    FWideReading = options.WideReading;
    WipeString(FPassword);
    FHasPassword = options.Password != nullptr;
    if (FHasPassword) FPassword = *options.Password;
}

void TPDFAnalyst::LoadFromFile(const std::string& fileName, const TReadOptions& options) {
    TakeOptions(options);
    TPasswordWipe wipe{FPassword, FHasPassword};
    Clear();
    FStream = std::make_unique<TFileStream>(fileName);
    FFileName = fileName;
    Analyze(*FStream);
}

void TPDFAnalyst::LoadFromStream(std::unique_ptr<TStream> stream, const TReadOptions& options) {
    TakeOptions(options);
    TPasswordWipe wipe{FPassword, FHasPassword};
    Clear();
    FStream = std::move(stream);
    Analyze(*FStream);
}

void TPDFAnalyst::Analyze(TStream& stream) {
    const int64_t size = stream.Size();
    if (size < 5) Fail(TErrorCode::FileBroken);

    char head[5];
    stream.SetPosition(0);
    stream.ReadBuffer(head, 5);
    FHeaderOffset = 0;
    if (std::memcmp(head, "%PDF-", 5) != 0) {
        if (!FWideReading) Fail(TErrorCode::NotPdf);
        FHeaderOffset = FindHeader(stream);
    }

    if (FHeaderOffset >= 0) {
        stream.SetPosition(FHeaderOffset + 5);
        ReadToken(stream, FVersion);
        if (FVersion.size() < 3) Fail(TErrorCode::NotPdf);
        const int32_t version = StrToIntDef(std::string{FVersion[0], FVersion[2]}, 15);
        if (FWideReading ? version / 10 > kMaxWideMajorVersion : version >= 15) Fail(TErrorCode::UnsupportedVersion);
    }

    FScanEnd = size;
    FEndSearchBudget = size;
    if (FWideReading)
        ReadTableOrRebuild(stream, size);
    else
        ReadTable(stream, size);
    // The handler comes first: object streams are decrypted as they are
    // laid out.
    if (FEncrypted && FWideReading) OpenSecurity();
    if (FWideReading) LoadObjectStreams();
    ReadCatalog();
    if (FFirstPagesID == -1) Fail(TErrorCode::NoPages);
    // The root's header as written ("2 0 obj", not "02 0 obj"), before the
    // walk to the first page reads it for its page count too.
    CheckHeaderNumber(FFirstPagesID);
    ReadFirstPageMediaBox();
}

int64_t TPDFAnalyst::FindHeader(TStream& stream) {
    // Mail and upload gateways put up to a kilobyte of their own before
    // the header; readers look that far for it.
    constexpr int64_t kMaxJunk = 1024;
    const int64_t span = std::min(stream.Size(), kMaxJunk + 5);
    std::string bytes(static_cast<size_t>(span), '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), static_cast<int32_t>(span));
    const size_t at = bytes.find("%PDF-");
    return at == std::string::npos ? -1 : static_cast<int64_t>(at);
}

void TPDFAnalyst::ReadTable(TStream& stream, int64_t size) {
    // The end marker: the last bytes other than CR, LF and space.
    int64_t p = size - 1;
    auto byteAt = [&](int64_t at) {
        stream.SetPosition(at);
        return stream.ReadByte();
    };
    while (p >= 0 && IsEndBlank(byteAt(p))) --p;
    char tail[5] = {};
    if (p >= 4) {
        stream.SetPosition(p - 4);
        stream.ReadBuffer(tail, 5);
    }
    if (std::memcmp(tail, "%%EOF", 5) != 0) {
        if (!FWideReading) Fail(TErrorCode::NoEof);
        // Bytes after the marker (a gateway's signature, a download padded
        // to its block) or no marker at all: the peers take the last
        // "startxref" near the end, and so does the wide reading, before
        // it falls back to the rebuild.
        const int64_t offset = LastStartxrefOffset(stream, size);
        if (offset < 0) Fail(TErrorCode::NoEof);
        ReadXrefSection(offset + FBase);
        if (FRootID == -1) Fail(TErrorCode::NoRoot);
        return;
    }

    // The newest section's offset: the last word before the marker.
    p -= 5;
    while (p >= 0 && IsEndBlank(byteAt(p))) --p;
    std::string word;
    bool tooLong = false;
    while (p >= 0) {
        const uint8_t c = byteAt(p);
        if (IsEndBlank(c)) break;
        if (word.size() < kMaxOffsetText)
            word.insert(word.begin(), static_cast<char>(c));
        else
            tooLong = true;
        --p;
    }
    const int64_t offset = tooLong ? -1 : StrToInt64Def(word, -1);
    if (offset == -1) Fail(TErrorCode::XrefOffset);

    ReadXrefSection(offset + FBase);
    if (FRootID == -1) Fail(TErrorCode::NoRoot);
}

int64_t TPDFAnalyst::LastStartxrefOffset(TStream& stream, int64_t size) {
    // A megabyte holds any tail seen on real files; the search reads it
    // once, not byte by byte.
    constexpr int64_t kMaxTail = int64_t{1} << 20;
    const int64_t span = std::min(size, kMaxTail);
    std::string bytes(static_cast<size_t>(span), '\0');
    stream.SetPosition(size - span);
    stream.ReadBuffer(bytes.data(), static_cast<int32_t>(span));
    constexpr std::string_view kKeyword = "startxref";
    const size_t at = std::string_view(bytes).rfind(kKeyword);
    if (at == std::string_view::npos) return -1;
    size_t i = at + kKeyword.size();
    while (i < bytes.size() && IsWhite(static_cast<uint8_t>(bytes[i]))) ++i;
    const size_t digits = i;
    while (i < bytes.size() && i - digits < kMaxOffsetText && bytes[i] >= '0' && bytes[i] <= '9') ++i;
    if (i == digits) return -1;
    return StrToInt64Def(std::string_view(bytes).substr(digits, i - digits), -1);
}

void TPDFAnalyst::ReadXrefSection(int64_t offset) {
    // The "/Prev" chain is followed in a loop rather than by recursion, so a
    // file of many small updates cannot exhaust the stack; a section met a
    // second time would otherwise send the reader round for ever.
    while (offset != -1) {
        if (FXrefOffsetSet.count(offset) != 0) Fail(TErrorCode::XrefLoop, -1, offset);
        int64_t prev = -1;
        ReadOneXrefSection(offset, prev);
        offset = prev == -1 ? -1 : prev + FBase;
    }
}

// Every kind of section widens the table to the numbers it names; the
// first one sizes it.
void TPDFAnalyst::GrowTable(int64_t end) {
    FTable.Grow(end);
    FObjectCount = FTable.Count();
}

void TPDFAnalyst::ReadOneXrefSection(int64_t offset, int64_t& prev) {
    TStream& s = *FStream;
    FXrefOffsets.push_back(IntToStr(offset));
    FXrefOffsetSet.insert(offset);
    s.SetPosition(offset);
    char keyword[4];
    // Outside the file the four bytes cannot be "xref" either.
    if (s.Read(keyword, 4) != 4 || std::memcmp(keyword, "xref", 4) != 0) {
        if (FWideReading && ReadXrefStream(offset, prev, false)) return;
        Fail(TErrorCode::XrefPosition, -1, offset);
    }
    FHasXrefTable = true;

    std::string token;
    for (;;) {
        ReadToken(s, token);
        const int32_t first = StrToIntDef(token, -1);
        if (first < 0) Fail(TErrorCode::XrefFirstObject);
        ReadToken(s, token);
        const int32_t count = StrToIntDef(token, -1);
        if (count < 0) Fail(TErrorCode::XrefEntryCount);
        const int64_t end = int64_t{first} + count;
        if (end > kMaxObjects) Fail(TErrorCode::XrefEntryCount);
        SkipWhiteSpace(s);
        if (int64_t{count} * kMinEntrySize > s.Size() - s.Position()) Fail(TErrorCode::XrefEntryCount);

        GrowTable(end);

        try {
            FTable.ReadClassicEntries(s, first, count, FBase);
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& e) {
            Fail(e.Code());
        }

        const int64_t mark = s.Position();
        ReadToken(s, token);
        if (token == "trailer"sv) break;
        s.SetPosition(mark);
    }

    TPDFObject trailer;
    try {
        trailer = TPDFParser(s).ReadValue();
    } catch (const EReadError&) {
        throw;
    } catch (const Exception&) {
        Fail(TErrorCode::Trailer);
    }
    if (!trailer.IsDictionary()) Fail(TErrorCode::Trailer);
    // The classic reader takes a section only up to "startxref", whatever
    // stands between: a trailer without one ends in the read error at the
    // end of the data, as it always did.
    if (!FWideReading)
        while (ReadToken(s, token), token != "startxref"sv) {
        }
    ReadTrailerKeys(trailer, &prev);
    int64_t xrefStm = -1;
    if (FWideReading && trailer.Has("/XRefStm")) {
        const TPDFObject& value = trailer.Get("/XRefStm");
        xrefStm = value.IsInteger() ? value.IntegerValue() : -1;
        if (xrefStm < 0) Fail(TErrorCode::XrefStream);
    }
    // A hybrid file: the stream's entries complete this section's table and
    // come before the older sections, which hold free entries for the
    // objects a classic reader is not meant to see.
    if (xrefStm != -1) {
        int64_t ignored = -1;
        if (!ReadXrefStream(xrefStm + FBase, ignored, true)) Fail(TErrorCode::XrefStream);
    }
}

namespace {
// The object a trailer names: "n g R", or a bare number as the classic
// reader took it.
int32_t TrailerObjectNumber(const TPDFObject& value) {
    if (value.IsReference()) return value.ObjectNumber();
    if (value.IsInteger() && value.IntegerValue() >= 0 && value.IntegerValue() <= INT32_MAX)
        return static_cast<int32_t>(value.IntegerValue());
    return -1;
}
}  // namespace

void TPDFAnalyst::ReadTrailerKeys(const TPDFObject& trailer, int64_t* prev) {
    // The newest trailer that names the catalog or the info dictionary
    // decides; the chain is read newest first.
    if (FRootID == -1 && trailer.Has("/Root")) {
        FRootID = TrailerObjectNumber(trailer.Get("/Root"));
        if (FRootID == -1) Fail(TErrorCode::RootId);
    }
    if (FInfoID == -1 && trailer.Has("/Info")) {
        FInfoID = TrailerObjectNumber(trailer.Get("/Info"));
        if (FInfoID == -1) Fail(TErrorCode::InfoId);
    }
    if (prev) {
        *prev = -1;
        if (trailer.Has("/Prev")) {
            const TPDFObject& value = trailer.Get("/Prev");
            if (!value.IsInteger() || value.IntegerValue() < 0) Fail(TErrorCode::PrevId);
            *prev = value.IntegerValue();
        }
    }
    if (trailer.Has("/Encrypt")) {
        FEncrypted = true;
        if (FWideReading && FEncryptValue.IsNull()) FEncryptValue = trailer.Get("/Encrypt");
    }
    if (FWideReading && FFileId.empty()) {
        // A damaged /ID keys nothing; the password check then fails.
        const TPDFObject& id = trailer.Get("/ID");
        if (id.IsArray() && !id.Items().empty() && id.Items()[0].IsString()) FFileId = id.Items()[0].Text();
    }
}

void TPDFAnalyst::OpenSecurity() {
    std::string password;
    password.swap(FPassword);
    const bool given = FHasPassword;
    TPasswordWipe wipe{password, FHasPassword};

    std::unique_ptr<TPDFSecurity> security;
    TErrorCode failure = TErrorCode::None;
    try {
        // Any value of the dictionary, and the dictionary itself, may be an
        // object of its own; none is encrypted, the handler not being made.
        auto resolve = [&](int32_t n) {
            if (!HasOffset(n)) throw Exception(TErrorCode::EncryptDict);
            return ReadObject(n).Value;
        };
        TPDFObject dictionary = FEncryptValue;
        if (dictionary.IsReference()) dictionary = resolve(dictionary.ObjectNumber());
        security = std::make_unique<TPDFSecurity>(ReadEncryptDict(dictionary, resolve), FFileId);
    } catch (const Exception& e) {
        failure = e.Code() == TErrorCode::EncryptMethod ? TErrorCode::EncryptMethod : TErrorCode::EncryptDict;
    }
    if (failure != TErrorCode::None) Fail(failure);

    bool opened = security->Authenticate("");
    if (!opened && given) opened = security->Authenticate(password);
    // Only embedded files encrypted (/EFF, the strings and streams in the
    // clear): the pages and fonts are read without any key.
    if (!opened && security->StreamMethod() == TCryptMethod::Identity &&
        security->StringMethod() == TCryptMethod::Identity)
        opened = true;
    if (!opened) FailPassword(given ? TErrorCode::PasswordWrong : TErrorCode::PasswordNeeded);
    FSecurity = std::move(security);
}

void TPDFAnalyst::CheckHeaderNumber(int32_t n) {
    // A number outside the table names no object; it is reported like a
    // header that does not match, instead of indexing past the table. So
    // is, with the wide reading, an entry that names no place.
    if (!IsValidObjectNumber(n) || (FWideReading && !HasOffset(n))) throw Exception(TErrorCode::ObjectId, n);
    SeekObject(n);
    std::string token;
    ReadToken(*FStream, token);
    if (token != IntToStr(n)) throw Exception(TErrorCode::ObjectId, n);
}

void TPDFAnalyst::ReadCatalog() {
    TPositionKeeper keep(*FStream);
    CheckHeaderNumber(FRootID);
    const TPDFObject catalog = ReadObject(FRootID).Value;
    // Only the catalog's own keys count: a /Pages inside one of its
    // dictionaries (an /AcroForm's, a viewer's preferences) names no tree.
    auto number = [&](const char* key) {
        const TPDFObject& value = catalog.Get(key);
        return value.IsReference() ? value.ObjectNumber() : -1;
    };
    FHasStructTree = catalog.Has("/StructTreeRoot");
    FOutlinesID = number("/Outlines");
    FFirstPagesID = number("/Pages");
    FMetadataID = number("/Metadata");
    if (FWideReading && catalog.Get("/Version").IsName()) ReadCatalogVersion(catalog.Get("/Version").Text());
    keep.Restore();
}

void TPDFAnalyst::GetPageList(std::vector<int32_t>* list, std::optional<Exception>* fault,
                              std::vector<TPageResourcesAt>* resourcesAt) {
    if (!FStream) throw Exception(TErrorCode::BadStream);
    if (FFirstPagesID == -1) throw Exception(TErrorCode::NoFirstPages);
    if (list) WalkPageTree(FFirstPagesID, list, fault, resourcesAt);
}

void TPDFAnalyst::FindFirstPage(int32_t n) {
    // The wide reading looks past a broken first branch for the first page
    // it can reach; the listing reports the fault.
    std::optional<Exception> fault;
    WalkPageTree(n, nullptr, FWideReading ? &fault : nullptr);
}

// Depth first, pre-order, in "/Kids" order. With a list, every leaf is
// appended; without one, the walk stops at the first leaf (FFirstPageID).
// A page listed twice, or shared by two nodes, is listed each time, as the
// peers number such pages; only a node that comes back among its own
// ancestors is a loop. The walk keeps
// its path on a stack of its own, so no file can deepen the recursion, and
// reads each node and each array of children once. With the wide reading
// and a fault to fill, a child that cannot be walked (a loop, a node that
// does not read, a branch too deep) is left out with what lies below it,
// and the first such fault is kept; the other pages are listed. One
// function: the path, the marks kept for each object and the work charged
// are the walk's one state, which every step of its loop reads and moves.
void TPDFAnalyst::WalkPageTree(int32_t root, std::vector<int32_t>* list, std::optional<Exception>* fault,
                               std::vector<TPageResourcesAt>* resourcesAt) {
    const bool tolerant = FWideReading && fault != nullptr;
    // What each object read so far is, one byte per object: a million
    // pages are a megabyte, not a map entry each. Only the nodes with
    // children keep them.
    enum : uint8_t { kRead = 1, kPage = 2, kParent = 4 };
    std::vector<uint8_t> kinds(static_cast<size_t>(std::max(FObjectCount, 0)), 0);
    // Room for the pages the root counts, at most one per object: grown a
    // page at a time, the lists touched twice their memory.
    if (list && FPageCount > 0) {
        const auto expected = static_cast<size_t>(std::min(FPageCount, std::max(FObjectCount, 0)));
        list->reserve(list->size() + expected);
        if (resourcesAt) resourcesAt->reserve(resourcesAt->size() + expected);
    }
    std::unordered_map<int32_t, std::vector<int32_t>> nodes;
    static const std::vector<int32_t> kNoChildren;
    // "/Kids n 0 R": the entries of array object n, or n itself when it is
    // no array (a producer naming the one child without brackets).
    std::unordered_map<int32_t, std::vector<int32_t>> arrays;
    int64_t work = 0;
    auto charge = [&](size_t amount) {
        work += static_cast<int64_t>(amount);
        if (work > kMaxPageTreeWork) throw Exception(TErrorCode::PageTreeTooLarge);
    };
    // The entries of an array that name objects of the table; numbers and
    // references to nothing name no child.
    auto references = [&](const TPDFObject& array, std::vector<int32_t>& out) {
        for (const TPDFObject& item : array.Items())
            if (item.IsReference() && IsValidObjectNumber(item.ObjectNumber())) out.push_back(item.ObjectNumber());
    };
    // The numbers of the references of a node's "/Kids" array, read
    // without building its items.
    std::vector<int32_t> kidNumbers;
    const TReferenceCollection kidsCollection{"/Kids", &kidNumbers};
    // The children of the node being read, marked while they are counted.
    std::vector<bool> named(FWideReading ? static_cast<size_t>(std::max(FObjectCount, 0)) : 0, false);
    auto readKids = [&](const TPDFObject& kids, std::vector<int32_t>& children) {
        if (kids.IsArray()) {
            for (const int32_t k : kidNumbers)
                if (IsValidObjectNumber(k)) children.push_back(k);
        } else if (kids.IsReference() && IsValidObjectNumber(kids.ObjectNumber())) {
            const int32_t k = kids.ObjectNumber();
            auto known = arrays.find(k);
            if (known == arrays.end()) {
                std::vector<int32_t> entries;
                // An object that does not read is no array; walked as the
                // child, it then fails as a node.
                const TPDFObject value = ReadObjectValue(k);
                if (value.IsArray())
                    references(value, entries);
                else
                    entries.push_back(k);
                charge(entries.size());
                known = arrays.emplace(k, std::move(entries)).first;
            }
            children = known->second;
        }
        // A node cannot have more distinct children than the file has
        // objects. The wide reading counts each child once, so that a "/Kids"
        // repeating its one page a dozen times in a file of five objects is
        // no tree too large (the walk's work stays bounded by charge); the
        // classic reading counts every mention, as it always has.
        size_t distinct = children.size();
        if (FWideReading) {
            distinct = 0;
            for (const int32_t k : children)
                if (!named[static_cast<size_t>(k)]) {
                    named[static_cast<size_t>(k)] = true;
                    ++distinct;
                }
            for (const int32_t k : children) named[static_cast<size_t>(k)] = false;
        }
        if (distinct > static_cast<size_t>(FObjectCount)) throw Exception(TErrorCode::PageTreeTooLarge);
    };
    // Reads node n once; its kind then stands in kinds. Only the node's own
    // keys count: a "/Kids" or "/Type /Page" in one of its dictionaries
    // makes no child and no page.
    static const TKeySet kNodeKeys = {"/Type", "/Kids"};
    // The walk to the first page, as the file opens, reads the root for
    // the document's page count too: the root node's own "/Count" only,
    // its last one when written twice (a "/Count" in a string or in a
    // dictionary of the node counts no pages).
    static const TKeySet kRootKeys = {"/Type", "/Kids", "/Count"};
    const bool opening = list == nullptr;
    // The values a page decoder reads, found as the node's other values are
    // passed over; the decoder then reads none of the page's bytes again.
    static const TKeySet kDecodedKeys = {"/Resources", "/Annots"};
    // Where the page read last keeps its resources (kReadPageWhole when the
    // node was read before, or is no page the decoder may take so).
    TPageResourcesAt lastAt = kReadPageWhole;
    auto readNode = [&](int32_t n) {
        lastAt = kReadPageWhole;
        if (IsValidObjectNumber(n) && (kinds[static_cast<size_t>(n)] & kRead)) return;
        if (n == root && FRootNode.Number == root) {
            charge(static_cast<size_t>(FRootNode.Work));
            uint8_t kind = kRead | (FRootNode.Page ? kPage : 0);
            if (!FRootNode.Children.empty()) {
                kind |= kParent;
                nodes.emplace(n, FRootNode.Children);
            }
            kinds[static_cast<size_t>(n)] = kind;
            return;
        }
        const int64_t workBefore = work;
        // The header is checked as the object is read; only when the read
        // fails or finds another number is it checked again, by itself, so
        // that a node that is not there is told from one that is broken.
        TIndirectObject object;
        int64_t at[2] = {-1, -1};
        try {
            if (!IsValidObjectNumber(n) || !HasOffset(n)) throw Exception(TErrorCode::ObjectId, n);
            kidNumbers.clear();
            object = ReadObject(n, opening && n == root ? &kRootKeys : &kNodeKeys,
                                resourcesAt ? &kDecodedKeys : nullptr, at, &kidsCollection);
        } catch (const Exception&) {
            CheckHeaderNumber(n);
            throw;
        }
        if (object.Number != n) CheckHeaderNumber(n);
        const TPDFObject& node = object.Value;
        std::vector<int32_t> children;
        bool page = false;
        if (node.IsDictionary()) {
            if (opening && n == root && node.Has("/Count")) FPageCount = IntegerValue(node.Get("/Count"));
            readKids(node.Get("/Kids"), children);
            page = node.Get("/Type").NameIs("/Page");
        }
        // Encrypted strings would need the object's key to be read apart.
        const int64_t distance = at[0] - FTable.Offset(n);
        if (page && at[0] >= 0 && at[1] < 0 && (!FSecurity || FromObjectStream(n)) && distance >= 0 &&
            distance < kReadPageWhole)
            lastAt = static_cast<TPageResourcesAt>(distance);
        charge(children.size());
        if (opening && n == root) FRootNode = {n, page, children, work - workBefore};
        uint8_t kind = kRead | (page ? kPage : 0);
        if (!children.empty()) {
            kind |= kParent;
            nodes.emplace(n, std::move(children));
        }
        kinds[static_cast<size_t>(n)] = kind;
    };

    struct TFrame {
        int32_t Node;
        const std::vector<int32_t>* Children;
        size_t Next;
    };
    std::vector<TFrame> path;
    std::vector<bool> onPath(static_cast<size_t>(std::max(FObjectCount, 0)), false);
    auto visit = [&](int32_t n) {
        if (path.size() > kMaxPageTreeDepth) throw Exception(TErrorCode::PageTreeDepth, n);
        charge(1);
        readNode(n);
        if (onPath[static_cast<size_t>(n)]) throw Exception(TErrorCode::PageTreeLoop, n);
        const uint8_t kind = kinds[static_cast<size_t>(n)];
        if (kind & kPage) {
            if (list) {
                list->push_back(n);
                if (resourcesAt) resourcesAt->push_back(lastAt);
            } else if (FFirstPageID == -1) {
                FFirstPageID = n;
            }
        }
        onPath[static_cast<size_t>(n)] = true;
        path.push_back({n, (kind & kParent) ? &nodes.find(n)->second : &kNoChildren, 0});
    };
    // A fault below the root leaves its branch out when the walk may go
    // on; a tree too large for any walk ends it whatever the reading.
    auto visitChild = [&](int32_t n) {
        if (!tolerant) return visit(n);
        try {
            visit(n);
        } catch (const Exception& e) {
            if (e.Code() == TErrorCode::PageTreeTooLarge) throw;
            if (!*fault) fault->emplace(e);
        }
    };
    visit(root);
    while (!path.empty()) {
        TFrame& frame = path.back();
        if (frame.Next == frame.Children->size() || (!list && FFirstPageID != -1)) {
            onPath[static_cast<size_t>(frame.Node)] = false;
            path.pop_back();
            continue;
        }
        visitChild((*frame.Children)[frame.Next++]);
    }
}

void TPDFAnalyst::ReadFirstPageMediaBox() {
    FFirstPageID = -1;
    FindFirstPage(FFirstPagesID);
    // The catalog's "/Pages" naming the one page itself: a producer's
    // shortcut that leaves no "/Count" to read, but the document has a page.
    if (FFirstPageID == FFirstPagesID && FFirstPageID != -1) FPageCount = 1;
    if (FFirstPageID != -1) {
        std::string text;
        GetMediaBox(FFirstPageID, text);
        StrToRect(text, FMediaBox);
    }
}

void TPDFAnalyst::GetMediaBox(int32_t n, std::string& text) {
    text.clear();
    if (!IsValidObjectNumber(n)) return;
    // The nearest ancestor with a box supplies it. The walk up is a loop, so
    // a chain of any length costs no stack; a node met twice ends it.
    std::vector<bool> seen(static_cast<size_t>(std::max(FObjectCount, 0)), false);
    TPositionKeeper keep(*FStream);
    static const TKeySet kBoxKeys = {"/Parent", "/MediaBox"};
    // A node that does not read gives no box, and the first page keeps a
    // zero box, as it did; the listing reports what is wrong with the page.
    while (IsValidObjectNumber(n)) {
        if (seen[static_cast<size_t>(n)]) throw Exception(TErrorCode::ParentLoop, n);
        seen[static_cast<size_t>(n)] = true;
        const TPDFObject node = ReadObjectValue(n, &kBoxKeys);
        if (!node.IsDictionary()) break;
        if (node.Has("/MediaBox")) {
            TPDFObject value = node.Get("/MediaBox");
            if (value.IsReference() && IsValidObjectNumber(value.ObjectNumber()))
                value = ReadObjectValue(value.ObjectNumber());
            // The numbers as text, for the one conversion of StrToRect.
            text = " [";
            for (const TPDFObject& item : value.Items()) {
                if (item.IsInteger())
                    text += (item.Text().empty() ? std::to_string(item.IntegerValue()) : item.Text()) + ' ';
                else if (item.Kind() == TPDFKind::Real)
                    text += item.Text() + ' ';
            }
            text += ']';
            break;
        }
        const TPDFObject& parent = node.Get("/Parent");
        n = parent.IsReference() ? parent.ObjectNumber() : -1;
    }
    keep.Restore();
}

void TPDFAnalyst::StrToRect(const std::string& text, int32_t (&values)[4]) {
    for (auto& v : values) v = 0;
    size_t cursor = 0;
    int32_t parsed[4];
    for (auto& value : parsed) {
        while (cursor < text.size() &&
               !(text[cursor] == '+' || text[cursor] == '-' || (text[cursor] >= '0' && text[cursor] <= '9')))
            ++cursor;
        const size_t start = cursor;
        while (cursor < text.size() && text[cursor] != '\n' && text[cursor] != '\r' && text[cursor] != ' ' &&
               text[cursor] != ']')
            ++cursor;
        std::string number = start == cursor ? "0" : text.substr(start, cursor - start);
        // A decimal number: optional sign, digits, optionally "." and digits.
        size_t i = 0;
        if (number[i] == '+' || number[i] == '-') ++i;
        size_t digits = 0, dots = 0;
        for (size_t j = i; j < number.size(); ++j) {
            if (number[j] == '.')
                ++dots;
            else if (number[j] >= '0' && number[j] <= '9')
                ++digits;
            else
                return;
        }
        if (digits == 0 || dots > 1) return;
        double d = 0;
        // from_chars, unlike strtod, ignores the locale the window sets.
        const char* begin = number.data() + (number[0] == '+' ? 1 : 0);
        if (std::from_chars(begin, number.data() + number.size(), d).ec == std::errc::result_out_of_range) {
            // Too small for a double is 0; too large is a number that
            // cannot be converted, like any other.
            const std::string_view whole(begin, static_cast<size_t>(number.data() + number.size() - begin));
            const std::string_view integral = whole.substr(0, whole.find('.'));
            if (integral.find_first_not_of("+-0") != std::string_view::npos) return;
            d = 0;
        }
        const double r = std::nearbyint(d);  // the default rounding: halves to even
        if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) return;
        value = static_cast<int32_t>(r);
    }
    for (int i = 0; i < 4; ++i) values[i] = parsed[i];
}

}  // namespace pq
