#!/usr/bin/env bash
# The cost of a row in each output format of `pdfquarrier-cli list`, in
# instructions (valgrind's callgrind, which load does not blur): the run on
# gen_pages.py's 20,000-page document less the run on its 1,000-page one,
# divided by the 76,000 rows between them, so that starting the program and
# opening the file fall out. Each format beside TSV's, as a ratio; then the
# JSON run timed against pdffonts and `mutool info -F` on the long document
# (hyperfine), all in one run.
#
#   bench/json_rows.sh
#
# With PQ_BASE_CLI naming another build of pdfquarrier-cli (an earlier
# commit's), its rows are counted too and its output must be the same byte
# for byte.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
. "$here/cli.sh"
pq_bench_cli valgrind

out="$here/out"
mkdir -p "$out"
for pages in 1000 20000; do
    [ -f "$out/gen_$pages.pdf" ] || python3 "$here/gen_pages.py" "$pages" "$out/gen_$pages.pdf"
done
short="$out/gen_1000.pdf"
long="$out/gen_20000.pdf"
rows=$(((20000 - 1000) * 4))

count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
per_row() {
    local a b
    a=$(count "$1" list --format "$2" $3 "$short")
    b=$(count "$1" list --format "$2" $3 "$long")
    echo $(((b - a) / rows))
}

clis=("$cli")
names=(now)
if [ -n "${PQ_BASE_CLI:-}" ]; then
    clis+=("$PQ_BASE_CLI")
    names+=(base)
fi
printf '%-22s' "instructions a row"
for n in "${names[@]}"; do printf ' %10s %8s' "$n" "÷ tsv"; done
printf '\n'
for options in "" "--details"; do
    for format in tsv table csv json jsonl; do
        printf '%-22s' "$format $options"
        for c in "${clis[@]}"; do
            if [ "$c" != "$cli" ] &&
                ! cmp -s <("$cli" list --format "$format" $options "$long") \
                    <("$c" list --format "$format" $options "$long"); then
                printf '\n%s: the outputs differ\n' "$format $options" >&2
                exit 1
            fi
            n=$(per_row "$c" "$format" "$options")
            [ "$format" = tsv ] && tsv=$n
            printf ' %10s %8s' "$n" "$(awk -v a="$n" -v b="$tsv" 'BEGIN { printf "%.2f", a / b }')"
        done
        printf '\n'
    done
done

echo
echo "== gen_20000, $rows rows more than gen_1000: times"
hyperfine -N --warmup 2 --style basic \
    -n "list tsv" "$cli list --format tsv $long" \
    -n "list json" "$cli list --format json $long" \
    -n "list jsonl" "$cli list --format jsonl $long" \
    -n pdffonts "pdffonts $long" \
    -n "mutool info -F" "mutool info -F $long" | grep -E '^(Benchmark|  Time)|±' || true
