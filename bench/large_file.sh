#!/usr/bin/env bash
# A print file past 2 GiB: one large image stream written before the page's
# font, so that every object after it stands at an offset no 32-bit number
# holds. The image data is a hole in a sparse file, so the file costs no
# disk space beyond its few KiB of objects. Measures `pdfquarrier-cli list`
# on it (elapsed time and peak memory, GNU time) and prints the listing.
#
# Then a second file of the same size for the stream lengths: a font
# program whose stream holds its zlib data and then the hole, so that its
# /Length (by reference) is past 2 GiB, and after the hole a second font's
# program and a ToUnicode CMap, their lengths by reference as well. Each is
# saved with extract-font / extract-cmap (time and peak memory) and compared
# byte for byte with what was embedded; any difference fails the script.
#
#   bench/large_file.sh [SIZE_IN_MIB]   # default 2300
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
BUILD=${PQ_BUILD_DIR:-$root/build}
cli="$BUILD/src/cli/pdfquarrier-cli"
[ -x "$cli" ] || cmake --build "$BUILD" --target pdfquarrier-cli >/dev/null
size_mib=${1:-2300}
out="$here/out"
mkdir -p "$out"
pdf="$out/large_${size_mib}m.pdf"

python3 - "$pdf" "$size_mib" <<'EOF'
import sys
path, mib = sys.argv[1], int(sys.argv[2])
length = mib * 1024 * 1024
side = int(length ** 0.5)
length = side * side
offsets = {}
with open(path, "wb") as f:
    def obj(num, body):
        offsets[num] = f.tell()
        f.write(b"%d 0 obj\n%s\nendobj\n" % (num, body))
    f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 7 0 R "
           b"/Resources << /XObject << /Im1 4 0 R >> /Font << /F1 5 0 R >> >> >>")
    offsets[4] = f.tell()
    f.write(b"4 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
            b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (side, side, length))
    f.seek(length, 1)  # the samples: a hole, read back as zeros
    f.write(b"\nendstream\nendobj\n")
    obj(5, b"<< /Type /Font /Subtype /TrueType /BaseFont /LargePrintFont /FirstChar 32 /LastChar 32 "
           b"/Widths [250] /FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>")
    obj(6, b"<< /Type /FontDescriptor /FontName /LargePrintFont /Flags 32 /FontBBox [0 0 1000 1000] "
           b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>")
    content = b"q 595 0 0 842 0 0 cm /Im1 Do Q BT /F1 12 Tf 72 720 Td (Large) Tj ET"
    offsets[7] = f.tell()
    f.write(b"7 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (len(content), content))
    xref = f.tell()
    f.write(b"xref\n0 8\n0000000000 65535 f \n")
    for n in range(1, 8):
        f.write(b"%010d 00000 n \n" % offsets[n])
    f.write(b"trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref)
EOF

echo "file: $pdf ($(stat -c %s "$pdf") bytes, $(du -k "$pdf" | cut -f1) KiB on disk)"
/usr/bin/time -f "elapsed %e s, peak memory %M KiB" "$cli" list "$pdf"

# --- Stream lengths past 2 GiB -----------------------------------------------
lengths="$out/large_lengths_${size_mib}m.pdf"
saved="$out/large_lengths_saved"
rm -rf "$saved"
mkdir -p "$saved"
python3 - "$lengths" "$size_mib" "$saved" <<'EOF'
import os, sys, zlib
path, mib, saved = sys.argv[1], int(sys.argv[2]), sys.argv[3]
hole = mib * 1024 * 1024
font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
if os.path.exists(font):
    program = open(font, "rb").read()
else:
    program = b"\0\1\0\0" + bytes(range(256)) * 200
second = program[: len(program) // 2]
cmap = (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 beginbfchar\n"
        b"<20> <0020>\nendbfchar\nendcmap\nend\nend\n")
open(os.path.join(saved, "program.expected"), "wb").write(program)
open(os.path.join(saved, "second.expected"), "wb").write(second)
open(os.path.join(saved, "cmap.expected"), "wb").write(b"\n\n" + cmap)
offsets = {}
with open(path, "wb") as f:
    def obj(num, body):
        offsets[num] = f.tell()
        f.write(b"%d 0 obj\n%s\nendobj\n" % (num, body))
    def stream(num, length_ref, data):
        offsets[num] = f.tell()
        f.write(b"%d 0 obj\n<< /Filter /FlateDecode /Length %d 0 R >>\nstream\n%s\nendstream\nendobj\n"
                % (num, length_ref, data))
    f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
           b"/Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>")
    obj(4, b"<< /Type /Font /Subtype /TrueType /BaseFont /LongProgram /FontDescriptor 6 0 R "
           b"/ToUnicode 10 0 R >>")
    obj(5, b"<< /Type /Font /Subtype /TrueType /BaseFont /AfterTheHole /FontDescriptor 7 0 R >>")
    obj(6, b"<< /Type /FontDescriptor /FontName /LongProgram /Flags 32 /FontFile2 8 0 R >>")
    obj(7, b"<< /Type /FontDescriptor /FontName /AfterTheHole /Flags 32 /FontFile2 12 0 R >>")
    # The long program: its zlib data, then the hole inside its /Length.
    packed = zlib.compress(program)
    offsets[8] = f.tell()
    f.write(b"8 0 obj\n<< /Filter /FlateDecode /Length 9 0 R >>\nstream\n" + packed)
    f.seek(hole, 1)
    f.write(b"\nendstream\nendobj\n")
    obj(9, b"%d" % (len(packed) + hole))
    z = zlib.compress(cmap)
    stream(10, 11, z)
    obj(11, b"%d" % len(z))
    z = zlib.compress(second)
    stream(12, 13, z)
    obj(13, b"%d" % len(z))
    xref = f.tell()
    f.write(b"xref\n0 14\n0000000000 65535 f \n")
    for n in range(1, 14):
        f.write(b"%010d 00000 n \n" % offsets[n])
    f.write(b"trailer\n<< /Size 14 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref)
print("long program's /Length %d; second program at offset %d, CMap at %d" % (len(packed) + hole, offsets[12], offsets[10]))
EOF

echo "file: $lengths ($(stat -c %s "$lengths") bytes, $(du -k "$lengths" | cut -f1) KiB on disk)"
# check NAME COMMAND OBJ: saves into $saved/NAME and compares with NAME.expected.
check() {
    local name=$1
    shift
    /usr/bin/time -f "$name: elapsed %e s, peak memory %M KiB" "$cli" "$1" -o "$saved/$name" --force "$lengths" "$2" >/dev/null
    cmp "$saved/$name" "$saved/$name.expected"
    echo "$name: saved whole ($(stat -c %s "$saved/$name") bytes)"
}
check program extract-font 4
check second extract-font 5
check cmap extract-cmap 4
