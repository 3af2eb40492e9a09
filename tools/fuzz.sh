#!/usr/bin/env bash
# Builds the fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) into
# build-fuzz, gathers its seeds and runs it for SECONDS (default 60).
# Extra arguments go to the fuzzer (e.g. -jobs=2 -workers=2).
# Inputs that fail are written to tests/fixtures/fuzz/ (crash-*, timeout-*,
# oom-*, slow-unit-*), where the tests replay them: minimise one with
# -minimize_crash=1 -runs=10000 and commit it with a name that says what it
# broke.
# PQ_FUZZ_TARGET=lexer or parser fuzzes that part alone (default: document,
# the whole reader); output fuzzes the command line's output of the
# documents, list, check and info in every format; content the content layer
# (content streams, CMap text, a page's run), whose finds go to
# tests/fixtures/fuzz/content/.
# Without clang or its fuzzer runtime it says so and does nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:-60}
target=${PQ_FUZZ_TARGET:-document}
shift || true

if ! command -v clang++ >/dev/null 2>&1 ||
    ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    echo "fuzz: clang or libFuzzer is not installed; skipped"
    exit 0
fi

BUILD=${PQ_FUZZ_BUILD_DIR:-$here/build-fuzz}
# Line tables (-g1) are all that the fuzzer's reports need, and full debug
# information would double the compile time.
CXX=clang++ cmake -S "$here" -B "$BUILD" -G Ninja -DPQ_FUZZ=ON -DPQ_BUILD_APP=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$BUILD" --target "fuzz_$target" fuzz_seeds >/dev/null

# Seeds: the fixtures, the written documents and the
# output of real producers (compressed as they come, and uncompressed so
# that the fuzzer sees the structure inside the streams).
seeds="$BUILD/seeds"
corpus="$BUILD/corpus${PQ_FUZZ_TARGET:+-$target}"
mkdir -p "$seeds" "$corpus"
cp "$here"/tests/fixtures/*.pdf "$seeds"/
"$BUILD/tests/fuzz/fuzz_seeds" "$seeds"
if [ ! -e "$seeds/.producers" ]; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    printf '%%!PS\n/Times-Roman findfont 14 scalefont setfont 72 700 moveto (Seed) show\n/Courier findfont 9 scalefont setfont 72 600 moveto (Courier) show showpage\n' > "$tmp/a.ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -sOutputFile="$tmp/gs.pdf" "$tmp/a.ps" 2>/dev/null || true
    printf '.TL\nSeed\n.PP\nText in \\fBbold\\fP and \\fIitalic\\fP.\n' | groff -ms -Tpdf > "$tmp/groff.pdf" 2>/dev/null || true
    printf 'A page of plain text.\n' | enscript -q -o - 2>/dev/null | ps2pdf - "$tmp/enscript.pdf" 2>/dev/null || true
    printf 'サンプル\nHello\n' > "$tmp/ja.txt"
    pango-view --no-display --font="IPAGothic 14" -o "$tmp/cairo.pdf" "$tmp/ja.txt" 2>/dev/null || true
    for f in "$tmp"/*.pdf; do
        [ -s "$f" ] || continue
        name=$(basename "$f" .pdf)
        qpdf --object-streams=disable --force-version=1.4 "$f" "$seeds/real-$name.pdf" 2>/dev/null || true
        qpdf --object-streams=disable --force-version=1.4 --stream-data=uncompress "$f" \
            "$seeds/real-$name-plain.pdf" 2>/dev/null || true
    done
    touch "$seeds/.producers"
fi
# Encrypted twins of one producer file, one for each kind of the standard
# handler; qpdf raises their header, which is set back to 1.4.
if [ ! -e "$seeds/.encrypted" ] && [ -s "$seeds/real-gs.pdf" ] && command -v qpdf >/dev/null 2>&1; then
    for kind in "40" "128 --use-aes=n" "128 --use-aes=y" "256"; do
        name=$(echo "$kind" | tr -cd '0-9a-z')
        out="$seeds/real-gs-encrypted-$name.pdf"
        # shellcheck disable=SC2086
        qpdf --allow-weak-crypto --encrypt "" OWNER $kind -- --object-streams=disable "$seeds/real-gs.pdf" "$out" \
            2>/dev/null || true
        [ -s "$out" ] && sed -i '1s/^%PDF-1\../%PDF-1.4/' "$out"
    done
    touch "$seeds/.encrypted"
fi

# The content target starts from content and CMap text: a byte before each
# chooses the road (0 the reader, 1 the CMap parser, 2 a page's run).
if [ "$target" = content ]; then
    seeds="$BUILD/seeds-content"
    mkdir -p "$seeds"
    printf '\000BT /F1 9 Tf (a) Tj [(b) -3 (c)] TJ ET BI /W 2 /H 1 /CS /G ID \n\001\002 EI q Q BX x EX' > "$seeds/reader"
    printf '\001/Identity-H usecmap 1 begincodespacerange <8140> <9FFC> endcodespacerange 1 begincidrange <8140> <817E> 633 endcidrange 1 beginbfrange <8140> <8142> [<0041> <D835DC00>] endbfrange' > "$seeds/cmap"
    printf '\002BT /F1 9 Tf <0102> Tj /F2 9 Tf <815B8140> Tj /F3 9 Tf <00> Tj /G1 gs (x) Tj ET /X1 Do' > "$seeds/page"
fi
cd "$BUILD"
artifacts="$here/tests/fixtures/fuzz/"
[ "$target" = content ] && artifacts="$here/tests/fixtures/fuzz/content/"
mkdir -p "$artifacts"
exec "$BUILD/tests/fuzz/fuzz_$target" -artifact_prefix="$artifacts" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -dict="$here/tests/fuzz/pdf.dict" "$@" "$corpus" "$seeds"
