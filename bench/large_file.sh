#!/usr/bin/env bash
# A print file past 2 GiB: one large image stream written before the page's
# font, so that every object after it stands at an offset no 32-bit number
# holds. The image data is a hole in a sparse file, so the file costs no
# disk space beyond its few KiB of objects. Measures `pdfquarrier-cli list`
# on it (elapsed time and peak memory, GNU time) and prints the listing.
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
