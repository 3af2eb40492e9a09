#pragma once
// The glyphs command: every code one font shows.

#include <cstdint>
#include <string>

#include "Commands.h"

namespace pqcli {

struct TGlyphsOptions {
    TListFormat Format = TListFormat::Table;
    int32_t Object = -1;
};
void GlyphsOfFont(TContext& context, const std::string& file, const TGlyphsOptions& options);

}  // namespace pqcli
