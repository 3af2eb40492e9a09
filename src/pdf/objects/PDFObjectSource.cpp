#include "objects/PDFObjectSource.h"

#include <algorithm>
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
// An offset or count is at most eleven characters; a longer run before
// "%%EOF" is never a number worth keeping in memory.
constexpr size_t kMaxOffsetText = 4096;

// The blanks around "startxref"'s offset and after "%%EOF": only LF, CR and
// space, as the classic reader always had them. A file ending in a TAB or
// NUL after the marker stays refused, as it was.
bool IsEndBlank(uint8_t c) { return c == 0x0A || c == 0x0D || c == 0x20; }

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

// --- Lifecycle ---------------------------------------------------------------

TPDFObjectSource::TPDFObjectSource() { Clear(); }

TPDFObjectSource::~TPDFObjectSource() = default;

void TPDFObjectSource::Clear() {
    FTable.Clear();
    FStream.reset();
    FEncrypted = FPasswordRequired = FFailed = false;
    FSecurity.reset();
    FEncryptValue = TPDFObject();
    FFileId.clear();
    FRootID = FInfoID = FObjectCount = -1;
    FXrefOffsets.clear();
    FXrefOffsetSet.clear();
    FIntegerObjects.clear();
    ClearWideReading();
    FRebuilt = FTableTrial = false;
    FHeaderOffset = 0;
    FOffsetsFromHeader = false;
    FBase = 0;
    FFileEnd = 0;
    FScan.Clear();
    FLaidEnds = {};
}

void TPDFObjectSource::TakeOptions(const TReadOptions& options) {
    FWideReading = options.WideReading;
    WipeString(FPassword);
    FHasPassword = options.Password != nullptr;
    if (FHasPassword) FPassword = *options.Password;
}

void TPDFObjectSource::ForgetPassword() {
    WipeString(FPassword);
    FHasPassword = false;
}

void TPDFObjectSource::Attach(std::unique_ptr<TStream> stream) { FStream = std::move(stream); }

void TPDFObjectSource::ClearForFailure() {
    if (FOnFail) FOnFail();
    Clear();
    FFailed = true;
}

void TPDFObjectSource::Fail(TErrorCode code, int32_t object, int64_t offset) {
    if (FTableTrial) throw ETableBroken(code);
    ClearForFailure();
    throw Exception(code, object, offset);
}

void TPDFObjectSource::FailPassword(TErrorCode code) {
    ClearForFailure();
    FPasswordRequired = true;
    throw EPasswordError(code);
}

TPDFObjectSource& TPDFObjectSource::Readable(TPDFObjectSource* objects) {
    if (!objects) throw Exception(TErrorCode::NilAnalyst);
    if (!objects->ContentReadable()) throw Exception(TErrorCode::UnsupportedDoc);
    return *objects;
}

void TPDFObjectSource::CheckObjectNumber(int32_t n) const {
    if (!FStream) throw Exception(TErrorCode::BadStream);
    if (!IsValidObjectNumber(n)) throw EListError(TErrorCode::Index, TErrorValue(n), n);
}

bool TPDFObjectSource::HasOffset(int32_t n) const {
    if (!IsValidObjectNumber(n) || !FStream) return false;
    // A free entry holds the next free number, not a position: reading there
    // would take some other object's bytes for this one.
    return FTable.IsLaid(n) || FTable.InFileBefore(n, FStream->Size());
}

// --- Whole objects ---------------------------------------------------------

std::string TPDFObjectSource::LaidObjectText(int32_t n) {
    const std::string header = IntToStr(n) + " 0 obj\n";
    TLaidObjectStream view = LaidObject(n);
    const int64_t start = FTable.Offset(n);
    std::string text = header;
    text.resize(header.size() + static_cast<size_t>(view.Size() - start));
    view.SetPosition(start);
    view.ReadBuffer(text.data() + header.size(), view.Size() - start);
    return text;
}

std::unique_ptr<char[]> TPDFObjectSource::ReadObjectBytes(int32_t n, int64_t size) {
    CheckObjectNumber(n);
    if (FTable.IsFree(n)) return nullptr;
    TPositionKeeper keep(*FStream);
    if (FTable.IsLaid(n)) {
        const std::string text = size > 0 ? LaidObjectText(n) : std::string();
        keep.Restore();
        if (size <= 0) return nullptr;
        if (size > static_cast<int64_t>(text.size())) throw EReadError(TErrorCode::ReadError);
        std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(size)]);
        std::memcpy(bytes.get(), text.data(), static_cast<size_t>(size));
        return bytes;
    }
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

