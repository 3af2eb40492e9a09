// Damaged twins of files written by real producers: the damage of hand
// edits, careless concatenation and text-mode transfers, done by the test
// to a sound file. Each twin lists as its original does, with a note on
// standard error, and pdffonts names the same font objects.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "CliTestKit.h"
#include "ToolKit.h"

using namespace clitest;

using namespace pqtest;

namespace {

// The object numbers of our list (",7 x R," in the CSV).
std::set<int> CsvObjects(const std::string& csv) {
    std::set<int> objects;
    for (size_t at = csv.find(" x R,"); at != std::string::npos; at = csv.find(" x R,", at + 1)) {
        size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(csv[start - 1]))) --start;
        if (start < at && start > 0 && csv[start - 1] == ',') objects.insert(std::stoi(csv.substr(start, at - start)));
    }
    return objects;
}

size_t LastTable(const std::string& pdf) { return pdf.rfind("\nxref") + 1; }

struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> apply;
    bool rebuilt;  // false: the table reads and one entry is corrected
    // A table to damage, or data a text-mode transfer may change without
    // breaking compressed objects: the classic files only.
    bool needsTable = false;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"startxref_off_by_seven",
         [](const std::string& pdf) {
             const size_t at = pdf.rfind("startxref") + 10;
             const long offset = std::stol(pdf.substr(at));
             return pdf.substr(0, at) + std::to_string(offset + 7) + "\n%%EOF\n";
         },
         true},
        {"offsets_shifted_by_an_edit",
         [](const std::string& pdf) {
             const size_t line = pdf.find('\n') + 1;
             return pdf.substr(0, line) + "% edited by hand\n" + pdf.substr(line);
         },
         true},
        {"table_cut_short",
         [](const std::string& pdf) {
             const size_t table = LastTable(pdf);
             const size_t trailer = pdf.find("trailer", table);
             const size_t half = table + (trailer - table) / 2;
             return pdf.substr(0, pdf.find('\n', half) + 1) + pdf.substr(trailer);
         },
         true, true},
        {"prev_into_nowhere",
         [](const std::string& pdf) {
             const size_t open = pdf.find("<<", pdf.rfind("trailer")) + 2;
             return pdf.substr(0, open) + " /Prev 99999999 " + pdf.substr(open);
         },
         true, true},
        {"line_ends_changed",
         [](const std::string& pdf) {
             std::string out;
             for (const char c : pdf) {
                 if (c == '\n') out += '\r';
                 out += c;
             }
             return out;
         },
         true, true},
        {"one_entry_points_elsewhere",
         [](const std::string& pdf) {
             // The catalog's entry gets the offset of the entry after it.
             const size_t root = pdf.find("/Root ", pdf.rfind("trailer")) + 6;
             const size_t first = pdf.find('\n', pdf.find('\n', LastTable(pdf)) + 1) + 1;
             const size_t entry = first + std::stoul(pdf.substr(root)) * 20;
             std::string out = pdf;
             out.replace(entry, 10, pdf.substr(entry + 20, 10));
             return out;
         },
         false, true},
    };
    return damages;
}

struct TwinProducer {
    const char* name;
    std::string tool;
    std::string command;  // writes raw.pdf
    const char* qpdfArgs;
};

void PrintTo(const TwinProducer& p, std::ostream* os) { *os << p.name; }

const char kLatex[] = R"(\documentclass{article}
\begin{document}
Plain \textbf{bold} \texttt{mono} $x^2$
\end{document}
)";

const char kPostScript[] = R"(%!PS
/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Hello world) show
/Courier findfont 10 scalefont setfont 72 680 moveto (mono) show
showpage
)";

const std::vector<TwinProducer> kProducers = {
    {"pdflatex_classic", "pdflatex", "pdflatex -interaction=batchmode doc.tex && mv doc.pdf raw.pdf",
     "--object-streams=disable --force-version=1.4"},
    {"ghostscript_classic", "gs", "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=raw.pdf doc.ps",
     "--object-streams=disable --force-version=1.4"},
    {"pdflatex_object_streams", "pdflatex", "pdflatex -interaction=batchmode doc.tex && mv doc.pdf raw.pdf",
     "--object-streams=generate"},
};

class RepairedTwins : public ::testing::TestWithParam<std::tuple<TwinProducer, Damage>> {};

}  // namespace

