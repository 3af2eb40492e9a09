#include "PdfBuilder.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "syntax/Exceptions.h"
#include "syntax/Stream.h"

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

PdfBuilder& PdfBuilder::Entry(int num, int offset) {
    FPending[num] = offset;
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

PdfBuilder& PdfBuilder::ObjStm(int num, const std::vector<std::pair<int, std::string>>& objects,
                               const std::string& dict, bool deflate) {
    std::string header, body;
    for (size_t i = 0; i < objects.size(); ++i) {
        header += std::to_string(objects[i].first) + " " + std::to_string(body.size()) + " ";
        body += objects[i].second + "\n";
        FPendingCompressed[objects[i].first] = {num, static_cast<int>(i)};
    }
    header += "\n";
    std::string d = "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " + std::to_string(header.size());
    if (dict.find("/N ") != std::string::npos) d = "/Type /ObjStm /First " + std::to_string(header.size());
    if (deflate) return StreamObj(num, d + " /Filter /FlateDecode " + dict, Deflate(header + body));
    return StreamObj(num, d + " " + dict, header + body);
}

std::unique_ptr<pq::TPDFAnalyst> Open(const std::string& pdf, bool wide) {
    auto analyst = std::make_unique<pq::TPDFAnalyst>();
    analyst->LoadFromStream(std::make_unique<pq::TMemoryStream>(pdf), {.WideReading = wide});
    return analyst;
}

std::string OpenError(const std::string& pdf, bool wide) {
    try {
        Open(pdf, wide);
    } catch (const pq::Exception& e) {
        return e.what();
    }
    return "";
}

std::string Deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

std::string WithChecksumEnding(const std::string& data, char last) {
    // The checksum's last byte is the low byte of the bytes' sum plus one:
    // three printable characters reach each of its 256 values.
    const uLong before =
        adler32(adler32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    for (char a = '!'; a <= '~'; ++a)
        for (char b = '!'; b <= '~'; ++b)
            for (char c = '!'; c <= '~'; ++c) {
                const std::string line = std::string("\n%") + a + b + c + "\n";
                const uLong sum = adler32(before, reinterpret_cast<const Bytef*>(line.data()), 6);
                if (static_cast<char>(sum & 0xFF) == last) return data + line;
            }
    throw std::logic_error("no checksum ending found");
}

namespace {

std::string AsciiHex(const std::string& data) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : data) hex += {kDigits[static_cast<uint8_t>(c) >> 4], kDigits[c & 15]};
    return hex + ">";
}

std::string Ascii85(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 4) {
        const size_t n = std::min<size_t>(4, data.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) group = group << 8 | (k < n ? static_cast<uint8_t>(data[i + k]) : 0u);
        if (group == 0 && n == 4) {
            out += 'z';
            continue;
        }
        char digits[5];
        for (int k = 4; k >= 0; --k, group /= 85) digits[k] = static_cast<char>('!' + group % 85);
        out.append(digits, n + 1);
    }
    return out + "~>";
}

}  // namespace

