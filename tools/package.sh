#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds in
# build-package/ (no tests) and runs cpack; prints the package's path.
#   tools/package.sh            then: sudo apt-get install ./build-package/pdfquarrier_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/tools/deps.sh"
pq_ensure_packages $PQ_BUILD_PACKAGES $PQ_PACKAGE_PACKAGES

BUILD=${PQ_PACKAGE_BUILD_DIR:-$here/build-package}
cmake -S "$here" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD"
(cd "$BUILD" && cpack -G DEB >/dev/null)
ls "$BUILD"/pdfquarrier_*.deb
