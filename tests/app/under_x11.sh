#!/bin/sh
# Runs a window test on a virtual X display under a window manager, as a
# user's desktop has one: frames, activation and placement are the window
# manager's. Status 77 (skipped) where Xvfb or openbox is missing.
#   under_x11.sh PROGRAM [ARGS...]
command -v xvfb-run >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 || exit 77
exec xvfb-run -a -s "-screen 0 1600x900x24" sh -c '
openbox >/dev/null 2>&1 &
wm=$!
# The manager owns the screen before the first window maps; a loaded
# machine may take seconds to start it.
for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill $wm 2>/dev/null
exit $status
' under_x11 "$@"
