// The listing and the font decoder on files written by real producers,
// made at test time and compared with what poppler's pdffonts reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "FontListing.h"
#include "ToolKit.h"
#include "fonts/FontProgram.h"
#include "syntax/Texts.h"

using namespace pq;
namespace fs = std::filesystem;

using namespace pqtest;

namespace {

// Two pages: a standard font on both, a bold one and a Type 3 font drawn
// from a procedure on the first, a monospaced one on the second.
const char kPostScript[] = R"(%!PS
/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Hello world) show
/Helvetica-Bold findfont 14 scalefont setfont 72 680 moveto (Bold text) show
/Box << /FontType 3 /FontMatrix [.001 0 0 .001 0 0] /FontBBox [0 0 1000 1000]
  /Encoding 256 array dup 0 1 255 {/.notdef put dup} for pop dup 65 /A put
  /BuildChar {pop pop 1000 0 0 0 1000 1000 setcachedevice
    0 0 moveto 1000 0 lineto 1000 1000 lineto closepath fill} bind
>> definefont pop
/Box findfont 12 scalefont setfont 72 650 moveto (AAA) show
showpage
/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Second page) show
/Courier findfont 10 scalefont setfont 72 680 moveto (mono) show
showpage
)";

const char kManuscript[] = R"(.TL
A title
.PP
Plain text, \fBbold text\fP and \fIitalic text\fP.
.bp
.PP
A second page in \fBbold\fP.
)";

const char kPlainText[] = "Hello from a plain text file.\nSecond line.\n";

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kTrueTypeText[] = R"(%!PS
/DejaVuSans findfont 18 scalefont setfont 72 700 moveto (TrueType text) show
showpage
)";

// Japanese text in a CID-keyed font made from a TrueType file; ghostscript
// writes it as a simple font, cairo then as a composite one.
const char kIpaGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char kJapaneseText[] = R"(%!PS
/IPAGothic-90ms-RKSJ-H findfont 18 scalefont setfont 72 700 moveto <82A082A282A4> show
/Times-Roman findfont 12 scalefont setfont 72 650 moveto (Latin) show
showpage
)";

struct PdffontsRow {
    std::string name, type, encoding;
    bool emb = false, sub = false, uni = false;
    int32_t object = -1;
};

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Cuts each row at the column edges that the dashed line under the header
// shows: name, type, encoding, emb, sub, uni, object ID.
std::vector<PdffontsRow> ParsePdffonts(const std::string& text) {
    std::istringstream in(text);
    std::string line, dashes;
    std::getline(in, line);
    std::getline(in, dashes);
    std::vector<std::pair<size_t, size_t>> columns;
    for (size_t i = 0; i < dashes.size();) {
        const size_t end = dashes.find(' ', i);
        columns.emplace_back(i, (end == std::string::npos ? dashes.size() : end) - i);
        if (end == std::string::npos) break;
        i = end + 1;
    }
    std::vector<PdffontsRow> rows;
    if (columns.size() != 7) return rows;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        auto field = [&](int c) {
            const auto [start, width] = columns[static_cast<size_t>(c)];
            return start < line.size() ? Trim(line.substr(start, c == 6 ? std::string::npos : width)) : "";
        };
        PdffontsRow row;
        row.name = field(0);
        row.type = field(1);
        row.encoding = field(2);
        row.emb = field(3) == "yes";
        row.sub = field(4) == "yes";
        row.uni = field(5) == "yes";
        row.object = std::stoi(field(6));
        rows.push_back(row);
    }
    return rows;
}

std::string WithoutSubsetTag(const std::string& name) {
    if (name.size() > 7 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6; ++i)
            tag = tag && name[static_cast<size_t>(i)] >= 'A' && name[static_cast<size_t>(i)] <= 'Z';
        if (tag) return name.substr(7);
    }
    return name;
}

