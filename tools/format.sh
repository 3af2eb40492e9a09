#!/usr/bin/env bash
# Formats the tracked C++ sources with the project's .clang-format; with
# --check it changes nothing and fails on any file that would change
# (./test.sh runs it so). Texts.h is left as tools/gen_texts.py writes it:
# one constant a line, its byte escapes unbroken.
set -euo pipefail
cd "$(dirname "$0")/.."
files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.cpp' '*.h' ':!src/pdf/syntax/Texts.h'
    else
        find src tests bench \( -name '*.cpp' -o -name '*.h' \) ! -path src/pdf/syntax/Texts.h -print0
    fi
}
if [ "${1:-}" = "--check" ]; then
    files | xargs -0 clang-format --dry-run -Werror
else
    files | xargs -0 clang-format -i
fi
