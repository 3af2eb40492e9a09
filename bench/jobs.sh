#!/usr/bin/env bash
# How -j N scales: `pdfquarrier-cli list` and `check` over a folder of
# varied PDFs (every PDF under /usr/share and the test fixtures but the two
# hostile ones, nine copies each) and over one of 10,000 small generated
# ones, at -j 1, 2, 4 ... up to the cores, side by side in one run
# (hyperfine, the runs of all -j interleaved); each -j's output must be
# that of -j 1 byte for byte. Then pdffonts and `mutool info -F` run once
# per file in a shell loop over the same folders (over the first 1,000 of
# the small files, scaled to 10,000).
#
#   bench/jobs.sh [MAX_JOBS]
#
# Speed-up is -j 1's time over -j N's; efficiency is speed-up over N. A
# machine shared with other work slows the larger -j most: the user and
# system times show what the run itself spent, per file and against -j 1's
# (what threads cost beyond the work).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
. "$here/cli.sh"
pq_bench_cli
cores=$(nproc)
most=${1:-$((cores < 8 ? cores : 8))}

out="$here/out/jobs"
varied="$out/varied"
small="$out/small"
if [ ! -d "$varied" ]; then
    mkdir -p "$varied"
    n=0
    while IFS= read -r f; do
        n=$((n + 1))
        for c in 1 2 3 4 5 6 7 8 9; do cp "$f" "$varied/$(printf %03d "$n")-$c-$(basename "$f")"; done
    done < <(find /usr/share "$root/tests/fixtures" -name '*.pdf' -size -30M \
        ! -name '*inflation-bomb*' ! -name '*shared-dictionary-many-pages*' 2>/dev/null | sort)
fi
if [ ! -d "$small" ]; then
    mkdir -p "$small"
    for p in 1 2 3 5; do
        python3 "$here/gen_pages.py" "$p" "$out/gen$p.pdf"
        for i in $(seq -w 1 2500); do cp "$out/gen$p.pdf" "$small/g$p-$i.pdf"; done
    done
fi
jobs=(1)
for ((j = 2; j <= most; j *= 2)); do jobs+=("$j"); done
[ "${jobs[-1]}" -ne "$most" ] && jobs+=("$most")
list=$(
    IFS=,
    echo "${jobs[*]}"
)
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); -j $list"

json=$(mktemp)
trap 'rm -f "$json"' EXIT
for folder in "$varied" "$small"; do
    files=$(find "$folder" -name '*.pdf' | wc -l)
    for command in list check; do
        # A broken file fails the run (status 1); its output is compared all the same.
        reference=$({ "$cli" "$command" -j 1 --format tsv "$folder" 2>&1 || true; } | md5sum)
        for j in "${jobs[@]}"; do
            if [ "$({ "$cli" "$command" -j "$j" --format tsv "$folder" 2>&1 || true; } | md5sum)" != "$reference" ]; then
                echo "$command -j $j: the output differs from -j 1's" >&2
                exit 1
            fi
        done
        hyperfine -N -i --warmup 1 --runs "${PQ_BENCH_RUNS:-10}" --style none --export-json "$json" \
            -L j "$list" "$cli $command -j {j} --format tsv $folder" >/dev/null 2>&1
        python3 - "$json" "$(basename "$folder")" "$command" "$files" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
name, command, files = sys.argv[2], sys.argv[3], int(sys.argv[4])
one = results[0]["mean"]
oneCpu = results[0]["user"] + results[0]["system"]
print(f"\n{name} ({files} files), {command}:")
print(f"{'-j':>4} {'ms':>8} {'± ms':>6} {'user+sys ms':>12} {'µs/file':>8} {'÷ -j 1':>7} {'files/s':>9} "
      f"{'speed-up':>9} {'÷ N':>6}")
for r in results:
    j = int(r["parameters"]["j"])
    cpu = r["user"] + r["system"]
    print(f"{j:>4} {r['mean'] * 1e3:8.1f} {r['stddev'] * 1e3:6.1f} {cpu * 1e3:12.1f} {cpu / files * 1e6:8.1f} "
          f"{cpu / oneCpu:7.2f} {files / r['mean']:9.0f} {one / r['mean']:9.2f} {one / r['mean'] / j:6.2f}")
PY
    done
done

loop() {
    local tool=$1 folder=$2 limit=$3 start end
    start=$(date +%s.%N)
    find "$folder" -name '*.pdf' | sort | head -n "$limit" | while IFS= read -r f; do $tool "$f" >/dev/null 2>&1 || true; done
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
echo
for folder in "$varied" "$small"; do
    files=$(find "$folder" -name '*.pdf' | wc -l)
    limit=$files
    [ "$files" -gt 1000 ] && limit=1000
    scale=$(awk -v f="$files" -v l="$limit" 'BEGIN { print f / l }')
    for tool in pdffonts "mutool info -F"; do
        s=$(loop "$tool" "$folder" "$limit")
        printf '%-8s %-16s %8.2f s for %d files (%s scaled to %d: %.2f s)\n' "$(basename "$folder")" "$tool" "$s" \
            "$limit" "×$scale" "$files" "$(awk -v s="$s" -v k="$scale" 'BEGIN { print s * k }')"
    done
done