std::string PdfBuilder::XrefStreamObject(int num, const std::map<int, int>& entries,
                                         const std::map<int, std::pair<int, int>>& compressed, const std::string& dict,
                                         const XrefStreamForm& form) {
    int w[3] = {0, 0, 0};
    std::sscanf(form.Widths.c_str(), "%d %d %d", &w[0], &w[1], &w[2]);
    // Every number gets a row: (type, field 2, field 3).
    std::map<int, std::array<long long, 3>> rows;
    for (const auto& [n, value] : entries)
        rows[n] = value >= 0 ? std::array<long long, 3>{1, value, 0}
                             : std::array<long long, 3>{0, -1 - value, n == 0 ? 65535 : 1};
    for (const auto& [n, where] : compressed) rows[n] = {2, where.first, where.second};
    std::string data, index;
    const int columns = w[0] + w[1] + w[2];
    std::string previous(static_cast<size_t>(columns), '\0');
    int expect = 0;
    bool contiguousFromZero = true;
    for (auto it = rows.begin(); it != rows.end();) {
        auto runEnd = it;
        int count = 0;
        while (runEnd != rows.end() && runEnd->first == it->first + count) {
            ++runEnd;
            ++count;
        }
        if (it->first != expect) contiguousFromZero = false;
        index += std::to_string(it->first) + " " + std::to_string(count) + " ";
        expect = it->first + count;
        for (auto e = it; e != runEnd; ++e) {
            std::string row;
            for (int f = 0; f < 3; ++f)
                for (int b = w[f] - 1; b >= 0; --b) row += static_cast<char>((e->second[f] >> (8 * b)) & 0xFF);
            if (form.Predictor == 12) {
                data += '\x02';
                for (int i = 0; i < columns; ++i) data += static_cast<char>(row[i] - previous[i]);
            } else if (form.Predictor == 2) {
                for (int i = columns - 1; i > 0; --i) row[i] = static_cast<char>(row[i] - row[i - 1]);
                data += row;
            } else {
                data += row;
            }
            if (form.Predictor == 12) previous = row;
        }
        it = runEnd;
    }
    // The caller's keys come last, so that a fixture can override ours.
    std::string d = "/Type /XRef /W [" + form.Widths + "]";
    if (!contiguousFromZero || form.AlwaysIndex) d += " /Index [" + index + "]";
    d += " " + dict;
    std::string filters;
    if (form.Flate) {
        filters = form.FlateName;
        data = Deflate(data);
    }
    if (!form.TextFilter.empty()) {
        filters = form.TextFilter + " " + filters;
        data = form.TextFilter.find("85") != std::string::npos ? Ascii85(data) : AsciiHex(data);
    }
    if (!form.TextFilter.empty())
        d += " /Filter [" + filters + "]";
    else if (!filters.empty())
        d += " /Filter " + filters;
    if (form.Predictor) {
        const std::string parms = "<< /Predictor " + std::to_string(form.Predictor) + " /Columns " +
                                  std::to_string(columns) + (form.Predictor == 2 ? " /Colors 1" : "") + " >>";
        // One entry per filter: the predictor belongs to Flate, not to the
        // text filter before it.
        d += " /DecodeParms " + (form.TextFilter.empty() ? parms : "[null " + parms + "]");
    }
    return std::to_string(num) + " 0 obj\n<< " + d + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream\nendobj\n";
}

PdfBuilder& PdfBuilder::XrefStream(int num, const std::string& trailer) { return XrefStream(num, trailer, {}); }

PdfBuilder& PdfBuilder::XrefStream(int num, const std::string& trailer, const XrefStreamForm& form) {
    std::map<int, int> entries = FPending;
    if (FLastXref < 0 && !entries.count(0)) entries[0] = -1 - 0;
    const int offset = static_cast<int>(FData.size());
    entries[num] = offset;
    FOffsets[num] = offset;
    for (const auto& [n, v] : entries) FSize = std::max(FSize, n + 1);
    for (const auto& [n, v] : FPendingCompressed) FSize = std::max(FSize, n + 1);
    std::string dict = "/Size " + std::to_string(FSize) + " " + trailer;
    if (FLastXref >= 0) dict += " /Prev " + std::to_string(FLastXref);
    FData += XrefStreamObject(num, entries, FPendingCompressed, dict, form);
    FData += "startxref\n" + std::to_string(offset) + "\n%%EOF";
    FLastXref = offset;
    FPending.clear();
    FPendingCompressed.clear();
    return *this;
}

PdfBuilder& PdfBuilder::HybridXref(int num, const std::string& trailer) {
    for (const auto& [n, v] : FPendingCompressed) FSize = std::max(FSize, n + 1);
    const int stm = static_cast<int>(FData.size());
    FOffsets[num] = stm;
    FData += XrefStreamObject(num, {}, FPendingCompressed, "/Size " + std::to_string(FSize), {});
    FPendingCompressed.clear();
    FPending[num] = stm;
    return Xref(trailer + " /XRefStm " + std::to_string(stm));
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

std::string XrefStreamRow(int type, int64_t second, int third) {
    std::string row(1, static_cast<char>(type));
    for (int b = 7; b >= 0; --b) row += static_cast<char>((second >> (8 * b)) & 0xFF);
    row += static_cast<char>((third >> 8) & 0xFF);
    row += static_cast<char>(third & 0xFF);
    return row;
}

}  // namespace pqtest
