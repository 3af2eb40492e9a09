// The list command: the rows of the listing run in four formats.
//
// The rows of a file are formatted after its run, from the records the run
// keeps anyway, so the aligned table can measure its columns first. Per row
// the work is a few appends: texts that are ASCII (most font names) pass
// unconverted, the others are converted once per distinct text, and the
// output goes out in large blocks.

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "Batch.h"
#include "Commands.h"
#include "Encoding.h"
#include "FontListing.h"
#include "JsonWriter.h"
#include "PageRanges.h"
#include "TextCells.h"
#include "Texts.h"

namespace pqcli {

namespace {

// Bytes of output handed on at a time. Kept below the allocator's mmap
// threshold: a larger buffer is mapped afresh at each doubling, and the
// page faults of filling it cost more than the writes it saves.
constexpr size_t kBlock = 1 << 16;

// The ninth column, with --annotations only, marks the rows of
// annotations' appearances and the form's default resources; the last five,
// with --details only, tell the embedded program's facts.
constexpr size_t kCellCount = 14;
constexpr size_t kAnnotationCell = 8;
constexpr size_t kFirstDetailCell = 9;
const std::array<std::string_view, kCellCount> kTitles = {
    "ページ",           "オリジナルフォント", "種類", "エンコーディング", "埋めこみ",   "CMap",
    "オブジェクト番号", "オブジェクト名",     "注釈", "サブセット",       "プログラム", "不一致",
    "グリフ数",         "プログラムエラー"};

struct TCell {
    std::string_view Text;  // UTF-8
    int32_t Width = 0;
};

TCell MeasuredText(const std::string& utf8) { return {utf8, DisplayWidth(utf8)}; }

// One output row: a record and either a page or the pages of a group.
struct TRow {
    const pq::TPDFFontResource* Record;
    int32_t Page;  // 0 for a --unique row
    size_t Group;  // index into the groups of a --unique listing
    // With --details: the program's facts (null: no program to read).
    const pq::TFontProgramFacts* Facts = nullptr;
};

struct TFileListing {
    std::string File;
    bool Opened = false;
    bool Listed = false;  // the run took place (it may have failed)
    std::string Version;  // code page 932
    int32_t Pages = 0;
    TFileError Error;
    pq::TPDFFontResourceList Fonts;
    std::vector<TRow> Rows;
    std::vector<pq::TPageRanges> Groups;
    int32_t Defined = 0;
    int32_t Actual = 0;
    // The cells shown, in order: the eight of every listing, then the
    // annotation mark and the program's facts where asked for.
    std::vector<size_t> Shown = {0, 1, 2, 3, 4, 5, 6, 7};
    bool Annotations = false;
    bool Details = false;
    TProgramFactsMemo Programs;
};

// Makes the eight cells of a row. The cells point into the record, the memo
// and this object's own buffers, so it is filled in place and not copied.
class TRowCells {
public:
    TRowCells(TUtf8Memo& memo, TFileListing& listing) : FMemo(memo), FListing(listing) {
        static const std::string yes = ToUtf8(pq::kMarkYes), no = ToUtf8(pq::kMarkNo);
        FYes = MeasuredText(yes);
        FNo = MeasuredText(no);
    }
    TRowCells(const TRowCells&) = delete;

