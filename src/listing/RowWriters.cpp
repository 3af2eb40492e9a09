// The rows of the listing run in the list command's five formats.
//
// Rows are handed on page by page as the run makes them, so memory follows
// the fonts of a file, not its rows. The aligned table alone needs every
// row before its first line: it keeps them as page and record, eight bytes
// a row, in a temporary file, and formats them once the widths are known.
// Per row the work is a few appends: texts that are ASCII (most font names)
// pass unconverted, the others are converted once per distinct text, and
// the output goes out in large blocks.

#include "RowWriters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Encoding.h"
#include "FontListing.h"
#include "GlyphRows.h"
#include "JsonWriter.h"
#include "TextCells.h"

namespace pq {

namespace {

// Bytes of output handed on at a time. Kept below the allocator's mmap
// threshold: a larger buffer is mapped afresh at each doubling, and the
// page faults of filling it cost more than the writes it saves.
constexpr size_t kBlock = 1 << 16;

// The ninth column, with --annotations only, marks the rows of
// annotations' appearances and the form's default resources; the next five,
// with --details only, tell the embedded program's facts; the last, with
// --via only, how a font painted outside the page's forms is reached; the
// five after it, with --details too, what a prepress check asks of a font
// (collection, writing mode, CMap kind, licence, substitute). The shown
// columns follow the order of TFileListing::Shown, not this one. With
// --glyphs, the ten of what the pages draw (GlyphRows.h) come last.
constexpr size_t kFirstGlyphCell = 20;
constexpr size_t kCellCount = kFirstGlyphCell + pq::kGlyphCellCount;
constexpr size_t kAnnotationCell = 8;
constexpr size_t kFirstDetailCell = 9;
constexpr size_t kLastDetailCell = 13;
constexpr size_t kViaCell = 14;
constexpr size_t kFirstFactCell = 15;
constexpr size_t kLastFactCell = 19;
const std::array<std::string_view, kCellCount> kTitles = [] {
    std::array<std::string_view, kCellCount> titles = {
        "ページ",           "オリジナルフォント", "種類", "エンコーディング", "埋めこみ",   "CMap",
        "オブジェクト番号", "オブジェクト名",     "注釈", "サブセット",       "プログラム", "不一致",
        "グリフ数",         "プログラムエラー",   "経由", "文字コレクション", "書字方向",   "CMapの種類",
        "ライセンス",       "代替フォント"};
    for (size_t c = 0; c < pq::kGlyphCellCount; ++c) titles[kFirstGlyphCell + c] = pq::kGlyphTitles[c];
    return titles;
}();

// The licence as a cell tells it: the usage, then the further bits.
std::string LicenceText(int32_t fsType) {
    std::string text = pq::LicenceName(pq::LicenceOf(fsType));
    if (pq::NoSubsetting(fsType)) text += "+no-subsetting";
    if (pq::BitmapOnly(fsType)) text += "+bitmap-only";
    return text;
}

struct TCell {
    std::string_view Text;  // UTF-8
    int32_t Width = 0;
};

TCell MeasuredText(const std::string& utf8) { return {utf8, DisplayWidth(utf8)}; }

// Makes the eight cells of a row. The cells point into the record, the memo
// and this object's own buffers, so it is filled in place and not copied.
class TRowCells {
public:
    // The marks' texts are the object's own, not statics: a block held
    // past the program's end would show in the window's leak report.
    TRowCells(TUtf8Memo& memo, TFileListing& listing)
        : FMemo(memo), FListing(listing), FYesText(ToUtf8(pq::kMarkYes)), FNoText(ToUtf8(pq::kMarkNo)) {
        FYes = MeasuredText(FYesText);
        FNo = MeasuredText(FNoText);
        for (int32_t v = 0; v < pq::kFontViaCount; ++v) {
            FViaText[static_cast<size_t>(v)] = ToUtf8(pq::FontViaText(static_cast<pq::TFontVia>(v)));
            FVia[static_cast<size_t>(v)] = MeasuredText(FViaText[static_cast<size_t>(v)]);
        }
    }
    TRowCells(const TRowCells&) = delete;

