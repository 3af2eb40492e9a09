#!/usr/bin/env bash
# Files of some 300 KB whose font program (/FontFile3, /FontFile2) or
# ToUnicode CMap inflates to 300 MiB of zeros, alone or behind a second
# Flate filter, and one of 700 KB with forty ToUnicode streams of 17 MiB.
# Decoding must stop at the most a program or a CMap can need
# (kMaxFontProgramSize, kMaxCMapStreamSize, for all the CMaps of a document
# kMaxCMapTextSize) without inflating the rest: each
# command below should end within 1 s per MB of input and 256 MB of memory,
# and report the data as not whole. Measures elapsed time and peak memory
# (GNU time) of each command on each file.
#
#   bench/stream_bombs.sh [CLI]   # default: the build tree's
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
BUILD=${PQ_BUILD_DIR:-$root/build}
cli="${1:-$BUILD/src/cli/pdfquarrier-cli}"
[ -x "$cli" ] || cmake --build "$BUILD" --target pdfquarrier-cli >/dev/null
out="$here/out/stream_bombs"
rm -rf "$out"
mkdir -p "$out"

python3 - "$out" <<'PY'
import sys
import zlib
folder = sys.argv[1]
zeros = zlib.compressobj(9)
bomb = b"".join(zeros.compress(bytes(1 << 20)) for _ in range(300)) + zeros.flush()
twice = zlib.compress(bomb, 9)

def write(name, font, extra, fonts=b"/F 4 0 R"):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << " + fonts +
               b" >> >> >>",
               font] + extra
    data = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(f"{folder}/{name}.pdf", "wb").write(data)

def stream(dictionary, payload):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(payload) + payload + b"\nendstream"

program_font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Bomb /FontDescriptor 5 0 R >>"
write("fontfile3", program_font, [b"<< /Type /FontDescriptor /FontName /Bomb /Flags 4 /FontFile3 6 0 R >>",
                                  stream(b"/Subtype /Type1C /Filter /FlateDecode", bomb)])
write("fontfile2_twice", program_font, [b"<< /Type /FontDescriptor /FontName /Bomb /Flags 4 /FontFile2 6 0 R >>",
                                        stream(b"/Filter [/FlateDecode /FlateDecode]", twice)])
write("tounicode", b"<< /Type /Font /Subtype /Type1 /BaseFont /Bomb /ToUnicode 5 0 R >>",
      [stream(b"/Filter /FlateDecode", bomb)])

# Forty fonts, each with a ToUnicode stream of its own that inflates to
# 17 MiB: together past what one document's CMaps may take.
small = zlib.compressobj(9)
piece = b"".join(small.compress(bytes(1 << 20)) for _ in range(17)) + small.flush()
fonts = b"".join(b"/F%d %d 0 R " % (i, 5 + 2 * i) for i in range(40))
extra = []
for i in range(40):
    extra.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Bomb%d /ToUnicode %d 0 R >>" % (i, 6 + 2 * i))
    extra.append(stream(b"/Filter /FlateDecode", piece))
write("many_tounicode", b"<< /Type /Font /Subtype /Type1 /BaseFont /First >>", extra, fonts)
PY

for pdf in "$out"/*.pdf; do
    name=$(basename "$pdf" .pdf)
    size=$(stat -c %s "$pdf")
    for command in "list" "check --verify-programs" "extract-font --keep-partial" "extract-cmap --keep-partial"; do
        args=($command)
        case "${args[0]}" in extract-*) set -- "$pdf" 4 -o "$out/$name.${args[0]}" --force ;; *) set -- "$pdf" ;; esac
        /usr/bin/time -f "$name ($size bytes): $command: elapsed %e s, peak %M KiB" \
            "$cli" "${args[@]}" "$@" >/dev/null 2>"$out/time.txt" || true
        tail -n 1 "$out/time.txt"
    done
done
rm -f "$out"/*.extract-*
