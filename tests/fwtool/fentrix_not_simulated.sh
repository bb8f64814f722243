#!/bin/sh
# fentrix_not_simulated.sh <program> <source dir>: the program of a build without real firmware,
# on a display of its own, given a simulated keyboard that is not marked simulated (plugged with a
# hidraw-shaped path, as a real keyboard appears): it finds the keyboard, leaves it alone, and when
# the session ends it, exits with 4 and one line that says why. The keyboard is the one the
# build's synthetic parameter block names (vendor 0x3738, product 0x00d2).
set -u
program="$1"
source="$2"
work=$(mktemp -d "${TMPDIR:-/tmp}/fentrix-unmarked.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
printf '{"unmarked": true, "devices": [{"model": "keyboard", "vid": 14136, "pid": 210}]}\n' \
    >"$work/devices.json"
log="$work/run.log"
KORVANE_HID=sim KORVANE_SIM_DEVICES="$work/devices.json" KORVANE_DEBUG=1 \
    sh "$source/tests/support/with_xvfb.sh" sh -c 'echo "program pid $$"; exec env -u KORVANE_UI "$0"' \
    "$program" >"$log" 2>&1 &
pid=$!
n=0
until grep -q "not simulated, left alone: .*#/dev/hidraw" "$log" 2>/dev/null; do
    n=$((n + 1))
    if [ "$n" -gt 300 ]; then
        echo "the keyboard was not found and left alone within 30 s:"
        cat "$log"
        kill "$(sed -n 's/^program pid //p' "$log")" 2>/dev/null
        wait "$pid"
        exit 1
    fi
    sleep 0.1
done
kill -TERM "$(sed -n 's/^program pid //p' "$log")"
wait "$pid"
rc=$?
status=0
[ "$rc" -eq 4 ] || { echo "exit $rc (want 4)"; status=1; }
grep -q "^Fentrix: This build of Fentrix carries no real firmware" "$log" ||
    { echo "no line that says why"; status=1; }
if grep -q "opened .*hidraw\|读取报告字节" "$log"; then
    echo "the keyboard was opened for the update or asked"
    status=1
fi
[ "$status" -eq 0 ] || cat "$log"
exit $status
