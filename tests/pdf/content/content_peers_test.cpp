// The glyphs each page draws, compared with mutool trace on files made by
// real producers at test time: the sets of (page, font, glyph) must be the
// same, glyphs told by name where the font has names and by index where not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "PdfBuilder.h"
#include "ToolKit.h"
#include "content/FontGlyphs.h"
#include "content/TextInterpreter.h"
#include "document/PDFAnalyst.h"

namespace fs = std::filesystem;

namespace {

using TGlyphKey = std::tuple<int32_t, std::string, std::string>;  // page, font name, glyph

// Both TeX runs read this source: T1 text in three styles on page 1 and math on page 2, so the
// file carries several fonts and more than one page number.
constexpr char kPeersLatex[] =
    "\\documentclass{article}\\usepackage[T1]{fontenc}\\begin{document}Quarried text, "
    "\\textbf{bold} and \\textit{italic} -- fi ligatures.\\newpage Second page \\(x^2+\\alpha\\)\\end{document}";
// Courier is used on the second page and nowhere else, so a glyph filed under the wrong page
// changes the set.
constexpr char kPeersLatin[] =
    "%!PS\n/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Hello world) show\n"
    "/Helvetica-Bold findfont 14 scalefont setfont 72 680 moveto (Bold text) show\nshowpage\n"
    "/Courier findfont 10 scalefont setfont 72 680 moveto (second page) show\nshowpage\n";
constexpr char kPeersTrueType[] =
    "%!PS\n/DejaVuSans findfont 18 scalefont setfont 72 700 moveto (TrueType text) show\nshowpage\n";
// The string is written in hex because its codes are not ASCII text. The font name joins a
// CIDFont, IPAGothic, to the CMap 90ms-RKSJ-H, and Ghostscript finds IPAGothic through the cidfmap
// file that the test writes.
constexpr char kPeersJapanese[] =
    "%!PS\n/IPAGothic-90ms-RKSJ-H findfont 18 scalefont setfont 72 700 moveto <82A082A282A4> show\nshowpage\n";
constexpr char kPeersIpa[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// What the pages show, through the interpreter and each font's glyphs.
class TGlyphSet : public pq::TContentProcessor {
public:
    // The analyst is held by reference and the quarrier gets the address of its objects, so the
    // analyst must outlive this set.
    explicit TGlyphSet(pq::TPDFAnalyst& analyst) : FAnalyst(analyst), FQuarrier(&analyst.Objects()) {}
    void BeginPage(int32_t page) override { FPage = page; }
    // Cuts the string into codes as the font's encoding does and adds a key for each code. Seen is
    // a set, so a glyph drawn twice counts once, and order and position play no part in the
    // comparison.
    void ShowText(const pq::TFontRef& font, std::string_view bytes, int32_t mode) override {
        if (mode == 3 || mode == 7) return;  // mutool traces no invisible text
        // A first use leaves an empty entry, and the null Glyphs marks it as not yet loaded. Later
        // strings in the same font, on other pages too, reuse what was built.
        auto& loaded = FFonts[font.Key];
        if (!loaded.Glyphs) {
            const pq::TPDFObject dict =
                font.Dictionary ? *font.Dictionary : FAnalyst.Objects().ReadObjectValue(font.Key);
            // Names carry their leading slash, and substr(1) drops it because mutool prints none:
            // "/F1" is compared as "F1".
            const pq::TPDFObject& base = dict.Get("/BaseFont");
            // A Type 3 font without a name is traced by its resource name.
            loaded.Name = base.IsName() ? base.Text().substr(1) : font.Name.substr(1);
            loaded.Glyphs = std::make_unique<pq::TFontGlyphs>(FAnalyst.Objects(), FQuarrier, dict);
        }
        // The loop moves by the length NextCode returns, since a composite font may use codes of
        // several bytes. That length must be at least 1, or the loop would not end.
        for (size_t pos = 0; pos < bytes.size();) {
            uint32_t code = 0;
            const int32_t length = loaded.Glyphs->NextCode(bytes, pos, code);
            pos += static_cast<size_t>(length);
            const pq::TGlyphInfo info = loaded.Glyphs->Describe(code, length);
            // mutool names a glyph by the program's name when it has one,
            // else by index; a Type 3 glyph by its code, an unembedded one
            // by the name in the substitute it draws, a CID-keyed
            // program's by CID, as FreeType loads them.
            std::string glyph = loaded.Glyphs->Type3()             ? std::to_string(code)
                                : loaded.Glyphs->ProgramCidKeyed() ? std::to_string(info.Cid)
                                : loaded.Glyphs->Embedded()        ? loaded.Glyphs->ProgramGlyphName(info.Glyph)
                                                                   : info.Name;
            // A font program without glyph names gives an empty name; the index then stands in, as
            // it does in the trace.
            if (glyph.empty()) glyph = std::to_string(info.Glyph);
            Seen.emplace(FPage, loaded.Name, glyph);
        }
    }
    std::set<TGlyphKey> Seen;

private:
    struct TLoaded {
        std::string Name;
        std::unique_ptr<pq::TFontGlyphs> Glyphs;
    };
    pq::TPDFAnalyst& FAnalyst;
    pq::TPDFQuarrier FQuarrier;
    // Keyed by the font's key and not by its resource name, because /F1 may mean different fonts
    // on different pages.
    std::map<int32_t, TLoaded> FFonts;
    int32_t FPage = 0;
};

// Page and span lines set the current number and font, and the glyph lines after them are filed
// under both. One line is matched against one kind of tag, so this relies on mutool writing each
// tag on its own line. A failed run yields an empty set, which the test refuses.
std::set<TGlyphKey> MutoolGlyphs(const fs::path& file) {
    std::set<TGlyphKey> seen;
    std::istringstream trace(pqtest::Capture("mutool trace " + pqtest::Quote(file) + " 2>/dev/null"));
    // The raw strings need the "re" delimiter because the patterns themselves contain a bracket
    // followed by a quote, which would end a plain raw string.
    const std::regex page(R"re(<page number="(\d+)")re"), span(R"re(<span font="([^"]*)")re"),
        glyph(R"re(<g [^>]*glyph="([^"]*)")re");
    std::smatch m;
    int32_t number = 0;
    std::string font;
    for (std::string line; std::getline(trace, line);) {
        if (std::regex_search(line, m, page))
            number = std::stoi(m[1]);
        else if (std::regex_search(line, m, span))
            font = m[1];
        else if (std::regex_search(line, m, glyph))
            seen.emplace(number, font, m[1]);
    }
    return seen;
}

struct PeerProducer {
    const char* name;
    std::vector<std::string> tools;
    std::string command;  // writes raw.pdf
    const char* needsFile = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PeerProducer.
void PrintTo(const PeerProducer& p, std::ostream* os) { *os << p.name; }

class GlyphsAgainstMutool : public ::testing::TestWithParam<PeerProducer> {};

}  // namespace

TEST_P(GlyphsAgainstMutool, PagesFontsAndGlyphsAreTheSame) {
    const PeerProducer& p = GetParam();
    std::vector<std::string> tools = p.tools;
    // Every case needs mutool, whatever its producer, because it supplies the expected side.
    tools.push_back("mutool");
    for (const auto& tool : tools)
        if (!pqtest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    if (p.needsFile && !fs::exists(p.needsFile)) GTEST_SKIP() << p.needsFile << " is not installed";
    // The marker file is written just to learn where temporary files go; the case's name then
    // keeps the producers' folders apart.
    const fs::path dir =
        fs::path(pqtest::WriteTemp("peers-folder-mark", "")).parent_path() / ("peers-" + std::string(p.name));
    // A raw.pdf left by an earlier run would otherwise satisfy the check for the file below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::map<std::string, std::string> inputs = {
        {"latin.ps", kPeersLatin},
        {"truetype.ps", kPeersTrueType},
        {"japanese.ps", kPeersJapanese},
        {"doc.tex", kPeersLatex},
        {"cidfmap", std::string("/IPAGothic << /FileType /TrueType /Path (") + kPeersIpa +
                        ") /SubfontID 0 /CSI [(Japan1) 6] >> ;\n"}};
    for (const auto& [name, text] : inputs) std::ofstream(dir / name, std::ios::binary) << text;
    ASSERT_TRUE(pqtest::RunProducer(dir, p.command)) << p.command;
    const fs::path file = dir / "raw.pdf";
    ASSERT_TRUE(fs::exists(file));

    pq::TPDFAnalyst analyst;
    // The plain reading refuses versions above 1.4, and not all the commands below hold their
    // producer to that level.
    analyst.LoadFromFile(file.string(), {.WideReading = true});
    TGlyphSet ours(analyst);
    pq::TTextInterpreter interpreter(analyst.Objects(), ours);
    std::vector<int32_t> pages;
    std::vector<pq::TPDFPageTree::TPageResourcesAt> at;
    analyst.Pages().GetPageList(&pages, nullptr, &at);
    // mutool counts pages from 1, so pages[0] runs as page 1; at[i] holds the resources for
    // pages[i].
    for (size_t i = 0; i < pages.size(); ++i) interpreter.RunPage(static_cast<int32_t>(i + 1), pages[i], at[i], true);
    const std::set<TGlyphKey> theirs = MutoolGlyphs(file);
    // Two empty sets would compare equal, so a trace that gave nothing must fail here.
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours.Seen, theirs);
}

INSTANTIATE_TEST_SUITE_P(
    Debian, GlyphsAgainstMutool,
    ::testing::Values(
        PeerProducer{"ghostscript", {"ps2pdf"}, "ps2pdf -dCompatibilityLevel=1.4 latin.ps raw.pdf"},
        PeerProducer{"ghostscript_embedded",
                     {"ps2pdf"},
                     "ps2pdf -dCompatibilityLevel=1.4 -dEmbedAllFonts=true -dSubsetFonts=true latin.ps raw.pdf"},
        PeerProducer{"cairo", {"ps2pdf", "pdftocairo"}, "ps2pdf latin.ps gs.pdf && pdftocairo -pdf gs.pdf raw.pdf"},
        PeerProducer{"ghostscript_truetype",
                     {"gs"},
                     "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sFONTPATH=/usr/share/fonts/truetype/dejavu "
                     "-sOutputFile=raw.pdf truetype.ps",
                     "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        PeerProducer{"cairo_truetype",
                     {"gs", "pdftocairo"},
                     "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sFONTPATH=/usr/share/fonts/truetype/dejavu "
                     "-sOutputFile=gs.pdf truetype.ps && pdftocairo -pdf gs.pdf raw.pdf",
                     "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        PeerProducer{"cairo_composite",
                     {"gs", "pdftocairo"},
                     "gs -q -dNOPAUSE -dBATCH -sCIDFMAP=cidfmap -sDEVICE=pdfwrite -sOutputFile=gs.pdf japanese.ps && "
                     "pdftocairo -pdf gs.pdf raw.pdf",
                     kPeersIpa},
        PeerProducer{"pdflatex", {"pdflatex"}, "pdflatex -interaction=batchmode doc.tex && mv doc.pdf raw.pdf"},
        PeerProducer{"lualatex", {"lualatex"}, "lualatex -interaction=batchmode doc.tex && mv doc.pdf raw.pdf"}),
    [](const ::testing::TestParamInfo<PeerProducer>& info) { return std::string(info.param.name); });
