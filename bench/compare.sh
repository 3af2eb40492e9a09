#!/usr/bin/env bash
# Times `pdfquarrier-cli list` side by side with pdffonts and `mutool info -F`
# on the benchmark documents (hyperfine, one run of this script), measures
# the peak memory of each (GNU time), and prints the ratios and the pages
# per second at 1,000 and 100,000 pages.
#
#   bench/compare.sh [DOCUMENT.pdf ...]   # default: every document of make_docs.sh
#
# PQ_BENCH_RUNS sets hyperfine's runs per command (default: its own choice,
# at least 10; 3 on the 100,000-page document).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
. "$root/tools/deps.sh"
pq_ensure_packages $PQ_BUILD_PACKAGES $PQ_BENCH_PACKAGES

BUILD=${PQ_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPQ_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target pdfquarrier-cli pq_microbench >/dev/null
cli="$BUILD/src/cli/pdfquarrier-cli"

"$here/make_docs.sh"
if [ $# -gt 0 ]; then
    docs=("$@")
else
    docs=(enscript_3000 enscript_3000_objstm groff_500 jp_forms jp_forms_objstm jp_cmap_10k jp_cmap_10k_objstm
          gen_form_2000 gen_1000 gen_100000)
    docs=("${docs[@]/#/$here/out/}")
    docs=("${docs[@]/%/.pdf}")
fi

results="$here/out/results"
rm -rf "$results"
mkdir -p "$results"

peak_kb() { /usr/bin/time -f %M -o "$results/time.txt" "$@" >/dev/null 2>&1 || true; cat "$results/time.txt"; }

for doc in "${docs[@]}"; do
    name=$(basename "$doc" .pdf)
    runs=()
    if [ -n "${PQ_BENCH_RUNS:-}" ]; then
        runs=(--runs "$PQ_BENCH_RUNS")
    elif [ "$(stat -c %s "$doc")" -gt 20000000 ]; then
        runs=(--runs 3)
    fi
    echo "== $name"
    hyperfine -N --warmup 1 "${runs[@]}" --style basic --export-json "$results/$name.json" \
        -n pdfquarrier "$cli list $doc" \
        -n pdffonts "pdffonts $doc" \
        -n mutool "mutool info -F $doc"
    {
        echo "pages $(pdfinfo "$doc" | awk '/^Pages:/ { print $2 }')"
        # The rows listed: the count line "定義済みフォント数 : N".
        echo "rows $("$cli" list "$doc" | sed -n 's/^定義済みフォント数 : \([0-9]*\)$/\1/p')"
        echo "pdfquarrier $(peak_kb "$cli" list "$doc")"
        echo "pdffonts $(peak_kb pdffonts "$doc")"
        echo "mutool $(peak_kb mutool info -F "$doc")"
    } >"$results/$name.txt"
done

# The token reader and inflating on their own, median of three runs.
"$BUILD/bench/pq_microbench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$results/micro.json" >/dev/null 2>&1

python3 - "$results" "${docs[@]}" <<'PY'
import json, os, sys
results, docs = sys.argv[1], sys.argv[2:]
print()
print(f"{'document':<16}{'pages':>8}{'rows':>8} | {'time ms: ours':>14}{'pdffonts':>10}{'mutool':>9} |"
      f"{'x pdffonts':>11}{'x mutool':>9} | {'peak MB: ours':>14}{'pdffonts':>10}{'mutool':>8}")
rates = {}
for doc in docs:
    name = os.path.basename(doc)[:-4]
    with open(f"{results}/{name}.json") as f:
        mean = {r["command"]: r["mean"] for r in json.load(f)["results"]}
    facts = dict(line.split() for line in open(f"{results}/{name}.txt"))
    mem = {k: int(facts[k]) / 1024 for k in ("pdfquarrier", "pdffonts", "mutool")}
    ours = mean["pdfquarrier"]
    print(f"{name:<16}{facts['pages']:>8}{facts['rows']:>8} | {ours * 1000:>14.1f}{mean['pdffonts'] * 1000:>10.1f}"
          f"{mean['mutool'] * 1000:>9.1f} |{mean['pdffonts'] / ours:>11.1f}{mean['mutool'] / ours:>9.1f} |"
          f" {mem['pdfquarrier']:>14.1f}{mem['pdffonts']:>10.1f}{mem['mutool']:>8.1f}")
    rates[name] = int(facts["pages"]) / ours
print()
for name in ("gen_1000", "gen_100000"):
    if name in rates:
        print(f"{name}: {rates[name]:,.0f} pages/s, {1e6 / rates[name]:.1f} µs a page")
if "gen_1000" in rates and "gen_100000" in rates:
    # Start-up and opening cost the same at both sizes; what the 99,000
    # further pages cost shows whether a page costs more in a longer file.
    extra = 100000 / rates["gen_100000"] - 1000 / rates["gen_1000"]
    print(f"the 99,000 pages between: {99000 / extra:,.0f} pages/s, {extra / 99000 * 1e6:.1f} µs a page")

with open(f"{results}/micro.json") as f:
    micro = {b["run_name"]: b["bytes_per_second"] / 1e6 for b in json.load(f)["benchmarks"]
             if b.get("aggregate_name") == "median"}
print()
for kind in ("MemoryStream", "FileStream"):
    tokens, plain = micro[f"BM_Tokens_{kind}"], micro[f"BM_Bytes_{kind}"]
    print(f"token reader, {kind}: {tokens:,.0f} MB/s; the same bytes read one by one: {plain:,.0f} MB/s"
          f" ({plain / tokens:.1f} times as fast)")
print(f"plain loop over memory: {micro['BM_Bytes_PlainMemory']:,.0f} MB/s")
print(f"inflating: {micro['BM_Inflate_FlateDecodeStream']:,.0f} MB/s of output;"
      f" zlib's uncompress alone: {micro['BM_Inflate_ZlibUncompress']:,.0f} MB/s")
PY