    const std::array<TCell, kCellCount>& Make(const TRow& row) {
        const pq::TPDFFontResource& r = *row.Record;
        // Page 0: the form's default resources, which belong to no page.
        if (row.Page > 0 || FListing.Groups.empty()) {
            // "%4d", as the page column of the list shows it.
            char digits[12];
            const auto n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, row.Page).ptr - digits);
            const size_t pad = n < 4 ? 4 - n : 0;
            std::fill(FPage, FPage + pad, ' ');
            std::copy(digits, digits + n, FPage + pad);
            FCells[0] = {std::string_view(FPage, pad + n), static_cast<int32_t>(pad + n)};
        } else {
            const std::string& pages = FListing.Groups[row.Group].Text();
            FCells[0] = {pages, static_cast<int32_t>(pages.size())};
        }
        Set(1, FMemo.Get(r.FBaseFont));
        Set(2, FMemo.Get(r.FFontType));
        Set(3, FMemo.Get(r.FEncoding));
        FCells[4] = r.FEmbedded ? FYes : FNo;
        FCells[5] = r.HasCMap() ? FYes : FNo;
        char* end = std::to_chars(FObject, FObject + 12, r.FObjectNumber).ptr;
        end = std::copy_n(" x R", 4, end);
        FCells[6] = {std::string_view(FObject, static_cast<size_t>(end - FObject)),
                     static_cast<int32_t>(end - FObject)};
        Set(7, FMemo.Get(r.FName));
        FCells[kAnnotationCell] = r.FAnnotation ? FYes : TCell{};
        if (FListing.Details) MakeDetails(row);
        return FCells;
    }

private:
    void Set(size_t i, TUtf8Memo::TEntry entry) { FCells[i] = {*entry.Text, entry.Width}; }
    static TCell Ascii(std::string_view text) { return {text, static_cast<int32_t>(text.size())}; }

    // Subset, program kind, mismatch, glyph count, program error; the last
    // four stay empty for a font without a program to read.
    void MakeDetails(const TRow& row) {
        const size_t d = kFirstDetailCell;
        FCells[d] = row.Record->FError ? TCell{} : row.Record->FSubset ? FYes : FNo;
        for (size_t i = d + 1; i < kCellCount; ++i) FCells[i] = {};
        const pq::TFontProgramFacts* facts = row.Facts;
        if (facts == nullptr) return;
        FCells[d + 1] = Ascii(pq::ProgramKindName(facts->Shown()));
        FCells[d + 2] = facts->Mismatch ? FYes : FNo;
        if (facts->Glyphs >= 0) {
            const char* end = std::to_chars(FGlyphs, FGlyphs + sizeof FGlyphs, facts->Glyphs).ptr;
            FCells[d + 3] = Ascii(std::string_view(FGlyphs, static_cast<size_t>(end - FGlyphs)));
        }
        FCells[d + 4] = Ascii(pq::ProgramErrorName(facts->Error));
    }

    TUtf8Memo& FMemo;
    TFileListing& FListing;
    TCell FYes, FNo;
    std::array<TCell, kCellCount> FCells;
    char FPage[16];
    char FObject[20];
    char FGlyphs[24];
};

std::string CountLine(const char* format, int32_t value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return ToUtf8(text) + '\n';
}

void AppendSpaces(std::string& out, int32_t count) {
    if (count > 0) out.append(static_cast<size_t>(count), ' ');
}

void WriteTable(TContext& context, TFileListing& listing, TUtf8Memo& memo, std::string& buffer) {
    TRowCells cells(memo, listing);
    const std::vector<size_t>& shown = listing.Shown;
    const size_t columns = shown.size();
    std::array<int32_t, kCellCount> widths;
    for (size_t c = 0; c < columns; ++c) widths[c] = DisplayWidth(kTitles[shown[c]]);
    for (const TRow& row : listing.Rows) {
        const auto& cell = cells.Make(row);
        for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], cell[shown[c]].Width);
    }
    auto line = [&](auto&& cellAt) {
        for (size_t c = 0; c < columns; ++c) {
            const TCell cell = cellAt(shown[c]);
            if (c) buffer += "  ";
            const int32_t pad = widths[c] - cell.Width;
            // Page numbers are right-aligned (page ranges are not); the last
            // column gets no trailing blanks.
            const bool right = c == 0 && listing.Groups.empty();
            if (right) AppendSpaces(buffer, pad);
            AppendPrintable(buffer, cell.Text);
            if (!right && c + 1 != columns) AppendSpaces(buffer, pad);
        }
        buffer += '\n';
    };
    line([&](size_t c) { return TCell{kTitles[c], DisplayWidth(kTitles[c])}; });
    for (size_t c = 0; c < columns; ++c) {
        if (c) buffer += "  ";
        buffer.append(static_cast<size_t>(widths[c]), '-');
    }
    buffer += '\n';
    for (const TRow& row : listing.Rows) {
        const auto& cell = cells.Make(row);
        line([&](size_t c) { return cell[c]; });
        if (buffer.size() >= kBlock) context.Write(buffer);
    }
}

