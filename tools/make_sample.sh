#!/usr/bin/env bash
# Makes tests/fixtures/sample.pdf, the document ./run.sh lists when no file is
# given: a Japanese page from cairo (pango-view, IPA fonts), a groff page and
# a Ghostscript page, merged and rewritten as PDF 1.4 with classic tables.
# Needs: pango1.0-tools fonts-ipafont groff ghostscript qpdf.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'PDF Quarrier サンプル\n日本語のフォント一覧を確認します。\nHello, fonts.\n' > "$tmp/ja.txt"
pango-view --no-display --font="IPAGothic 14" -o "$tmp/ja.pdf" "$tmp/ja.txt"
printf '.TL\nSample\n.PP\nA page set by groff, in \\fBbold\\fP and \\fIitalic\\fP.\n' | groff -ms -Tpdf > "$tmp/groff.pdf"
printf '%%!PS\n/Courier findfont 12 scalefont setfont 72 720 moveto (A page from Ghostscript.) show showpage\n' > "$tmp/gs.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -sOutputFile="$tmp/gs.pdf" "$tmp/gs.ps"
qpdf --empty --pages "$tmp/ja.pdf" "$tmp/groff.pdf" "$tmp/gs.pdf" -- "$tmp/merged.pdf"
qpdf --object-streams=disable --force-version=1.4 --deterministic-id "$tmp/merged.pdf" "$here/tests/fixtures/sample.pdf"
