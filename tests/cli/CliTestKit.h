#pragma once
// Shared by the command-line tests: running a command in-process, a small
// document that shows every column, and temporary folders.

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "PdfBuilder.h"
#include "fonts/PDFQuarrier.h"

namespace clitest {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out, err;
};

inline Result Cli(const std::vector<std::string>& args, const pqcli::TCliSettings& settings = {}) {
    std::ostringstream out, err;
    const int status = pqcli::RunCli(args, out, err, settings);
    return {status, out.str(), err.str()};
}

inline std::string Deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

// The decoded program of the TrueType font in TwoPages().
inline const std::string& TrueTypeProgram() {
    static const std::string program = std::string("\x00\x01\x00\x00\x00\x04", 6) + "glyf-loca-head-hhea";
    return program;
}

// A real TrueType program, the 20-glyph subset of the bundled sample's
// IPAGothic, for the rules that read what a program holds.
inline const std::string& RealTrueTypeProgram() {
    static const std::string program = [] {
        pq::TPDFAnalyst analyst;
        analyst.LoadFromFile(std::string(PQ_FIXTURES) + "/sample.pdf");
        pq::TPDFQuarrier quarrier(&analyst.Objects());
        pq::TMemoryStream data;
        quarrier.ExtractFontFile(data, quarrier.DecodeFont("/F", 15)->FFontFileID);
        return data.TakeData();
    }();
    return program;
}

// A stream object's body holding data as it stands.
inline std::string StreamBody(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline const char* ToUnicodeText() {
    return "/CIDInit /ProcSet findresource begin\nbegincmap\n1 begincodespacerange\n<20> <21>\nendcodespacerange\n"
           "endcmap\nend\n";
}

// Two pages. Page 1 uses Helvetica (/F1) and a subset TrueType font (/F2)
// whose descriptor spells its name ＭＳゴシック in Shift-JIS "#" escapes and
// holds a Flate-compressed FontFile2 and a ToUnicode stream. Page 2 uses
// Helvetica again and a font whose name holds a quote, a comma and a tab.
inline std::string TwoPages() {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>")
        .Obj(10,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R /F2 101 0 R "
             ">> >> >>")
        .Obj(11,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R /F3 105 0 R "
             ">> >> >>")
        .Obj(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Obj(101,
             "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+MSGothic /FontDescriptor 102 0 R /ToUnicode 103 0 R "
             ">>")
        .Obj(102, "<< /Type /FontDescriptor /FontName /ABCDEF+#82l#82r#83S#83V#83b#83N /Flags 4 /FontFile2 104 0 R >>")
        .StreamObj(103, "", ToUnicodeText())
        .StreamObj(104, "/Filter /FlateDecode", Deflate(TrueTypeProgram()))
        // A tab is white space in a name, so a name with one comes as a
        // descriptor's string.
        .Obj(105, "<< /Type /Font /Subtype /Type1 /BaseFont /Other /FontDescriptor 106 0 R >>")
        .Obj(106, "<< /Type /FontDescriptor /FontName (Q\"uo,te\tX) /Flags 4 >>")
        .Xref("/Root 1 0 R");
    return b.Build();
}

// Pages 10, 11, ... with the given page dictionary insides, and objects.
inline std::string Pages(const std::vector<std::string>& pages, const std::vector<std::pair<int, std::string>>& objects,
                         const std::string& trailer = "/Root 1 0 R") {
    pqtest::PdfBuilder b;
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + i) + " 0 R ";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i)
        b.Obj(10 + static_cast<int>(i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] " + pages[i] + " >>");
    for (const auto& [num, body] : objects) b.Obj(num, body);
    b.Xref(trailer);
    return b.Build();
}

// The tab-separated fields of each line of tsv output.
inline std::vector<std::vector<std::string>> TsvRows(const std::string& tsv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(tsv);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string>& fields = rows.emplace_back();
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) fields.push_back(cell);
    }
    return rows;
}

inline std::string FontsOnPage(const std::string& fonts) { return "/Resources << /Font << " + fonts + " >> >>"; }

// A page with Helvetica, encrypted as qpdf encrypts with AES-128 (revision
// 4): it opens with the user password "user" alone, not the empty one.
inline std::string UserPasswordPages() {
    return Pages({FontsOnPage("/F1 100 0 R")},
                 {{100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                  {9,
                   "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> "
                   ">> /Filter /Standard /Length 128 /O "
                   "<0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671>"
                   " /P -4 /R 4 /StmF /StdCF /StrF /StdCF /U "
                   "<45e6f667461935640b345e7db566906c0122456a91bae5134273a6db134c87c4>"
                   " /V 4 >>"}},
                 "/Root 1 0 R /Encrypt 9 0 R /ID [<066c4f3346a7c879fc4ae4dea91dabd3><00>]");
}

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        FPath = fs::temp_directory_path() /
                ("pq-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        fs::remove_all(FPath);
        fs::create_directories(FPath);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(FPath, ec);
    }
    const fs::path& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }

    // The names in the folder, hidden ones included.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(FPath)) names.insert(entry.path().filename().string());
        return names;
    }

    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(FPath / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return (FPath / name).string();
    }

private:
    fs::path FPath;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the test body with the given working folder.
class WorkingDir {
public:
    explicit WorkingDir(const fs::path& dir) : FOld(fs::current_path()) { fs::current_path(dir); }
    ~WorkingDir() { fs::current_path(FOld); }

private:
    fs::path FOld;
};

}  // namespace clitest
