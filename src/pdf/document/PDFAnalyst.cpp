#include "document/PDFAnalyst.h"

#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

// --- TPDFAnalyst: lifecycle -------------------------------------------------

TPDFAnalyst::TPDFAnalyst() {
    // A failing open keeps what it had found for FOnFail, then forgets the
    // document: the object source's faults end the load as the analyst's own.
    FObjects.SetOnFail([this] { ClearForFailure(); });
    Clear();
}

TPDFAnalyst::~TPDFAnalyst() = default;

void TPDFAnalyst::Clear() {
    FObjects.Clear();
    FVersion.clear();
    FFileName.clear();
    FPages.Clear();
}

void TPDFAnalyst::ClearForFailure() {
    if (FOnFail) FOnFail(Facts());
    Clear();
}

// The source keeps the mark of a failed open, which its decoders ask for:
// a fault of the document ends the load the way one of its objects does.
void TPDFAnalyst::Fail(TErrorCode code, int32_t object, int64_t offset) { FObjects.Fail(code, object, offset); }

// --- Opening a file ----------------------------------------------------------

namespace {
// A load ends with its password gone, whichever way it ends.
struct TPasswordWipe {
    TPDFObjectSource& Objects;
    ~TPasswordWipe() { Objects.ForgetPassword(); }
};
}  // namespace

TDocumentFacts TPDFAnalyst::Facts() const {
    TDocumentFacts facts;
    facts.FileName = FFileName;
    facts.Version = FVersion;
    facts.PageCount = FPages.PageCount();
    facts.ObjectCount = FObjects.ObjectCount();
    facts.Encrypted = FObjects.Encrypted();
    facts.Security = FObjects.Security();
    facts.PasswordRequired = FObjects.PasswordRequired();
    facts.MediaBox = FPages.MediaBox();
    facts.XrefOffsets = FObjects.XrefOffsets();
    facts.XrefKind = FObjects.XrefKind();
    facts.HasXrefStm = FObjects.HasXrefStm();
    facts.ObjectStreamCount = FObjects.ObjectStreamCount();
    facts.Rebuilt = FObjects.Rebuilt();
    facts.HeaderOffset = FObjects.HeaderOffset();
    facts.OffsetsFromHeader = FObjects.OffsetsFromHeader();
    facts.WideReading = FObjects.WideReading();
    return facts;
}

void TPDFAnalyst::LoadFromFile(const std::string& fileName, const TReadOptions& options, const TFailureWatch& onFail) {
    FObjects.TakeOptions(options);
    FOnFail = onFail;
    TPasswordWipe wipe{FObjects};
    Clear();
    FObjects.Attach(std::make_unique<TFileStream>(fileName));
    FFileName = fileName;
    Analyze();
}

void TPDFAnalyst::LoadFromStream(std::unique_ptr<TStream> stream, const TReadOptions& options,
                                 const TFailureWatch& onFail) {
    FObjects.TakeOptions(options);
    FOnFail = onFail;
    TPasswordWipe wipe{FObjects};
    Clear();
    FObjects.Attach(std::move(stream));
    Analyze();
}

void TPDFAnalyst::Analyze() {
    FObjects.ReadHeader(FVersion);
    FObjects.ReadTables();
    FPages.ReadCatalog(FVersion);
    if (FPages.FirstPagesID() == -1) Fail(TErrorCode::NoPages);
    // The root's header as written ("2 0 obj", not "02 0 obj"), before the
    // walk to the first page reads it for its page count too.
    FObjects.CheckHeaderNumber(FPages.FirstPagesID());
    FPages.ReadFirstPageMediaBox();
}

}  // namespace pq