// Our font type text for a pdffonts type: the font dictionary's /Subtype.
std::string SubtypeOf(const std::string& pdffontsType) {
    if (pdffontsType.rfind("CID", 0) == 0) return "Type0";
    if (pdffontsType.rfind("Type 1", 0) == 0) return "Type1";  // Type 1, Type 1C, Type 1C (OT)
    if (pdffontsType == "Type 3") return "Type3";
    if (pdffontsType.rfind("TrueType", 0) == 0) return "TrueType";
    return pdffontsType;
}

// Our encoding text for a pdffonts encoding.
std::string EncodingOf(const PdffontsRow& row) {
    if (row.encoding == "WinAnsi" || row.encoding == "MacRoman" || row.encoding == "MacExpert")
        return row.encoding + "Encoding";
    if (row.encoding == "Custom") return kTextCustom;
    // No /Encoding entry: the font's own encoding.
    if (row.encoding == "Standard" || row.encoding == "Builtin") return row.emb ? kTextBuiltin : kTextStandard;
    return row.encoding;  // Identity-H and other CMap names
}

// Glyph counts by fontTools, a reader apart from the FreeType the program
// uses: every glyph of a TrueType or OpenType program, every charstring of
// a Type 1 or CFF one (a CID-keyed program's too).
const char kCountGlyphs[] = R"(import io, sys
d = open(sys.argv[1], 'rb').read()
if d[:4] in (b'\0\1\0\0', b'true', b'OTTO'):
    from fontTools.ttLib import TTFont
    print(len(TTFont(sys.argv[1]).getGlyphOrder()))
elif d[:2] in (b'%!', b'\x80\x01'):
    # A PDF may leave out the zeros and cleartomark that end a Type 1 font.
    if b'cleartomark' not in d:
        open(sys.argv[1], 'ab').write(b'\n' + (b'0' * 64 + b'\n') * 8 + b'cleartomark\n')
    from fontTools.t1Lib import T1Font
    f = T1Font(sys.argv[1]); f.parse(); print(len(f.font['CharStrings']))
else:
    from fontTools.cffLib import CFFFontSet
    c = CFFFontSet(); c.decompile(io.BytesIO(d), None); print(len(c[c.fontNames[0]].CharStrings))
)";

const char kSystemPython[] = "/usr/bin/python3";

bool HaveFontTools() {
    static const bool have = RunQuietly(std::string(kSystemPython) + " -c 'import fontTools'");
    return have;
}

// The descriptor key that names the program object, and for FontFile3 the
// stream's subtype, as qpdf shows the file: the kind the program declares.
std::string KindByQpdf(const std::string& path, int32_t program) {
    const std::string json = Capture("qpdf --json=1 --json-key=objects " + Quote(path) + " 2>/dev/null");
    const std::string target = "\": \"" + std::to_string(program) + " 0 R\"";
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        if (json.find("\"/" + std::string(key) + target) == std::string::npos) continue;
        if (key == std::string("FontFile")) return "Type1";
        if (key == std::string("FontFile2")) return "TrueType";
        const std::string dict =
            Capture("qpdf --show-object=" + std::to_string(program) + " " + Quote(path) + " 2>/dev/null");
        const size_t at = dict.find("/Subtype /");
        if (at == std::string::npos) return "?";
        const size_t from = at + 10;
        size_t to = from;
        while (to < dict.size() && (std::isalnum(static_cast<unsigned char>(dict[to])) || dict[to] == '_')) ++to;
        return to > from ? dict.substr(from, to - from) : "?";
    }
    return "?";
}