    const std::array<TCell, kCellCount>& Make(const TRow& row) {
        const pq::TPDFFontResource& r = *row.Record;
        // Page 0: the form's default resources, which belong to no page.
        if (row.Page > 0 || FListing.Groups.empty()) {
            FCells[0] = PageCell(row.Page);
        } else {
            const std::string& pages = FListing.Groups[row.Group].Text();
            FCells[0] = {pages, static_cast<int32_t>(pages.size())};
        }
        Set(1, FMemo.Get(r.FBaseFont));
        Set(2, FMemo.Get(r.FFontType));
        Set(3, FMemo.Get(r.FEncoding));
        FCells[4] = r.FEmbedded ? FYes : FNo;
        FCells[5] = r.HasCMap() ? FYes : FNo;
        if (pq::IsDirectResource(r.FObjectNumber)) {
            FCells[6] = Ascii(pq::kDirectObjectText);
        } else {
            char* end = std::to_chars(FObject, FObject + 12, r.FObjectNumber).ptr;
            end = std::copy_n(" x R", 4, end);
            FCells[6] = {std::string_view(FObject, static_cast<size_t>(end - FObject)),
                         static_cast<int32_t>(end - FObject)};
        }
        Set(7, FMemo.Get(r.FName));
        FCells[kAnnotationCell] = r.FAnnotation ? FYes : TCell{};
        FCells[kViaCell] = r.FVia == pq::TFontVia::None ? TCell{} : FVia[static_cast<size_t>(r.FVia)];
        if (FListing.Details) {
            MakeDetails(row);
            MakeFacts(row);
        }
        if (FListing.Glyphs) {
            FGlyphTexts = pq::GlyphCellTexts(row.Glyphs);
            for (size_t c = 0; c < pq::kGlyphCellCount; ++c) FCells[kFirstGlyphCell + c] = MeasuredText(FGlyphTexts[c]);
        }
        return FCells;
    }

    // "%4d", as the page column of the list shows it.
    TCell PageCell(int32_t page) {
        char digits[12];
        const auto n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, page).ptr - digits);
        const size_t pad = n < 4 ? 4 - n : 0;
        std::fill(FPage, FPage + pad, ' ');
        std::copy(digits, digits + n, FPage + pad);
        return {std::string_view(FPage, pad + n), static_cast<int32_t>(pad + n)};
    }

private:
    void Set(size_t i, TUtf8Memo::TEntry entry) { FCells[i] = {*entry.Text, entry.Width}; }
    static TCell Ascii(std::string_view text) { return {text, static_cast<int32_t>(text.size())}; }

