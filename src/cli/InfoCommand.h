#pragma once
// The info command: the document facts of each file.

#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"

namespace pqcli {

void InfoFiles(TContext& context, const std::vector<std::string>& files, TListFormat format, int32_t jobs);

}  // namespace pqcli
