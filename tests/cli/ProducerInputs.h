#pragma once
// The inputs from which the producer comparisons of the command line (the
// extracted programs, the encrypted twins) make their documents, and the
// producers' description, shared so that both read the same documents.

#include <ostream>
#include <string>
#include <vector>

namespace clitest {

inline constexpr char kLatinText[] = R"(%!PS
/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Hello world) show
/Helvetica-Bold findfont 14 scalefont setfont 72 680 moveto (Bold text) show
showpage
/Courier findfont 10 scalefont setfont 72 680 moveto (second page) show
showpage
)";

inline constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr char kTrueTypeText[] = R"(%!PS
/DejaVuSans findfont 18 scalefont setfont 72 700 moveto (TrueType text) show
showpage
)";

inline constexpr char kIpaGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline constexpr char kJapaneseText[] = R"(%!PS
/IPAGothic-90ms-RKSJ-H findfont 18 scalefont setfont 72 700 moveto <82A082A282A4> show
showpage
)";

struct Producer {
    const char* name;
    std::vector<std::string> tools;
    std::string command;  // writes raw.pdf in the folder given
    const char* needsFile = nullptr;
};

inline void PrintTo(const Producer& p, std::ostream* os) { *os << p.name; }

}  // namespace clitest