    // Subset, program kind, mismatch, glyph count, program error; the last
    // four stay empty for a font without a program to read.
    void MakeDetails(const TRow& row) {
        const size_t d = kFirstDetailCell;
        FCells[d] = row.Record->FError ? TCell{} : row.Record->FSubset ? FYes : FNo;
        for (size_t i = d + 1; i <= kLastDetailCell; ++i) FCells[i] = {};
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

    // Collection (the CMap's after it where known), writing mode, CMap
    // kind, licence, substitute; empty where they do not apply.
    void MakeFacts(const TRow& row) {
        const size_t f = kFirstFactCell;
        for (size_t i = f; i <= kLastFactCell; ++i) FCells[i] = {};
        if (const pq::TFontFacts* fonts = row.Fonts) {
            if (fonts->Composite) {
                FCollection = ToUtf8(fonts->Collection.Text());
                if (fonts->CMapCollection.Known()) FCollection += " / " + ToUtf8(fonts->CMapCollection.Text());
                FCells[f] = MeasuredText(FCollection);
                FCells[f + 2] = Ascii(pq::CMapKindName(fonts->CMapKind));
            }
            FCells[f + 1] = Ascii(fonts->Vertical ? "vertical" : "horizontal");
        }
        if (row.Facts) {
            FLicence = LicenceText(row.Facts->FSType);
            FCells[f + 3] = Ascii(FLicence);
        }
        if (const pq::TFontSubstitute* substitute = row.Substitute) {
            FSubstitute = substitute->Found ? ValidUtf8(substitute->Name) : "none";
            FCells[f + 4] = MeasuredText(FSubstitute);
        }
    }

    TUtf8Memo& FMemo;
    TFileListing& FListing;
    std::string FYesText, FNoText;
    std::array<std::string, pq::kFontViaCount> FViaText;
    TCell FYes, FNo;
    std::array<TCell, pq::kFontViaCount> FVia;
    std::array<TCell, kCellCount> FCells;
    char FPage[16];
    char FObject[20];
    char FGlyphs[24];
    std::string FCollection, FLicence, FSubstitute;
    std::array<std::string, pq::kGlyphCellCount> FGlyphTexts;
};

std::string CountLine(const char* format, int32_t value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return ToUtf8(text) + '\n';
}

void AppendSpaces(std::string& out, int32_t count) {
    if (count > 0) out.append(static_cast<size_t>(count), ' ');
}

// What every format keeps: the output, the file's listing and its cells.
class TRowWriter : public TListingWriter {
public:
    TRowWriter(TOutput& out, TFileListing& listing) : FOut(out), FListing(listing), FCells(FMemo, listing) {}

protected:
    TOutput& FOut;
    TFileListing& FListing;
    TUtf8Memo FMemo;
    TRowCells FCells;
};

// The rows of the table kept until its widths are known: page and record
// index, in blocks written to a temporary file, or held in memory when no
// temporary file can be made.
class TRowSpool {
public:
    TRowSpool() = default;
    TRowSpool(const TRowSpool&) = delete;
    ~TRowSpool() {
        if (FFile) std::fclose(FFile);
    }

    // Each record once: the run hands on the same few records again and
    // again.
    void Add(int32_t page, const pq::TPDFFontResource* record) {
        const auto [it, added] = FIndex.try_emplace(record, static_cast<uint32_t>(FRecords.size()));
        if (added) FRecords.push_back(record);
        // The block's room at once: its pages are touched only as rows
        // fill them, where growing copied each row about twice.
        if (FBlock.capacity() == 0) FBlock.reserve(kSpoolBlock);
        FBlock.push_back({page, it->second});
        if (FBlock.size() >= kSpoolBlock) Spill();
    }
    const std::vector<const pq::TPDFFontResource*>& Records() const { return FRecords; }

    // Every row in the order added, as page and index into Records().
    template <typename F>
    void Replay(F&& each) {
        if (FFile && FSpilled > 0) {
            std::rewind(FFile);
            std::vector<TEntry> block(kSpoolBlock);
            for (size_t left = FSpilled; left > 0;) {
                const size_t n = std::min(left, kSpoolBlock);
                // A short read is the temporary file's fault, not the
                // document's.
                if (std::fread(block.data(), sizeof(TEntry), n, FFile) != n)
                    throw std::runtime_error("cannot read back the temporary file of the table");
                for (size_t i = 0; i < n; ++i) each(block[i].Page, block[i].Record);
                left -= n;
            }
        }
        for (const TEntry& e : FBlock) each(e.Page, e.Record);
    }

private:
    struct TEntry {
        int32_t Page;
        uint32_t Record;
    };
    // Rows held before a block goes to the file: half a megabyte.
    static constexpr size_t kSpoolBlock = size_t{1} << 16;

    void Spill() {
        if (!FFile && !FTried) {
            FTried = true;
            FFile = std::tmpfile();
        }
        if (!FFile) return;  // no temporary file: the rows stay in memory
        if (std::fwrite(FBlock.data(), sizeof(TEntry), FBlock.size(), FFile) != FBlock.size())
            throw std::runtime_error("cannot write the temporary file of the table");
        FSpilled += FBlock.size();
        FBlock.clear();
    }

