// The list command: each file opened and listed, its rows handed to the
// writers of src/listing as the run makes them, one file after another or
// several at once.

#include "ListFiles.h"

#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Batch.h"
#include "FontListing.h"
#include "ProgramFacts.h"
#include "RowWriters.h"
#include "TextCells.h"

namespace pqcli {

using pq::AppendPrintable;
using pq::CountLines;
using pq::MakeListingWriter;
using pq::ShowExtraCells;
using pq::TFileListing;
using pq::TListingWriter;
using pq::TOutput;
using pq::TRow;

namespace {

// Opens one file for its listing and tells whether it is to be listed. Begin
// runs for every file in JSON, for the text formats only for a file that
// is listed.
bool OpenForListing(TContext& context, TFileListing& listing, pq::TPDFAnalyst& analyst, TListingWriter& writer,
                    bool json) {
    const TOpenResult open = OpenDocument(context, listing.File, analyst, true, listing.Error);
    const pq::TDocumentFacts facts = analyst.Facts();
    if (open != TOpenResult::Failed) {
        listing.Opened = true;
        listing.Version = facts.Version;
        listing.Pages = facts.PageCount;
    }
    if (open != TOpenResult::Opened) {
        if (json) writer.Begin();
        return false;
    }
    // A repaired file lists like a sound one; the note keeps anyone from
    // taking it for one.
    if (facts.Rebuilt) {
        context.Progress.Erase();
        context.Err << listing.File << ": rebuilt cross-reference\n";
    }
    writer.Begin();
    return true;
}

// --glyphs: the pages' content read first, once, so that every row can
// carry its font's facts as the listing hands it on.
void CollectGlyphs(TContext& context, TFileListing& listing, pq::TPDFAnalyst& analyst, const TListOptions& options) {
    pq::TGlyphScope glyphScope;
    glyphScope.FirstPage = options.FirstPage;
    glyphScope.LastPage = options.LastPage;
    glyphScope.Annotations = options.Annotations;
    listing.GlyphRun = pq::CollectGlyphFacts(analyst.Objects(), analyst.Pages(), glyphScope);
    if (listing.GlyphRun.Failed)
        context.Fail(listing.File, WorkError(listing.GlyphRun.Error, listing.GlyphRun.ErrorIdentity).Message);
}

// Opens and lists one file, its rows handed to the writer as they come;
// failures are reported on the way.
void ListOne(TContext& context, TFileListing& listing, TProgramFactsMemo& programs, const TListOptions& options,
             TListingWriter& writer, bool json) {
    pq::TPDFAnalyst analyst;
    if (options.Details) programs.PrepareCMaps();
    if (!OpenForListing(context, listing, analyst, writer, json)) return;
    if (options.Glyphs) CollectGlyphs(context, listing, analyst, options);

    // --unique: one group per object number the pages name, in the order
    // first met. The number comes from the page, not from the record: the
    // copy of a font that could not be analysed carries -1.
    std::unordered_map<int32_t, size_t> groupOf;
    // With --details, the rows whose program is still being looked into,
    // in order, and those after them: a row goes out once its facts are
    // complete, or when too many wait.
    std::deque<TRow> waiting;
    constexpr size_t kMostWaiting = 4096;
    auto release = [&](bool all) {
        while (!waiting.empty() && (all || waiting.size() > kMostWaiting || programs.Ready(waiting.front().Facts))) {
            // At the end the run's thread looks into programs beside the
            // threads rather than wait for the one the next row needs.
            if (all && !programs.Ready(waiting.front().Facts) && programs.Help()) continue;
            programs.Wait(waiting.front().Facts);
            writer.Row(waiting.front());
            waiting.pop_front();
        }
    };
    pq::TListingCallbacks callbacks;
    callbacks.OnReference = [&](int32_t page, int32_t objectNumber, const pq::TPDFFontResource& record) {
        // With --details a program is read when its font is first met, once
        // for all its rows; a plain listing never reads one.
        auto detailed = [&](TRow row) {
            if (options.Details) programs.Detail(analyst, row);
            if (options.Glyphs) row.Glyphs = listing.GlyphRun.Find(objectNumber);
            return row;
        };
        if (!options.Unique) {
            const TRow row = detailed({&record, page, 0});
            if (waiting.empty() && programs.Ready(row.Facts)) {
                writer.Row(row);
            } else {
                waiting.push_back(row);
                release(false);
            }
            return;
        }
        const auto [it, added] = groupOf.try_emplace(objectNumber, listing.Groups.size());
        if (added) {
            listing.Groups.emplace_back();
            listing.GroupRows.push_back(detailed({&record, 0, it->second}));
        }
        listing.Groups[it->second].Add(page);
    };
    pq::TListingScope scope;
    scope.FirstPage = options.FirstPage;
    scope.LastPage = options.LastPage;
    scope.Annotations = options.Annotations;
    const pq::TListingResult result = RunListing(context, listing.File, analyst, listing.Fonts, callbacks, scope);
    release(true);
    programs.WaitAll();
    listing.Listed = true;
    programs.Release();
    listing.Defined = result.Rows;
    listing.Actual = result.Fonts;
    for (const TRow& row : listing.GroupRows) writer.Row(row);
    if (result.Failed) {
        // The rows listed before the error stay, and the counts describe them.
        listing.Error = WorkError(result.Error, result.ErrorIdentity);
        context.Fail(listing.File, listing.Error.Message);
    }
}

}  // namespace

bool ReadListArgs(const TListArgs& args, TListOptions& options, std::string& error) {
    for (const auto& [option, given, text, target] :
         {std::tuple{"-f", args.FirstGiven, &args.First, &options.FirstPage},
          std::tuple{"-l", args.LastGiven, &args.Last, &options.LastPage}}) {
        if (!given) continue;
        if (!ParseNumber(*text, *target) || *target < 1) {
            error = std::string(option) + " needs a page number, not '" + *text + "'";
            return false;
        }
    }
    return true;
}

void ListFiles(TContext& context, const std::vector<std::string>& files, const TListOptions& options) {
    const bool json = options.Format == TListFormat::Json;
    const bool jsonLines = options.Format == TListFormat::JsonLines;
    if (json) context.Out << "[\n";
    RunBatch(context, files.size(), options.Jobs, [&](TContext& fileContext, size_t i) {
        TOutput out([&fileContext](std::string& buffer) { fileContext.Write(buffer); }, jsonLines);
        TFileListing listing;
        listing.File = files[i];
        ShowExtraCells(listing, options.Annotations, options.Via, options.Details);
        if (options.Glyphs) pq::ShowGlyphCells(listing);
        // The facts the rows point at stay until the file's output is done.
        TProgramFactsMemo programs(ProgramThreads(options.Jobs, files.size()));
        const std::unique_ptr<TListingWriter> writer = MakeListingWriter(options.Format, out, listing);
        if (json && i) out.Buffer += ",\n";
        if (!json && !jsonLines && files.size() > 1) {
            if (i) out.Buffer += '\n';
            out.Buffer += "file: ";
            AppendPrintable(out.Buffer, listing.File);
            out.Buffer += '\n';
        }
        ListOne(fileContext, listing, programs, options, *writer, json || jsonLines);
        if (json || jsonLines) {
            writer->End();
            out.Flush();
            if (jsonLines) out.Buffer += '\n';
        } else if (listing.Listed) {
            try {
                writer->End();
            } catch (const std::exception& e) {
                // The table's rows could not be read back: the file's
                // listing is lost, the others go on.
                fileContext.Fail(listing.File, e.what());
            }
            out.Buffer += CountLines(listing);
        }
        fileContext.Write(out.Buffer);
        fileContext.EndOfFile();
    });
    if (json) {
        // An empty batch (a folder without PDF files) is an empty array.
        context.Out << (files.empty() ? "]\n" : "\n]\n");
    }
}

}  // namespace pqcli
