#!/usr/bin/env python3
"""Writes an XDV file (the extended DVI that XeTeX hands to xdvipdfmx) of
PAGES pages drawing glyphs of OpenType CFF fonts found on the machine, for
xdvipdfmx to make a document with one CID-keyed CFF program per font.

Each page sets six lines, each in a font of its own taken in turn from the
fonts given, so that every font appears on a few dozen pages and each
program is referenced from many pages, as in a long typeset document.

    gen_xdv.py PAGES OUT.xdv FONT.otf...
"""
import struct
import sys

LINES = 6
GLYPHS = 40
SIZE = 10 * 65536  # 10 pt in scaled points


def u8(v):
    return struct.pack(">B", v)


def u16(v):
    return struct.pack(">H", v)


def s32(v):
    return struct.pack(">i", v)


def font_def(k, path):
    name = path.encode()
    return u8(252) + s32(k) + s32(SIZE) + u16(0) + u8(len(name)) + name + s32(0)


def main():
    pages, out_path, fonts = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    out = bytearray()
    out += u8(247) + u8(7) + s32(25400000) + s32(473628672) + s32(1000)
    comment = b" gen_xdv.py"
    out += u8(len(comment)) + comment
    defs = b"".join(font_def(k, f) for k, f in enumerate(fonts))
    previous = -1
    for p in range(pages):
        bop = len(out)
        out += u8(139) + s32(p + 1) + s32(0) * 9 + s32(previous)
        previous = bop
        if p == 0:
            out += defs
        out += u8(141)  # push
        for line in range(LINES):
            k = (p * LINES + line) % len(fonts)
            out += u8(235) + u8(k)  # fnt1
            out += u8(160) + s32(14 * 65536)  # down4: one line
            start = 1 + (p * 7 + line * 13) % 60
            gids = [start + 3 * i for i in range(GLYPHS)]
            step = 5 * 65536
            out += u8(253) + s32(GLYPHS * step) + u16(GLYPHS)
            for i in range(GLYPHS):
                out += s32(i * step) + s32(0)
            for g in gids:
                out += u16(g)
        out += u8(142)  # pop
        out += u8(140)  # eop
    post = len(out)
    out += u8(248) + s32(previous) + s32(25400000) + s32(473628672) + s32(1000)
    out += s32(50 * 65536 * 14) + s32(40 * 65536 * 5) + u16(1) + u16(pages)
    out += defs
    out += u8(249) + s32(post) + u8(7)
    out += u8(223) * (4 + (4 - (len(out) + 4) % 4) % 4)
    with open(out_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
