#!/usr/bin/env bash
# What reading the pages' content costs: list --glyphs and check --profile
# pdfa-2b against pdftotext and mutool draw -F stext on the same documents,
# timed by hyperfine, and the peak memory of list --glyphs as the page count
# grows (GNU time):
#
#     bench/glyphs.sh [BINARY]
#
# Makes, once, into $PQ_GLYPHS_DIR (default /tmp/pq-glyphs): enscript_3240.pdf
# (3,240 pages of text from enscript with fancy headers and ps2pdf, four
# fonts on every page) and, from bench/gen_pages.py, gen_100000.pdf and
# gen_1000000.pdf (four font references a page, an empty content stream).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cli="${1:-$here/../build/src/cli/pdfquarrier-cli}"
dir="${PQ_GLYPHS_DIR:-/tmp/pq-glyphs}"
mkdir -p "$dir"
if [ ! -s "$dir/enscript_3240.pdf" ]; then
    # 3,240 pages of the C++ standard library's headers, some 70 lines a page.
    for _ in 1 2; do find /usr/include/c++ -name '*.h' -print0 | sort -z | xargs -0 cat; done >"$dir/all.txt"
    head -n 211900 "$dir/all.txt" >"$dir/text.txt"
    enscript -q -G -o "$dir/text.ps" "$dir/text.txt"
    ps2pdf "$dir/text.ps" "$dir/enscript_3240.pdf"
fi
[ -s "$dir/gen_100000.pdf" ] || python3 "$here/gen_pages.py" 100000 "$dir/gen_100000.pdf"
[ -s "$dir/gen_1000000.pdf" ] || python3 "$here/gen_pages.py" 1000000 "$dir/gen_1000000.pdf"

doc="$dir/enscript_3240.pdf"
echo "pages: $(pdfinfo "$doc" | awk '/^Pages/ {print $2}')"
hyperfine -N -i -w 2 -r 10 --export-markdown "$dir/times.md" \
    "$cli list $doc" \
    "$cli list --glyphs $doc" \
    "$cli check --profile pdfa-2b $doc" \
    "pdftotext $doc /dev/null" \
    "mutool draw -q -F stext -o /dev/null $doc" >/dev/null
cat "$dir/times.md"

printf '\n| %-15s | %8s | %7s |\n' document seconds "peak MB"
printf '|---|---:|---:|\n'
for file in "$dir/gen_100000.pdf" "$dir/gen_1000000.pdf" "$doc"; do
    report=$(mktemp)
    /usr/bin/time -f '%e %M' -o "$report" "$cli" list --glyphs --format jsonl "$file" >/dev/null
    read -r seconds kb <"$report"
    rm -f "$report"
    printf '| %-15s | %8s | %7d |\n' "$(basename "$file")" "$seconds" $((kb / 1024))
done
