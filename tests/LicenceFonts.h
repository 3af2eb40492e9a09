#pragma once
// TrueType programs whose OS/2 fsType (the embedding licence) is set by
// fontTools, a writer of the table other than the reader under test: a
// subset of the installed IPAGothic (fonts-ipafont) to two glyphs.

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "PdfBuilder.h"
#include "ToolKit.h"

namespace pqtest {

// "" when fontTools or the font is missing.
inline std::string TrueTypeWithFSType(int fsType) {
    static std::map<int, std::string> made;
    const auto known = made.find(fsType);
    if (known != made.end()) return known->second;
    const std::string out = WriteTemp("fstype-" + std::to_string(fsType) + ".ttf", "");
    const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools import subset\n"
        "font = TTFont('/usr/share/fonts/truetype/fonts-japanese-gothic.ttf')\n"
        "s = subset.Subsetter(subset.Options(notdef_outline=True))\n"
        "s.populate(text='Ab')\n"
        "s.subset(font)\n"
        "font['OS/2'].fsType = int(sys.argv[2])\n"
        "font.save(sys.argv[1])\n";
    const std::string scriptFile = WriteTemp("fstype.py", script);
    std::string program;
    if (RunQuietly("/usr/bin/python3 " + Quote(scriptFile) + " " + Quote(out) + " " + std::to_string(fsType))) {
        std::ifstream file(out, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        program = bytes.str();
    }
    return made[fsType] = program;
}

}  // namespace pqtest
