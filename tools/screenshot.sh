#!/usr/bin/env bash
# Takes a picture of the window listing a document, for the README: the
# program runs on a virtual X display (xvfb-run) under a plain window
# manager, and ImageMagick's import captures the window once its caption
# shows the document's page count, which it does when the listing starts.
#   tools/screenshot.sh [FILE.pdf [OUT.png]]
# Defaults: tests/fixtures/sample.pdf and docs/screenshot.png.
# With PQ_SHOT_PANE=1 the first row is clicked (xdotool) and the whole
# screen taken, so that the font program pane beside the window shows its
# glyphs; the default OUT is then docs/screenshot-pane.png. PQ_SHOT_SCALE=2
# runs the program at twice the scale (QT_SCALE_FACTOR), as on a
# high-density screen; the default OUT is then docs/screenshot-200.png.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/tools/deps.sh"
pq_ensure_packages $PQ_BUILD_PACKAGES xvfb xauth x11-utils imagemagick openbox xdotool

file=$(realpath "${1:-$here/tests/fixtures/sample.pdf}")
pane=${PQ_SHOT_PANE:-0}
scale=${PQ_SHOT_SCALE:-1}
default=$here/docs/screenshot.png
[ "$pane" = 1 ] && default=$here/docs/screenshot-pane.png
[ "$scale" != 1 ] && default=$here/docs/screenshot-200.png
out=$(realpath -m "${2:-$default}")
BUILD=${PQ_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target pdfquarrier >/dev/null
mkdir -p "$(dirname "$out")"

# Runs inside the virtual display: a window manager for the title bar, the
# program started as its own copy (so its settings file starts afresh at the
# default position), then the capture, frame included, once the caption
# shows the listed document.
inner='
program=$1 file=$2 out=$3 pane=$4 scale=$5 id=""
work=$(mktemp -d)
trap "kill \$pid \$wm 2>/dev/null; rm -rf $work" EXIT
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
cp "$program" "$work/"
QT_SCALE_FACTOR=$scale "$work/pdfquarrier" "$file" &
pid=$!
for _ in $(seq 100); do
    id=$(xwininfo -root -tree | grep -F "ページ PDFのバージョン" | awk "{print \$1}" | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.2
done
[ -n "$id" ] || { echo "screenshot: the window did not list $file" >&2; exit 1; }
sleep 1  # the rows are painted after the caption is set
if [ "$pane" = 1 ]; then
    # The first row, just below the header: the pane follows the selection.
    xdotool mousemove --window "$((id))" $((100 * scale)) $((66 * scale)) click 1
    sleep 1
    import -window root "$out"
    convert "$out" -trim +repage "$out"
else
    import -frame -window "$id" "$out"
fi
'
xvfb-run -a -s "-screen 0 1600x900x24" bash -c "$inner" inner "$BUILD/src/app/pdfquarrier" "$file" "$out" "$pane" "$scale"
echo "$out"
