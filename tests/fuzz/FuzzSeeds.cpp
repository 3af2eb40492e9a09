// Writes the fuzzer's seed documents into the folder given as argument: a
// small document for each kind of structure the readers meet, so that the
// fuzzer starts from inputs that reach deep into every reader.

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "PdfBuilder.h"
#include "objects/PDFSecurity.h"
#include "syntax/Stream.h"

using pqtest::Deflate;

namespace {

std::string Hex(const std::string& data) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out + ">";
}

std::string Ascii85(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 4) {
        uint32_t word = 0;
        const size_t n = std::min<size_t>(4, data.size() - i);
        for (size_t k = 0; k < 4; ++k) word = word << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0);
        if (word == 0 && n == 4) {
            out += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + word % 85);
            word /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

const char kCMap[] =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test-H def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "2 beginbfchar <41> <0041> <42> <0042> endbfchar\n"
    "1 beginbfrange <61> <7A> <0061> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end\n";

// A few bytes that open like a TrueType font.
const std::string kFontProgram = std::string("\x00\x01\x00\x00\x00\x04", 6) + std::string(300, 'F');

std::vector<std::pair<std::string, std::string>> Seeds() {
    using pqtest::PdfBuilder;
    std::vector<std::pair<std::string, std::string>> seeds;

    seeds.emplace_back("standard14.pdf",
                       pqtest::SimpleDocument(2, "/Font << /F1 100 0 R /F2 101 0 R >>",
                                              {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                               "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
                                               "/Encoding /WinAnsiEncoding >>"}));

    // One font per kind of embedded program, uncompressed, so that the
    // program check (FreeType) meets each kind's first bytes; the real
    // programs of the producers' seeds do the rest.
    seeds.emplace_back(
        "programs.pdf",
        pqtest::SimpleDocument(
            1, "/Font << /F1 100 0 R /F2 103 0 R /F3 106 0 R >>",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+One /FontDescriptor 101 0 R >>",
             "<< /Type /FontDescriptor /FontName /ABCDEF+One /FontFile 102 0 R >>",
             "<< /Length 60 >>\nstream\n%!PS-AdobeFont-1.0: One\n/FontName /One def\ncurrentfile eexec\n   "
             "\nendstream",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Two /FontDescriptor 104 0 R >>",
             "<< /Type /FontDescriptor /FontName /Two /FontFile3 105 0 R >>",
             "<< /Subtype /Type1C /Length 12 >>\nstream\n\x01\x00\x04\x01\x00\x01\x01\x01\x03Two\nendstream",
             "<< /Type /Font /Subtype /TrueType /BaseFont /Three /FontDescriptor 107 0 R >>",
             "<< /Type /FontDescriptor /FontName /Three /FontFile2 108 0 R >>",
             "<< /Length 306 >>\nstream\n" + kFontProgram + "\nendstream"}));

    seeds.emplace_back(
        "truetype.pdf",
        pqtest::SimpleDocument(
            1, "/Font << /TT0 100 0 R >> /ProcSet [/PDF /Text]",
            {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial#20Bold /FirstChar 32 /LastChar 126 "
             "/Widths [278 278] /FontDescriptor 101 0 R /Encoding << /Type /Encoding /BaseEncoding "
             "/WinAnsiEncoding /Differences [32 /space 65 /A /B] >> >>",
             "<< /Type /FontDescriptor /FontName /ABCDEF+Arial#20Bold /Flags 32 /FontBBox [0 -200 1000 900] "
             "/FontFile2 102 0 R >>",
             "<< /Length 103 0 R /Length1 306 /Filter /FlateDecode >>\nstream\n" + Deflate(kFontProgram) +
                 "\nendstream",
             std::to_string(Deflate(kFontProgram).size())}));

    {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /C0 4 0 R >> >> >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>")
            .Obj(4,
                 "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Gothic /Encoding /90ms-RKSJ-H "
                 "/DescendantFonts [5 0 R] /ToUnicode 7 0 R >>")
            .Obj(5,
                 "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Gothic /CIDSystemInfo << /Registry "
                 "(Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 6 0 R /DW 1000 /W [1 [500]] >>")
            .Obj(6, "<< /Type /FontDescriptor /FontName /MS-Gothic /Flags 4 /FontFile2 8 0 R >>")
            .StreamObj(7, "/Filter /FlateDecode", Deflate(kCMap))
            .StreamObj(8, "/Filter [/ASCII85Decode /FlateDecode]", Ascii85(Deflate(kFontProgram)))
            .Xref("/Root 1 0 R /Info 9 0 R");
        b.Obj(9, "<< /Producer (seed) /Title <FEFF0041> >>").Free(5).Xref("/Root 1 0 R /Info 9 0 R");
        seeds.emplace_back("type0-incremental.pdf", b.Build());
    }

    {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [10 0 R 3 0 R] /Count 3 >>")
            .Obj(10, "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R 12 0 R] /Count 2 /MediaBox [0 0 300 300] >>")
            .Obj(11, "<< /Type /Page /Parent 10 0 R /Resources 13 0 R >>")
            .Obj(12, "<< /Type /Page /Parent 10 0 R /Resources << /XObject << /Fm0 14 0 R >> >> >>")
            .Obj(3,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font 15 0 R "
                 "/XObject << /Im0 16 0 R /Fm1 17 0 R >> /ExtGState << /GS0 << /LW 1 >> >> /ColorSpace "
                 "<< /CS0 [/ICCBased 16 0 R] >> /Pattern << >> /Shading << >> /Properties << >> >> >>")
            .Obj(13, "<< /Font << /F1 18 0 R >> >>")
            .StreamObj(14,
                       "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F2 19 0 R >> "
                       "/XObject << /Fm1 17 0 R >> >>",
                       "BT /F2 1 Tf ET")
            .Obj(15, "<< /F1 18 0 R /F3 19 0 R >>")
            .StreamObj(16, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /Filter /ASCIIHexDecode", Hex("\xFF"))
            .StreamObj(17, "/Type /XObject /Subtype /Form /Resources << /Font << /F4 18 0 R >> >>", "q Q")
            .Obj(18, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding 21 0 R >>")
            .Obj(19,
                 "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs "
                 "<< >> /Encoding << /Differences [0 /a] >> /Resources << /Font << /X 18 0 R >> >> >>")
            .Obj(20, "<< /Type /Outlines /Count 0 >>")
            .Obj(21, "<< /Type /Encoding /Differences [1 /one /two] >>")
            .Xref("/Root 1 0 R");
        seeds.emplace_back("tree-forms.pdf", b.Build());
    }

    {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /E0 4 0 R /E1 5 0 R >> >> >>")
            .Obj(4,
                 "<< /Type /Font /Subtype /Type0 /BaseFont /Embedded-CMap /Encoding 6 0 R /DescendantFonts "
                 "[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMin /FontDescriptor 7 0 R >>] >>")
            .StreamObj(6, "/Type /CMap /CMapName /Test-H /Filter /ASCIIHexDecode", Hex(kCMap))
            .Obj(7, "<< /Type /FontDescriptor /FontName /KozMin /FontFile3 8 0 R >>")
            .StreamObj(8, "/Subtype /CIDFontType0C /Filter /ASCII85Decode", Ascii85(kFontProgram))
            .Obj(5,
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor << /FontName /Symbol "
                 "/FontFile 9 0 R >> /ToUnicode 10 0 R >>")
            .StreamObj(9, "/Length1 10 /Length2 10 /Length3 0", std::string(20, 'T'))
            .StreamObj(10, "/Filter /FlateDecode /DecodeParms << /Predictor 1 >>", Deflate(kCMap))
            .Xref("/Root 1 0 R");
        seeds.emplace_back("embedded-cmap.pdf", b.Build());
    }

    {
        PdfBuilder b;
        b.EntryEol("\n")
            .Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F 4 0 R >> >> >>")
            .Obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
            .Xref("/Root 1 0 R");
        b.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /G 4 0 R >> >> >>")
            .Tail("\r\n")
            .Xref("/Root 1 0 R");
        seeds.emplace_back("updated.pdf", b.Build());
    }

    {
        // Form fields: a check box's state dictionaries, a text field's
        // form drawing another, the AcroForm's default resources.
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /DR << /Font << /Helv 8 0 R >> >> >> >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R 5 0 R] >>")
            .Obj(4, "<< /Subtype /Widget /AP << /N << /On 6 0 R /Off 7 0 R >> /D 9 0 R >> >>")
            .Obj(5, "<< /Subtype /Widget /AP << /N 7 0 R >> >>")
            .StreamObj(6, "/BBox [0 0 9 9] /Resources << /Font << /ZaDb 8 0 R >> >>", "/ZaDb 9 Tf (4) Tj")
            .StreamObj(7, "/BBox [0 0 9 9] /Resources << /Font << /Helv 8 0 R >> /XObject << /X 6 0 R >> >>", "/X Do")
            .Obj(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
            .Obj(9, "<< /On 6 0 R /Off 9 0 R >>")
            .Xref("/Root 1 0 R");
        const std::string sound = b.Build();
        seeds.emplace_back("annotations.pdf", sound);
        // The same with damaged tables: a "startxref" a few bytes off, and
        // every offset shifted by a line inserted after the header.
        const size_t at = sound.rfind("startxref") + 10;
        seeds.emplace_back("xref-off.pdf",
                           sound.substr(0, at) + std::to_string(std::stol(sound.substr(at)) + 3) + "\n%%EOF\n");
        const size_t line = sound.find('\n') + 1;
        seeds.emplace_back("xref-shifted.pdf", sound.substr(0, line) + "% edited\n" + sound.substr(line));
    }

    {
        // What the output formats must quote, escape or align: names with
        // a quote, a comma, a tab, a line break and a control byte, one in
        // Shift-JIS and one that is no Shift-JIS at all, a font written in
        // place, fonts reached through a pattern, a Type 3 font's glyphs
        // and a soft mask, and one font on pages 1-2 and 4 for the groups.
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /DR << /Font << /Helv 10 0 R >> >> >> >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>")
            .Obj(3,
                 "<< /Type /Page /Parent 2 0 R /Annots [7 0 R] /Resources << /Font << /F#2C1 10 0 R /F#222 11 0 R "
                 "/F#093 12 0 R /D << /Type /Font /Subtype /Type1 /BaseFont /In#0APlace >> >> /Pattern << /P 20 0 "
                 "R >> /ExtGState << /G 22 0 R >> >> >>")
            .Obj(4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 10 0 R /T3 13 0 R >> >> >>")
            .Obj(5, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F2 14 0 R /F3 15 0 R >> >> >>")
            .Obj(6, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 10 0 R >> >> >>")
            .Obj(7, "<< /Subtype /Widget /AP << /N 8 0 R >> >>")
            .StreamObj(8, "/BBox [0 0 9 9] /Resources << /Font << /Helv 10 0 R >> >>", "/Helv 9 Tf (A) Tj")
            .Obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
            .Obj(11,
                 "<< /Type /Font /Subtype /TrueType /BaseFont /Quote#22Comma#2CTab#09End#7F /Encoding "
                 "/WinAnsiEncoding >>")
            .Obj(12, "<< /Type /Font /Subtype /TrueType /BaseFont /#82l#82r#83S#83V#83b#83N /Encoding 16 0 R >>")
            .Obj(13,
                 "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
                 "/Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [1] /Resources << /Font "
                 "<< /G 14 0 R >> >> >>")
            .Obj(14, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+#FF#FE#80Bad /ToUnicode 17 0 R >>")
            .Obj(15, "<< /Type /Font /Subtype /Type0 /BaseFont /Line#0ABreak /Encoding /Identity-H >>")
            .Obj(16, "<< /Type /Encoding /Differences [32 /space] >>")
            .StreamObj(17, "", kCMap)
            .StreamObj(20,
                       "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9 "
                       "/Resources << /Font << /P1 11 0 R >> >>",
                       "/P1 9 Tf (A) Tj")
            .Obj(22, "<< /Type /ExtGState /SMask << /S /Luminosity /G 23 0 R >> >>")
            .StreamObj(23, "/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /M 15 0 R >> >>",
                       "/M 9 Tf (A) Tj")
            .Xref("/Root 1 0 R");
        seeds.emplace_back("output-cells.pdf", b.Build());
    }

    {
        // Rows enough for the output to pass several of the writers' blocks
        // (480 rows of some 200 bytes of JSON each), from pages sharing
        // one dictionary of fonts.
        PdfBuilder b;
        std::string kids, fonts;
        for (int i = 0; i < 24; ++i) {
            kids += std::to_string(100 + i) + " 0 R ";
            b.Obj(100 + i, "<< /Type /Page /Parent 2 0 R /Resources 3 0 R >>");
        }
        for (int k = 0; k < 20; ++k) fonts += "/Font" + std::to_string(k) + " " + std::to_string(10 + k % 3) + " 0 R ";
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count 24 >>")
            .Obj(3, "<< /Font << " + fonts + ">> >>")
            .Obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
            .Obj(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>")
            .Obj(12, "<< /Type /Font /Subtype /TrueType /BaseFont /#82l#82r#96#BE#92#A9 >>")
            .Xref("/Root 1 0 R");
        seeds.emplace_back("many-rows.pdf", b.Build());
    }

    {
        // Pages listed twice and shared by two nodes, fonts sharing their
        // CMap objects, a line feed after the zlib data inside "/Length",
        // empty hexadecimal strings among the resources and a descendant
        // font that is free.
        const std::string cmap = Deflate(kCMap) + "\n";
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>")
            .Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 5 0 R] >>")
            .Obj(4, "<< /Type /Pages /Parent 2 0 R /Kids 13 0 R /MediaBox [0 0 1e400 5] >>")
            .Obj(5,
                 "<< /Type /Page /Parent 3 0 R /Resources << /Properties << /OC << /Name <> >> >> /Extra <> "
                 "/Font << /A 6 0 R /B 7 0 R /C 8 0 R >> >> >>")
            .Obj(6, "<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding 9 0 R /ToUnicode 10 0 R >>")
            .Obj(7, "<< /Type /Font /Subtype /Type0 /BaseFont /B /ToUnicode 10 0 R /Encoding 9 0 R >>")
            .Obj(8, "<< /Type /Font /Subtype /Type0 /BaseFont /C /DescendantFonts 11 0 R /ToUnicode 10 0 R >>")
            .StreamObj(9, "/Type /CMap /CMapName /Test-H /UseCMap 10 0 R", kCMap)
            .Obj(10, "<< /Filter /FlateDecode /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap +
                         "\r\nendstream")
            .Obj(12, "<< /Length 12 0 R >>")
            .Obj(13, "[5 0 R 5 0 R]")
            .Free(11)
            .Xref("/Root 1 0 R");
        seeds.emplace_back("shared.pdf", b.Build());
    }
    // PDF 1.5 and later: object streams (one extending another) under a
    // cross-reference stream with PNG rows, uncompressed so that the fuzzer
    // sees the entries; a hybrid file; and a stream section updating a table.
    {
        PdfBuilder b("1.7");
        b.ObjStm(10, {{1, "<< /Type /Catalog /Pages 2 0 R /Version /2.0 >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                      {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>"}});
        b.ObjStm(11,
                 {{4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                  {5,
                   "<< /Type /Font /Subtype /Type0 /BaseFont /Gothic /Encoding /90ms-RKSJ-H "
                   "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>"},
                  {6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Gothic >>"}},
                 "/Extends 10 0 R");
        b.StreamObj(7, "/Filter /FlateDecode", Deflate(kCMap));
        PdfBuilder::XrefStreamForm form;
        form.Flate = false;
        b.XrefStream(12, "/Root 1 0 R", form);
        seeds.emplace_back("objstm.pdf", b.Build());
    }
    {
        PdfBuilder b("1.5");
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> >>");
        b.ObjStm(10, {{4, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding 5 0 R >>"},
                      {5, "<< /Type /Encoding /Differences [1 /one] >>"}});
        b.HybridXref(11, "/Root 1 0 R");
        seeds.emplace_back("hybrid.pdf", b.Build());
    }
    {
        PdfBuilder b("1.6");
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> >>")
            .Obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
            .Xref("/Root 1 0 R");
        b.ObjStm(10, {{4, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>"}});
        PdfBuilder::XrefStreamForm tiff;
        tiff.Predictor = 2;
        tiff.Widths = "1 2 1";
        b.XrefStream(11, "/Root 1 0 R", tiff);
        seeds.emplace_back("stream-update.pdf", b.Build());
    }
    // Encrypted documents that open with the empty user password: RC4 of
    // revisions 2 and 3 (RC4 is its own inverse, so the handler encrypts
    // the seed's streams too), and AES dictionaries of revisions 4 and 6
    // over data that does not decrypt.
    const std::string id0 = "\x06\x6c\x4f\x33\x46\xa7\xc8\x79\xfc\x4a\xe4\xde\xa9\x1d\xab\xd3";
    const std::string trailer = "/Root 1 0 R /Encrypt 9 0 R /ID [<066c4f3346a7c879fc4ae4dea91dabd3><00>]";
    const std::pair<const char*, const char*> dictionaries[] = {
        {"encrypted-rc4-40.pdf",
         "<< /Filter /Standard /Length 40 /O <688c3ff3920e673b9628b7956c520025cedad7e5db8a413a90602fae9293f028> "
         "/P -4 /R 2 /U <672e09982426a0eca1b99f739d91e06c42b942e2e2ab207c4c1f808d7b64e1b2> /V 1 >>"},
        {"encrypted-rc4-128.pdf",
         "<< /Filter /Standard /Length 128 /O <437a5081ad2f78b3c6fbd1cda480e0e4bcc67fec8c3d98c096c624685bb89ebe> "
         "/P -4 /R 3 /U <781d8c0a163454a2def311a727a99e670122456a91bae5134273a6db134c87c4> /V 2 >>"},
        {"encrypted-aes-128.pdf",
         "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 /O "
         "<437a5081ad2f78b3c6fbd1cda480e0e4bcc67fec8c3d98c096c624685bb89ebe> /P -4 /R 4 /StmF /StdCF /StrF /StdCF "
         "/U <781d8c0a163454a2def311a727a99e670122456a91bae5134273a6db134c87c4> /V 4 >>"},
        {"encrypted-aes-256.pdf",
         "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 /O "
         "<7b392ec73f01c4c724cc446afb4e5a0cb1c0c67477661ceb74204e1ad067f390036fed56ebce20c6d0750430566c140f> /OE "
         "<9f33bb2e2ebd914784f4b0e7d262c553f8045ea48fcbfabb21a1fde7c5f052c6> /P -4 /Perms "
         "<251c96b3d41b4c281980a210dd891092> /R 6 /StmF /StdCF /StrF /StdCF /U "
         "<65faca12d1d076057733c44be3ffe18e473b92178f30454e1d44ea3375cb4e4acb14bf8a368f33431a6ac1b299fef3e0> /UE "
         "<df48c1708aa9ecc4e202742ef8bc60a212646901724a1b71a1c48e1c95270a7c> /V 5 >>"},
    };
    for (const auto& [name, dictionary] : dictionaries) {
        pq::TMemoryStream text{std::string(dictionary)};
        pq::TPDFSecurity security(pq::ReadEncryptDict(text), id0);
        security.Authenticate("");
        auto encrypt = [&](int32_t n, std::string data) {
            if (security.StreamMethod() == pq::TCryptMethod::RC4) security.DecryptStream(n, 0, data);
            return data;
        };
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> >>")
            .Obj(4, "<< /Type /Font /Subtype /TrueType /BaseFont /Seed /FontDescriptor 5 0 R /ToUnicode 7 0 R >>")
            .Obj(5, "<< /Type /FontDescriptor /FontName /Seed /Flags 4 /FontFile2 6 0 R >>")
            .StreamObj(6, "/Filter /FlateDecode", encrypt(6, Deflate(kFontProgram)))
            .StreamObj(7, "", encrypt(7, kCMap))
            .Obj(9, dictionary)
            .Xref(trailer);
        seeds.emplace_back(name, b.Build());
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    for (const auto& [name, bytes] : Seeds()) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
