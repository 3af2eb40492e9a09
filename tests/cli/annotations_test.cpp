// Fonts that only annotations use: list --annotations adds them with a mark,
// check judges them unless told not to, and list without the flag stays as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "CliTestKit.h"
#include "ToolKit.h"

using namespace clitest;

using namespace pqtest;

namespace {

// Page 10 uses Times (100) itself. A check box (20) shows its states
// through a state dictionary, and a rollover state dictionary written as
// an object of its own (35) that names the same stream again; a text field
// (21) shows a form that draws a nested form. The AcroForm's default
// resources hold Helvetica (43).
std::string FormFields() {
    pqtest::PdfBuilder b;
    b.Obj(1,
          "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 21 0 R] /DA (/Helv 0 Tf 0 g) "
          "/DR << /Font << /Helv 43 0 R /ZaDb 40 0 R >> >> >> >>")
        .Obj(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>")
        .Obj(10,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> "
             "/Annots [20 0 R 21 0 R] >>")
        .Obj(20,
             "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c1) /MK << /CA (4) >> /AS /Off "
             "/AP << /N << /On 30 0 R /Off 31 0 R >> /D << /On 32 0 R /Off 31 0 R >> /R 35 0 R >> >>")
        .Obj(21, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t1) /DA (/Cour 10 Tf 0 g) /AP << /N 33 0 R >> >>")
        .StreamObj(30, "/BBox [0 0 10 10] /Resources << /Font << /ZaDb 40 0 R >> >>", "/ZaDb 8 Tf (4) Tj")
        .StreamObj(31, "/BBox [0 0 10 10]", "")
        .StreamObj(32, "/Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /ZaDb 40 0 R >> >>", "(4) Tj")
        .StreamObj(33, "/BBox [0 0 100 20] /Resources << /Font << /Cour 41 0 R >> /XObject << /Fm 34 0 R >> >>",
                   "/Tx BMC /Cour 10 Tf (text) Tj /Fm Do EMC")
        .StreamObj(34, "/Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /Sym 42 0 R >> >>", "")
        .Obj(35, "<< /On 30 0 R >>")
        .Obj(40, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>")
        .Obj(41, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")
        .Obj(42, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>")
        .Obj(43, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Obj(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>")
        .Xref("/Root 1 0 R");
    return b.Build();
}

// "page:object:annotation" of each JSON row.
std::vector<std::string> AnnotatedJsonRows(const std::string& json) {
    // Each row is one line: "page", later "object", then "resource" and,
    // with the flag, "annotation" right after it.
    std::vector<std::string> rows;
    auto digitsAfter = [&](size_t at) {
        size_t end = at;
        while (end < json.size() && json[end] >= '0' && json[end] <= '9') ++end;
        return json.substr(at, end - at);
    };
    const std::string page = "\"page\": ", object = "\"object\": ", resource = ", \"resource\": \"";
    const std::string annotation = ", \"annotation\": ";
    for (size_t at = json.find(page); at != std::string::npos; at = json.find(page, at + 1)) {
        const size_t lineEnd = std::min(json.find('\n', at), json.size());
        const size_t o = json.find(object, at);
        if (o == std::string::npos || o > lineEnd) continue;
        std::string row = digitsAfter(at + page.size()) + ":" + digitsAfter(o + object.size());
        const size_t r = json.find(resource, o);
        if (r != std::string::npos && r < lineEnd) {
            const size_t close = json.find('"', r + resource.size());
            if (close != std::string::npos && json.compare(close + 1, annotation.size(), annotation) == 0) {
                const size_t value = close + 1 + annotation.size();
                row += json.compare(value, 4, "true") == 0 ? ":true" : ":false";
            }
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(CliAnnotations, ListAddsMarkedRowsOnlyWithTheFlag) {
    TempDir dir;
    const std::string file = dir.Write("form.pdf", FormFields());

    // Without the flag: the page's own font, exactly as before.
    const auto plain = Cli({"list", "--format", "json", file});
    ASSERT_EQ(plain.status, pqcli::kExitOk) << plain.err;
    EXPECT_EQ(AnnotatedJsonRows(plain.out), std::vector<std::string>{"1:100"});
    EXPECT_EQ(Cli({"list", file}).out.find("注釈"), std::string::npos);

    // With it: the appearances' fonts after the page's, each stream once
    // however many states name it (30 for /On and /R, 32 for /D), the
    // nested form's too, and the default resources under page 0.
    const auto json = Cli({"list", "--annotations", "--format", "json", file});
    ASSERT_EQ(json.status, pqcli::kExitOk) << json.err;
    EXPECT_EQ(AnnotatedJsonRows(json.out),
              (std::vector<std::string>{"1:100:false", "1:40:true", "1:40:true", "1:41:true", "1:42:true", "0:43:true",
                                        "0:40:true"}));
    EXPECT_NE(json.out.find("\"defined\": 7,\n    \"actual\": 5,"), std::string::npos) << json.out;

    // The table and CSV carry the mark in a ninth column.
    const auto table = Cli({"list", "--annotations", file});
    EXPECT_NE(table.out.find("オブジェクト名  注釈\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("41 x R            /Cour           ○\n"), std::string::npos) << table.out;
    const auto csv = Cli({"list", "--annotations", "--format", "csv", file});
    EXPECT_NE(csv.out.find(",オブジェクト名,注釈\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",100 x R,/F1,\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",41 x R,/Cour,○\n"), std::string::npos) << csv.out;
}

TEST(CliAnnotations, CheckJudgesAnnotationFontsUnlessToldNot) {
    TempDir dir;
    const std::string file = dir.Write("form.pdf", FormFields());
    const auto all = Cli({"check", "--format", "csv", file});
    EXPECT_EQ(all.status, pqcli::kExitRuleBroken);
    for (const char* font : {"Times-Roman", "ZapfDingbats", "Courier", "Symbol", "Helvetica"})
        EXPECT_NE(all.out.find(font), std::string::npos) << font << "\n" << all.out;
    const auto pageOnly = Cli({"check", "--no-annotations", "--format", "csv", file});
    EXPECT_NE(pageOnly.out.find("Times-Roman"), std::string::npos);
    EXPECT_EQ(pageOnly.out.find("Courier"), std::string::npos) << pageOnly.out;
}

// Appearance dictionaries that name each other, or nest without end, end
// the walk instead of the program.
TEST(CliAnnotations, LoopingAppearanceDictionariesEnd) {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>")
        .Obj(5, "<< /DR 5 0 R >>")
        .Obj(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Annots 11 0 R >>")
        .Obj(11, "[20 0 R 20 0 R 21 0 R]")
        .Obj(20, "<< /Subtype /Widget /AP << /N 22 0 R >> >>")
        .Obj(21, "<< /Subtype /Widget /AP << /N << /A << /B << /C << /D << /E 30 0 R >> >> >> >> >> >> >>")
        .Obj(22, "<< /On 30 0 R /Off 23 0 R >>")
        .Obj(23, "<< /Off 22 0 R /On 22 0 R >>")
        .StreamObj(30, "/BBox [0 0 1 1] /Resources << /Font << /F 40 0 R >> >>", "")
        .Obj(40, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")
        .Xref("/Root 1 0 R");
    TempDir dir;
    const std::string file = dir.Write("loop.pdf", b.Build());
    const auto r = Cli({"list", "--annotations", "--format", "json", file});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_EQ(AnnotatedJsonRows(r.out), std::vector<std::string>{"1:40:true"});
}

// A LaTeX form made with hyperref, its field appearances written by qpdf:
// the rows of the page and its annotations name the objects pdffonts names;
// the default resources add the fonts the fields are set in.
TEST(CliAnnotations, HyperrefFormAgreesWithPdffonts) {
    for (const char* tool : {"pdflatex", "qpdf", "pdffonts"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    dir.Write("form.tex", R"(\documentclass{article}
\usepackage{hyperref}
\begin{document}
\begin{Form}
\TextField[name=name,width=4cm]{Name:} \TextField[name=city,width=3cm]{City:}
\end{Form}
\end{document}
)");
    const std::string cd = "cd " + Quote(dir.Path()) + " && ";
    // Without the ZapfDingbats metrics of texlive-fonts-recommended hyperref
    // reports an error for its check mark font, and writes the file all
    // the same.
    std::system((cd + "pdflatex -interaction=batchmode form.tex >/dev/null 2>&1").c_str());
    ASSERT_TRUE(fs::exists(dir.Path() / "form.pdf"));
    std::system((cd + "qpdf --generate-appearances --object-streams=disable form.pdf out.pdf >/dev/null 2>&1").c_str());
    const std::string file = dir / "out.pdf";
    ASSERT_TRUE(fs::exists(file));

    const std::set<int> pdffonts = PdffontsObjects(file);

    const auto r = Cli({"list", "--annotations", "--format", "json", file});
    ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
    std::set<int> onPages, inAnnotations, defaults;
    for (const std::string& text : AnnotatedJsonRows(r.out)) {
        const int page = std::stoi(text);
        const int object = std::stoi(text.substr(text.find(':') + 1));
        const bool annotation = text.substr(text.rfind(':') + 1) == "true";
        (page == 0 ? defaults : annotation ? inAnnotations : onPages).insert(object);
        if (page != 0) onPages.insert(object);
    }
    EXPECT_FALSE(inAnnotations.empty()) << r.out;
    EXPECT_EQ(onPages, pdffonts) << r.out;
    EXPECT_EQ(defaults.size(), 2u) << r.out;  // /Helv and /ZaDb of hyperref
    // Without the flag the field's font is not listed.
    EXPECT_LT(AnnotatedJsonRows(Cli({"list", "--format", "json", file}).out).size(), AnnotatedJsonRows(r.out).size());
}
