#!/bin/sh
# fentrix_start.sh <program>: without a display the tool fails at once with exactly one line on
# stderr (saying how to run without a window), touching no keyboard.
set -u
program="$1"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u KORVANE_UI KORVANE_HID=sim \
      "$program" 2>&1 >/dev/null)
rc=$?
lines=$(printf '%s\n' "$out" | wc -l)
if [ "$rc" -eq 0 ] || [ "$lines" -ne 1 ]; then
    echo "without a display: exit $rc, $lines lines (want non-zero and one line):"
    printf '%s\n' "$out"
    exit 1
fi
case "$out" in
    *KORVANE_UI=headless*) ;;
    *) echo "the line does not say how to run without a window: $out"; exit 1 ;;
esac
exit 0