// The program facts of a producer's font against the peers: the kind qpdf
// shows, the glyph count fontTools finds, a whole and undamaged program;
// a compact one with its header's offset spoilt is reported.
void CheckProgramFacts(const fs::path& dir, const std::string& path, TPDFQuarrier& quarrier,
                       const TPDFFontResource& record) {
    TFontProgram program;
    const TFontProgramFacts facts = InspectFontProgram(quarrier, record, &program);
    EXPECT_EQ(facts.Error, TProgramError::None) << ProgramErrorName(facts.Error);
    EXPECT_FALSE(facts.Mismatch);
    EXPECT_EQ(ProgramKindName(facts.Declared), KindByQpdf(path, record.FFontFileID));
    if (HaveFontTools()) {
        const fs::path file = dir / ("program-" + std::to_string(record.FFontFileID));
        std::ofstream(file, std::ios::binary) << program.Data;
        std::ofstream(dir / "count.py") << kCountGlyphs;
        const std::string count =
            Capture(std::string(kSystemPython) + " " + Quote(dir / "count.py") + " " + Quote(file) + " 2>&1");
        EXPECT_EQ(std::to_string(facts.Glyphs) + "\n", count) << ProgramKindName(facts.Found);
    }
    if (facts.Found == TProgramKind::Type1C || facts.Found == TProgramKind::CIDFontType0C) {
        // The header's third byte is the offset of what follows it.
        std::string damaged = program.Data;
        damaged[2] = '\xF0';
        EXPECT_TRUE(InspectProgramData(damaged, facts.Declared, true).Bad());
    }
}

// A font object analysed on its own, as the listing does, against its
// pdffonts row: name, kind and whether embedded.
std::unique_ptr<TPDFFontResource> ExpectDecodesAsPdffontsRow(TPDFQuarrier& quarrier, const PdffontsRow& row) {
    auto record = quarrier.DecodeFont("/NoName", row.object);
    EXPECT_FALSE(record->FError);
    // pdffonts shows "[none]" for a font without a name; the listing
    // falls back on the resource name.
    EXPECT_EQ(record->FBaseFont, row.name == "[none]" ? "NoName" : WithoutSubsetTag(row.name));
    EXPECT_EQ(record->FFontType, SubtypeOf(row.type));
    // A Type 3 font's glyphs are always in the file, which pdffonts
    // calls embedded; here a font counts as embedded only when a
    // descriptor names a font program, and Type 3 fonts have none.
    if (row.type == "Type 3") {
        EXPECT_FALSE(record->FEmbedded);
    } else {
        EXPECT_EQ(record->FEmbedded, row.emb);
    }
    return record;
}

struct Producer {
    const char* name;
    std::vector<std::string> tools;
    // Writes raw.pdf in the folder given; the inputs lie beside it.
    std::string command;
    // A font file the command needs, if any.
    const char* needsFile = nullptr;
};

void PrintTo(const Producer& p, std::ostream* os) { *os << p.name; }

class Producers : public ::testing::TestWithParam<Producer> {
protected:
    void SetUp() override {
        const Producer& p = GetParam();
        std::vector<std::string> tools = p.tools;
        tools.insert(tools.end(), {"qpdf", "pdffonts"});
        for (const auto& tool : tools)
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        if (p.needsFile && !fs::exists(p.needsFile)) GTEST_SKIP() << p.needsFile << " is not installed";
        FDir = fs::temp_directory_path() / ("pq-producers-" + std::to_string(::getpid()) + "-" + p.name);
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        std::ofstream(FDir / "in.ps") << kPostScript;
        std::ofstream(FDir / "in.ms") << kManuscript;
        std::ofstream(FDir / "in.txt") << kPlainText;
        std::ofstream(FDir / "truetype.ps") << kTrueTypeText;
        std::ofstream(FDir / "japanese.ps") << kJapaneseText;
        std::ofstream(FDir / "cidfmap") << "/IPAGothic << /FileType /TrueType /Path (" << kIpaGothic
                                        << ") /SubfontID 0 /CSI [(Japan1) 6] >> ;\n";
        ASSERT_TRUE(RunProducer(FDir, p.command)) << p.command;
        // qpdf exits with 3 when it only warned; the file is written then.
        const int status = std::system(("qpdf --object-streams=disable --force-version=1.4 " + Quote(FDir / "raw.pdf") +
                                        " " + Quote(FDir / "out.pdf") + " >/dev/null 2>&1")
                                           .c_str());
        ASSERT_TRUE(fs::exists(FDir / "out.pdf")) << "qpdf status " << status;
        FPath = (FDir / "out.pdf").string();
    }
    void TearDown() override {
        if (!FDir.empty()) fs::remove_all(FDir);
    }

