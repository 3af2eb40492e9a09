#!/usr/bin/env python3
"""Writes a one-page PDF that embeds a whole font file as its program
(FontFile2 for TrueType, FontFile3 /OpenType otherwise), Flate-compressed:
the case of a CJK font embedded without subsetting, thousands of glyphs.

    embed_font.py FONT OUT.pdf
"""
import sys
import zlib

font, out = sys.argv[1], sys.argv[2]
data = open(font, "rb").read()
truetype = data[:4] in (b"\0\1\0\0", b"true")
packed = zlib.compress(data)
key = b"/FontFile2" if truetype else b"/FontFile3"
extra = b"" if truetype else b" /Subtype /OpenType"
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> >>",
    b"<< /Type /Font /Subtype /TrueType /BaseFont /Whole /FontDescriptor 5 0 R >>",
    b"<< /Type /FontDescriptor /FontName /Whole /Flags 4 " + key + b" 6 0 R >>",
    b"<< /Filter /FlateDecode" + extra + b" /Length " + str(len(packed)).encode() + b" >>\nstream\n" + packed
    + b"\nendstream",
]
pdf = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(objects) + 1)
for offset in offsets:
    pdf += b"%010d 00000 n\r\n" % offset
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(out, "wb").write(pdf)
