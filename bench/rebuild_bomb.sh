#!/usr/bin/env bash
# A file without a cross-reference table whose rebuild meets 16
# cross-reference streams of zeros: each /Size 8,388,607 with /W [1 4 2],
# its Flate data some 240 KB that inflates to 240 MB, 3.9 MB in all. The
# rebuild must not inflate what no entry needs. Measures
# `pdfquarrier-cli info` on it (elapsed time and peak memory, GNU time).
#
#   bench/rebuild_bomb.sh [CLI]   # default: the build tree's
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
BUILD=${PQ_BUILD_DIR:-$root/build}
cli="${1:-$BUILD/src/cli/pdfquarrier-cli}"
[ -x "$cli" ] || cmake --build "$BUILD" --target pdfquarrier-cli >/dev/null
out="$here/out"
mkdir -p "$out"
pdf="$out/rebuild_bomb.pdf"

python3 - "$pdf" <<'PY'
import sys
import zlib
path = sys.argv[1]
zeros = zlib.compressobj(9)
data = b""
chunk = bytes(1 << 20)
for _ in range(240):
    data += zeros.compress(chunk)
data += zeros.flush()
with open(path, "wb") as f:
    f.write(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    f.write(b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n")
    f.write(b"2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n")
    f.write(b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n")
    for n in range(10, 26):
        f.write(b"%d 0 obj\n<< /Type /XRef /Size 8388607 /W [1 4 2] /Root 1 0 R /Filter /FlateDecode "
                b"/Length %d >>\nstream\n" % (n, len(data)))
        f.write(data)
        f.write(b"\nendstream\nendobj\n")
    # No table and no startxref: the reader has to rebuild.
    f.write(b"%%EOF\n")
PY
ls -l "$pdf"
/usr/bin/time -f "elapsed %e s, peak %M KiB" "$cli" info "$pdf"
