#pragma once
// The object source: a document's file stream, its object table and, for an
// encrypted file, the handler and key. It reads the cross-reference sections
// and streams (or rebuilds the table from a scan), lays out the object
// streams, and answers for single objects: their values, bytes, sizes and
// the lengths and counts they hold. Everything above it asks for objects
// here and nowhere else.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "objects/PDFObjectStreams.h"
#include "objects/PDFObjectTable.h"
#include "objects/PDFRepair.h"
#include "objects/PDFSecurity.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/PDFParser.h"
#include "syntax/Stream.h"

namespace pq {

// How a file is to be read. The settings go down with the load: a caller
// never writes them on the reader.
struct TReadOptions {
    // Off keeps every refusal of the classic reader.
    bool WideReading = false;
    // The password the load tries after the empty one; null: none. The
    // caller owns it (and wipes it); the reader keeps no copy past the load.
    const std::string* Password = nullptr;
};

// The object table could not be read (wide reading, before a rebuild).
class ETableBroken : public Exception {
public:
    using Exception::Exception;
};

class TPDFObjectSource {
public:
    TPDFObjectSource();
    ~TPDFObjectSource();
    TPDFObjectSource(const TPDFObjectSource&) = delete;
    TPDFObjectSource& operator=(const TPDFObjectSource&) = delete;

    // --- Opening ------------------------------------------------------------

    // Forgets the file, the table and what reading them found; the reading
    // and the password given with TakeOptions stay.
    void Clear();
    // The reading and the password for the next open. The password is kept
    // only until ForgetPassword, which the opener calls however the open ends.
    void TakeOptions(const TReadOptions& options);
    void ForgetPassword();
    // The stream the document is read from.
    void Attach(std::unique_ptr<TStream> stream);
    // Checks "%PDF-" and the version after it, which goes to version before
    // an unsupported one fails.
    void ReadHeader(std::string& version);
    // The table from the cross-reference sections (or, with the wide
    // reading, a rebuild), then the handler of an encrypted file and the
    // object streams.
    void ReadTables();
    // Run by a failing open before the source is cleared, so that its owner
    // can keep what the open had found and clear what it built on it.
    void SetOnFail(std::function<void()> onFail) { FOnFail = std::move(onFail); }
    // Ends the open; object and offset where the fault lies, if known. While
    // the table is read for a possible rebuild, throws ETableBroken instead
    // and keeps the source's state for the scan.
    [[noreturn]] void Fail(TErrorCode code, int32_t object = -1, int64_t offset = -1);

    // --- What opening found --------------------------------------------------

    bool WideReading() const { return FWideReading; }
    // The last open failed, and left the source empty.
    bool Failed() const { return FFailed; }
    // Fonts and resources can be read: the open did not fail, and the file
    // is either not encrypted or its key unlocked it.
    bool ContentReadable() const { return !FFailed && (!FEncrypted || FSecurity != nullptr); }
    // The source a decoder is made on: none, or one whose content cannot be
    // read, ends the decoder before it reads a byte.
    static TPDFObjectSource& Readable(TPDFObjectSource* objects);
    TStream* Stream() const { return FStream.get(); }
    const TPDFObjectTable& Table() const { return FTable; }
    // The handler of an encrypted file that opened (wide reading), else null:
    // its key decrypts the strings and streams of single objects.
    const TPDFSecurity* Security() const { return FSecurity.get(); }
    // The table's size once a section was read (-1 before): the readers
    // that size their own arrays by it take it from here.
    int32_t ObjectCount() const { return FObjectCount; }
    // The catalog and the info dictionary the newest trailer names (-1: none).
    int32_t RootID() const { return FRootID; }
    int32_t InfoID() const { return FInfoID; }
    bool Encrypted() const { return FEncrypted; }
    // The last open failed because no password was given
    // (TErrorCode::PasswordNeeded) or the one given opened nothing
    // (TErrorCode::PasswordWrong).
    bool PasswordRequired() const { return FPasswordRequired; }
    const TStringList& XrefOffsets() const { return FXrefOffsets; }
    // "table", "stream" or "hybrid" (a table completed by a stream, or both
    // kinds of section in one chain of updates).
    const char* XrefKind() const;
    // A table's trailer pointed at a cross-reference stream as well.
    bool HasXrefStm() const { return FHasXrefStm; }
    int32_t ObjectStreamCount() const { return FObjectStreamCount; }
    // The object table could not be read and was rebuilt by scanning the
    // file (wide reading only).
    bool Rebuilt() const { return FRebuilt; }
    // Where "%PDF-" stands: 0, or with the wide reading further in when
    // bytes precede it, or -1 when the first kilobyte holds none.
    int64_t HeaderOffset() const { return FHeaderOffset; }
    // The table's offsets were taken relative to the header, not to the
    // file's first byte.
    bool OffsetsFromHeader() const { return FOffsetsFromHeader; }

