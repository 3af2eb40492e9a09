#pragma once
// The document the window's exports are compared on, for the tests that
// drive the window and those that call its logic alone.

#include <string>
#include <vector>

#include "CliTestKit.h"
#include "PdfBuilder.h"

// Three pages: Helvetica on pages 1 and 3, a subset TrueType font with a
// Japanese name, a name that CSV must quote on page 2, on page 1 a form
// field whose appearance uses Courier, and on page 2 a tiling pattern that
// paints with Symbol (rows of the wider reading only).
inline std::string ExportDocument() {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>")
        .Obj(10,
             "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R /F2 101 0 R >> >> /Annots [20 0 R] >>")
        .Obj(11,
             "<< /Type /Page /Parent 2 0 R /Contents 13 0 R /Resources << /Font << /F3 105 0 R >> "
             "/Pattern << /P1 22 0 R >> >> >>")
        .Obj(12, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R >> >> >>")
        .StreamObj(13, "", "/Pattern cs /P1 scn 0 0 10 10 re f")
        .Obj(20, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /AP << /N 21 0 R >> >>")
        .StreamObj(21, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /Cour 107 0 R >> >>", "")
        .StreamObj(22,
                   "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                   "/Resources << /Font << /FP 108 0 R >> >>",
                   "BT /FP 10 Tf (x) Tj ET")
        .Obj(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Obj(101,
             "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+MSGothic /FontDescriptor 102 0 R /ToUnicode 103 0 R "
             ">>")
        .Obj(102, "<< /Type /FontDescriptor /FontName /ABCDEF+#82l#82r#83S#83V#83b#83N /Flags 4 /FontFile2 104 0 R >>")
        .StreamObj(103, "", clitest::ToUnicodeText())
        .StreamObj(104, "/Filter /FlateDecode", clitest::Deflate(clitest::TrueTypeProgram()))
        .Obj(105, "<< /Type /Font /Subtype /Type1 /BaseFont /Other /FontDescriptor 106 0 R >>")
        .Obj(106, "<< /Type /FontDescriptor /FontName (Q\"uo,te) /Flags 4 >>")
        .Obj(107, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")
        .Obj(108, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>")
        .Xref("/Root 1 0 R");
    return b.Build();
}

// A long document whose list goes out in many blocks: every page names four
// fonts, one of them with a name that CSV must quote, one embedded.
inline std::string LongExportDocument(int pages) {
    const int fonts = pqtest::SimpleDocumentExtra(pages);
    auto ref = [fonts](int i) { return std::to_string(fonts + i) + " 0 R"; };
    return pqtest::SimpleDocument(
        pages, "/Font << /F1 " + ref(0) + " /F2 " + ref(1) + " /F3 " + ref(2) + " /F4 " + ref(3) + " >>",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Embedded /FontDescriptor " + ref(4) + " >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Other /FontDescriptor " + ref(6) + " >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
         "<< /Type /FontDescriptor /FontName /ABCDEF+Embedded /Flags 4 /FontFile2 " + ref(5) + " >>",
         "<< /Length " + std::to_string(clitest::TrueTypeProgram().size()) + " >>\nstream\n" +
             clitest::TrueTypeProgram() + "\nendstream",
         "<< /Type /FontDescriptor /FontName (Q\"uo,te) /Flags 4 >>"});
}