int64_t TPDFObjectSource::PositionAfterEnd(TStream& s, TPDFParser& parser, int32_t n) {
    // The object runs to its "endobj". Its value is parsed, so that nothing
    // in a string is taken for the end; stream data, whose bytes may hold
    // anything, is jumped over by the dictionary's own "/Length".
    static const TKeySet kLengthKey = {"/Length"};
    parser.KeepOnly(&kLengthKey);
    const TIndirectObject object = FTable.IsLaid(n) ? parser.ReadIndirectValue(n, 0) : parser.ReadIndirect();
    if (object.DataStart != -1) {
        const int64_t length = LengthValue(object.Value.Get("/Length"));
        // A negative length is taken as empty data, as it always was.
        if (length > 0) {
            if (length > s.Size() - object.DataStart) throw EReadError(TErrorCode::ReadError);
            s.SetPosition(object.DataStart + length);
        }
    }
    // What stands between the value and "endobj" ("endstream", or a
    // producer's stray bytes) belongs to the object too.
    SkipTokensPast(s, TKeyword::EndObj);
    return s.Position();
}

int64_t TPDFObjectSource::GetObjectSize(int32_t n) {
    CheckObjectNumber(n);
    if (FTable.IsFree(n)) return 0;
    TPositionKeeper keep(*FStream);
    int64_t size;
    if (FTable.IsLaid(n)) {
        // As the object would stand in the file: with its header.
        TLaidObjectStream view = LaidObject(n);
        TPDFParser parser(view);
        size = static_cast<int64_t>(IntToStr(n).size() + std::string_view(" 0 obj\n").size()) +
               PositionAfterEnd(view, parser, n) - FTable.Offset(n);
    } else {
        SeekObject(n);
        TPDFParser parser(*FStream);
        size = PositionAfterEnd(*FStream, parser, n) - FTable.Offset(n);
    }
    keep.Restore();
    return size;
}

std::unique_ptr<TMemoryStream> TPDFObjectSource::GetObjectStream(int32_t n) {
    const int64_t size = GetObjectSize(n);
    // ReadObjectBytes and a copy into the stream, in one: the bytes are read
    // straight into the stream's buffer, which already holds the line feed.
    if (FTable.IsFree(n) || size <= 0) throw Exception(TErrorCode::ObjectRead, n);
    TPositionKeeper keep(*FStream);
    if (FTable.IsLaid(n)) {
        std::string data = LaidObjectText(n);
        keep.Restore();
        data.resize(static_cast<size_t>(size));
        data += '\n';
        return std::make_unique<TMemoryStream>(std::move(data));
    }
    SeekObject(n);
    if (size > FStream->Size() - FStream->Position()) throw EReadError(TErrorCode::ReadError);
    std::string data(static_cast<size_t>(size) + 1, '\n');
    FStream->ReadBuffer(data.data(), size);
    keep.Restore();
    return std::make_unique<TMemoryStream>(std::move(data));
}

TIndirectObject TPDFObjectSource::ReadObject(int32_t n, const TKeySet* keys, const TKeySet* locate, int64_t* positions,
                                             const TReferenceCollection* collect) {
    if (!HasOffset(n)) throw Exception(TErrorCode::ObjectRead, n);
    TPositionKeeper keep(*FStream);
    auto read = [&](TPDFParser& parser) {
        parser.KeepOnly(keys);
        if (locate) parser.Locate(locate, positions);
        if (collect) parser.CollectReferences(collect->Key, collect->Numbers);
    };
    if (FTable.IsLaid(n)) {
        // Read where it lies in its object stream, which was decrypted
        // whole: its strings are plain.
        TLaidObjectStream view = LaidObject(n);
        TPDFParser parser(view);
        read(parser);
        TIndirectObject object = parser.ReadIndirectValue(n, 0);
        keep.Restore();
        return object;
    }
    SeekObject(n);
    TObjectKey key;
    if (FSecurity) key.Security = FSecurity.get();
    TPDFParser parser(*FStream, key);
    read(parser);
    TIndirectObject object = parser.ReadIndirect();
    keep.Restore();
    return object;
}

TPDFObject TPDFObjectSource::ReadObjectValue(int32_t n, const TKeySet* keys) {
    try {
        return ReadObject(n, keys).Value;
    } catch (const EReadError&) {
        throw;
    } catch (const Exception&) {
        return TPDFObject();
    }
}

TPDFObject TPDFObjectSource::Resolve(const TPDFObject& value, const TKeySet* keys) {
    if (!value.IsReference()) return value;
    const int32_t n = value.ObjectNumber();
    if (n <= 0 || !HasOffset(n)) return TPDFObject();
    return ReadObjectValue(n, keys);
}

// --- Value readers ---------------------------------------------------------

