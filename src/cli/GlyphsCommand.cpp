// The glyphs command: every code one font shows, with its CID, glyph,
// name, Unicode, both widths, whether the program holds it, how often and
// from which page on, as the text layer finds them.

#include "GlyphsCommand.h"

#include <algorithm>
#include <array>

#include "Encoding.h"
#include "GlyphRows.h"
#include "JsonWriter.h"
#include "TextCells.h"
#include "content/GlyphFacts.h"
#include "fonts/PDFQuarrier.h"

namespace pqcli {

using pq::AppendCsvField;
using pq::AppendPrintable;
using pq::DisplayWidth;
using pq::TJsonWriter;
using pq::ToUtf8;
using pq::ValidUtf8;

namespace {

std::string FontName(pq::TPDFAnalyst& analyst, int32_t object) {
    try {
        pq::TPDFQuarrier quarrier(&analyst.Objects());
        return ToUtf8(quarrier.DecodeFont("/F", object)->FBaseFont);
    } catch (const std::exception&) {
        return {};
    }
}

void WriteRows(std::string& out, const pq::TFontGlyphFacts& facts, TListFormat format) {
    const bool csv = format == TListFormat::Csv;
    std::vector<std::array<std::string, pq::kGlyphRowCellCount>> rows;
    rows.reserve(facts.Glyphs.size());
    for (const pq::TGlyphUse& use : facts.Glyphs) rows.push_back(pq::GlyphRowTexts(use, facts.Embedded));
    if (format == TListFormat::Table) {
        std::array<int32_t, pq::kGlyphRowCellCount> widths{};
        for (size_t c = 0; c < widths.size(); ++c) widths[c] = DisplayWidth(pq::kGlyphRowTitles[c]);
        for (const auto& row : rows)
            for (size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
        auto line = [&](auto&& cellAt) {
            for (size_t c = 0; c < widths.size(); ++c) {
                const std::string_view cell = cellAt(c);
                if (c) out += "  ";
                AppendPrintable(out, cell);
                if (c + 1 != widths.size()) out.append(static_cast<size_t>(widths[c] - DisplayWidth(cell)), ' ');
            }
            out += '\n';
        };
        line([&](size_t c) { return pq::kGlyphRowTitles[c]; });
        for (size_t c = 0; c < widths.size(); ++c) {
            if (c) out += "  ";
            out.append(static_cast<size_t>(widths[c]), '-');
        }
        out += '\n';
        for (const auto& row : rows) line([&](size_t c) { return std::string_view(row[c]); });
        return;
    }
    auto record = [&](auto&& cellAt) {
        for (size_t c = 0; c < pq::kGlyphRowCellCount; ++c) {
            if (c) out += csv ? ',' : '\t';
            if (csv)
                AppendCsvField(out, cellAt(c));
            else
                AppendPrintable(out, cellAt(c));
        }
        out += '\n';
    };
    if (csv) record([&](size_t c) { return pq::kGlyphRowTitles[c]; });
    for (const auto& row : rows) record([&](size_t c) { return std::string_view(row[c]); });
}

}  // namespace

void GlyphsOfFont(TContext& context, const std::string& file, const TGlyphsOptions& options) {
    const bool json = options.Format == TListFormat::Json || options.Format == TListFormat::JsonLines;
    pq::TPDFAnalyst analyst;
    TFileError error;
    const TOpenResult open = OpenDocument(context, file, analyst, true, error);
    pq::TGlyphRun run;
    const pq::TFontGlyphFacts* facts = nullptr;
    std::string name;
    if (open == TOpenResult::Opened) {
        pq::TGlyphScope scope;
        scope.Annotations = true;
        run = pq::CollectGlyphFacts(analyst.Objects(), analyst.Pages(), scope);
        facts = run.Find(options.Object);
        name = FontName(analyst, options.Object);
        if (run.Failed) {
            error = WorkError(run.Error, run.ErrorIdentity);
            context.Fail(file, error.Message);
        } else if (!facts) {
            error.Message = "object " + std::to_string(options.Object) + " is no font the pages use";
            context.Fail(file, error.Message);
        }
    }
    std::string out;
    if (json) {
        TJsonWriter w(out, 0, options.Format == TListFormat::JsonLines);
        w.BeginObject(TJsonWriter::TLayout::Block);
        w.Key("file").String(ValidUtf8(file));
        w.Key("object").Number(options.Object);
        w.Key("font");
        if (facts)
            w.String(ValidUtf8(name));
        else
            w.Null();
        w.Key("embedded").BoolOrNull(facts != nullptr, facts && facts->Embedded);
        w.Key("glyphs").BeginArray(TJsonWriter::TLayout::Block);
        if (facts)
            for (const pq::TGlyphUse& use : facts->Glyphs) pq::WriteGlyphRow(w, use, facts->Embedded);
        w.EndArray();
        w.Key("error");
        WriteFileError(w, error);
        w.EndObject();
        out += '\n';
    } else if (facts) {
        WriteRows(out, *facts, options.Format);
    }
    context.Write(out);
}

}  // namespace pqcli
