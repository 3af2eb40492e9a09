#pragma once
// Preflight rules over the rows of a listing: which font references a print
// shop would reject. Texts are code page 932, as the records hold them.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FontProgram.h"
#include "PDFQuarrier.h"

namespace pq {

enum class TRule {
    NotEmbedded,    // the program is not in the file
    Type3,          // --forbid-type3
    ForbiddenType,  // --forbid-types
    NoToUnicode,    // no CMap or ToUnicode text: the text cannot be copied
    FontError,      // the font could not be analysed
    BadProgram,     // the embedded program is damaged, unreadable or not what the descriptor says
    NotSubset,      // --require-subset
    Subset,         // --forbid-subset
};

// The rule's name in reports.
const char* RuleName(TRule rule);

struct TPreflightRules {
    bool RequireEmbedded = true;
    bool AllowStandard14 = false;
    bool ForbidType3 = false;
    std::set<std::string> ForbiddenTypes;  // texts of the type column
    bool RequireToUnicode = false;
    bool ForbidErrors = false;
    // A damaged embedded font fails print, so its program is read unless
    // the user turns this off.
    bool VerifyPrograms = true;
    bool RequireSubset = false;
    bool ForbidSubset = false;
    // The rules that need the program's facts (and so its extraction).
    bool NeedProgramFacts() const { return VerifyPrograms; }
};

// One of the 14 fonts every PDF reader has, by base name; a subset tag
// ("ABCDEF+") does not change what font it is.
bool IsStandard14(const std::string& baseFont);

// The rules a font breaks, in the order of TRule. A font that could not be
// analysed has no trustworthy facts, so only the error rule judges it.
// facts: its program's, read when the rules need them (null: not read).
std::vector<TRule> BrokenRules(const TPDFFontResource& record, const TPreflightRules& rules,
                               const TFontProgramFacts* facts = nullptr);

}  // namespace pq
