# Sourced by the benchmarks that run the CLI, after they set `root`:
#
#   pq_bench_cli [PACKAGE...]   # packages beyond the build's and the benchmarks'
#
# installs what is missing, configures and builds pdfquarrier-cli in
# $BUILD (PQ_BUILD_DIR, by default build/) and leaves its path in $cli.
pq_bench_cli() {
    . "$root/tools/deps.sh"
    pq_ensure_packages $PQ_BUILD_PACKAGES $PQ_BENCH_PACKAGES "$@"
    BUILD=${PQ_BUILD_DIR:-$root/build}
    cmake -S "$root" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" --target pdfquarrier-cli >/dev/null
    cli="$BUILD/src/cli/pdfquarrier-cli"
}
