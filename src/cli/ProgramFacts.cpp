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
        if (!FQuarrier) FQuarrier = std::make_unique<pq::TPDFQuarrier>(&analyst);
        found = FKnown.emplace(key, pq::InspectFontProgram(*FQuarrier, record)).first;
    }
    return &found->second;
}

}  // namespace pqcli