    fs::path FDir;
    std::string FPath;
};

TEST_P(Producers, FontsAgreeWithPdffonts) {
    const auto expected = ParsePdffonts(Capture("pdffonts " + Quote(FPath) + " 2>/dev/null"));
    ASSERT_FALSE(expected.empty()) << "pdffonts listed nothing";

    TPDFAnalyst analyst;
    analyst.LoadFromFile(FPath);

    // The listing run: every distinct font object pdffonts knows, no other.
    TPDFFontResourceList fonts;
    const TListingResult result = RunFontListing(analyst, fonts, {});
    ASSERT_FALSE(result.Failed) << result.Error;
    std::set<int32_t> listed;
    for (const auto& record : fonts.FList) listed.insert(record->FObjectNumber);
    std::set<int32_t> known;
    for (const auto& row : expected) known.insert(row.object);
    EXPECT_EQ(listed, known);
    EXPECT_EQ(result.Fonts, static_cast<int32_t>(known.size()));
    EXPECT_GE(result.Rows, result.Fonts);

    // Each font object analysed on its own, as the listing does.
    TPDFQuarrier quarrier(&analyst.Objects());
    for (const auto& row : expected) {
        SCOPED_TRACE(row.name + " object " + std::to_string(row.object));
        const auto record = ExpectDecodesAsPdffontsRow(quarrier, row);
        // For a TrueType font without /Encoding pdffonts names the encoding
        // it assumes (WinAnsi); here an embedded font without one shows
        // the built-in encoding.
        const bool hasEncoding =
            analyst.Objects().GetObjectStream(row.object)->Data().find("/Encoding") != std::string::npos;
        EXPECT_EQ(record->FEncoding, hasEncoding ? EncodingOf(row) : row.emb ? kTextBuiltin : kTextStandard);
        // Simple fonts get CMap text only from ToUnicode.
        if (record->FFontType != "Type0") {
            EXPECT_EQ(record->HasCMap(), row.uni);
        }
        // The subset flag is pdffonts' "sub" column, whatever the kind.
        EXPECT_EQ(record->FSubset, row.sub);
        if (record->FFontFileID != -1) {
            TMemoryStream program;
            quarrier.ExtractFontFile(program, record->FFontFileID);
            EXPECT_GT(program.Size(), 0);
            CheckProgramFacts(FDir, FPath, quarrier, *record);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Debian, Producers,
    ::testing::Values(Producer{"ghostscript", {"ps2pdf"}, "ps2pdf -dCompatibilityLevel=1.4 in.ps raw.pdf"},
                      Producer{"groff", {"groff"}, "groff -ms -Tpdf in.ms > raw.pdf"},
                      Producer{"cairo",
                               {"ps2pdf", "pdftocairo"},
                               "ps2pdf -dCompatibilityLevel=1.4 in.ps gs.pdf && pdftocairo -pdf gs.pdf raw.pdf"},
                      Producer{"ghostscript_truetype",
                               {"gs"},
                               std::string("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 "
                                           "-sFONTPATH=") +
                                   fs::path(kDejaVu).parent_path().string() + " -sOutputFile=raw.pdf truetype.ps",
                               kDejaVu},
                      Producer{"cairo_composite",
                               {"gs", "pdftocairo"},
                               "gs -q -dNOPAUSE -dBATCH -sCIDFMAP=cidfmap -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 "
                               "-sOutputFile=gs.pdf japanese.ps && pdftocairo -pdf gs.pdf raw.pdf",
                               kIpaGothic},
                      Producer{"enscript",
                               {"enscript", "ps2pdf"},
                               "enscript -q -o text.ps in.txt && ps2pdf -dCompatibilityLevel=1.4 text.ps raw.pdf"}),
    [](const ::testing::TestParamInfo<Producer>& info) { return std::string(info.param.name); });

}  // namespace

// --- The same documents as PDF 1.5 and later ---------------------------------

namespace {

std::vector<TFontRowTexts> ListingRows(const std::string& path, bool wide) {
    TPDFAnalyst analyst;
    analyst.LoadFromFile(path, {.WideReading = wide});
    TPDFFontResourceList fonts;
    std::vector<TFontRowTexts> rows;
    TListingCallbacks callbacks;
    callbacks.OnRow = [&](int32_t page, const TPDFFontResource& record) {
        rows.push_back(FontRowTexts(page, record));
        rows.back()[6].clear();  // object numbers differ between rewrites
    };
    const TListingResult result = RunFontListing(analyst, fonts, callbacks);
    EXPECT_FALSE(result.Failed) << result.Error;
    return rows;
}

// A document for the producers whose default output is PDF 1.5 or later.
const char kLatex[] = R"(\documentclass{article}
\begin{document}
Hello \textbf{bold} and \emph{italic} $x^2+y$.
\newpage
A second page in \texttt{mono}.
\end{document}
)";

// The number after key in an object's text, or -1.
int32_t ReferenceAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + " ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
}

