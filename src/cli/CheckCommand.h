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
// What check's command line gives beyond the flags that set one rule each.
struct TCheckArgs {
    bool VerifyPrograms = false;    // --verify-programs
    bool NoVerifyPrograms = false;  // --no-verify-programs
    bool NoAnnotations = false;     // --no-annotations
    bool TypesGiven = false;        // --forbid-types, with its list
    std::string ForbiddenTypes;
    bool ProfileGiven = false;  // --profile, with its name
    std::string Profile;
};
// Completes options from args; false with the message when the options
// contradict each other or name what does not exist.
bool ReadCheckArgs(const TCheckArgs& args, TCheckOptions& options, std::string& error);

void CheckFiles(TContext& context, const std::vector<std::string>& files, const TCheckOptions& options);

}  // namespace pqcli