    std::unordered_map<const pq::TPDFFontResource*, uint32_t> FIndex;
    std::vector<const pq::TPDFFontResource*> FRecords;
    std::vector<TEntry> FBlock;
    std::FILE* FFile = nullptr;
    bool FTried = false;
    size_t FSpilled = 0;
};

class TTableWriter : public TRowWriter {
public:
    using TRowWriter::TRowWriter;

    void Row(const TRow& row) override {
        if (FListing.Groups.empty()) {
            FSpool.Add(row.Page, row.Record);
            FFacts.try_emplace(row.Record, row);
            FMaxPage = std::max(FMaxPage, row.Page);
            FAnyRow = true;
        } else {
            FGroupRows.push_back(row);
        }
    }

    void End() override {
        const std::vector<size_t>& shown = FListing.Shown;
        const size_t columns = shown.size();
        std::array<int32_t, kCellCount> widths;
        for (size_t c = 0; c < columns; ++c) widths[c] = DisplayWidth(kTitles[shown[c]]);
        // The page column holds the widest page number; the other cells
        // follow from the record alone.
        if (FAnyRow) widths[0] = std::max(widths[0], FCells.PageCell(FMaxPage).Width);
        auto measure = [&](const TRow& row) {
            const auto& cell = FCells.Make(row);
            for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], cell[shown[c]].Width);
        };
        for (const pq::TPDFFontResource* record : FSpool.Records()) measure(RowOf(record, FMaxPage));
        for (const TRow& row : FGroupRows) measure(row);

        std::string& buffer = FOut.Buffer;
        auto line = [&](auto&& cellAt) {
            for (size_t c = 0; c < columns; ++c) {
                const TCell cell = cellAt(shown[c]);
                if (c) buffer += "  ";
                const int32_t pad = widths[c] - cell.Width;
                // Page numbers are right-aligned (page ranges are not); the
                // last column gets no trailing blanks.
                const bool right = c == 0 && FListing.Groups.empty();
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
        // A record's row is the same but for its page, so everything after
        // the page column is made once per record and copied for each row.
        std::vector<std::string> tails;
        tails.reserve(FSpool.Records().size());
        for (const pq::TPDFFontResource* record : FSpool.Records()) {
            std::string& tail = tails.emplace_back();
            const auto& cell = FCells.Make(RowOf(record, 1));
            for (size_t c = 1; c < columns; ++c) {
                tail += "  ";
                AppendPrintable(tail, cell[shown[c]].Text);
                if (c + 1 != columns) AppendSpaces(tail, widths[c] - cell[shown[c]].Width);
            }
            tail += '\n';
        }
        FSpool.Replay([&](int32_t page, uint32_t record) {
            const TCell cell = FCells.PageCell(page);
            AppendSpaces(buffer, widths[0] - cell.Width);
            buffer += cell.Text;
            buffer += tails[record];
            FOut.MaybeFlush();
        });
        for (const TRow& row : FGroupRows) {
            const auto& cell = FCells.Make(row);
            line([&](size_t c) { return cell[c]; });
            FOut.MaybeFlush();
        }
    }

private:
    TRowSpool FSpool;
    // With --details, each spooled record's facts, as its first row had them.
    std::unordered_map<const pq::TPDFFontResource*, TRow> FFacts;
    TRow RowOf(const pq::TPDFFontResource* record, int32_t page) {
        TRow row = FFacts.at(record);
        row.Page = page;
        return row;
    }
    std::vector<TRow> FGroupRows;
    int32_t FMaxPage = 0;
    bool FAnyRow = false;
};

class TSeparatedWriter : public TRowWriter {
public:
    TSeparatedWriter(TOutput& out, TFileListing& listing, bool csv) : TRowWriter(out, listing), FCsv(csv) {}

