#pragma once
// The font a reader on this machine would put in place of one that is not
// embedded: fontconfig's best match for its name, style and character
// collection. fontconfig is loaded when the first substitute is asked for
// (only list --details asks), not linked into every run: starting it reads
// the configuration and the font cache.

#include <string>

#include "fonts/PredefinedCMaps.h"

namespace pq {

struct TFontSubstitute {
    bool Found = false;  // false: nothing on this machine covers the collection
    std::string Name;    // the substitute's PostScript name, else its family
    std::string File;    // its file
};

// The pattern asked for, kept apart so that it can be told and checked.
struct TSubstitutePattern {
    std::string Family;  // UTF-8: the name with its style words cut off, "-" made " "
    int Weight = -1;     // fontconfig's weight; -1: not said
    int Slant = -1;      // fontconfig's slant; -1: not said
    int Width = -1;      // fontconfig's width; -1: not said
    bool Mono = false;   // fixed pitch
    std::string Lang;    // "ja", "zh-cn", "zh-tw", "ko" for a CJK collection; "" else
};

// name: the font's name as listed (no subset tag), in UTF-8, as fontconfig
// reads names; collection: the CIDFont's, unknown for a simple font;
// fixedPitch and stretch: the descriptor's FixedPitch flag and
// /FontStretch ("Condensed", no slash; "" when not given).
TSubstitutePattern SubstitutePattern(const std::string& name, const TCIDSystemInfo& collection, bool fixedPitch = false,
                                     const std::string& stretch = "");

// Throws Exception(TErrorCode::FontconfigLibrary) when fontconfig cannot be loaded
// or started: no font could be judged then.
TFontSubstitute FindSubstitute(const TSubstitutePattern& pattern);

}  // namespace pq
