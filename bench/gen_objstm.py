#!/usr/bin/env python3
"""Writes a PDF 1.5 document whose four objects (catalog, page tree, page,
font) lie in one object stream that inflates to about MEGABYTES MB: the
last object is followed by that many blank bytes, which Deflate packs a
thousand to one. The peak memory of opening it shows how many copies of
the decoded data the reader keeps.

    gen_objstm.py MEGABYTES OUT.pdf
"""
import sys
import zlib


def main():
    megabytes = int(sys.argv[1])
    out_path = sys.argv[2]
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    header, offset, objects = [], 0, b""
    for number, body in enumerate(bodies, start=1):
        header.append(f"{number} {offset}")
        objects += body + b"\n"
        offset += len(body) + 1
    head = (" ".join(header) + "\n").encode()
    compressor = zlib.compressobj(9)
    packed = compressor.compress(head + objects)
    blank = b" " * (1 << 20)
    for _ in range(megabytes):
        packed += compressor.compress(blank)
    packed += compressor.flush()

    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    objstm_at = len(out)
    out += (f"5 0 obj\n<< /Type /ObjStm /N {len(bodies)} /First {len(head)} /Filter /FlateDecode "
            f"/Length {len(packed)} >>\nstream\n").encode() + packed + b"\nendstream\nendobj\n"
    xref_at = len(out)
    rows = [bytes([0]) + (0).to_bytes(4, "big") + (65535).to_bytes(2, "big")]
    rows += [bytes([2]) + (5).to_bytes(4, "big") + i.to_bytes(2, "big") for i in range(len(bodies))]
    rows += [bytes([1]) + objstm_at.to_bytes(4, "big") + (0).to_bytes(2, "big")]
    rows += [bytes([1]) + xref_at.to_bytes(4, "big") + (0).to_bytes(2, "big")]
    data = b"".join(rows)
    out += (f"6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Length {len(data)} >>\nstream\n").encode()
    out += data + b"\nendstream\nendobj\n"
    out += f"startxref\n{xref_at}\n%%EOF\n".encode()
    with open(out_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
