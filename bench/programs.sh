#!/usr/bin/env bash
# `check` and `list --details`, which look into every embedded program,
# against plain `list`, pdffonts and `mutool info -F`, side by side in one
# run (hyperfine), on a document like a long typeset one: xdvipdfmx's output
# of gen_xdv.py, 200 pages with 94 OpenType CFF fonts embedded as CID-keyed
# CFF subsets (Latin Modern and the URW fonts). Also the same two commands
# with -j 4 and -j 1 (the threads that look into the programs, by default
# those of the processors up to twelve), and each command's instructions
# (callgrind).
#
#   bench/programs.sh [DOCUMENT.pdf]
#
# PQ_BENCH_RUNS sets hyperfine's runs per command.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
. "$here/cli.sh"
pq_bench_cli valgrind texlive-binaries fonts-lmodern fonts-urw-base35

out="$here/out"
mkdir -p "$out"
doc=${1:-$out/xdv_cff_200.pdf}
if [ $# -eq 0 ] && [ ! -f "$doc" ]; then
    fonts=()
    while IFS= read -r f; do fonts+=("$f"); done < <(
        { ls /usr/share/texmf/fonts/opentype/public/lm/*.otf; ls /usr/share/fonts/opentype/urw-base35/*.otf; } |
            head -n 94)
    python3 "$here/gen_xdv.py" 200 "$out/xdv_cff_200.xdv" "${fonts[@]}"
    xdvipdfmx -q -o "$doc" "$out/xdv_cff_200.xdv"
    rm -f "$out/xdv_cff_200.xdv"
fi
echo "== $(basename "$doc"): $(pdffonts "$doc" | tail -n +3 | wc -l) fonts; load $(cut -d' ' -f1-3 /proc/loadavg)"

runs=()
[ -n "${PQ_BENCH_RUNS:-}" ] && runs=(--runs "$PQ_BENCH_RUNS")
json=$(mktemp)
trap 'rm -f "$json"' EXIT
hyperfine -N --warmup 3 "${runs[@]}" --style none --export-json "$json" \
    -n list "$cli list --format tsv $doc" \
    -n "list --details" "$cli list --details --format tsv $doc" \
    -n check "$cli check $doc" \
    -n "list --details -j 4" "$cli list --details --format tsv -j 4 $doc" \
    -n "check -j 4" "$cli check -j 4 $doc" \
    -n "list --details -j 1" "$cli list --details --format tsv -j 1 $doc" \
    -n "check -j 1" "$cli check -j 1 $doc" \
    -n pdffonts "pdffonts $doc" \
    -n "mutool info -F" "mutool info -F $doc" >/dev/null

count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
declare -A instructions
instructions[list]=$(count "$cli" list --format tsv "$doc")
instructions["list --details -j 1"]=$(count "$cli" list --details --format tsv -j 1 "$doc")
instructions["check -j 1"]=$(count "$cli" check -j 1 "$doc")
for name in "${!instructions[@]}"; do echo "$name=${instructions[$name]}"; done >"$json.count"

python3 - "$json" "$json.count" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
counts = dict(line.rstrip("\n").split("=", 1) for line in open(sys.argv[2]))
t = {r["command"]: r for r in results}
base, mutool = t["list"]["mean"], t["mutool info -F"]["mean"]
print(f"{'command':<22} {'ms':>8} {'± ms':>6} {'user ms':>8} {'÷ list':>7} {'÷ mutool':>9} {'instructions':>13}")
for r in results:
    n = r["command"]
    c = f"{int(counts[n]) / 1e6:.1f} M" if n in counts else ""
    print(f"{n:<22} {r['mean'] * 1e3:8.2f} {r['stddev'] * 1e3:6.2f} {r['user'] * 1e3:8.2f} "
          f"{r['mean'] / base:7.2f} {r['mean'] / mutool:9.2f} {c:>13}")
PY
rm -f "$json.count"