    void Begin() override {
        if (!FCsv) return;
        std::string& buffer = FOut.Buffer;
        for (size_t c = 0; c < FListing.Shown.size(); ++c) {
            if (c) buffer += ',';
            AppendCsvField(buffer, kTitles[FListing.Shown[c]]);
        }
        buffer += '\n';
    }

    void Row(const TRow& row) override {
        std::string& buffer = FOut.Buffer;
        if (!FListing.Groups.empty()) {
            Fields(buffer, FCells.Make(row), 0);
        } else {
            // Everything after the page is the record's, made once.
            const auto [tail, added] = FTails.try_emplace(row.Record);
            if (added) Fields(tail->second, FCells.Make(row), 1);
            Fields(buffer, {FCells.PageCell(row.Page)}, 0, 1);
            buffer += tail->second;
        }
        FOut.MaybeFlush();
    }

private:
    // Columns from .. to of a row, each with the separator before it but
    // the first column's; the line ends after the last column.
    void Fields(std::string& out, const std::array<TCell, kCellCount>& cell, size_t from, size_t to = kCellCount) {
        const std::vector<size_t>& shown = FListing.Shown;
        const size_t columns = std::min(to, shown.size());
        for (size_t c = from; c < columns; ++c) {
            if (FCsv) {
                if (c) out += ',';
                AppendCsvField(out, cell[shown[c]].Text);
            } else {
                if (c) out += '\t';
                AppendPrintable(out, cell[shown[c]].Text);
            }
        }
        if (columns == shown.size()) out += '\n';
    }

    bool FCsv;
    std::unordered_map<const pq::TPDFFontResource*, std::string> FTails;
};

// What a prepress check asks of a font, keys always there under --details:
// null where they do not apply (no collection for a simple font, no licence
// without a program that states one, no substitute for an embedded font).
void WriteFontFacts(TJsonWriter& w, const TRow& row) {
    const pq::TFontFacts* fonts = row.Fonts;
    const bool composite = fonts && fonts->Composite;
    const auto collection = [&](const pq::TCIDSystemInfo& info) {
        if (composite && info.Known())
            w.String(ToUtf8(info.Text()));
        else
            w.Null();
    };
    w.Key("collection");
    collection(composite ? fonts->Collection : pq::TCIDSystemInfo{});
    w.Key("cmap_collection");
    collection(composite ? fonts->CMapCollection : pq::TCIDSystemInfo{});
    w.Key("cmap_kind");
    if (composite)
        w.String(pq::CMapKindName(fonts->CMapKind));
    else
        w.Null();
    w.Key("cmap_mismatch").BoolOrNull(composite, composite && fonts->CMapMismatch());
    w.Key("writing_mode");
    if (fonts)
        w.String(fonts->Vertical ? "vertical" : "horizontal");
    else
        w.Null();
    const int32_t fsType = row.Facts ? row.Facts->FSType : -1;
    w.Key("licence");
    if (fsType >= 0)
        w.String(pq::LicenceName(pq::LicenceOf(fsType)));
    else
        w.Null();
    w.Key("licence_flags").BeginArray(TJsonWriter::TLayout::Inline);
    if (pq::NoSubsetting(fsType)) w.String("no-subsetting");
    if (pq::BitmapOnly(fsType)) w.String("bitmap-only");
    w.EndArray();
    const pq::TFontSubstitute* substitute = row.Substitute;
    w.Key("substitute");
    if (substitute)
        w.String(substitute->Found ? ValidUtf8(substitute->Name) : "none");
    else
        w.Null();
    w.Key("substitute_file");
    if (substitute && substitute->Found)
        w.String(ValidUtf8(substitute->File));
    else
        w.Null();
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
    w.Key("program_mismatch").BoolOrNull(facts != nullptr, facts && facts->Mismatch);
    w.Key("glyphs").NumberOrNull(facts && facts->Glyphs >= 0, facts ? facts->Glyphs : 0);
    w.Key("program_error");
    if (facts && facts->Error != pq::TProgramError::None)
        w.String(pq::ProgramErrorName(facts->Error));
    else
        w.Null();
    WriteFontFacts(w, row);
}

class TJsonRowWriter : public TRowWriter {
public:
    TJsonRowWriter(TOutput& out, TFileListing& listing, bool oneLine)
        : TRowWriter(out, listing), FWriter(out.Buffer, 1, oneLine) {}

