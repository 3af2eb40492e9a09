#pragma once
// The list command: every font reference of each file.

#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"

namespace pqcli {

struct TListOptions {
    TListFormat Format = TListFormat::Table;
    int32_t Jobs = 1;
    bool Unique = false;
    bool Annotations = false;  // --annotations: rows of annotations and form defaults too
    bool Via = false;          // --via: the column of how a font is reached
    int32_t FirstPage = 1;
    int32_t LastPage = 0;  // 0: to the end
    bool Details = false;  // --details: the facts of the embedded programs
    bool Glyphs = false;   // --glyphs: what the pages draw with each font
};
// The page bounds of list's command line, as given.
struct TListArgs {
    bool FirstGiven = false;  // -f
    std::string First;
    bool LastGiven = false;  // -l
    std::string Last;
};
// Completes options from args; false with the message when a bound is no
// page number.
bool ReadListArgs(const TListArgs& args, TListOptions& options, std::string& error);

void ListFiles(TContext& context, const std::vector<std::string>& files, const TListOptions& options);

}  // namespace pqcli
