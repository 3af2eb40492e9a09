#pragma once
// What the commands share: the output streams, the progress line, the exit
// status, and the opening of a document with its error reports.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "Cli.h"
#include "Encoding.h"
#include "FontListing.h"
#include "JsonWriter.h"
#include "Preflight.h"
#include "Progress.h"
#include "RowWriters.h"
#include "TextCells.h"
#include "document/PDFAnalyst.h"
#include "fonts/FontFacts.h"
#include "fonts/FontProgram.h"
#include "fonts/FontSubstitute.h"

namespace pqcli {

// The texts and writers the window shares with the commands, under the
// names the commands have always used.
using pq::AppendCsvField;
using pq::AppendJsonString;
using pq::AppendPrintable;
using pq::CodePointWidth;
using pq::DisplayWidth;
using pq::FromUtf8;
using pq::IsAscii;
using pq::TFileError;
using pq::TJsonWriter;
using pq::TListFormat;
using pq::ToUtf8;
using pq::TUtf8Memo;
using pq::ValidUtf8;
using pq::WorkError;
using pq::WriteFileError;

// The password of --password-file, read the first time a file asks for
// one: a run over files that need none never reads it, so a pipe whose
// writer stays silent holds nothing up. The threads of a batch share one
// source and read it once; what was read is wiped with the source.
class TPasswordSource {
public:
    // path: the password file, "-" for standard input.
    explicit TPasswordSource(std::string path);
    // A source whose password is known already.
    static std::shared_ptr<TPasswordSource> Known(const std::string& password);
    ~TPasswordSource();
    TPasswordSource(const TPasswordSource&) = delete;
    TPasswordSource& operator=(const TPasswordSource&) = delete;

    // The password, read now if it was not yet; false with the message when
    // the source cannot be read, now or at the first try.
    bool Get(std::string& password, std::string& error);
    // The password when it has been read already, without reading.
    bool Peek(std::string& password);

private:
    enum class TState { Unread, Read, Failed };
    std::mutex FLock;
    std::string FPath;
    TState FState = TState::Unread;
    std::string FPassword;
    std::string FError;
};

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

// The facts of the embedded programs of one opened document, each program
// read once however many fonts share it. Null for a font that has none to
// read or could not be analysed.
//
// With threads, a program is read from the file when its font is first met
// and looked into on one of the threads while the pages go on; its facts
// are complete once Ready. A few programs at most are in hand at a time, so
// memory stays that of a few programs.
class TProgramFactsMemo {
public:
    explicit TProgramFactsMemo(int32_t threads = 1);
    ~TProgramFactsMemo();
    TProgramFactsMemo(const TProgramFactsMemo&) = delete;
    TProgramFactsMemo& operator=(const TProgramFactsMemo&) = delete;

    // analyst: the document the record belongs to, open while this reads.
    const pq::TFontProgramFacts* Start(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record);
    // Facts that Start gave: whether they are complete, and making them so
    // (rethrowing what looking into the program threw).
    bool Ready(const pq::TFontProgramFacts* facts) const;
    void Wait(const pq::TFontProgramFacts* facts);
    void WaitAll();
    // Start and Wait.
    const pq::TFontProgramFacts* Get(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record);
    // The font's collection, CMap and writing mode, read once per font
    // object; null for a font that could not be analysed.
    const pq::TFontFacts* Fonts(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record);
    // fontconfig's substitute for a font not embedded, asked once per name
    // and collection; null for an embedded font or a Type 3 one, which
    // needs none.
    const pq::TFontSubstitute* Substitute(const pq::TPDFFontResource& record, const pq::TFontFacts* fonts);
    // Everything --details adds to a row of the document's.
    void Detail(pq::TPDFAnalyst& analyst, pq::TRow& row);
    // Done with the document: the facts stay, the reader goes.
    void Release() { FQuarrier.reset(); }

private:
    struct TJob;
    struct TWorkers;

    pq::TPDFQuarrier& Quarrier(pq::TPDFAnalyst& analyst);
    int32_t FThreads;
    std::unique_ptr<pq::TPDFQuarrier> FQuarrier;
    std::map<std::pair<int32_t, std::string>, pq::TFontProgramFacts> FKnown;
    std::map<int32_t, pq::TFontFacts> FFonts;
    pq::TEmbeddedCMapHeaders FCMapHeaders;
    std::map<std::string, pq::TFontSubstitute> FSubstitutes;
    void WaitOldest();
    // Programs being looked into, and the order they were started in
    // (with those waited for out of turn still in it).
    std::unordered_map<const pq::TFontProgramFacts*, std::shared_ptr<TJob>> FPending;
    std::deque<const pq::TFontProgramFacts*> FOrder;
    size_t FPendingBytes = 0;
    std::unique_ptr<TWorkers> FWorkers;
};
// The threads a file's programs may use: those of -j when the run works on
// one file at a time (one file given), up to the few that a file's
// programs keep busy; one when the files share the threads.
int32_t ProgramThreads(int32_t jobs, size_t files);

// Strict decimal number in 0 .. INT32_MAX.
bool ParseNumber(const std::string& text, int32_t& value);

// The listing command.
struct TListOptions {
    TListFormat Format = TListFormat::Table;
    int32_t Jobs = 1;
    bool Unique = false;
    bool Annotations = false;  // --annotations: rows of annotations and form defaults too
    bool Via = false;          // --via: the column of how a font is reached
    int32_t FirstPage = 1;
    int32_t LastPage = 0;  // 0: to the end
    bool Details = false;  // --details: the facts of the embedded programs
    bool Glyphs = false;   // --glyphs: what the pages draw with each font
};
void ListFiles(TContext& context, const std::vector<std::string>& files, const TListOptions& options);

// The glyphs command: every code one font shows.
struct TGlyphsOptions {
    TListFormat Format = TListFormat::Table;
    int32_t Object = -1;
};
void GlyphsOfFont(TContext& context, const std::string& file, const TGlyphsOptions& options);

// The document facts.
void InfoFiles(TContext& context, const std::vector<std::string>& files, TListFormat format, int32_t jobs);

// The preflight: the listing's rows judged by rules.
struct TCheckOptions {
    TListFormat Format = TListFormat::Table;
    int32_t Jobs = 1;
    pq::TPreflightRules Rules;
    // Fonts of annotations' appearances and the form's default resources
    // print too; --no-annotations leaves them out.
    bool Annotations = true;
};
void CheckFiles(TContext& context, const std::vector<std::string>& files, const TCheckOptions& options);

// JSON written with line breaks and indents made into one line: the texts
// in it escape their own line breaks, so every raw one is layout.
std::string OneLineJson(const std::string& json);

// The extraction commands.
enum class TExtractKind { FontProgram, CMapText };
struct TExtractOptions {
    TExtractKind Kind = TExtractKind::FontProgram;
    std::string Output;  // -o: a file, or a folder for the default name
    std::string AllDir;  // --all: every font of each file into this folder
    bool Force = false;
    // --keep-partial: save data that did not decode whole all the same.
    bool KeepPartial = false;
};
// One font object of one file (objectNumber >= 0), or with AllDir every
// font of each file.
void ExtractFromFiles(TContext& context, const std::vector<std::string>& files, int32_t objectNumber,
                      const TExtractOptions& options);

}  // namespace pqcli