// A modern file against its 1.4 twin and against pdffonts and qpdf.
void CheckModernFile(const fs::path& modern, const std::string& twin, bool sameOrder, bool objectStreams) {
    SCOPED_TRACE(modern.filename().string());
    auto expectedRows = ListingRows(twin, false);
    auto rows = ListingRows(modern.string(), true);
    if (!sameOrder) {
        // A producer and qpdf may write a resource dictionary's keys in
        // different orders; the rows of a page follow that order.
        std::sort(expectedRows.begin(), expectedRows.end());
        std::sort(rows.begin(), rows.end());
    }
    EXPECT_EQ(rows, expectedRows);

    const auto expected = ParsePdffonts(Capture("pdffonts " + Quote(modern) + " 2>/dev/null"));
    ASSERT_FALSE(expected.empty());
    TPDFAnalyst analyst;
    analyst.LoadFromFile(modern.string(), {.WideReading = true});
    if (objectStreams) {
        EXPECT_GT(analyst.Objects().ObjectStreamCount(), 0);
    }
    TPDFFontResourceList fonts;
    ASSERT_FALSE(RunFontListing(analyst, fonts, {}).Failed);
    std::set<int32_t> listed, known;
    for (const auto& record : fonts.FList) listed.insert(record->FObjectNumber);
    for (const auto& row : expected) known.insert(row.object);
    EXPECT_EQ(listed, known);

    TPDFQuarrier quarrier(&analyst.Objects());
    for (const auto& row : expected) {
        SCOPED_TRACE(row.name + " object " + std::to_string(row.object));
        const auto record = ExpectDecodesAsPdffontsRow(quarrier, row);
        auto decodedByQpdf = [&](int32_t n) {
            return Capture("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " + Quote(modern) +
                           " 2>/dev/null");
        };
        if (record->FFontFileID != -1) {
            TMemoryStream program;
            quarrier.ExtractFontFile(program, record->FFontFileID);
            EXPECT_EQ(program.Data(), decodedByQpdf(record->FFontFileID));
        }
        const int32_t toUnicode = ReferenceAfter(analyst.Objects().GetObjectStream(row.object)->Data(), "/ToUnicode");
        if (record->FFontType != "Type0" && toUnicode != -1 && record->FCMap) {
            EXPECT_EQ(record->FCMap->Data(), "\n\n" + decodedByQpdf(toUnicode));
        }
    }
}

}  // namespace

// qpdf's object-stream rewrites of each producer's file, plain and
// linearized, and the producer's own file, list like the 1.4 twin.
TEST_P(Producers, ModernFormsListLikeThe14Twin) {
    for (const char* options : {"--object-streams=generate", "--object-streams=generate --linearize"}) {
        const fs::path modern =
            FDir / (std::string(options).find("linearize") != std::string::npos ? "lin.pdf" : "gen.pdf");
        std::system(
            ("qpdf " + std::string(options) + " " + Quote(FDir / "raw.pdf") + " " + Quote(modern) + " >/dev/null 2>&1")
                .c_str());
        ASSERT_TRUE(fs::exists(modern)) << options;
        CheckModernFile(modern, FPath, false, true);
    }
    CheckModernFile(FDir / "raw.pdf", FPath, false, false);
}

