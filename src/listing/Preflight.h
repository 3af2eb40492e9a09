#pragma once
// Preflight rules over the rows of a listing: which font references a print
// shop would reject. Texts are code page 932, as the records hold them.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "content/GlyphFacts.h"
#include "document/PDFAnalyst.h"
#include "fonts/FontFacts.h"
#include "fonts/FontProgram.h"
#include "fonts/PDFQuarrier.h"

namespace pq {

enum class TRule {
    NotEmbedded,        // the program is not in the file
    Type3,              // --forbid-type3
    ForbiddenType,      // --forbid-types
    NoToUnicode,        // no CMap or ToUnicode text: the text cannot be copied
    FontError,          // the font could not be analysed
    BadProgram,         // the embedded program is damaged, unreadable or not what the descriptor says
    NotSubset,          // --require-subset
    Subset,             // --forbid-subset
    CMapMismatch,       // a composite font's CMap is missing or made for another collection
    RestrictedLicence,  // the embedded program's licence forbids this embedding
    VerticalText,       // --report-vertical: set vertically, told, not judged
    // What the pages draw (the content is read for these):
    MissingGlyph,       // a glyph drawn visibly is not in the embedded program
    NotdefGlyph,        // a code is drawn as .notdef
    WidthMismatch,      // a declared width is more than 1/1000 em off the program's
    NoUnicode,          // a code shown maps to no Unicode
    CharsetIncomplete,  // /CharSet or /CIDSet does not list the program's glyphs
    UnusedFont,         // declared in the resources, never chosen
};

// A rule that tells and does not fail the file.
bool IsInformational(TRule rule);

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
    // A CMap that does not fit its CIDFont prints the wrong glyphs.
    bool CheckCMaps = true;
    // Embedding against the licence: "restricted" always, "bitmap-only"
    // (outlines were embedded), "preview-print" unless allowed, "editable"
    // when forbidden.
    bool CheckLicence = true;
    bool AllowPreviewPrint = false;
    bool ForbidEditable = false;
    bool ReportVertical = false;
    bool MissingGlyph = false;
    bool NotdefGlyph = false;
    bool WidthMismatch = false;
    bool NoUnicode = false;
    bool CharsetIncomplete = false;
    bool UnusedFont = false;
    // not-embedded only for fonts the pages draw visibly: a font shown
    // only as invisible text, or never, prints nothing.
    bool DrawnOnly = false;
    // --profile: the standard's clause of each rule it judges; empty for
    // the rules as chosen one by one.
    std::string Profile;
    std::vector<std::pair<TRule, const char*>> Clauses;
    // The rules that need what the pages draw (and so their content).
    bool NeedGlyphFacts() const {
        return MissingGlyph || NotdefGlyph || WidthMismatch || NoUnicode || CharsetIncomplete || UnusedFont ||
               DrawnOnly;
    }
    // The rules that need the program's facts (and so its extraction).
    bool NeedProgramFacts() const { return VerifyPrograms || CheckLicence; }
    // The rules that need the composite fonts' facts.
    bool NeedFontFacts() const { return CheckCMaps || ReportVertical; }
};

// One of the 14 fonts every PDF reader has, by base name; a subset tag
// ("ABCDEF+") does not change what font it is.
bool IsStandard14(const std::string& baseFont);

// The rules a font breaks, in the order of TRule. A font that could not be
// analysed has no trustworthy facts, so only the error rule judges it.
// facts: its program's, read when the rules need them (null: not read);
// fonts: its collection and CMap's, the same way.
// glyphs: what the pages draw with it (null: not read, or the content
// never reaches its resources).
std::vector<TRule> BrokenRules(const TPDFFontResource& record, const TPreflightRules& rules,
                               const TFontProgramFacts* facts = nullptr, const TFontFacts* fonts = nullptr,
                               const TFontGlyphFacts* glyphs = nullptr);

// The font rules of a standard by its name ("pdfa-2b", "pdfua-1", "pdfx"),
// with their clauses, in place of the rules set; false for a name it does
// not know. ProfileNames lists the names.
bool SetProfile(const std::string& name, TPreflightRules& rules);
const std::vector<std::string>& ProfileNames();
// The clause of the profile's rule; null without a profile, or where the
// profile gives none.
const char* RuleClause(const TPreflightRules& rules, TRule rule);

// The licence forbids the program's embedding under these rules.
bool LicenceForbids(int32_t fsType, const TPreflightRules& rules);

// The font objects among records whose CMap does not fit them, and those
// whose embedded program's licence forbids the embedding, by the default
// rules: what the window's verdict line counts beside the unembedded ones.
// Each object is read once; a font that could not be analysed counts in
// neither. Throws as ReadFontFacts does.
struct TPrepressCounts {
    int32_t CMapMismatch = 0;
    int32_t RestrictedLicence = 0;
};
TPrepressCounts CountPrepressFaults(TPDFAnalyst& analyst, const std::vector<const TPDFFontResource*>& records);

// The font objects among records that break each glyph rule of the command
// line's check (missing-glyph, notdef-glyph, width-mismatch, no-unicode),
// judged by BrokenRules on the run's facts: what the window's verdict line
// counts of the glyphs. Each object once; one the run did not reach, or
// that could not be analysed, counts in none.
struct TGlyphCounts {
    int32_t MissingGlyph = 0;
    int32_t NotdefGlyph = 0;
    int32_t WidthMismatch = 0;
    int32_t NoUnicode = 0;
    bool Any() const { return MissingGlyph + NotdefGlyph + WidthMismatch + NoUnicode > 0; }
};
TGlyphCounts CountGlyphFaults(const TGlyphRun& run, const std::vector<const TPDFFontResource*>& records);

}  // namespace pq
