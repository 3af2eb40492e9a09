#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
pq_ensure_packages $PQ_BUILD_PACKAGES $PQ_TEST_PACKAGES

# The sources as the formatter leaves them (tools/format.sh fixes drift).
tools/format.sh --check

# No include of the reader core runs up a layer (syntax, objects, document,
# fonts, content; the front ends above them all).
tools/check_layers.py
# No function of more than 80 lines of body without a comment above it
# saying why it stays whole.
tools/check_functions.py

# Every check runs in one tree, so that nothing is compiled or run twice.
# The trees are test.sh's own (a developer's build/ keeps all its tests),
# and the test folders each builds are given on every run.
export QT_QPA_PLATFORM=offscreen
# Line tables (-g1) are all that a sanitizer's report or a backtrace needs;
# the full debug information of the templates (GoogleTest, Qt, CLI11) took
# as long to write as the code itself, and twice as long under the sanitizers.
BUILD_TYPE=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

# The programs as shipped: the window's tests, the support tests (the
# allocation counter counts only where no sanitizer owns operator new) and
# the checks of the install tree and the Debian package.
BUILD=${PQ_BUILD_DIR:-build-check}
cmake -S . -B "$BUILD" -G Ninja "${BUILD_TYPE[@]}" -DPQ_TEST_AREAS=support \
    -DPQ_TEST_INSTALL=ON >/dev/null
cmake --build "$BUILD"

# A minute of fuzzing (skipped without clang's fuzzer runtime), its tree
# built and run beside the normal tree's tests, whose longest checks (the
# package's) leave a core idle. A loaded machine gets more than the usual
# second per input before a hang counts. Its report follows the last test.
# It runs in a session of its own, so that a failing test stops the whole of
# it (its build included) on the way out.
FUZZ_LOG=$(mktemp)
setsid tools/fuzz.sh "${PQ_FUZZ_SECONDS:-60}" -timeout=5 >"$FUZZ_LOG" 2>&1 &
fuzz=$!
trap '[ -z "$fuzz" ] || kill -- -"$fuzz" 2>/dev/null || true; rm -f "$FUZZ_LOG"' EXIT

ctest --test-dir "$BUILD" --output-on-failure -j2

# The core, listing, command-line, support and fuzz-replay tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, leaks included.
ASAN_BUILD=${PQ_ASAN_BUILD_DIR:-build-check-asan}
cmake -S . -B "$ASAN_BUILD" -G Ninja "${BUILD_TYPE[@]}" -DPQ_SANITIZE=ON -DPQ_BUILD_APP=OFF \
    -DPQ_TEST_AREAS="pdf;listing;support;cli;fuzz" -DPQ_TEST_INSTALL=OFF >/dev/null
cmake --build "$ASAN_BUILD"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$ASAN_BUILD" --output-on-failure -j2

fuzz_status=0
wait "$fuzz" || fuzz_status=$?
fuzz=""
cat "$FUZZ_LOG"
if [ "$fuzz_status" -ne 0 ]; then
    echo "fuzz: failed with status $fuzz_status" >&2
    exit "$fuzz_status"
fi
