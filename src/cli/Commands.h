#pragma once
// What the commands share: the output streams, the progress line, the exit
// status, and the opening and listing of a document with its error reports.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "FontListing.h"
#include "Progress.h"
#include "RowWriters.h"
#include "document/PDFAnalyst.h"

namespace pqcli {

// The error reports and formats the window shares with the commands,
// under the names the commands have always used.
using pq::TFileError;
using pq::TListFormat;
using pq::WorkError;
using pq::WriteFileError;

class TPasswordSource;

// How documents are opened, the same for every command that opens them.
struct TDocumentOptions {
    // --strict: the classic reader alone, refusing PDF 1.5 and later and
    // encrypted files as the window does by default.
    bool Strict = false;
    // --password-file: tried on each encrypted file after the empty one;
    // null when not given.
    std::shared_ptr<TPasswordSource> Password;
};

class TContext {
public:
    TContext(std::ostream& out, std::ostream& err, TProgress& progress) : Out(out), Err(err), Progress(progress) {}

    std::ostream& Out;
    std::ostream& Err;
    TProgress& Progress;
    TDocumentOptions Options;
    int32_t DefaultJobs = 1;  // -j when not given
    int Status = kExitOk;
    // Results are flushed per file while a progress line may share the
    // terminal, so the two never run into each other.
    bool FlushPerFile = false;

    // "FILE: message" on standard error (UTF-8). A failure sets status 1,
    // a refused encrypted file status 3 unless something failed.
    void Fail(const std::string& file, const std::string& message);
    void RefuseEncrypted(const std::string& file, const std::string& message);
    // check: a file broke a rule; status 4 unless something worse happened.
    void RuleBroken();
    // Hands a block of results to standard output and empties it.
    void Write(std::string& buffer);
    void EndOfFile();
};

enum class TOpenResult { Opened, Failed, Encrypted };

// Loads file into analyst. A file that cannot be opened is reported with
// the damaged-file message and the reader's own; an encrypted one, when
// refuseEncrypted, with the encrypted-file message. error receives what was
// reported. Failed: nothing of the file is known, its version and pages
// included; that is also an encrypted file that only the wider reading
// opens, with a password it was not given (reported as refused, status 3).
TOpenResult OpenDocument(TContext& context, const std::string& file, pq::TPDFAnalyst& analyst, bool refuseEncrypted,
                         TFileError& error);

// The listing run of an opened file under the progress line; stop, asked
// after each page, ends it early (an extraction that has its font). The
// commands hand each row on as it comes, so fonts keeps the records of the
// font objects only and the run has no bound on rows but their count's.
pq::TListingResult RunListing(TContext& context, const std::string& file, pq::TPDFAnalyst& analyst,
                              pq::TPDFFontResourceList& fonts, pq::TListingCallbacks callbacks,
                              pq::TListingScope scope = {}, const std::function<bool()>& stop = {});

// Strict decimal number in 0 .. INT32_MAX.
bool ParseNumber(const std::string& text, int32_t& value);

// The operands FILE OBJ of a command that works on one font object; false
// with the message when they are not one file and one object number.
bool ReadFontOperands(const std::vector<std::string>& operands, std::string& file, int32_t& object, std::string& error);

// JSON written with line breaks and indents made into one line: the texts
// in it escape their own line breaks, so every raw one is layout.
std::string OneLineJson(const std::string& json);

}  // namespace pqcli
