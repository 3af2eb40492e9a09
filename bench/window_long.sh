#!/usr/bin/env bash
# The window on a long document: from the open command to the full list
# and its verdict with the glyphs the pages draw, the peak memory, four
# column sorts and the export saved into a file, new and then in place
# (pq_window_bench, offscreen), once more with the glyphs left unread, next
# to `pdfquarrier-cli list` on the same file under GNU time.
# The default is the long document the window is held to: 1,000,000 pages
# of four fonts each, 4,000,000 rows listed whole in at most 3 s and 600 MB
# (the file, some 530 MB, is made once into bench/out).
#
#   bench/window_long.sh [PAGES]    # default 1000000 (4,000,000 rows)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
. "$root/tools/deps.sh"
pq_ensure_packages $PQ_BUILD_PACKAGES python3 time

pages=${1:-1000000}
BUILD=${PQ_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPQ_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target pq_window_bench pdfquarrier-cli >/dev/null

mkdir -p "$here/out"
doc="$here/out/gen_$pages.pdf"
[ -f "$doc" ] || python3 "$here/gen_pages.py" "$pages" "$doc"

echo "window:"
QT_QPA_PLATFORM=offscreen "$BUILD/bench/pq_window_bench" "$doc" 2>/dev/null
# The same without the run's second phase, the reading of the glyphs the
# pages draw: the difference is that phase's time and memory.
echo "window, glyphs not read:"
QT_QPA_PLATFORM=offscreen "$BUILD/bench/pq_window_bench" --no-glyphs "$doc" 2>/dev/null
echo "command line:"
/usr/bin/time -f "list: %e s, peak %M KB" "$BUILD/src/cli/pdfquarrier-cli" list "$doc" >/dev/null
