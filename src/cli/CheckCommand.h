#pragma once
// The check command: the fonts of each file judged by the preflight rules.

#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"
#include "Preflight.h"

namespace pqcli {

struct TCheckOptions {
    TListFormat Format = TListFormat::Table;
    int32_t Jobs = 1;
    pq::TPreflightRules Rules;
    // Fonts of annotations' appearances and the form's default resources
    // print too; --no-annotations leaves them out.
    bool Annotations = true;
};
void CheckFiles(TContext& context, const std::vector<std::string>& files, const TCheckOptions& options);

}  // namespace pqcli