    // Also for a file that did not open: the object has no rows then.
    void Begin() override {
        using TLayout = TJsonWriter::TLayout;
        FOut.Buffer += "  ";
        TJsonWriter& w = FWriter;
        w.BeginObject(TLayout::Block);
        w.Key("file").String(ValidUtf8(FListing.File));
        w.Key("version");
        if (FListing.Opened)
            w.String(ToUtf8(FListing.Version));
        else
            w.Null();
        w.Key("pages").NumberOrNull(FListing.Opened, FListing.Pages);
        w.Key("rows").BeginArray(TLayout::Block);
    }

    // A row is its page (or pages) and then its record's members, which
    // are the same on every row of the record and written once.
    void Row(const TRow& row) override {
        static constexpr TJsonKey kPage("page"), kPages("pages");
        const auto [members, added] = FMembers.try_emplace(row.Record);
        if (added) {
            TJsonWriter w(members->second, 0);
            w.BeginObject(TJsonWriter::TLayout::Inline);
            RecordMembers(w, row);
            w.EndObject();
        }
        std::string& text = FRow;
        text = '{';
        if (!FListing.Groups.empty()) {
            text += kPages.Text();
            AppendJsonString(text, FListing.Groups[row.Group].Text());
        } else {
            text += kPage.Text();
            char digits[12];
            text.append(digits, std::to_chars(digits, digits + sizeof digits, row.Page).ptr);
        }
        // The members' own object gives its opening brace to the row's.
        const std::string& rest = members->second;
        if (rest.size() > 2) text += ", ";
        text.append(rest, 1);
        FWriter.Json(text);
        FOut.MaybeFlush();
    }

    void End() override {
        TJsonWriter& w = FWriter;
        w.EndArray();
        w.Key("defined").Number(FListing.Defined);
        w.Key("actual").Number(FListing.Actual);
        w.Key("error");
        WriteFileError(w, FListing.Error);
        w.EndObject();
    }

private:
    // The members of a row that follow from its record and its program's
    // facts, in their order after the page. A new fact of a font goes here;
    // one that differs between the rows of one font belongs in Row.
    void RecordMembers(TJsonWriter& w, const TRow& row) {
        const pq::TPDFFontResource& r = *row.Record;
        const auto& cell = FCells.Make(row);
        w.Key("font").String(cell[1].Text);
        w.Key("type").String(cell[2].Text);
        w.Key("encoding").String(cell[3].Text);
        w.Key("embedded").Bool(r.FEmbedded);
        w.Key("cmap").Bool(r.HasCMap());
        // A font written in place has no object number.
        w.Key("object").NumberOrNull(!pq::IsDirectResource(r.FObjectNumber), r.FObjectNumber);
        w.Key("resource").String(cell[7].Text);
        if (FListing.Annotations) w.Key("annotation").Bool(r.FAnnotation);
        // Only where it applies: the rows of files painted without
        // patterns, Type 3 glyphs or soft masks keep their bytes.
        if (const char* via = pq::FontViaName(r.FVia)) w.Key("via").String(via);
        w.Key("error").Bool(r.FError);
        if (FListing.Details) WriteDetails(w, row);
        if (FListing.Glyphs) pq::WriteGlyphMembers(w, row.Glyphs);
    }

    TJsonWriter FWriter;
    std::unordered_map<const pq::TPDFFontResource*, std::string> FMembers;
    std::string FRow;
};

}  // namespace

void TOutput::MaybeFlush() {
    if (Buffer.size() >= kBlock) Flush();
}

