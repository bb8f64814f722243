#!/bin/sh
# fentrix_headless.sh <program>: with KORVANE_UI=headless a tool that waits for a click on Update
# (a parameter block that is not silent, as the build's synthetic one) cannot be used: it says so
# in one line on stderr and fails at once, instead of waiting for a click that cannot come.
set -u
program="$1"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER KORVANE_UI=headless KORVANE_HID=sim \
      timeout 60 "$program" 2>&1)
rc=$?
lines=$(printf '%s\n' "$out" | wc -l)
if [ "$rc" -eq 124 ]; then
    echo "headless: still running after 60 s"
    exit 1
fi
if [ "$rc" -eq 0 ] || [ "$lines" -ne 1 ]; then
    echo "headless: exit $rc, $lines lines (want non-zero and one line):"
    printf '%s\n' "$out"
    exit 1
fi
case "$out" in
    *KORVANE_UI=headless*Update*) ;;
    *) echo "the line does not say why the tool cannot run: $out"; exit 1 ;;
esac
exit 0
