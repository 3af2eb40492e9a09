#pragma once
// Writes test PDFs from objects given as text, computing every offset, so a
// fixture reads as the file it makes:
//
//   PdfBuilder b;
//   b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
//    .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
//    .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
//    .Xref("/Root 1 0 R");
//   std::string pdf = b.Build();
//
// Each Xref() call writes one cross-reference section for the objects added
// since the previous one (an incremental update), chained by /Prev.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pqtest {

class PdfBuilder {
public:
    explicit PdfBuilder(const std::string& version = "1.4");

    // Replaces the header line ("%PDF-1.4\n" by default) with raw bytes.
    PdfBuilder& Header(const std::string& raw);
    // "num 0 obj\n" body "\nendobj\n".
    PdfBuilder& Obj(int num, const std::string& body);
    // A stream object; dict is the dictionary's inside, /Length is added
    // unless dict has one already.
    PdfBuilder& StreamObj(int num, const std::string& dict, const std::string& data);
    // Bytes put at the current place in the file.
    PdfBuilder& Raw(const std::string& bytes);
    // A free entry for num in the next section.
    PdfBuilder& Free(int num, int nextFree = 0);
    // Line end of the entries of the following sections: "\r\n", " \n",
    // " \r" or "\n" (a bare LF makes 19-byte entries, as some producers do).
    PdfBuilder& EntryEol(const std::string& eol);
    // Writes a section and its trailer; /Size and /Prev are added.
    PdfBuilder& Xref(const std::string& trailer);
    // What follows "%%EOF" (default "\n"); Build() writes it after the last
    // section's "startxref", offset and "%%EOF".
    PdfBuilder& Tail(const std::string& bytes);

    std::string Build() const { return FData + FTail; }
    int Offset(int num) const { return FOffsets.at(num); }
    int LastXrefOffset() const { return FLastXref; }

private:
    std::string FData;
    std::string FTail = "\n";
    std::string FEol = "\r\n";
    std::map<int, int> FOffsets;
    std::map<int, int> FPending;  // number -> offset, or -1 - next for free
    int FLastXref = -1;
    int FSize = 1;
};

// A document of `pages` pages (objects 10 on), each page naming the given
// resources text (the inside of its /Resources dictionary), plus extra
// objects from SimpleDocumentExtra(pages) on: 100 for up to 90 pages.
int SimpleDocumentExtra(int pages);
std::string SimpleDocument(int pages, const std::string& resources,
                           const std::vector<std::string>& extra = {});

// Writes bytes to a fresh file under the test temp folder; returns its path.
std::string WriteTemp(const std::string& name, const std::string& bytes);

}  // namespace pqtest
