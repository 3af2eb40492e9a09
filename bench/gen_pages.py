#!/usr/bin/env python3
"""Writes a PDF 1.4 document of N pages with a classic cross-reference table.

Every page draws a line of text in four shared Type1 fonts. The pages hang
under intermediate /Pages nodes of at most FANOUT kids each, so the tree has
a few levels like the trees real producers write for long documents.

With --form every page also draws one shared form XObject: a background of
some 400 KB of path operators with no /Resources of its own, the kind of
form a reader that looks for its resources has to scan to the end.

With --flat every page hangs from the root, one /Kids array naming them
all, as Ghostscript (ps2pdf) writes its page trees.

    gen_pages.py [--form] [--flat] PAGES OUT.pdf
"""
import sys

FANOUT = 10
FONTS = ["Helvetica", "Times-Roman", "Courier", "Helvetica-Bold"]


def main():
    args = sys.argv[1:]
    with_form = "--form" in args
    fanout = None if "--flat" in args else FANOUT
    args = [a for a in args if a not in ("--form", "--flat")]
    pages = int(args[0])
    out_path = args[1]

    objects = {}  # number -> bytes of the object body

    # 1: catalog, 2: root of the page tree, 3..6: fonts.
    font_ids = list(range(3, 3 + len(FONTS)))
    for n, name in zip(font_ids, FONTS):
        objects[n] = (f"<< /Type /Font /Subtype /Type1 /BaseFont /{name} "
                      f"/Encoding /WinAnsiEncoding >>").encode()
    next_id = 3 + len(FONTS)
    font_dict = " ".join(f"/F{i + 1} {n} 0 R" for i, n in enumerate(font_ids))
    xobjects = ""
    if with_form:
        form_id = next_id
        next_id += 1
        data = "".join(f"{i % 600} {i % 800} m {i % 600 + 5} {i % 800 + 3} l S\n" for i in range(20000)).encode()
        objects[form_id] = (f"<< /Type /XObject /Subtype /Form /BBox [ 0 0 612 792 ] /Length {len(data)} >>\n"
                            f"stream\n").encode() + data + b"endstream"
        xobjects = f"/XObject << /Bg {form_id} 0 R >> "

    # Leaves: a page and its content stream each.
    leaves = []
    for p in range(pages):
        page_id, content_id = next_id, next_id + 1
        next_id += 2
        text = "".join(f"/F{i + 1} 11 Tf ({FONTS[i]} on page {p + 1}) Tj 0 -14 Td "
                       for i in range(len(FONTS)))
        data = f"{'/Bg Do ' if with_form else ''}BT 72 760 Td {text}ET\n".encode()
        objects[content_id] = (f"<< /Length {len(data)} >>\nstream\n".encode() + data + b"endstream")
        leaves.append(page_id)

    # Intermediate levels, bottom up; each node remembers its leaf count.
    parent_of = {}
    level = [(n, 1) for n in leaves]
    while fanout and len(level) > fanout:
        upper = []
        for i in range(0, len(level), fanout):
            group = level[i:i + fanout]
            node = next_id
            next_id += 1
            count = sum(c for _, c in group)
            kids = " ".join(f"{k} 0 R" for k, _ in group)
            for k, _ in group:
                parent_of[k] = node
            objects[node] = f"<< /Type /Pages /Kids [ {kids} ] /Count {count} >>".encode()
            upper.append((node, count))
        level = upper
    kids = " ".join(f"{k} 0 R" for k, _ in level)
    for k, _ in level:
        parent_of[k] = 2
    objects[2] = f"<< /Type /Pages /Kids [ {kids} ] /Count {pages} >>".encode()
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    # Parents of intermediate nodes are known only now.
    for n, body in list(objects.items()):
        if n in parent_of and body.startswith(b"<< /Type /Pages"):
            objects[n] = body[:-2] + f"/Parent {parent_of[n]} 0 R >>".encode()
    for p, page_id in enumerate(leaves):
        objects[page_id] = (f"<< /Type /Page /Parent {parent_of[page_id]} 0 R /MediaBox [ 0 0 612 792 ] "
                            f"/Resources << /Font << {font_dict} >> {xobjects}/ProcSet [ /PDF /Text ] >> "
                            f"/Contents {page_id + 1} 0 R >>").encode()

    size = next_id
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = [0] * size
    for n in range(1, size):
        offsets[n] = len(out)
        out += f"{n} 0 obj\n".encode() + objects[n] + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {size}\n".encode()
    out += b"0000000000 65535 f \n"
    for n in range(1, size):
        out += f"{offsets[n]:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(out_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
