#!/usr/bin/env bash
# Whether this build's output is byte for byte another build's on every PDF
# on the machine: Debian's documentation and fonts under /usr/share, the
# test fixtures, the producers' files the tests make and the benchmark
# documents (those of bench/out/ under 50
# MB, but the copies of bench/jobs.sh), in list, list --details, check and info, as a table and as JSON,
# each file alone and the whole set as one batch (-j 1 and -j 4). The
# standard output, the standard error and the exit status are compared.
#
#   bench/same_output.sh BASE_CLI [FOLDER...]
#
# With PQ_BATCH_ONLY=1 the files are compared in the batches alone (for a
# folder of thousands).
#
# Prints each difference and the number of files and runs compared.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
base=$1
shift
BUILD=${PQ_BUILD_DIR:-$root/build}
cmake --build "$BUILD" --target pdfquarrier-cli >/dev/null
cli="$BUILD/src/cli/pdfquarrier-cli"
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=(/usr/share "$root/tests/fixtures" "$here/out" "$BUILD/tests/produced")
mapfile -t files < <(find "${folders[@]}" -name '*.pdf' -type f -size -50M ! -path '*/out/jobs/*' 2>/dev/null | sort)
commands=("list" "list --format json" "list --format jsonl" "list --details" "list --details --format json"
    "list --unique --format json" "check" "check --format json" "info" "info --format json")
run() {
    local program=$1
    shift
    local status=0
    "$program" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    printf '%s\n' "$status" >>"$work/out"
    cat "$work/err" >>"$work/out"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
differ=0 runs=0
for command in "${commands[@]}"; do
    for f in "${files[@]}"; do
        [ -n "${PQ_BATCH_ONLY:-}" ] && break
        # shellcheck disable=SC2086
        run "$cli" $command "$f"
        mv "$work/out" "$work/now"
        # shellcheck disable=SC2086
        run "$base" $command "$f"
        runs=$((runs + 1))
        if ! cmp -s "$work/now" "$work/out"; then
            differ=$((differ + 1))
            echo "differs: $command $f"
        fi
    done
    for j in 1 4; do
        # shellcheck disable=SC2086
        run "$cli" $command -j "$j" "${files[@]}"
        mv "$work/out" "$work/now"
        # shellcheck disable=SC2086
        run "$base" $command -j 1 "${files[@]}"
        runs=$((runs + 1))
        if ! cmp -s "$work/now" "$work/out"; then
            differ=$((differ + 1))
            echo "differs: $command -j $j (the batch)"
        fi
    done
done
echo "${#files[@]} files, $runs runs compared, $differ differ"
[ "$differ" -eq 0 ]
