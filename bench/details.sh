#!/usr/bin/env bash
# Times `pdfquarrier-cli list --details` (every embedded program extracted
# and read by FreeType) against plain `list` (no program read), with
# hyperfine: on the long documents of make_docs.sh and on a corpus of
# producer files made here (ps2pdf, groff, pdflatex, lualatex, cairo, and
# whole CJK and OpenType fonts embedded without subsetting).
#
#   bench/details.sh                  # long documents and the corpus
#   bench/details.sh --corpus         # the corpus alone
#   bench/details.sh DOCUMENT.pdf...  # the documents given
#
# PQ_BENCH_RUNS sets hyperfine's runs per command.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
. "$here/cli.sh"
pq_bench_cli

corpus="$here/out/details"
make_corpus() {
    mkdir -p "$corpus"
    local work="$corpus/work"
    mkdir -p "$work"
    printf '%s\n' '%!PS' '/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Hello world) show' \
        '/Helvetica-Bold findfont 14 scalefont setfont 72 680 moveto (Bold text) show' 'showpage' >"$work/in.ps"
    printf '%s\n' '.TL' 'A title' '.PP' 'Plain text, \fBbold\fP and \fIitalic\fP.' >"$work/in.ms"
    printf '%s\n' '\documentclass{article}' '\begin{document}' 'Hello \textbf{bold} and \emph{italic} $x^2+y$.' \
        '\end{document}' >"$work/doc.tex"
    (cd "$work" &&
        ps2pdf -dEmbedAllFonts=true -dCompatibilityLevel=1.4 in.ps "$corpus/ghostscript.pdf" &&
        groff -ms -Tpdf -P-e in.ms >"$corpus/groff.pdf" &&
        pdflatex -interaction=batchmode doc.tex >/dev/null && cp doc.pdf "$corpus/pdflatex.pdf" &&
        lualatex -interaction=batchmode doc.tex >/dev/null && cp doc.pdf "$corpus/lualatex.pdf" &&
        pdftocairo -pdf "$corpus/ghostscript.pdf" "$corpus/cairo.pdf")
    python3 "$here/embed_font.py" /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$corpus/whole_ipag.pdf"
    python3 "$here/embed_font.py" /usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf \
        "$corpus/whole_nimbus_otf.pdf"
    cp "$root/tests/fixtures/sample.pdf" "$corpus/sample.pdf"
    rm -rf "$work"
}

docs=()
if [ $# -gt 0 ] && [ "$1" != "--corpus" ]; then
    docs=("$@")
else
    make_corpus
    docs=("$corpus"/*.pdf)
    if [ $# -eq 0 ]; then
        "$here/make_docs.sh"
        for name in enscript_3000 groff_500 jp_forms jp_cmap_10k gen_1000 gen_100000; do
            docs+=("$here/out/$name.pdf")
        done
    fi
fi

runs=()
[ -n "${PQ_BENCH_RUNS:-}" ] && runs=(--runs "$PQ_BENCH_RUNS")
for doc in "${docs[@]}"; do
    echo "== $(basename "$doc" .pdf)"
    hyperfine -N --warmup 1 "${runs[@]}" --style basic \
        -n list "$cli list --format tsv $doc" \
        -n details "$cli list --details --format tsv $doc" | grep -E 'Time|±|faster|details|list' || true
done
