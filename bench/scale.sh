#!/usr/bin/env bash
# Peak memory and time of the command line on very long documents and on a
# large object stream, with GNU time:
#
#     bench/scale.sh [BINARY]
#
# Makes, once, into $PQ_SCALE_DIR (default /tmp/pq-scale; the largest file
# is 535 MB, so not in the tree): gen_100000.pdf and gen_1000000.pdf
# (bench/gen_pages.py, four font references a page), flat_1000000.pdf (the
# same pages in one /Kids array under the root, as ps2pdf writes them) and
# objstm_250.pdf (bench/gen_objstm.py, a 255 KB file whose object stream
# inflates to 250 MB). BINARY defaults to build/src/cli/pdfquarrier-cli.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cli="${1:-$here/../build/src/cli/pdfquarrier-cli}"
dir="${PQ_SCALE_DIR:-/tmp/pq-scale}"
mkdir -p "$dir"
[ -s "$dir/gen_100000.pdf" ] || python3 "$here/gen_pages.py" 100000 "$dir/gen_100000.pdf"
[ -s "$dir/gen_1000000.pdf" ] || python3 "$here/gen_pages.py" 1000000 "$dir/gen_1000000.pdf"
[ -s "$dir/flat_1000000.pdf" ] || python3 "$here/gen_pages.py" --flat 1000000 "$dir/flat_1000000.pdf"
[ -s "$dir/objstm_250.pdf" ] || python3 "$here/gen_objstm.py" 250 "$dir/objstm_250.pdf"

printf '| %-15s | %-22s | %6s | %8s | %7s |\n' document command status seconds "peak MB"
printf '|---|---|---:|---:|---:|\n'
measure() {
    local file="$1"
    shift
    local report
    report=$(mktemp)
    local status=0
    /usr/bin/time -v "$cli" "$@" "$dir/$file" >/dev/null 2>"$report" || status=$?
    local kb seconds
    kb=$(awk '/Maximum resident/ { print $6 }' "$report")
    seconds=$(awk '/Elapsed \(wall clock\)/ { n = split($8, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$report")
    rm -f "$report"
    printf '| %-15s | %-22s | %6s | %8s | %7.1f |\n' "${file%.pdf}" "$*" "$status" "$seconds" "$(echo "$kb / 1024" | bc -l)"
}
for file in gen_100000.pdf gen_1000000.pdf; do
    measure "$file" list
    measure "$file" list --format json
    measure "$file" list --unique
    measure "$file" check
done
measure flat_1000000.pdf list
measure objstm_250.pdf list