void WriteSeparated(TContext& context, TFileListing& listing, TUtf8Memo& memo, std::string& buffer, bool csv) {
    TRowCells cells(memo, listing);
    const std::vector<size_t>& shown = listing.Shown;
    const size_t columns = shown.size();
    if (csv) {
        for (size_t c = 0; c < columns; ++c) {
            if (c) buffer += ',';
            AppendCsvField(buffer, kTitles[shown[c]]);
        }
        buffer += '\n';
    }
    for (const TRow& row : listing.Rows) {
        const auto& cell = cells.Make(row);
        for (size_t c = 0; c < columns; ++c) {
            if (csv) {
                if (c) buffer += ',';
                AppendCsvField(buffer, cell[shown[c]].Text);
            } else {
                if (c) buffer += '\t';
                AppendPrintable(buffer, cell[shown[c]].Text);
            }
        }
        buffer += '\n';
        if (buffer.size() >= kBlock) context.Write(buffer);
    }
}

// The program's facts as keys that are always there under --details: null
// where a font has no program to read, or could not be analysed.
void WriteDetails(TJsonWriter& w, const TRow& row) {
    const pq::TFontProgramFacts* facts = row.Facts;
    w.Key("subset");
    if (row.Record->FError)
        w.Null();
    else
        w.Bool(row.Record->FSubset);
    w.Key("program");
    if (facts)
        w.String(pq::ProgramKindName(facts->Shown()));
    else
        w.Null();
    w.Key("program_mismatch");
    if (facts)
        w.Bool(facts->Mismatch);
    else
        w.Null();
    w.Key("glyphs").NumberOrNull(facts && facts->Glyphs >= 0, facts ? facts->Glyphs : 0);
    w.Key("program_error");
    if (facts && facts->Error != pq::TProgramError::None)
        w.String(pq::ProgramErrorName(facts->Error));
    else
        w.Null();
}

// stream: hand on full blocks as they fill; off when the whole text is
// needed, to be made into one line.
void WriteJson(TContext& context, TFileListing& listing, TUtf8Memo& memo, std::string& buffer, bool stream) {
    using TLayout = TJsonWriter::TLayout;
    buffer += "  ";
    TJsonWriter w(buffer, 1);
    w.BeginObject(TLayout::Block);
    w.Key("file").String(ValidUtf8(listing.File));
    w.Key("version");
    if (listing.Opened)
        w.String(ToUtf8(listing.Version));
    else
        w.Null();
    w.Key("pages").NumberOrNull(listing.Opened, listing.Pages);
    w.Key("rows").BeginArray(TLayout::Block);
    TRowCells cells(memo, listing);
    const bool unique = !listing.Groups.empty();
    for (const TRow& row : listing.Rows) {
        const pq::TPDFFontResource& r = *row.Record;
        const auto& cell = cells.Make(row);
        w.BeginObject(TLayout::Inline);
        if (unique)
            w.Key("pages").String(cell[0].Text);
        else
            w.Key("page").Number(row.Page);
        w.Key("font").String(cell[1].Text);
        w.Key("type").String(cell[2].Text);
        w.Key("encoding").String(cell[3].Text);
        w.Key("embedded").Bool(r.FEmbedded);
        w.Key("cmap").Bool(r.HasCMap());
        w.Key("object").Number(r.FObjectNumber);
        w.Key("resource").String(cell[7].Text);
        if (listing.Annotations) w.Key("annotation").Bool(r.FAnnotation);
        w.Key("error").Bool(r.FError);
        if (listing.Details) WriteDetails(w, row);
        w.EndObject();
        if (stream && buffer.size() >= kBlock) context.Write(buffer);
    }
    w.EndArray();
    w.Key("defined").Number(listing.Defined);
    w.Key("actual").Number(listing.Actual);
    w.Key("error");
    WriteFileError(w, listing.Error);
    w.EndObject();
}