INSTANTIATE_TEST_SUITE_P(
    Modern, Producers,
    ::testing::Values(Producer{"pdflatex",
                               {"pdflatex"},
                               std::string("printf '%s' '") + kLatex +
                                   "' > doc.tex && pdflatex -interaction=batchmode doc.tex && "
                                   "mv doc.pdf raw.pdf"},
                      Producer{"lualatex",
                               {"lualatex"},
                               std::string("printf '%s' '") + kLatex +
                                   "' > doc.tex && lualatex -interaction=batchmode doc.tex && "
                                   "mv doc.pdf raw.pdf"},
                      Producer{"ghostscript17", {"ps2pdf"}, "ps2pdf -dCompatibilityLevel=1.7 in.ps raw.pdf"},
                      Producer{"ghostscript17_japanese",
                               {"gs"},
                               "gs -q -dNOPAUSE -dBATCH -sCIDFMAP=cidfmap -sDEVICE=pdfwrite -dCompatibilityLevel=1.7 "
                               "-sOutputFile=raw.pdf japanese.ps",
                               kIpaGothic},
                      Producer{"cairo15",
                               {"ps2pdf", "pdftocairo"},
                               "ps2pdf -dCompatibilityLevel=1.7 in.ps gs.pdf && pdftocairo -pdf gs.pdf raw.pdf"}),
    [](const ::testing::TestParamInfo<Producer>& info) { return std::string(info.param.name); });

// --- Every stream of a font against qpdf's decoding ------------------------------

namespace {

// The font programs and CMap streams of every font the listing finds in
// file, in the classic and the wider reading (where the classic one opens
// it), decoded as qpdf decodes them. A stream qpdf decodes without a word
// of warning is whole, never partial, and a program that FreeType opens in
// qpdf's decoding passes the program check in ours. Returns the number of
// streams compared (none for a file of unembedded fonts alone).
int32_t CompareFontStreamsWithQpdf(const fs::path& file) {
    SCOPED_TRACE(file.filename().string());
    std::map<int32_t, std::optional<std::string>> byQpdf;
    auto decodedByQpdf = [&](int32_t n) -> const std::optional<std::string>& {
        auto found = byQpdf.find(n);
        if (found == byQpdf.end())
            found = byQpdf
                        .emplace(n, CaptureOnSuccess("qpdf --show-object=" + std::to_string(n) +
                                                     " --filtered-stream-data " + Quote(file) + " 2>/dev/null"))
                        .first;
        return found->second;
    };
    int32_t compared = 0;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wider reading" : "classic reading");
        TPDFAnalyst analyst;
        try {
            analyst.LoadFromFile(file.string(), {.WideReading = wide});
        } catch (const std::exception& e) {
            // Only the classic reading refuses, and only what it never read.
            EXPECT_FALSE(wide) << e.what();
            EXPECT_GT(Capture("head -c 8 " + Quote(file)), "%PDF-1.4");
            continue;
        }
        TPDFFontResourceList fonts;
        EXPECT_FALSE(RunFontListing(analyst, fonts, {}).Failed);
        TPDFQuarrier quarrier(&analyst.Objects());
        std::set<int32_t> seen;
        for (const auto& record : fonts.FList) {
            if (IsDirectResource(record->FObjectNumber) || !seen.insert(record->FObjectNumber).second) continue;
            SCOPED_TRACE("font object " + std::to_string(record->FObjectNumber));
            if (record->FFontFileID != -1) {
                if (const auto& expected = decodedByQpdf(record->FFontFileID)) {
                    TMemoryStream program;
                    TFontFileInfo info;
                    quarrier.ExtractFontFile(program, record->FFontFileID, &info);
                    EXPECT_TRUE(program.Data() == *expected) << program.Size() << " " << expected->size();
                    EXPECT_TRUE(info.Whole);
                    const TFontProgramFacts facts = InspectFontProgram(quarrier, *record);
                    if (!InspectProgramData(*expected, facts.Declared, true).Bad()) {
                        EXPECT_FALSE(facts.Bad()) << ProgramErrorName(facts.Error);
                    }
                    ++compared;
                }
            }
            // The CMap streams the font dictionary names.
            const std::string text = analyst.Objects().GetObjectStream(record->FObjectNumber)->Data();
            bool allDecoded = true;
            for (const char* key : {"/ToUnicode", "/Encoding"}) {
                const int32_t n = ReferenceAfter(text, key);
                if (n <= 0) continue;
                const std::string stream =
                    Capture("qpdf --show-object=" + std::to_string(n) + " " + Quote(file) + " 2>/dev/null");
                if (stream.rfind("Object is stream.", 0) != 0) continue;
                const auto& expected = decodedByQpdf(n);
                if (!expected) {
                    allDecoded = false;
                    continue;
                }
                TMemoryStream cmap;
                TFontFileInfo info;
                quarrier.ExtractFontFile(cmap, n, &info);
                EXPECT_TRUE(cmap.Data() == *expected) << key;
                EXPECT_TRUE(info.Whole) << key;
                ++compared;
            }
            if (allDecoded) {
                EXPECT_FALSE(record->FCMapPartial);
            }
        }
    }
    return compared;
}

