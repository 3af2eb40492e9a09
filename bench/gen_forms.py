#!/usr/bin/env python3
"""Writes a one-page PDF 1.4 document whose forms name each other, as Scribus
writes them: form k's /Resources /XObject names forms 0 .. k-1, and the page
names every form, so that a walk along every path meets 2^N forms. Each form
names one of FONTS fonts (form k the font k % FONTS).

    gen_forms.py FORMS FONTS OUT.pdf
"""
import sys


def main():
    forms, fonts, out_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>"}
    first_font, first_form = 4, 4 + fonts
    for f in range(fonts):
        objects[first_font + f] = f"<< /Type /Font /Subtype /Type1 /BaseFont /Font{f} >>".encode()
    names = ""
    for k in range(forms):
        data = f"BT /F 10 Tf (form {k}) Tj ET {' '.join(f'/Fm{j} Do' for j in range(k))}\n".encode()
        objects[first_form + k] = (
            f"<< /Type /XObject /Subtype /Form /BBox [ 0 0 612 792 ] /Resources << /Font << /F "
            f"{first_font + k % fonts} 0 R >> /XObject << {names}>> >> /Length {len(data)} >>\nstream\n").encode() \
            + data + b"endstream"
        names += f"/Fm{k} {first_form + k} 0 R "
    content = first_form + forms
    data = " ".join(f"/Fm{k} Do" for k in range(forms)).encode() + b"\n"
    objects[content] = f"<< /Length {len(data)} >>\nstream\n".encode() + data + b"endstream"
    objects[3] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Resources << /XObject << {names}>> >> "
                  f"/Contents {content} 0 R >>").encode()

    size = content + 1
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = [0] * size
    for n in range(1, size):
        offsets[n] = len(out)
        out += f"{n} 0 obj\n".encode() + objects[n] + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
    for n in range(1, size):
        out += f"{offsets[n]:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(out_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
