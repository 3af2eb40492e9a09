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
//
// PDF 1.5 files: ObjStm() puts objects into an object stream, and
// XrefStream() writes a section as a cross-reference stream instead:
//
//   PdfBuilder b("1.5");
//   b.ObjStm(5, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
//                {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}})
//    .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
//    .XrefStream(6, "/Root 1 0 R");

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/PDFAnalyst.h"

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
    // An entry for num at offset in the next section, its object not
    // written: one a test appends after Build(), past the table.
    PdfBuilder& Entry(int num, int offset);
    // Line end of the entries of the following sections: "\r\n", " \n",
    // " \r" or "\n" (a bare LF makes 19-byte entries, as some producers do).
    PdfBuilder& EntryEol(const std::string& eol);
    // Writes a section and its trailer; /Size and /Prev are added.
    PdfBuilder& Xref(const std::string& trailer);

    // How a cross-reference stream is written.
    struct XrefStreamForm {
        bool Flate = true;
        int Predictor = 12;            // 0: none; 12: PNG "Up" rows; 2: TIFF
        std::string Widths = "1 4 2";  // /W; a width of 0 leaves the field out
        bool AlwaysIndex = false;      // /Index even where [0 /Size] would do
        // How the Flate filter is named: "/Fl" is the short name of inline
        // images, which some writers give streams too.
        std::string FlateName = "/FlateDecode";
        // A text filter over the data ("/ASCIIHexDecode", "/AHx",
        // "/ASCII85Decode", "/A85"), first in the filter list; "" for none.
        std::string TextFilter;
    };
    // An object stream num holding the objects (number, body); they get
    // compressed entries in the next XrefStream or HybridXref section.
    // dict is added to the stream's dictionary (/Extends, or a wrong /N);
    // deflate compresses the stream with /FlateDecode, as producers write it.
    PdfBuilder& ObjStm(int num, const std::vector<std::pair<int, std::string>>& objects, const std::string& dict = "",
                       bool deflate = false);
    // Writes the pending entries as cross-reference stream object num;
    // trailer holds the trailer keys (/Root, /Info...); /Size, /Prev added.
    PdfBuilder& XrefStream(int num, const std::string& trailer);
    PdfBuilder& XrefStream(int num, const std::string& trailer, const XrefStreamForm& form);
    // A hybrid section: the compressed entries go to cross-reference
    // stream num, the others to a table whose trailer names it (/XRefStm).
    PdfBuilder& HybridXref(int num, const std::string& trailer);
    // What follows "%%EOF" (default "\n"); Build() writes it after the last
    // section's "startxref", offset and "%%EOF".
    PdfBuilder& Tail(const std::string& bytes);

    std::string Build() const { return FData + FTail; }
    int Offset(int num) const { return FOffsets.at(num); }
    int LastXrefOffset() const { return FLastXref; }

private:
    // The stream object of a cross-reference stream over entries.
    std::string XrefStreamObject(int num, const std::map<int, int>& entries,
                                 const std::map<int, std::pair<int, int>>& compressed, const std::string& dict,
                                 const XrefStreamForm& form);

    std::string FData;
    std::map<int, std::pair<int, int>> FPendingCompressed;  // number -> (stream, index)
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
std::string SimpleDocument(int pages, const std::string& resources, const std::vector<std::string>& extra = {});

// Writes bytes to a fresh file under the test temp folder; returns its path.
std::string WriteTemp(const std::string& name, const std::string& bytes);

// The document of pdf opened from memory, with the wider reading unless
// wide is false; OpenError gives the reader's message, empty when it opens.
std::unique_ptr<pq::TPDFAnalyst> Open(const std::string& pdf, bool wide = true);
std::string OpenError(const std::string& pdf, bool wide = true);

// zlib's compress() at its default level: what a Flate stream holds.
std::string Deflate(const std::string& data);

// data with a line of its own added, "%" and a number, so that any zlib
// form of it ends in the byte last: the last byte of its Adler-32 checksum,
// which a reader may take for a line end before "endstream". A CMap reads
// the line as a comment, and a font program's readers pass over bytes
// after its tables.
std::string WithChecksumEnding(const std::string& data, char last);

// One entry of an uncompressed cross-reference stream of /W [1 8 2], to
// find in a built file and replace with a damaged one.
std::string XrefStreamRow(int type, int64_t second, int third);

}  // namespace pqtest
