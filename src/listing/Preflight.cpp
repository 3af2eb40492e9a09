#include "Preflight.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

namespace pq {

namespace {

// A name that is a tag alone keeps it: there is no base name behind it.
std::string_view WithoutSubsetTag(std::string_view name) {
    if (name.size() > 7 && pq::HasSubsetTag(name)) name.remove_prefix(7);
    return name;
}

}  // namespace

const char* RuleName(TRule rule) {
    switch (rule) {
        case TRule::NotEmbedded:
            return "not-embedded";
        case TRule::Type3:
            return "type3";
        case TRule::ForbiddenType:
            return "forbidden-type";
        case TRule::NoToUnicode:
            return "no-tounicode";
        case TRule::FontError:
            return "font-error";
        case TRule::BadProgram:
            return "bad-program";
        case TRule::NotSubset:
            return "not-subset";
        case TRule::Subset:
            return "subset";
        case TRule::CMapMismatch:
            return "cmap-mismatch";
        case TRule::RestrictedLicence:
            return "restricted-licence";
        case TRule::VerticalText:
            return "vertical-text";
        case TRule::MissingGlyph:
            return "missing-glyph";
        case TRule::NotdefGlyph:
            return "notdef-glyph";
        case TRule::WidthMismatch:
            return "width-mismatch";
        case TRule::NoUnicode:
            return "no-unicode";
        case TRule::CharsetIncomplete:
            return "charset-incomplete";
        case TRule::UnusedFont:
            return "unused-font";
    }
    return "";
}

bool IsInformational(TRule rule) { return rule == TRule::VerticalText; }

bool LicenceForbids(int32_t fsType, const TPreflightRules& rules) {
    if (BitmapOnly(fsType)) return true;
    switch (LicenceOf(fsType)) {
        case TLicence::Unknown:
        case TLicence::Installable:
            return false;
        case TLicence::Restricted:
            return true;
        case TLicence::PreviewPrint:
            return !rules.AllowPreviewPrint;
        case TLicence::Editable:
            return rules.ForbidEditable;
    }
    return false;
}

bool IsStandard14(const std::string& baseFont) {
    static constexpr std::array<std::string_view, 14> kNames = {
        "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
        "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        "Symbol",      "ZapfDingbats"};
    const std::string_view name = WithoutSubsetTag(baseFont);
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

std::vector<TRule> BrokenRules(const TPDFFontResource& record, const TPreflightRules& rules,
                               const TFontProgramFacts* facts, const TFontFacts* fonts, const TFontGlyphFacts* glyphs) {
    std::vector<TRule> broken;
    if (record.FError) {
        if (rules.ForbidErrors) broken.push_back(TRule::FontError);
        return broken;
    }
    // A Type 3 font's glyphs are procedures inside the file.
    const bool type3 = record.FFontType == "Type3";
    const bool drawn = glyphs != nullptr && glyphs->Drawn;
    if (rules.RequireEmbedded && !record.FEmbedded && !type3 && (drawn || !rules.DrawnOnly) &&
        !(rules.AllowStandard14 && IsStandard14(record.FBaseFont)))
        broken.push_back(TRule::NotEmbedded);
    if (rules.ForbidType3 && type3) broken.push_back(TRule::Type3);
    if (rules.ForbiddenTypes.count(record.FFontType)) broken.push_back(TRule::ForbiddenType);
    // Text cut short maps only some codes: it cannot be trusted for copying.
    if (rules.RequireToUnicode && (!record.HasCMap() || record.FCMapPartial)) broken.push_back(TRule::NoToUnicode);
    if (rules.VerifyPrograms && record.FEmbedded && facts != nullptr && facts->Bad())
        broken.push_back(TRule::BadProgram);
    // Only a program in the file can be a subset of one.
    if (record.FEmbedded && !type3) {
        if (rules.RequireSubset && !record.FSubset) broken.push_back(TRule::NotSubset);
        if (rules.ForbidSubset && record.FSubset) broken.push_back(TRule::Subset);
    }
    if (rules.CheckCMaps && fonts != nullptr && fonts->CMapMismatch()) broken.push_back(TRule::CMapMismatch);
    if (rules.CheckLicence && record.FEmbedded && facts != nullptr && LicenceForbids(facts->FSType, rules))
        broken.push_back(TRule::RestrictedLicence);
    if (rules.ReportVertical && fonts != nullptr && fonts->Vertical) broken.push_back(TRule::VerticalText);
    if (glyphs != nullptr) {
        // A glyph shown only as invisible text is not rendered, so neither
        // its presence nor its width matters; .notdef and Unicode do in
        // any mode.
        auto any = [&](auto&& pick) { return std::any_of(glyphs->Glyphs.begin(), glyphs->Glyphs.end(), pick); };
        if (rules.MissingGlyph && glyphs->Embedded && any([](const TGlyphUse& u) { return u.Visible && !u.Present; }))
            broken.push_back(TRule::MissingGlyph);
        if (rules.NotdefGlyph && any([](const TGlyphUse& u) { return u.Notdef; })) broken.push_back(TRule::NotdefGlyph);
        if (rules.WidthMismatch && any([](const TGlyphUse& u) { return u.Visible && u.WidthMismatch(); }))
            broken.push_back(TRule::WidthMismatch);
        if (rules.NoUnicode && any([](const TGlyphUse& u) { return u.NoUnicode(); }))
            broken.push_back(TRule::NoUnicode);
        if (rules.CharsetIncomplete && record.FSubset && glyphs->CharsetIncomplete.value_or(false))
            broken.push_back(TRule::CharsetIncomplete);
        if (rules.UnusedFont && glyphs->Unused()) broken.push_back(TRule::UnusedFont);
    }
    return broken;
}

namespace {

struct TProfile {
    const char* Name;
    std::vector<std::pair<TRule, const char*>> Clauses;
};

// The font clauses of each standard, as the standards and the validation
// profiles published for them state them: embedding of the fonts drawn
// (Type 3 fonts and text in rendering mode 3 exempt), the glyphs present
// and their widths as the program's, .notdef never shown, Unicode where the
// level asks for it, CharSet and CIDSet where the part still has them.
const std::vector<TProfile>& Profiles() {
    using R = TRule;
    static const auto a1 = [](bool unicode) {
        std::vector<std::pair<TRule, const char*>> c = {{R::NotEmbedded, "6.3.4"},
                                                        {R::MissingGlyph, "6.3.5"},
                                                        {R::CharsetIncomplete, "6.3.5"},
                                                        {R::WidthMismatch, "6.3.6"},
                                                        {R::CMapMismatch, "6.3.3.1"}};
        if (unicode) c.push_back({R::NoUnicode, "6.3.8"});
        return c;
    };
    static const auto a23 = [](bool unicode) {
        std::vector<std::pair<TRule, const char*>> c = {
            {R::NotEmbedded, "6.2.11.4.1"}, {R::MissingGlyph, "6.2.11.4.1"}, {R::CharsetIncomplete, "6.2.11.4.2"},
            {R::WidthMismatch, "6.2.11.5"}, {R::NotdefGlyph, "6.2.11.8"},    {R::CMapMismatch, "6.2.11.3.1"}};
        if (unicode) c.push_back({R::NoUnicode, "6.2.11.7"});
        return c;
    };
    static const std::vector<TProfile> profiles = {
        {"pdfa-1b", a1(false)},
        {"pdfa-1a", a1(true)},
        {"pdfa-2b", a23(false)},
        {"pdfa-2u", a23(true)},
        {"pdfa-2a", a23(true)},
        {"pdfa-3b", a23(false)},
        {"pdfa-3u", a23(true)},
        {"pdfa-3a", a23(true)},
        {"pdfa-4",
         {{R::NotEmbedded, "6.2.10.4.1"},
          {R::MissingGlyph, "6.2.10.4.1"},
          {R::WidthMismatch, "6.2.10.5"},
          {R::NoUnicode, "6.2.10.7"},
          {R::NotdefGlyph, "6.2.10.9"},
          {R::CMapMismatch, "6.2.10.3.1"}}},
        {"pdfua-1",
         {{R::NotEmbedded, "7.21.4.1"},
          {R::MissingGlyph, "7.21.4.1"},
          {R::CharsetIncomplete, "7.21.4.2"},
          {R::WidthMismatch, "7.21.5"},
          {R::NoUnicode, "7.21.7"},
          {R::NotdefGlyph, "7.21.8"},
          {R::CMapMismatch, "7.21.3.1"}}},
        {"pdfua-2",
         {{R::NotEmbedded, "8.4.5.5.1"},
          {R::MissingGlyph, "8.4.5.5.1"},
          {R::WidthMismatch, "8.4.5.6"},
          {R::NoUnicode, "8.4.5.8"},
          {R::NotdefGlyph, "8.4.5.9"}}},
        // Every PDF/X part asks for the fonts' glyphs embedded; the parts
        // number their clauses each their own way, so none is named.
        {"pdfx", {{R::NotEmbedded, nullptr}, {R::MissingGlyph, nullptr}}},
    };
    return profiles;
}

}  // namespace

bool SetProfile(const std::string& name, TPreflightRules& rules) {
    for (const TProfile& profile : Profiles()) {
        if (name != profile.Name) continue;
        rules = TPreflightRules{};
        rules.Profile = name;
        rules.Clauses = profile.Clauses;
        rules.VerifyPrograms = rules.CheckCMaps = rules.CheckLicence = false;
        rules.DrawnOnly = true;
        for (const auto& [rule, clause] : profile.Clauses) {
            switch (rule) {
                case TRule::MissingGlyph:
                    rules.MissingGlyph = true;
                    break;
                case TRule::NotdefGlyph:
                    rules.NotdefGlyph = true;
                    break;
                case TRule::WidthMismatch:
                    rules.WidthMismatch = true;
                    break;
                case TRule::NoUnicode:
                    rules.NoUnicode = true;
                    break;
                case TRule::CharsetIncomplete:
                    rules.CharsetIncomplete = true;
                    break;
                case TRule::CMapMismatch:
                    rules.CheckCMaps = true;
                    break;
                default:
                    break;
            }
        }
        return true;
    }
    return false;
}

const std::vector<std::string>& ProfileNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const TProfile& profile : Profiles()) list.push_back(profile.Name);
        return list;
    }();
    return names;
}

