#!/usr/bin/env bash
# Files per second of `pdfquarrier-cli check -j 2` over a batch of small
# documents from Debian's producers, each repeated, against pdffonts run once
# per file in a shell loop; and the peak memory of one pdfquarrier-cli
# process (the whole batch) against the largest of the pdffonts processes.
#
#   bench/batch.sh [COPIES]   # COPIES of each of the 5 documents (default 50)
#
# One timed run of each; the documents are made into bench/out/batch/,
# normalised to PDF 1.4 without object streams as make_docs.sh does.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
. "$here/cli.sh"
pq_bench_cli
copies=${1:-50}

out="$here/out/batch"
work="$out/work"
rm -rf "$out"
mkdir -p "$work" "$out/files"
cd "$work"

# Ten pages of text from each producer.
awk 'BEGIN { for (i = 1; i <= 600; i++) printf "line %d: the quick brown fox jumps over the lazy dog\n", i }' >text.txt
{
    echo ".TL"; echo "Batch"; echo ".PP"
    for i in $(seq 1 200); do echo "Paragraph $i with \\fBbold\\fP, \\fIitalic\\fP and \\f(CWcode\\fP."; echo ".PP"; done
} >doc.ms
enscript -q -G -o enscript.ps text.txt
ps2pdf -dCompatibilityLevel=1.4 enscript.ps enscript.pdf
groff -ms -Tpdf doc.ms >groff.pdf
groff -ms -Tps doc.ms >groff.ps
ps2pdf -dCompatibilityLevel=1.4 groff.ps ghostscript.pdf
pango-view -q --font "IPAGothic 12" -o pango.pdf text.txt
printf '\\documentclass{article}\\begin{document}\n' >latex.tex
for i in $(seq 1 40); do printf 'Paragraph %d: \\textbf{bold}, \\emph{italic}, $x^2 + y_i = \\sum_k z_k$.\n\n' "$i" >>latex.tex; done
printf '\\end{document}\n' >>latex.tex
pdflatex -interaction=batchmode latex.tex >/dev/null
docs=(enscript groff ghostscript pango latex)
for d in "${docs[@]}"; do
    # As the other benchmark documents: PDF 1.4 without object streams.
    qpdf --object-streams=disable --force-version=1.4 "$d.pdf" "$d.norm.pdf" && mv "$d.norm.pdf" "$d.pdf"
    for i in $(seq -w 1 "$copies"); do cp "$d.pdf" "$out/files/$d-$i.pdf"; done
done
files=("$out"/files/*.pdf)
n=${#files[@]}
echo "$n files"

now() { date +%s.%N; }
t0=$(now)
"$cli" check -j 2 --format jsonl "$out/files" >/dev/null || true
t1=$(now)
for f in "${files[@]}"; do pdffonts "$f" >/dev/null; done
t2=$(now)

peak_cli=$( { /usr/bin/time -f %M "$cli" check -j 2 --format jsonl "$out/files" >/dev/null || true; } 2>&1 | tail -1)
peak_pdffonts=0
for d in "${docs[@]}"; do
    kb=$( { /usr/bin/time -f %M pdffonts "$work/$d.pdf" >/dev/null; } 2>&1 | tail -1)
    if [ "$kb" -gt "$peak_pdffonts" ]; then peak_pdffonts=$kb; fi
done

awk -v n="$n" -v a="$t0" -v b="$t1" -v c="$t2" -v m1="$peak_cli" -v m2="$peak_pdffonts" 'BEGIN {
    q = n / (b - a); p = n / (c - b)
    printf "check -j 2: %.2f s, %.0f files/s\n", b - a, q
    printf "pdffonts loop: %.2f s, %.0f files/s\n", c - b, p
    printf "ratio: %.1f times the files per second\n", q / p
    printf "peak memory: check %.1f MB (one process, whole batch), pdffonts %.1f MB (largest process)\n", m1 / 1024, m2 / 1024
}'
