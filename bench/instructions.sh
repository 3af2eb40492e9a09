#!/usr/bin/env bash
# Counts the instructions of `pdfquarrier-cli list` (valgrind's callgrind),
# which load on a shared machine does not blur as it blurs times, and the
# peak memory (GNU time), on the benchmark documents:
#
#   bench/instructions.sh [DOCUMENT.pdf ...]   # default: enscript_3000, gen_1000
#
# With PQ_BASE_CLI naming another build of pdfquarrier-cli (an earlier
# commit's), each document is counted with both, and the two listings must
# be the same byte for byte.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
. "$here/cli.sh"
pq_bench_cli valgrind

if [ $# -gt 0 ]; then
    docs=("$@")
else
    "$here/make_docs.sh"
    docs=("$here/out/enscript_3000.pdf" "$here/out/gen_1000.pdf")
fi

count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" list "$2" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
peak_mb() {
    local kb
    kb=$(/usr/bin/time -f %M "$1" list "$2" 2>&1 >/dev/null | tail -n 1)
    awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }'
}
millions() { awk -v n="$1" 'BEGIN { printf "%.1f M", n / 1e6 }'; }

printf '%-24s %14s %10s' document instructions "peak MB"
[ -n "${PQ_BASE_CLI:-}" ] && printf ' %14s %10s %7s' "base" "base MB" ratio
printf '\n'
for doc in "${docs[@]}"; do
    now=$(count "$cli" "$doc")
    printf '%-24s %14s %10s' "$(basename "$doc" .pdf)" "$(millions "$now")" "$(peak_mb "$cli" "$doc")"
    if [ -n "${PQ_BASE_CLI:-}" ]; then
        if ! cmp -s <("$cli" list "$doc" 2>&1) <("$PQ_BASE_CLI" list "$doc" 2>&1); then
            printf '\n%s: the listings differ\n' "$doc" >&2
            exit 1
        fi
        base=$(count "$PQ_BASE_CLI" "$doc")
        printf ' %14s %10s %7s' "$(millions "$base")" "$(peak_mb "$PQ_BASE_CLI" "$doc")" \
            "$(awk -v a="$now" -v b="$base" 'BEGIN { printf "%.2f", a / b }')"
    fi
    printf '\n'
done
