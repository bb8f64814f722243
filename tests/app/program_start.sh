#!/bin/sh
# program_start.sh <program>: how the program starts without a display and without a window.
# Without a display it must fail with exactly one line; with KORVANE_UI=headless it must run.
set -u
program="$1"
status=0

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER KORVANE_HID=sim "$program" 2>&1)
rc=$?
lines=$(printf '%s\n' "$out" | wc -l)
if [ "$rc" -eq 0 ] || [ "$lines" -ne 1 ]; then
    echo "without a display: exit $rc, $lines lines (want non-zero and one line):"
    printf '%s\n' "$out"
    status=1
fi

out=$(KORVANE_UI=headless KORVANE_HID=sim "$program" 2>&1)
rc=$?
if [ "$rc" -ne 0 ]; then
    echo "headless: exit $rc (want 0):"
    printf '%s\n' "$out"
    status=1
fi
exit $status
