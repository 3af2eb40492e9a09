#include "GlyphRows.h"

#include <unistr.h>

#include <cmath>
#include <cstdio>

namespace pq {

namespace {

const char* Mark(bool value) { return value ? "yes" : "no"; }

void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    uint8_t bytes[6];
    const int n = u8_uctomb(bytes, c, static_cast<int>(sizeof bytes));
    if (n > 0) out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

// The state of one code's glyph as the glyphs command tells it.
const char* GlyphState(const TGlyphUse& use, bool embedded) {
    if (use.Notdef) return "notdef";
    if (!embedded) return "not-embedded";
    return use.Present ? "present" : "missing";
}

void WriteCodes(TJsonWriter& w, const TFontGlyphFacts& facts, bool (*pick)(const TFontGlyphFacts&, const TGlyphUse&),
                bool widths) {
    w.BeginArray(TJsonWriter::TLayout::Inline);
    for (const TGlyphUse& use : facts.Glyphs) {
        if (!pick(facts, use)) continue;
        w.BeginObject(TJsonWriter::TLayout::Inline);
        w.Key("code").String(CodeText(use.Code, use.CodeLength));
        w.Key("cid").NumberOrNull(use.Cid >= 0, use.Cid);
        w.Key("unicode");
        if (use.NoUnicode())
            w.Null();
        else
            w.String(Utf8Of(use.Unicode));
        w.Key("page").Number(use.FirstPage);
        if (widths) {
            w.Key("declared").Json(WidthText(use.DeclaredWidth.value_or(0)));
            w.Key("program").Json(WidthText(use.ProgramWidth.value_or(0)));
        }
        w.EndObject();
    }
    w.EndArray();
}

// Glyph names are bytes; each counts as the Latin-1 character it is.
std::string NameText(const std::string& name) {
    std::u32string text;
    for (const char c : name) text.push_back(static_cast<uint8_t>(c));
    return Utf8Of(text);
}

}  // namespace

std::string Utf8Of(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) AppendUtf8(out, c);
    return out;
}

std::string CodeText(uint32_t code, int32_t length) {
    char text[16];
    std::snprintf(text, sizeof text, "<%0*X>", static_cast<int>(length * 2), code);
    return text;
}

std::string UnicodeText(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) {
        char one[16];
        std::snprintf(one, sizeof one, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += one;
    }
    return out;
}

std::string WidthText(double width) {
    char text[32];
    if (std::fabs(width - std::round(width)) < 0.005)
        std::snprintf(text, sizeof text, "%.0f", std::round(width));
    else
        std::snprintf(text, sizeof text, "%.2f", width);
    return text;
}

std::array<std::string, kGlyphCellCount> GlyphCellTexts(const TFontGlyphFacts* facts) {
    std::array<std::string, kGlyphCellCount> cells;
    if (!facts) return cells;
    cells[0] = Mark(facts->Drawn);
    cells[1] = Mark(facts->InvisibleOnly());
    cells[2] = Mark(facts->Unused());
    cells[3] = std::to_string(facts->Glyphs.size());
    cells[4] = std::to_string(facts->GlyphsMissing);
    cells[5] = std::to_string(facts->NotdefUsed);
    cells[6] = std::to_string(facts->WidthMismatches);
    cells[7] = std::to_string(facts->NoUnicode);
    if (facts->CharsetIncomplete) cells[8] = Mark(*facts->CharsetIncomplete);
    // The sample on one line: its line breaks and tabs would break a row.
    for (const char32_t c : facts->Text) AppendUtf8(cells[9], c < 0x20 || c == 0x7F ? U' ' : c);
    return cells;
}

void WriteGlyphMembers(TJsonWriter& w, const TFontGlyphFacts* facts) {
    auto flag = [&](const TJsonKey& key, bool value) { w.Key(key).BoolOrNull(facts != nullptr, value); };
    flag("drawn", facts && facts->Drawn);
    flag("invisible_only", facts && facts->InvisibleOnly());
    flag("unused", facts && facts->Unused());
    w.Key("codes_used").NumberOrNull(facts != nullptr, facts ? static_cast<int64_t>(facts->Glyphs.size()) : 0);
    auto codes = [&](const TJsonKey& key, bool (*pick)(const TFontGlyphFacts&, const TGlyphUse&), bool widths) {
        w.Key(key);
        if (facts)
            WriteCodes(w, *facts, pick, widths);
        else
            w.Null();
    };
    codes(
        "glyphs_missing", [](const TFontGlyphFacts& f, const TGlyphUse& u) { return f.Embedded && !u.Present; }, false);
    codes(
        "notdef_used", [](const TFontGlyphFacts&, const TGlyphUse& u) { return u.Notdef; }, false);
    codes(
        "width_mismatch", [](const TFontGlyphFacts&, const TGlyphUse& u) { return u.WidthMismatch(); }, true);
    codes(
        "no_unicode", [](const TFontGlyphFacts&, const TGlyphUse& u) { return u.NoUnicode(); }, false);
    w.Key("charset_incomplete")
        .BoolOrNull(facts && facts->CharsetIncomplete, facts && facts->CharsetIncomplete.value_or(false));
    w.Key("text");
    if (facts)
        w.String(Utf8Of(facts->Text));
    else
        w.Null();
}

std::array<std::string, kGlyphRowCellCount> GlyphRowTexts(const TGlyphUse& use, bool embedded) {
    std::array<std::string, kGlyphRowCellCount> cells;
    cells[0] = CodeText(use.Code, use.CodeLength);
    if (use.Cid >= 0) cells[1] = std::to_string(use.Cid);
    if (embedded) cells[2] = std::to_string(use.Glyph);
    cells[3] = NameText(use.Name);
    cells[4] = UnicodeText(use.Unicode);
    if (!use.NoUnicode())
        for (const char32_t c : use.Unicode) AppendUtf8(cells[5], c < 0x20 || c == 0x7F ? U' ' : c);
    if (use.DeclaredWidth) cells[6] = WidthText(*use.DeclaredWidth);
    if (use.ProgramWidth) cells[7] = WidthText(*use.ProgramWidth);
    cells[8] = GlyphState(use, embedded);
    cells[9] = std::to_string(use.Count);
    cells[10] = std::to_string(use.FirstPage);
    return cells;
}

void WriteGlyphRow(TJsonWriter& w, const TGlyphUse& use, bool embedded) {
    w.BeginObject(TJsonWriter::TLayout::Inline);
    w.Key("code").String(CodeText(use.Code, use.CodeLength));
    w.Key("cid").NumberOrNull(use.Cid >= 0, use.Cid);
    w.Key("glyph").NumberOrNull(embedded, use.Glyph);
    w.Key("name");
    if (use.Name.empty())
        w.Null();
    else
        w.String(NameText(use.Name));
    w.Key("unicode");
    if (use.NoUnicode())
        w.Null();
    else
        w.String(Utf8Of(use.Unicode));
    w.Key("declared_width");
    if (use.DeclaredWidth)
        w.Json(WidthText(*use.DeclaredWidth));
    else
        w.Null();
    w.Key("program_width");
    if (use.ProgramWidth)
        w.Json(WidthText(*use.ProgramWidth));
    else
        w.Null();
    w.Key("state").String(GlyphState(use, embedded));
    w.Key("count").Number(use.Count);
    w.Key("first_page").Number(use.FirstPage);
    w.EndObject();
}

}  // namespace pq
