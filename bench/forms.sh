#!/usr/bin/env bash
# Time of the command line on pages whose forms name each other (Scribus):
#
#     bench/forms.sh [BINARY]
#
# Makes gen_forms_N.pdf (bench/gen_forms.py: N forms, form k naming forms
# 0 .. k-1, the page naming them all, 20 fonts) into $PQ_SCALE_DIR (default
# /tmp/pq-scale) for N = 18, 30 and 270, and lists each one, best of five
# runs. BINARY defaults to build/src/cli/pdfquarrier-cli.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cli="${1:-$here/../build/src/cli/pdfquarrier-cli}"
dir="${PQ_SCALE_DIR:-/tmp/pq-scale}"
mkdir -p "$dir"
printf '| %-6s | %6s | %6s | %12s |\n' forms status rows "best seconds"
printf '|---:|---:|---:|---:|\n'
for forms in 18 30 270; do
    file="$dir/gen_forms_$forms.pdf"
    [ -s "$file" ] || python3 "$here/gen_forms.py" "$forms" 20 "$file"
    best=""
    status=0
    for _ in 1 2 3 4 5; do
        start=$(date +%s.%N)
        status=0
        "$cli" list --format tsv "$file" >/tmp/pq-forms-out.$$ 2>/dev/null || status=$?
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    rows=$(grep -c ' x R' /tmp/pq-forms-out.$$ || true)
    rm -f /tmp/pq-forms-out.$$
    printf '| %6s | %6s | %6s | %12.3f |\n' "$forms" "$status" "$rows" "$best"
done
