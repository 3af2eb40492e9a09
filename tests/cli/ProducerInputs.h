#pragma once
// The inputs from which the producer comparisons of the command line (the
// extracted programs, the encrypted twins) make their documents, and the
// producers' description, shared so that both read the same documents.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "CliTestKit.h"

namespace clitest {

inline constexpr char kLatinText[] = R"(%!PS
/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Hello world) show
/Helvetica-Bold findfont 14 scalefont setfont 72 680 moveto (Bold text) show
showpage
/Courier findfont 10 scalefont setfont 72 680 moveto (second page) show
showpage
)";

inline constexpr char kManuscript[] = R"(.TL
A title
.PP
Plain text, \fBbold text\fP and \fIitalic text\fP.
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

// The inputs every producer command below reads, written into its folder.
inline void WriteProducerInputs(const TempDir& dir) {
    dir.Write("latin.ps", kLatinText);
    dir.Write("in.ms", kManuscript);
    dir.Write("truetype.ps", kTrueTypeText);
    dir.Write("japanese.ps", kJapaneseText);
    dir.Write("cidfmap", std::string("/IPAGothic << /FileType /TrueType /Path (") + kIpaGothic +
                             ") /SubfontID 0 /CSI [(Japan1) 6] >> ;\n");
}

// Cairo's compact fonts, Ghostscript's TrueType and cairo's composite
// Japanese font: producers that embed their fonts. Each command writes
// raw.pdf.
inline std::vector<Producer> EmbeddingProducers() {
    return {
        Producer{"cairo_type1c",
                 {"ps2pdf", "pdftocairo"},
                 "ps2pdf -dCompatibilityLevel=1.4 latin.ps gs.pdf && pdftocairo -pdf gs.pdf raw.pdf"},
        Producer{"ghostscript_truetype",
                 {"gs"},
                 std::string("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -sFONTPATH=") +
                     std::filesystem::path(kDejaVu).parent_path().string() + " -sOutputFile=raw.pdf truetype.ps",
                 kDejaVu},
        Producer{"cairo_composite",
                 {"gs", "pdftocairo"},
                 "gs -q -dNOPAUSE -dBATCH -sCIDFMAP=cidfmap -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 "
                 "-sOutputFile=gs.pdf japanese.ps && pdftocairo -pdf gs.pdf raw.pdf",
                 kIpaGothic},
    };
}

// The embedding producers and groff, whose Type 1 fonts are not embedded:
// the kinds of font the command line's producer comparisons read.
inline std::vector<Producer> DebianProducers() {
    std::vector<Producer> producers = {Producer{"groff", {"groff"}, "groff -ms -Tpdf in.ms > raw.pdf"}};
    for (auto& p : EmbeddingProducers()) producers.push_back(std::move(p));
    return producers;
}

inline std::string ProducerName(const ::testing::TestParamInfo<Producer>& info) { return info.param.name; }

}  // namespace clitest
