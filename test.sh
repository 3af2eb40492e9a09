#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
pq_ensure_packages $PQ_BUILD_PACKAGES $PQ_TEST_PACKAGES

# The sources as the formatter leaves them (tools/format.sh fixes drift).
tools/format.sh --check

BUILD=${PQ_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure -j2

# The core and CLI tests again under AddressSanitizer and UndefinedBehavior-
# Sanitizer, leaks included; the window is left out to keep the time down.
ASAN_BUILD=${PQ_ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPQ_SANITIZE=ON -DPQ_BUILD_APP=OFF >/dev/null
cmake --build "$ASAN_BUILD"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$ASAN_BUILD" --output-on-failure -j2

# A minute of fuzzing (skipped without clang's fuzzer runtime). A loaded
# machine gets more than the usual second per input before a hang counts.
tools/fuzz.sh "${PQ_FUZZ_SECONDS:-60}" -timeout=5