void TOutput::Flush() {
    // JSON Lines: the listing's writer makes one line already, but for the
    // indent the other format gives a file's object, which is layout.
    if (FOneLine && FSkipping) {
        Buffer.erase(0, std::min(Buffer.find_first_not_of(' '), Buffer.size()));
        if (Buffer.empty()) return;
        FSkipping = false;
    }
    FSink(Buffer);
}

void WriteFileError(TJsonWriter& w, const TFileError& error) {
    if (error.Empty()) {
        w.Null();
        return;
    }
    const pq::TErrorIdentity& identity = error.Identity;
    w.BeginObject(TJsonWriter::TLayout::Inline);
    w.Key("code").String(identity.Code == pq::TErrorCode::None ? "other" : pq::ErrorCodeName(identity.Code));
    w.Key("message").String(error.Message);
    w.Key("object").NumberOrNull(identity.Object >= 0, identity.Object);
    w.Key("offset").NumberOrNull(identity.Offset >= 0, identity.Offset);
    w.EndObject();
}

TFileError WorkError(const std::string& readerMessage, const pq::TErrorIdentity& identity) {
    return {ToUtf8(pq::kMsgWorkError) + ' ' + ToUtf8(readerMessage), identity};
}

void ShowExtraCells(TFileListing& listing, bool annotations, bool via, bool details) {
    if (annotations) {
        listing.Annotations = true;
        listing.Shown.push_back(kAnnotationCell);
    }
    if (via) listing.Shown.push_back(kViaCell);
    if (details) {
        listing.Details = true;
        for (size_t c = kFirstDetailCell; c <= kLastDetailCell; ++c) listing.Shown.push_back(c);
        for (size_t c = kFirstFactCell; c <= kLastFactCell; ++c) listing.Shown.push_back(c);
    }
}

void ShowGlyphCells(TFileListing& listing) {
    listing.Glyphs = true;
    for (size_t c = 0; c < pq::kGlyphCellCount; ++c) listing.Shown.push_back(kFirstGlyphCell + c);
}

std::string CountLines(const TFileListing& listing) {
    return CountLine(pq::kFmtDefinedFonts, listing.Defined) + CountLine(pq::kFmtActualFonts, listing.Actual);
}

std::unique_ptr<TListingWriter> MakeListingWriter(TListFormat format, TOutput& out, TFileListing& listing) {
    switch (format) {
        case TListFormat::Table:
            return std::make_unique<TTableWriter>(out, listing);
        case TListFormat::Tsv:
        case TListFormat::Csv:
            return std::make_unique<TSeparatedWriter>(out, listing, format == TListFormat::Csv);
        case TListFormat::Json:
        case TListFormat::JsonLines:
            break;
    }
    return std::make_unique<TJsonRowWriter>(out, listing, format == TListFormat::JsonLines);
}

std::string ListingDocument(TFileListing& listing, TListFormat format, const std::vector<TRow>& rows) {
    std::string document;
    WriteListingDocument(
        listing, format,
        [&rows](const TRowVisitor& visit) {
            for (const TRow& row : rows) visit(row);
        },
        [&document](std::string& buffer) {
            document += buffer;
            buffer.clear();
        });
    return document;
}

void WriteListingDocument(TFileListing& listing, TListFormat format,
                          const std::function<void(const TRowVisitor&)>& eachRow, const TOutput::TSink& sink) {
    const bool json = format == TListFormat::Json;
    const bool jsonLines = format == TListFormat::JsonLines;
    std::string edge;
    if (json) {
        edge = "[\n";
        sink(edge);
    }
    TOutput out(sink, jsonLines);
    const std::unique_ptr<TListingWriter> writer = MakeListingWriter(format, out, listing);
    writer->Begin();
    eachRow([&writer](const TRow& row) { writer->Row(row); });
    writer->End();
    out.Flush();
    edge = json ? "\n]\n" : jsonLines ? "\n" : CountLines(listing);
    sink(edge);
}

}  // namespace pq