// The file, and qpdf's object-stream twins of it, plain and linearized.
std::vector<fs::path> WithObjectStreamTwins(const fs::path& file, const fs::path& dir) {
    std::vector<fs::path> files = {file};
    for (const char* options : {"--object-streams=generate", "--object-streams=generate --linearize"}) {
        const bool linearized = std::string(options).find("linearize") != std::string::npos;
        const fs::path twin = dir / (file.stem().string() + (linearized ? "-lin" : "-gen") + ".pdf");
        std::system(
            ("qpdf " + std::string(options) + " " + Quote(file) + " " + Quote(twin) + " >/dev/null 2>&1").c_str());
        if (fs::exists(twin)) files.push_back(twin);
    }
    return files;
}

}  // namespace

TEST_P(Producers, EveryFontStreamDecodesAsQpdfDecodesIt) {
    for (const fs::path& file : WithObjectStreamTwins(FDir / "raw.pdf", FDir)) CompareFontStreamsWithQpdf(file);
    CompareFontStreamsWithQpdf(FPath);
}

// Debian's own documents, whose streams or their object-stream twins' end
// in a checksum byte 0x0A right before "endstream": LuaTeX 0.70 writes it
// so, and qpdf adds no line end to data that ends in one (xdvipdfmx's
// LMRoman10-Italic in lm-info.pdf); and dvipdfmx's output.
TEST(ProducersDocuments, EveryFontStreamDecodesAsQpdfDecodesIt) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const fs::path dir = fs::temp_directory_path() / ("pq-documents-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> documents;
    for (const char* path :
         {"/usr/share/doc/texlive-doc/fonts/amsfonts/cmmib57.pdf", "/usr/share/doc/texlive-doc/dvipdfmx/dvipdfmx.pdf"})
        if (fs::exists(path)) documents.emplace_back(path);
    if (HaveTool("latex") && HaveTool("dvipdfmx")) {
        std::ofstream(dir / "doc.tex") << kLatex;
        if (RunProducer(dir, "latex -interaction=batchmode doc.tex && dvipdfmx -q -o dvipdfmx.pdf doc.dvi"))
            documents.push_back(dir / "dvipdfmx.pdf");
    }
    if (documents.empty()) GTEST_SKIP() << "texlive-base and dvipdfmx are missing";
    for (const fs::path& document : documents)
        for (const fs::path& file : WithObjectStreamTwins(document, dir)) {
            EXPECT_GT(CompareFontStreamsWithQpdf(file), 0) << file;
        }
    fs::remove_all(dir);
}