const char* RuleClause(const TPreflightRules& rules, TRule rule) {
    for (const auto& [known, clause] : rules.Clauses)
        if (known == rule) return clause;
    return nullptr;
}

TPrepressCounts CountPrepressFaults(TPDFAnalyst& analyst, const std::vector<const TPDFFontResource*>& records) {
    TPrepressCounts counts;
    const TPreflightRules rules;
    TPDFQuarrier quarrier(&analyst.Objects());
    std::unordered_set<int32_t> seen;
    TEmbeddedCMapHeaders known;
    for (const TPDFFontResource* record : records) {
        if (!record || record->FError || !seen.insert(record->FObjectNumber).second) continue;
        if (ReadFontFacts(analyst.Objects(), quarrier, *record, TPredefinedCMaps::Installed(), &known).CMapMismatch())
            ++counts.CMapMismatch;
        if (record->FEmbedded && LicenceForbids(InspectLicence(quarrier, *record), rules)) ++counts.RestrictedLicence;
    }
    return counts;
}

TGlyphCounts CountGlyphFaults(const TGlyphRun& run, const std::vector<const TPDFFontResource*>& records) {
    TPreflightRules rules;
    // The glyph rules alone: the verdict counts the others from the records.
    rules.RequireEmbedded = rules.VerifyPrograms = rules.CheckCMaps = rules.CheckLicence = false;
    rules.MissingGlyph = rules.NotdefGlyph = rules.WidthMismatch = rules.NoUnicode = true;
    TGlyphCounts counts;
    std::unordered_set<int32_t> seen;
    for (const TPDFFontResource* record : records) {
        if (!record || !seen.insert(record->FObjectNumber).second) continue;
        const TFontGlyphFacts* facts = run.Find(record->FObjectNumber);
        if (!facts) continue;
        for (const TRule rule : BrokenRules(*record, rules, nullptr, nullptr, facts)) {
            switch (rule) {
                case TRule::MissingGlyph:
                    ++counts.MissingGlyph;
                    break;
                case TRule::NotdefGlyph:
                    ++counts.NotdefGlyph;
                    break;
                case TRule::WidthMismatch:
                    ++counts.WidthMismatch;
                    break;
                case TRule::NoUnicode:
                    ++counts.NoUnicode;
                    break;
                default:
                    break;
            }
        }
    }
    return counts;
}

}  // namespace pq
