#include "PdfBuilder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace pqtest {

PdfBuilder::PdfBuilder(const std::string& version) { FData = "%PDF-" + version + "\n"; }

PdfBuilder& PdfBuilder::Header(const std::string& raw) {
    FData = raw;
    return *this;
}

PdfBuilder& PdfBuilder::Obj(int num, const std::string& body) {
    FOffsets[num] = static_cast<int>(FData.size());
    FPending[num] = static_cast<int>(FData.size());
    FData += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    return *this;
}

PdfBuilder& PdfBuilder::StreamObj(int num, const std::string& dict, const std::string& data) {
    std::string d = dict;
    if (d.find("/Length") == std::string::npos) d += " /Length " + std::to_string(data.size());
    return Obj(num, "<< " + d + " >>\nstream\n" + data + "\nendstream");
}

PdfBuilder& PdfBuilder::Raw(const std::string& bytes) {
    FData += bytes;
    return *this;
}

PdfBuilder& PdfBuilder::Free(int num, int nextFree) {
    FPending[num] = -1 - nextFree;
    return *this;
}

PdfBuilder& PdfBuilder::EntryEol(const std::string& eol) {
    FEol = eol;
    return *this;
}

PdfBuilder& PdfBuilder::Xref(const std::string& trailer) {
    std::map<int, int> entries = FPending;
    if (FLastXref < 0 && !entries.count(0)) entries[0] = -1 - 0;
    const int offset = static_cast<int>(FData.size());
    FData += "xref\n";
    // Contiguous runs of numbers become subsections.
    auto it = entries.begin();
    while (it != entries.end()) {
        auto runEnd = it;
        int count = 0;
        while (runEnd != entries.end() && runEnd->first == it->first + count) {
            ++runEnd;
            ++count;
        }
        FData += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (auto e = it; e != runEnd; ++e) {
            char line[32];
            if (e->second >= 0)
                std::snprintf(line, sizeof line, "%010d %05d n", e->second, 0);
            else
                std::snprintf(line, sizeof line, "%010d %05d f", -1 - e->second, e->first == 0 ? 65535 : 1);
            FData += line + FEol;
            FSize = std::max(FSize, e->first + 1);
        }
        it = runEnd;
    }
    FData += "trailer\n<< /Size " + std::to_string(FSize) + " " + trailer;
    if (FLastXref >= 0) FData += " /Prev " + std::to_string(FLastXref);
    FData += " >>\nstartxref\n" + std::to_string(offset) + "\n%%EOF";
    FLastXref = offset;
    FPending.clear();
    return *this;
}

PdfBuilder& PdfBuilder::Tail(const std::string& bytes) {
    FTail = bytes;
    return *this;
}

int SimpleDocumentExtra(int pages) { return std::max(100, 10 + pages); }

std::string SimpleDocument(int pages, const std::string& resources, const std::vector<std::string>& extra) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
    b.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i)
        b.Obj(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + resources + " >> >>");
    for (size_t i = 0; i < extra.size(); ++i) b.Obj(SimpleDocumentExtra(pages) + static_cast<int>(i), extra[i]);
    b.Xref("/Root 1 0 R");
    return b.Build();
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
    const char* base = std::getenv("TEST_TMPDIR");
    std::filesystem::path dir = base ? base : std::filesystem::temp_directory_path();
    dir /= "pq-tests-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

}  // namespace pqtest
