// The facts of embedded font programs for list --details and check.

#include "Commands.h"

namespace pqcli {

const pq::TFontProgramFacts* TProgramFactsMemo::Get(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record) {
    if (record.FError || !record.FEmbedded) return nullptr;
    // Two descriptors may name one stream under different keys; each pair
    // is judged on its own.
    const auto key = std::make_pair(record.FFontFileID, record.FFontFileKey);
    auto found = FKnown.find(key);
    if (found == FKnown.end()) {
        found = FKnown.emplace(key, pq::InspectFontProgram(Quarrier(analyst), record)).first;
    }
    return &found->second;
}

pq::TPDFQuarrier& TProgramFactsMemo::Quarrier(pq::TPDFAnalyst& analyst) {
    if (!FQuarrier) FQuarrier = std::make_unique<pq::TPDFQuarrier>(&analyst);
    return *FQuarrier;
}

const pq::TFontFacts* TProgramFactsMemo::Fonts(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record) {
    if (record.FError) return nullptr;
    auto found = FFonts.find(record.FObjectNumber);
    if (found == FFonts.end())
        found = FFonts.emplace(record.FObjectNumber, pq::ReadFontFacts(analyst, Quarrier(analyst), record)).first;
    return &found->second;
}

const pq::TFontSubstitute* TProgramFactsMemo::Substitute(const pq::TPDFFontResource& record,
                                                         const pq::TFontFacts* fonts) {
    if (record.FError || record.FEmbedded || record.FFontType == "Type3") return nullptr;
    const pq::TSubstitutePattern pattern =
        pq::SubstitutePattern(ToUtf8(record.FBaseFont), fonts ? fonts->Collection : pq::TCIDSystemInfo{});
    const std::string key = pattern.Family + '\0' + std::to_string(pattern.Weight) + '\0' +
                            std::to_string(pattern.Slant) + '\0' + pattern.Lang;
    auto found = FSubstitutes.find(key);
    if (found == FSubstitutes.end()) found = FSubstitutes.emplace(key, pq::FindSubstitute(pattern)).first;
    return &found->second;
}

void TProgramFactsMemo::Detail(pq::TPDFAnalyst& analyst, pq::TRow& row) {
    row.Facts = Get(analyst, *row.Record);
    row.Fonts = Fonts(analyst, *row.Record);
    row.Substitute = Substitute(*row.Record, row.Fonts);
}

}  // namespace pqcli