// Opens and lists one file; failures are reported on the way.
void RunOne(TContext& context, TFileListing& listing, const TListOptions& options) {
    pq::TPDFAnalyst analyst;
    const TOpenResult open = OpenDocument(context, listing.File, analyst, true, listing.Error);
    if (open == TOpenResult::Failed) return;
    listing.Opened = true;
    // A repaired file lists like a sound one; the note keeps anyone from
    // taking it for one.
    if (analyst.FRebuilt) {
        context.Progress.Erase();
        context.Err << listing.File << ": rebuilt cross-reference\n";
    }
    listing.Version = analyst.FVersion;
    listing.Pages = analyst.FPageCount;
    if (open == TOpenResult::Encrypted) return;

    // --unique: one group per object number the pages name, in the order
    // first met. The number comes from the page, not from the record: the
    // copy of a font that could not be analysed carries -1.
    std::unordered_map<int32_t, size_t> groupOf;
    pq::TListingCallbacks callbacks;
    callbacks.OnReference = [&](int32_t page, int32_t objectNumber, const pq::TPDFFontResource& record) {
        if (!options.Unique) {
            listing.Rows.push_back({&record, page, 0});
            return;
        }
        const auto [it, added] = groupOf.try_emplace(objectNumber, listing.Groups.size());
        if (added) {
            listing.Groups.emplace_back();
            listing.Rows.push_back({&record, 0, it->second});
        }
        listing.Groups[it->second].Add(page);
    };
    const pq::TListingResult result = RunListing(context, listing.File, analyst, listing.Fonts, callbacks,
                                                 options.FirstPage, options.LastPage, options.Annotations);
    listing.Listed = true;
    if (options.Details) {
        // After the run, so that a plain listing never reads a program and
        // each program is read once for all the rows of its font.
        for (TRow& row : listing.Rows) row.Facts = listing.Programs.Get(analyst, *row.Record);
        listing.Programs.Release();
    }
    listing.Defined = result.Rows;
    listing.Actual = result.Fonts;
    if (result.Failed) {
        // The rows listed before the error stay, and the counts describe them.
        listing.Error = WorkError(result.Error, result.ErrorIdentity);
        context.Fail(listing.File, listing.Error.Message);
    }
}

}  // namespace

std::string OneLineJson(const std::string& json) {
    std::string line;
    line.reserve(json.size());
    size_t i = json.find_first_not_of(' ');
    for (; i < json.size(); ++i) {
        if (json[i] != '\n') {
            line += json[i];
            continue;
        }
        while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
    }
    return line;
}

void ListFiles(TContext& context, const std::vector<std::string>& files, const TListOptions& options) {
    const bool json = options.Format == TListFormat::Json;
    if (json) context.Out << "[\n";
    RunBatch(context, files.size(), options.Jobs, [&](TContext& fileContext, size_t i) {
        std::string buffer;
        TUtf8Memo memo;
        TFileListing listing;
        listing.File = files[i];
        if (options.Annotations) {
            listing.Annotations = true;
            listing.Shown.push_back(kAnnotationCell);
        }
        if (options.Details) {
            listing.Details = true;
            for (size_t c = kFirstDetailCell; c < kCellCount; ++c) listing.Shown.push_back(c);
        }
        RunOne(fileContext, listing, options);
        if (json) {
            if (i) buffer += ",\n";
            WriteJson(fileContext, listing, memo, buffer, true);
        } else if (options.Format == TListFormat::JsonLines) {
            WriteJson(fileContext, listing, memo, buffer, false);
            buffer = OneLineJson(buffer) + '\n';
        } else {
            if (files.size() > 1) {
                if (i) buffer += '\n';
                buffer += "file: ";
                AppendPrintable(buffer, listing.File);
                buffer += '\n';
            }
            if (listing.Listed) {
                if (options.Format == TListFormat::Table)
                    WriteTable(fileContext, listing, memo, buffer);
                else
                    WriteSeparated(fileContext, listing, memo, buffer, options.Format == TListFormat::Csv);
                buffer += CountLine(pq::kFmtDefinedFonts, listing.Defined);
                buffer += CountLine(pq::kFmtActualFonts, listing.Actual);
            }
        }
        fileContext.Write(buffer);
        fileContext.EndOfFile();
    });
    if (json) {
        // An empty batch (a folder without PDF files) is an empty array.
        context.Out << (files.empty() ? "]\n" : "\n]\n");
    }
}

}  // namespace pqcli