int64_t TPDFObjectSource::ReadIntegerObject(int32_t n) {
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

int64_t TPDFObjectSource::ParseIntegerObject(int32_t n) {
    // The object's value when it is a number an object may stand for (a
    // length, a count); anything else, an object that names no place or
    // does not parse included, counts as 0. Only the end of the data while
    // reading is a failure: the object is cut off.
    const TPDFObject value = ReadObjectValue(n);
    if (!value.IsInteger() || value.IntegerValue() < 0) return 0;
    return value.IntegerValue();
}

int64_t TPDFObjectSource::LengthValue(const TPDFObject& value) {
    if (value.IsInteger()) return value.IntegerValue();
    if (!value.IsReference() || !IsValidObjectNumber(value.ObjectNumber())) return 0;
    try {
        return ReadIntegerObject(value.ObjectNumber());
    } catch (const Exception&) {
        return 0;
    }
}

int32_t TPDFObjectSource::IntegerValue(const TPDFObject& value) {
    const int64_t count = LengthValue(value);
    return count >= INT32_MIN && count <= INT32_MAX ? static_cast<int32_t>(count) : 0;
}

// --- Opening a file ----------------------------------------------------------

void TPDFObjectSource::ReadHeader(std::string& version) {
    TStream& stream = *FStream;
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
        ReadToken(stream, version);
        if (version.size() < 3) Fail(TErrorCode::NotPdf);
        const int32_t number = StrToIntDef(std::string{version[0], version[2]}, 15);
        if (FWideReading ? number / 10 > kMaxWideMajorVersion : number >= 15) Fail(TErrorCode::UnsupportedVersion);
    }
}

void TPDFObjectSource::ReadTables() {
    TStream& stream = *FStream;
    const int64_t size = stream.Size();
    FFileEnd = size;
    FScan.SetFileEnd(size);
    FEndSearchBudget = size;
    if (FWideReading)
        ReadTableOrRebuild(stream, size);
    else
        ReadTable(stream, size);
    // The handler comes first: object streams are decrypted as they are
    // laid out.
    if (FEncrypted && FWideReading) OpenSecurity();
    if (FWideReading) LoadObjectStreams();
}

int64_t TPDFObjectSource::FindHeader(TStream& stream) {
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

void TPDFObjectSource::ReadTable(TStream& stream, int64_t size) {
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

int64_t TPDFObjectSource::LastStartxrefOffset(TStream& stream, int64_t size) {
    // A megabyte holds any tail seen on real files.
    constexpr int64_t kMaxTail = int64_t{1} << 20;
    stream.SetPosition(size - std::min(size, kMaxTail));
    int64_t after = -1;
    while (SkipPastKeyword(stream, TKeyword::StartXref)) after = stream.Position();
    if (after < 0) return -1;
    stream.SetPosition(after);
    int b = stream.ReadByteOrEnd();
    while (b >= 0 && IsWhite(static_cast<uint8_t>(b))) b = stream.ReadByteOrEnd();
    std::string digits;
    while (b >= '0' && b <= '9' && digits.size() < kMaxOffsetText) {
        digits.push_back(static_cast<char>(b));
        b = stream.ReadByteOrEnd();
    }
    if (digits.empty()) return -1;
    return StrToInt64Def(digits, -1);
}

void TPDFObjectSource::ReadXrefSection(int64_t offset) {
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
void TPDFObjectSource::GrowTable(int64_t end) {
    FTable.Grow(end);
    FObjectCount = FTable.Count();
}

void TPDFObjectSource::ReadOneXrefSection(int64_t offset, int64_t& prev) {
    TStream& s = *FStream;
    FXrefOffsets.push_back(IntToStr(offset));
    FXrefOffsetSet.insert(offset);
    s.SetPosition(offset);
    // Outside the file the bytes cannot be "xref" either.
    if (!KeywordAt(s, TKeyword::Xref)) {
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
        if (IsKeyword(token, TKeyword::Trailer)) break;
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
        while (ReadToken(s, token), !IsKeyword(token, TKeyword::StartXref)) {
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

void TPDFObjectSource::ReadTrailerKeys(const TPDFObject& trailer, int64_t* prev) {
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

void TPDFObjectSource::OpenSecurity() {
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

void TPDFObjectSource::CheckHeaderNumber(int32_t n) {
    // A number outside the table names no object; it is reported like a
    // header that does not match, instead of indexing past the table. So
    // is, with the wide reading, an entry that names no place.
    if (!IsValidObjectNumber(n) || (FWideReading && !HasOffset(n))) throw Exception(TErrorCode::ObjectId, n);
    // An object of an object stream has no header: the stream's own header
    // named it.
    if (FTable.IsLaid(n)) return;
    SeekObject(n);
    std::string token;
    ReadToken(*FStream, token);
    if (token != IntToStr(n)) throw Exception(TErrorCode::ObjectId, n);
}

}  // namespace pq
