#pragma once
// The extract-font and extract-cmap commands.

#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"

namespace pqcli {

enum class TExtractKind { FontProgram, CMapText };
struct TExtractOptions {
    TExtractKind Kind = TExtractKind::FontProgram;
    std::string Output;  // -o: a file, or a folder for the default name
    std::string AllDir;  // --all: every font of each file into this folder
    bool Force = false;
    // --keep-partial: save data that did not decode whole all the same.
    bool KeepPartial = false;
};

// Which of the extraction's options the command line gave.
struct TExtractArgs {
    bool OutputGiven = false;  // -o
    bool AllGiven = false;     // --all
};
// The files and the font object that the operands name: with --all every
// font of each file (objectNumber -1), else one FILE and its font object
// OBJ. False with the message when the options exclude each other or the
// operands do not fit them.
bool ReadExtractTargets(const TExtractArgs& args, const std::vector<std::string>& operands,
                        const TExtractOptions& options, std::vector<std::string>& files, int32_t& objectNumber,
                        std::string& error);

// One font object of one file (objectNumber >= 0), or with AllDir every
// font of each file.
void ExtractFromFiles(TContext& context, const std::vector<std::string>& files, int32_t objectNumber,
                      const TExtractOptions& options);

}  // namespace pqcli