TEST_P(RepairedTwins, ListLikeTheSoundFileAndAgreeWithPdffonts) {
    const auto& [producer, damage] = GetParam();
    for (const auto& tool : {producer.tool, std::string("qpdf"), std::string("pdffonts")})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    dir.Write("doc.tex", kLatex);
    dir.Write("doc.ps", kPostScript);
    const std::string cd = "cd " + Quote(dir.Path()) + " && ";
    ASSERT_TRUE(RunProducer(dir.Path(), producer.command));
    std::system((cd + "qpdf " + producer.qpdfArgs + " raw.pdf sound.pdf >/dev/null 2>&1").c_str());
    const std::string sound = dir / "sound.pdf";
    ASSERT_TRUE(fs::exists(sound));
    if (damage.needsTable && ReadFile(sound).find("\ntrailer") == std::string::npos)
        GTEST_SKIP() << "no table to damage";
    const std::string twin = dir.Write("twin.pdf", damage.apply(ReadFile(sound)));

    const auto original = Cli({"list", "--format", "csv", sound});
    ASSERT_EQ(original.status, pqcli::kExitOk) << original.err;
    const auto repaired = Cli({"list", "--format", "csv", twin});
    EXPECT_EQ(repaired.status, pqcli::kExitOk) << repaired.err;
    EXPECT_EQ(repaired.out, original.out);
    EXPECT_EQ(repaired.err, damage.rebuilt ? twin + ": rebuilt cross-reference\n" : "");

    // pdffonts names the same font objects in the sound file and repairs
    // the classic twins too (it gives up on the twins with object streams).
    const std::set<int> listed = CsvObjects(repaired.out);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(PdffontsObjects(sound), listed);
    if (ReadFile(sound).find("\ntrailer") != std::string::npos) {
        EXPECT_EQ(PdffontsObjects(twin), listed);
    }

    const auto info = Cli({"info", twin});
    EXPECT_EQ(info.out.find("xref-rebuilt: yes\n") != std::string::npos, damage.rebuilt) << info.out;
    const auto json = Cli({"info", "--format", "json", twin});
    EXPECT_EQ(json.out.find("\"xref_rebuilt\": true") != std::string::npos, damage.rebuilt) << json.out;

    // --strict refuses a table it would have to rebuild.
    if (damage.rebuilt) {
        EXPECT_EQ(Cli({"list", "--strict", twin}).status, pqcli::kExitFailed);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, RepairedTwins,
                         ::testing::Combine(::testing::ValuesIn(kProducers), ::testing::ValuesIn(Damages())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A sound file keeps its facts as they were: no note, no new key.
TEST(CliRepair, SoundFilesSayNothingNew) {
    TempDir dir;
    const std::string file = dir.Write("sound.pdf", TwoPages());
    const auto list = Cli({"list", file});
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(Cli({"info", file}).out.find("rebuilt"), std::string::npos);
    EXPECT_EQ(Cli({"info", "--format", "json", file}).out.find("rebuilt"), std::string::npos);
}

// What the scan cannot rebuild keeps the reader's own message.
TEST(CliRepair, UnrebuildableFilesKeepTheirMessage) {
    TempDir dir;
    // Objects but no trailer naming a catalog anywhere.
    const std::string noRoot =
        dir.Write("noroot.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\nstartxref\n9\n%%EOF\n");
    const auto r = Cli({"list", noRoot});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    EXPECT_NE(r.err.find("相互参照テーブルの位置が不正です。"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("rebuilt"), std::string::npos);
    EXPECT_EQ(r.err, Cli({"list", "--strict", noRoot}).err);
}

namespace {

// The AES-256 dictionary qpdf wrote with empty passwords.
const char kAes256[] =
    "/Filter /Standard /Length 256 /O "
    "<7b392ec73f01c4c724cc446afb4e5a0cb1c0c67477661ceb74204e1ad067f390036fed56ebce20c6d0750430566c140f> /OE "
    "<9f33bb2e2ebd914784f4b0e7d262c553f8045ea48fcbfabb21a1fde7c5f052c6> /P -4 /Perms "
    "<251c96b3d41b4c281980a210dd891092> /R 6 /StmF /StdCF /StrF /StdCF /U "
    "<65faca12d1d076057733c44be3ffe18e473b92178f30454e1d44ea3375cb4e4acb14bf8a368f33431a6ac1b299fef3e0> /UE "
    "<df48c1708aa9ecc4e202742ef8bc60a212646901724a1b71a1c48e1c95270a7c> /V 5";

std::string ReplaceOnce(std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

const char kPage[] =
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 20 0 R /F2 21 0 "
    "R >> >> >>";
const char kFont20[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const char kFont21[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";

// A page with fonts 20 (in the file) and 21 (in object stream 10, beside
// an object 5 nothing uses), an unused object 4, behind an uncompressed
// cross-reference stream.
// With form, the cross-reference stream is written so instead.
std::string ModernPage(const std::string& objStmDict = "", bool secondStream = false,
                       const pqtest::PdfBuilder::XrefStreamForm* form = nullptr) {
    pqtest::PdfBuilder b("1.5");
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, kPage)
        .Obj(20, kFont20)
        .Obj(4, "(unused)")
        .ObjStm(10, {{21, kFont21}, {5, "<< /Unused true >>"}}, objStmDict);
    if (secondStream) b.ObjStm(12, {{6, "<< >>"}}, "/Extends 10 0 R");
    pqtest::PdfBuilder::XrefStreamForm raw;
    raw.Flate = false;
    raw.Predictor = 0;
    raw.Widths = "1 8 2";
    return b.XrefStream(11, "/Root 1 0 R", form ? *form : raw).Build();
}

// The cross-reference stream, the last object, with another /Length.
std::string WithXrefLength(std::string pdf, const std::string& length) {
    const size_t at = pdf.rfind("/Length ") + 8;
    return pdf.replace(at, pdf.find(' ', at) - at, length);
}

}  // namespace

// Structures of real files that used to be refused, each listed as the
// peers list it: pdffonts names the same font objects, and qpdf --check
// finds the file sound where it applies.
TEST(CliRepair, OddStructuresListTheFontsThePeersFind) {
    for (const char* tool : {"pdffonts", "qpdf"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    const std::string sound = TwoPages();
    const std::string modern = ModernPage();
    const std::string encrypted = pqtest::PdfBuilder()
                                      .Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                      .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                                      .Obj(3, kPage)
                                      .Obj(20, kFont20)
                                      .Obj(21, kFont21)
                                      .Obj(7, "<< /StdCF 8 0 R >>")
                                      .Obj(8, "<< /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >>")
                                      .Obj(9, std::string("<< /CF 7 0 R ") + kAes256 + " >>")
                                      .Xref("/Root 1 0 R /Encrypt 9 0 R /ID [<00112233445566778899aabbccddeeff><00>]")
                                      .Build();
    // A stray token in the trailer: qpdf reads it as null, pdffonts passes
    // over it, and the classic reading's scan of the trailer did too.
    auto trailer = [&sound](const std::string& keys) { return ReplaceOnce(sound, "/Root 1 0 R", keys); };
    std::string dozen;
    for (int i = 0; i < 12; ++i) dozen += "11 0 R ";
    struct Case {
        const char* name;
        std::string pdf;
        bool qpdfCheck;            // qpdf --check passes
        bool strictLists = false;  // --strict lists the same fonts
    } cases[] = {
        {"trailer with a stray {", trailer("/Root 1 0 R /Something {"), false, true},
        {"trailer with a stray }", trailer("/Root 1 0 R /Something }"), false, true},
        {"trailer with a stray )", trailer("/Root 1 0 R /Something )"), false, true},
        {"trailer with a word before a key", trailer("x /Root 1 0 R"), false, true},
        {"trailer with an unbalanced ]", trailer("] /Root 1 0 R"), false, true},
        {"minor version past the newest", ReplaceOnce(sound, "%PDF-1.4", "%PDF-2.9"), false},
        {"junk with an object header after %%EOF", sound + "\n1 0 obj\n\x01 junk", false},
        {"xref stream file with junk after %%EOF", modern + "\n1 0 obj\n\x01 junk", false},
        {"no %%EOF", sound.substr(0, sound.rfind("%%EOF")), false},
        {"Kids naming a page a dozen times", ReplaceOnce(sound, "[10 0 R 11 0 R]", "[10 0 R " + dozen + "]"), false},
        {"encryption dictionary in parts", encrypted, true},
        {"encryption dictionary with a letter in a hex string", ReplaceOnce(encrypted, "<7b392e", "<7b3 92eQ"), false},
        {"junk before the header", std::string(700, '#') + "\n" + sound, false},
        {"unused entry offset 2^40",
         ReplaceOnce(modern, XrefStreamRow(1, static_cast<int64_t>(modern.find("\n4 0 obj") + 1), 0),
                     XrefStreamRow(1, int64_t{1} << 40, 0)),
         false},
        {"unused entry in object stream 2^31-1",
         ReplaceOnce(modern, XrefStreamRow(2, 10, 1), XrefStreamRow(2, 0x7FFFFFFF, 1)), false},
        {"unused entry in object stream 2^40",
         ReplaceOnce(modern, XrefStreamRow(2, 10, 1), XrefStreamRow(2, int64_t{1} << 40, 1)), false},
        {"xref stream Length 3", WithXrefLength(modern, "3"), false},
        {"xref stream Length 999999", WithXrefLength(modern, "999999"), false},
        {"Extends loop", ModernPage("/Extends 12 0 R", true), true},
        {"Extends itself", ModernPage("/Extends 10 0 R"), true},
        {"Extends to nothing", ModernPage("/Extends 99 0 R"), true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("odd.pdf", c.pdf);
        const auto list = Cli({"list", "--format", "csv", file});
        ASSERT_EQ(list.status, pqcli::kExitOk) << list.err;
        const std::set<int> listed = CsvObjects(list.out);
        EXPECT_FALSE(listed.empty());
        EXPECT_EQ(PdffontsObjects(file), listed);
        if (c.qpdfCheck) {
            EXPECT_TRUE(RunQuietly("qpdf --check " + Quote(file)));
        }
        if (c.strictLists) {
            EXPECT_EQ(Cli({"list", "--strict", "--format", "csv", file}).out, list.out);
        }
    }
    // The same damage in the user password's hash fails the password check
    // in both readers.
    const std::string badHash = dir.Write("badhash.pdf", ReplaceOnce(encrypted, "<65faca", "<65f.aca"));
    const auto refused = Cli({"list", badHash});
    EXPECT_EQ(refused.status, pqcli::kExitEncrypted);
    EXPECT_NE(refused.err.find("--password-file"), std::string::npos) << refused.err;
    EXPECT_TRUE(PdffontsObjects(badHash).empty());
}

// A page named more than once in the tree is a page at each mention for
// every peer: qpdf counts it so, and pdffonts -f N -l N finds its fonts on
// each of those pages. Listing it once moved every later page's number.
TEST(CliRepair, PagesNamedAgainAreNumberedAsThePeersNumberThem) {
    for (const char* tool : {"pdffonts", "qpdf"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    auto tree = [](const std::string& kids, int count) {
        return pqtest::PdfBuilder()
            .Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids " + kids + " /Count " + std::to_string(count) + " >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 10 0 R >> >> >>")
            .Obj(4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F2 11 0 R >> >> >>")
            .Obj(5, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 3 0 R] >>")
            .Obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
            .Obj(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")
            .Xref("/Root 1 0 R")
            .Build();
    };
    // pdffonts refuses a /Count beyond the file's objects.
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += "4 0 R ";
    const struct {
        const char* name;
        std::string pdf;
    } cases[] = {
        {"page named twice", tree("[3 0 R 3 0 R 4 0 R]", 3)},
        {"node named twice", tree("[5 0 R 3 0 R 5 0 R]", 5)},
        {"page named eight times", tree("[3 0 R " + eight + "]", 9)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("kids.pdf", c.pdf);
        const auto list = Cli({"list", "--format", "tsv", file});
        ASSERT_EQ(list.status, pqcli::kExitOk) << list.err;
        std::map<int, std::set<int>> ours;
        std::istringstream rows(list.out);
        for (std::string row; std::getline(rows, row);) {
            const size_t tab = row.find('\t');
            const size_t object = row.find(" x R");
            if (tab == std::string::npos || object == std::string::npos) continue;
            const size_t start = row.rfind('\t', object) + 1;
            ours[std::stoi(row.substr(0, tab))].insert(std::stoi(row.substr(start, object - start)));
        }
        const auto pages = CaptureOnSuccess("qpdf --show-npages " + Quote(file));
        ASSERT_TRUE(pages);
        ASSERT_EQ(std::to_string(ours.size()) + "\n", *pages);
        for (const auto& [page, objects] : ours) {
            const std::string range = std::to_string(page);
            EXPECT_EQ(PdffontsObjects(file, "-f " + range + " -l " + range + " "), objects) << "page " << page;
        }
    }
}

// Damaged or loosely written streams of the modern forms: what can be read
// is read, as the peers read it. A font in an object stream that does not
// read is listed as a font that cannot be analysed, where pdffonts leaves
// it out; where pdffonts reads nothing at all, the sound twin tells the
// fonts the rebuild must find.
TEST(CliRepair, DamagedModernStreamsListWhatThePeersRead) {
    if (!HaveTool("pdffonts")) GTEST_SKIP() << "pdffonts is not installed";
    const std::string modern = ModernPage();
    auto xref = [](const std::string& flate, const std::string& text) {
        pqtest::PdfBuilder::XrefStreamForm form;
        form.FlateName = flate;
        form.TextFilter = text;
        return ModernPage("", false, &form);
    };
    // The object stream's header: "21 0 5 n".
    const std::string pairs = "21 0 5 " + std::to_string(std::string(kFont21).size() + 1) + " ";
    const std::string deflated = xref("/FlateDecode", "");
    const size_t data = deflated.find("stream\n", deflated.rfind("/Type /XRef")) + 7;
    struct Case {
        const char* name;
        std::string pdf;
        std::set<int> unread;  // listed as fonts that cannot be analysed
        bool peerOnTwin;       // pdffonts reads the sound twin only
    } cases[] = {
        {"xref stream under /Fl", xref("/Fl", ""), {}, false},
        {"xref stream under /AHx /Fl", xref("/Fl", "/AHx"), {}, false},
        {"xref stream under /A85 /Fl", xref("/Fl", "/A85"), {}, false},
        {"xref stream Index past Size", ReplaceOnce(modern, "/Size 22", "/Size 6"), {}, false},
        {"object stream header pair that is no pair",
         ReplaceOnce(modern, pairs, "21 0 x" + pairs.substr(6)),
         {21},
         false},
        {"object stream offset past its data",
         ReplaceOnce(modern, pairs, "21 0 5 " + std::string(pairs.size() - 8, '9') + " "),
         {},
         false},
        {"object stream holding another number", ReplaceOnce(modern, pairs, "27 0" + pairs.substr(4)), {21}, false},
        {"xref stream data that does not inflate",
         deflated.substr(0, data) + "xx" + deflated.substr(data + 2),
         {},
         true},
    };
    TempDir dir;
    const std::set<int> sound = PdffontsObjects(dir.Write("sound.pdf", modern));
    ASSERT_EQ(sound, (std::set<int>{20, 21}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("damaged.pdf", c.pdf);
        const auto list = Cli({"list", "--format", "csv", file});
        EXPECT_EQ(list.status, pqcli::kExitOk) << list.err;
        std::set<int> read;
        for (const int n : CsvObjects(list.out))
            if (!c.unread.count(n)) read.insert(n);
        EXPECT_EQ(read.size() + c.unread.size(), CsvObjects(list.out).size());
        EXPECT_EQ(c.peerOnTwin ? sound : PdffontsObjects(file), read);
    }
}

// Junk before the header: info tells where the header stands and that the
// table counted from it; --strict refuses the file as before.
TEST(CliRepair, InfoTellsOfBytesBeforeTheHeader) {
    TempDir dir;
    const std::string file = dir.Write("junk.pdf", std::string(37, '#') + "\n" + TwoPages());
    const auto text = Cli({"info", file});
    EXPECT_NE(text.out.find("header-offset: 38\noffsets-from-header: yes\n"), std::string::npos) << text.out;
    const auto json = Cli({"info", "--format", "json", file});
    EXPECT_NE(json.out.find("\"header_offset\": 38"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"offsets_from_header\": true"), std::string::npos) << json.out;
    EXPECT_EQ(Cli({"list", "--strict", file}).status, pqcli::kExitFailed);
    // A file without any header says so.
    const std::string sound = TwoPages();
    const std::string headless = dir.Write("headless.pdf", sound.substr(sound.find('\n') + 1));
    EXPECT_NE(Cli({"info", headless}).out.find("xref-rebuilt: yes\nheader-offset: none\n"), std::string::npos);
}
