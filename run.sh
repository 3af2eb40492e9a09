#!/usr/bin/env bash
# Installs what is missing, builds, and opens the window (with FILE). Without
# a display it prints the font list of FILE, or of the bundled sample.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/tools/deps.sh"
pq_ensure_packages $PQ_BUILD_PACKAGES

BUILD=${PQ_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" >/dev/null

file=${1:-$here/tests/fixtures/sample.pdf}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$BUILD/src/app/pdfquarrier" ]; then
    exec "$BUILD/src/app/pdfquarrier" "$@"
fi
if "$BUILD/src/cli/pdfquarrier-cli" --help | grep -q '^  list'; then
    exec "$BUILD/src/cli/pdfquarrier-cli" list "$file"
fi
exec "$BUILD/src/cli/pdfquarrier-cli" info "$file"
