#pragma once
// The rows of a listing as the list command prints them: the aligned table,
// TSV, CSV, JSON and JSON Lines. The window's export writes through the same
// writers, so that a file saved from the window holds the command's bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PageRanges.h"
#include "content/GlyphFacts.h"
#include "fonts/FontFacts.h"
#include "fonts/FontProgram.h"
#include "fonts/FontSubstitute.h"
#include "fonts/PDFQuarrier.h"
#include "syntax/Texts.h"

namespace pq {

class TJsonWriter;

enum class TListFormat { Table, Tsv, Csv, Json, JsonLines };

// Why a file could not be opened or listed: the UTF-8 text reported on
// standard error, and for the JSON output the reader's error code with the
// object number and file offset where the reader knew them.
struct TFileError {
    std::string Message;  // empty: no error
    TErrorIdentity Identity;
    bool Empty() const { return Message.empty(); }
};
// The JSON value of an "error" key: null, or an object with the code's
// stable name ("other" for an error without one), the message, the object
// number and the offset (each null when not known).
void WriteFileError(TJsonWriter& w, const TFileError& error);
// A failed run or extraction: the reader's message after the fixed text.
TFileError WorkError(const std::string& readerMessage, const TErrorIdentity& identity);

// One output row: a record and either a page or the pages of a group.
struct TRow {
    const TPDFFontResource* Record;
    int32_t Page;  // 0 for a --unique row
    size_t Group;  // index into the groups of a --unique listing
    // With --details: the program's facts (null: no program to read).
    const TFontProgramFacts* Facts = nullptr;
    // With --details: the font's collection, CMap and writing mode (null:
    // the font could not be analysed), and the substitute of a font not
    // embedded (null: it is embedded, or needs none).
    const TFontFacts* Fonts = nullptr;
    const TFontSubstitute* Substitute = nullptr;
    // With --glyphs: what the pages draw with the font (null: the pages
    // never declare it where their content reads).
    const TFontGlyphFacts* Glyphs = nullptr;
};

struct TFileListing {
    std::string File;
    bool Opened = false;
    bool Listed = false;  // the run took place (it may have failed)
    std::string Version;  // code page 932
    int32_t Pages = 0;
    TFileError Error;
    TPDFFontResourceList Fonts;
    std::vector<TPageRanges> Groups;
    std::vector<TRow> GroupRows;  // --unique: one row per group, in order
    int32_t Defined = 0;
    int32_t Actual = 0;
    // The cells shown, in order: the eight of every listing, then the
    // annotation mark, how a font is reached and the program's facts where
    // asked for.
    std::vector<size_t> Shown = {0, 1, 2, 3, 4, 5, 6, 7};
    bool Annotations = false;
    bool Details = false;
    // --glyphs: the rows carry what the pages draw with each font.
    bool Glyphs = false;
    TGlyphRun GlyphRun;
};
// Adds the annotation mark, the way a font is reached and the program's
// facts to the cells shown.
void ShowExtraCells(TFileListing& listing, bool annotations, bool via, bool details);

// Adds the glyph columns (list --glyphs) to the cells shown.
void ShowGlyphCells(TFileListing& listing);

// The two count lines that end a listing in the text formats.
std::string CountLines(const TFileListing& listing);

// Where a file's output collects on its way out, in blocks handed to the
// sink (which empties the buffer it is given). For JSON Lines the writer
// makes one line, and the indent that starts it is dropped.
class TOutput {
public:
    using TSink = std::function<void(std::string& buffer)>;
    TOutput(TSink sink, bool oneLine) : FSink(std::move(sink)), FOneLine(oneLine) {}
    TOutput(const TOutput&) = delete;

    std::string Buffer;

    void MaybeFlush();
    void Flush();

private:
    TSink FSink;
    bool FOneLine;
    bool FSkipping = true;
};

// What a format does with a file's rows: the part before them once the file
// is open, each row as the run lists it, the part after the run.
class TListingWriter {
public:
    virtual ~TListingWriter() = default;
    virtual void Begin() {}
    virtual void Row(const TRow& row) = 0;
    virtual void End() {}
};
std::unique_ptr<TListingWriter> MakeListingWriter(TListFormat format, TOutput& out, TFileListing& listing);

// The whole output of the list command for one file given alone, a listed
// one (listing.Listed): the rows in the order given, for the text formats
// followed by the count lines, for JSON inside the document's array.
std::string ListingDocument(TFileListing& listing, TListFormat format, const std::vector<TRow>& rows);

// The same output handed to sink in blocks of some tens of kilobytes as it
// is made, so that a long document's list is never whole in memory; the rows
// are those eachRow gives, in order, to the function it is called with.
using TRowVisitor = std::function<void(const TRow&)>;
void WriteListingDocument(TFileListing& listing, TListFormat format,
                          const std::function<void(const TRowVisitor&)>& eachRow, const TOutput::TSink& sink);

}  // namespace pq
