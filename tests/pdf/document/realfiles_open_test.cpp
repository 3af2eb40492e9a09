// Files written by real producers installed from Debian open with the page
// count poppler's pdfinfo reports.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "document/PDFAnalyst.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;
namespace fs = std::filesystem;

namespace {

bool Have(const char* tool) {
    // command -v exits with 0 only for a name the shell can run; its output is dropped, so the
    // exit status alone answers.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives back what the command wrote to standard output. pclose, as the deleter, waits for the
// child but its status is dropped, so a failed command shows only in short or empty output.
std::string Run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
    return out;
}

// The expected count, from a line such as "Pages:   7": the 6 steps over the label and atoi over
// the blanks. Without that line the answer is -1, which no list length equals.
int PdfinfoPages(const std::string& file) {
    const auto out = Run("pdfinfo '" + file + "' 2>/dev/null");
    const auto at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

class RealFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // After a skip here TearDown still runs, with dir empty; the error_code form of remove_all
        // keeps it from throwing.
        for (const char* tool : {"gs", "groff", "qpdf", "pdfinfo"})
            if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
        dir = fs::temp_directory_path() / ("pq-real-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The command must write dir/name itself, as name only goes into the returned path. The
    // brackets let the outer redirection silence a whole pipeline, while a > inside them still
    // reaches its own file.
    std::string Make(const std::string& name, const std::string& command) {
        const auto path = (dir / name).string();
        EXPECT_EQ(std::system(("( " + command + " ) > /dev/null 2>&1").c_str()), 0) << command;
        return path;
    }
    fs::path dir;
};

}  // namespace

TEST_F(RealFiles, ProducersOutputOpensWithPdfinfosPageCount) {
    const std::string d = dir.string();
    std::string ps = "%!PS\n/Times-Roman findfont 14 scalefont setfont\n";
    for (int p = 0; p < 7; ++p) ps += "72 700 moveto (Page " + std::to_string(p + 1) + ") show showpage\n";
    FILE* f = std::fopen((d + "/text.ps").c_str(), "w");
    std::fputs(ps.c_str(), f);
    std::fclose(f);
    std::string roff;
    for (int p = 0; p < 60; ++p) roff += "Line of text number " + std::to_string(p) + " in a groff document.\n.sp 3\n";
    f = std::fopen((d + "/doc.roff").c_str(), "w");
    std::fputs(roff.c_str(), f);
    std::fclose(f);

    // A braced list is evaluated from left to right, so gs.pdf and groff.pdf exist before qpdf
    // rewrites them. Version 1.4 is asked for because 1.5 is refused, as the next test shows.
    const std::vector<std::string> files = {
        Make("gs.pdf", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -sOutputFile=" + d +
                           "/gs.pdf " + d + "/text.ps"),
        Make("groff.pdf", "groff -Tpdf " + d + "/doc.roff > " + d + "/groff.pdf"),
        Make("qpdf.pdf", "qpdf --object-streams=disable --force-version=1.4 " + d + "/groff.pdf " + d + "/qpdf.pdf"),
        Make("gsq.pdf", "qpdf --object-streams=disable --force-version=1.4 " + d + "/gs.pdf " + d + "/gsq.pdf"),
    };
    for (const auto& file : files) {
        TPDFAnalyst a;
        ASSERT_NO_THROW(a.LoadFromFile(file)) << file;
        // The count and the length of the walked list are checked apart, so that one going wrong
        // alone is noticed.
        EXPECT_EQ(a.Pages().PageCount(), PdfinfoPages(file)) << file;
        std::vector<int32_t> pages;
        a.Pages().GetPageList(&pages);
        EXPECT_EQ(static_cast<int>(pages.size()), PdfinfoPages(file)) << file;
        EXPECT_GT(a.Pages().MediaBox()[2], 0) << file;
    }
}

TEST_F(RealFiles, NewerVersionsAreRefusedAndEncryptionIsFlagged) {
    const std::string d = dir.string();
    Make("base.pdf", "printf '.LP\\nHello\\n' | groff -Tpdf > " + d + "/base.pdf");
    Make("v15.pdf", "qpdf --object-streams=generate --force-version=1.5 " + d + "/base.pdf " + d + "/v15.pdf");
    Make("enc.pdf",
         "qpdf --object-streams=disable --force-version=1.4 --allow-weak-crypto --encrypt user owner 128 "
         "--use-aes=n -- " +
             d + "/base.pdf " + d + "/enc.pdf");
    // One reader takes both files: the refused load must not keep the next one from opening.
    TPDFAnalyst a;
    try {
        a.LoadFromFile(d + "/v15.pdf");
        ADD_FAILURE() << "version 1.5 opened";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kMsgUnsupportedVersion);
    }
    // No password is given. PDF encryption covers strings and streams, not the numbers and
    // references of a page tree kept out of object streams, so the count can still be read.
    ASSERT_NO_THROW(a.LoadFromFile(d + "/enc.pdf"));
    EXPECT_TRUE(a.Objects().Encrypted());
    EXPECT_EQ(a.Pages().PageCount(), 1);
}