    // --- Single objects ------------------------------------------------------

    bool IsValidObjectNumber(int32_t n) const { return n >= 0 && n < FObjectCount; }
    bool IsValidObjectText(const std::string& s) const { return IsValidObjectNumber(StrToIntDef(s, -1)); }
    void CheckObjectNumber(int32_t n) const;
    // An object whose table entry is in use and points into the file.
    bool HasOffset(int32_t n) const;
    // Seeks the stream to object n's offset from the table. With the wide
    // reading an entry is checked on its first use and, when no header of
    // object n stands there, corrected from a scan of the file.
    void SeekObject(int32_t n) {
        FStream->SetPosition(FTable.Offset(n));
        if (FWideReading) FScan.CheckEntry(*FStream, FTable, n);
    }
    // Throws TErrorCode::ObjectId unless object n's header, as written,
    // stands where the table puts it ("2 0 obj", not "02 0 obj").
    void CheckHeaderNumber(int32_t n);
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
    // The value itself, or the value of the object a reference names (with
    // keys, as ReadObjectValue); null when it names no object of the file
    // (object 0 heads the free list). One step only: a value that names a
    // further reference is none.
    TPDFObject Resolve(const TPDFObject& value, const TKeySet* keys = nullptr);

    // Whole objects. Sizes are 64-bit like the offsets: an object of a
    // large file may itself be larger than 2 GiB.
    std::unique_ptr<char[]> ReadObjectBytes(int32_t n, int64_t size);
    int64_t GetObjectSize(int32_t n);
    std::unique_ptr<TMemoryStream> GetObjectStream(int32_t n);

    // The value of an integer object that is not negative; 0 for any other.
    int64_t ReadIntegerObject(int32_t n);
    // A length or size given in place or by "n g R", whole in 64 bits: a
    // length past the file must fail as one, not shrink to a small or no
    // length. 0 when it is neither or its object does not read.
    int64_t LengthValue(const TPDFObject& value);
    // A count the same way; 0 as well when it is outside 32 bits.
    int32_t IntegerValue(const TPDFObject& value);

private:
    std::function<void()> FOnFail;
    std::unique_ptr<TStream> FStream;
    // Where each object stands: offsets in the file are 64-bit, so that
    // files past 2 GiB are read like any other.
    TPDFObjectTable FTable;
    std::unique_ptr<TPDFSecurity> FSecurity;
    int32_t FObjectCount = -1;
    int32_t FRootID = -1;
    int32_t FInfoID = -1;
    bool FEncrypted = false;
    bool FPasswordRequired = false;
    bool FFailed = false;
    TStringList FXrefOffsets;
    int32_t FObjectStreamCount = 0;
    bool FRebuilt = false;
    int64_t FHeaderOffset = 0;
    bool FOffsetsFromHeader = false;
    // What the wider reading met while opening (never set by the classic
    // one).
    bool FHasXrefTable = false;
    bool FHasXrefStream = false;
    bool FHasXrefStm = false;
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
    // Tells the owner of the failure, then forgets the document.
    void ClearForFailure();

    // The table from "startxref" on, up to a trailer with /Root.
    void ReadTable(TStream& stream, int64_t size);
    // The offset after the last "startxref" in the file's last megabyte;
    // -1 when there is none.
    int64_t LastStartxrefOffset(TStream& stream, int64_t size);
    void ReadXrefSection(int64_t offset);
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
    bool FTableTrial = false;
    // The file's size: no offset or length read from it reaches past it.
    int64_t FFileEnd = 0;
    // The pass over the file that a rebuild reads its sections from, and
    // that corrects a single wrong entry of a sound table.
    TPDFObjectScan FScan;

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
    int64_t ParseIntegerObject(int32_t n);
    // Where each object laid out from an object stream ends in the region
    // the stream shows behind the file (its first byte is the table's).
    std::vector<int64_t> FLaidEnds;
    // Object n of an object stream, as the parser reads it there.
    TLaidObjectStream LaidObject(int32_t n);
    // Its text as it would stand in the file: header, value, "endobj".
    std::string LaidObjectText(int32_t n);
    // Where the "endobj" of object n ends; s stands at its first byte and
    // parser reads from s.
    int64_t PositionAfterEnd(TStream& s, TPDFParser& parser, int32_t n);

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
