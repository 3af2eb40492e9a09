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
                               const TFontProgramFacts* facts, const TFontFacts* fonts) {
    std::vector<TRule> broken;
    if (record.FError) {
        if (rules.ForbidErrors) broken.push_back(TRule::FontError);
        return broken;
    }
    // A Type 3 font's glyphs are procedures inside the file.
    const bool type3 = record.FFontType == "Type3";
    if (rules.RequireEmbedded && !record.FEmbedded && !type3 &&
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
    return broken;
}

TPrepressCounts CountPrepressFaults(TPDFAnalyst& analyst, const std::vector<const TPDFFontResource*>& records) {
    TPrepressCounts counts;
    const TPreflightRules rules;
    TPDFQuarrier quarrier(&analyst);
    std::unordered_set<int32_t> seen;
    TEmbeddedCMapHeaders known;
    for (const TPDFFontResource* record : records) {
        if (!record || record->FError || !seen.insert(record->FObjectNumber).second) continue;
        if (ReadFontFacts(analyst, quarrier, *record, TPredefinedCMaps::Installed(), &known).CMapMismatch())
            ++counts.CMapMismatch;
        if (record->FEmbedded && LicenceForbids(InspectLicence(quarrier, *record), rules)) ++counts.RestrictedLicence;
    }
    return counts;
}

}  // namespace pq
