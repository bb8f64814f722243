#!/bin/sh
# program_start.sh <program>: how the program starts without a display and without a window.
# Without a display or without its skin it must fail with exactly one line; with KORVANE_UI=headless it must run
# until it is told to end (SIGTERM and SIGINT end it as the tray menu's "exit" does, with 0).
set -u
program="$1"
. "$(dirname "$0")/lib.sh"
use_new_xdg
trap 'rm -rf "$root"' EXIT

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER KORVANE_HID=sim "$program" 2>&1)
rc=$?
lines=$(printf '%s\n' "$out" | wc -l)
if [ "$rc" -eq 0 ] || [ "$lines" -ne 1 ]; then
    echo "without a display: exit $rc, $lines lines (want non-zero and one line):"
    printf '%s\n' "$out"
    status=1
fi

# Without its skin the start fails too, with one line and without a window.
mkdir -p "$root/empty"
out=$(env KORVANE_UI=headless KORVANE_HID=sim KORVANE_RESOURCES="$root/empty" "$program" 2>&1)
rc=$?
lines=$(printf '%s\n' "$out" | wc -l)
if [ "$rc" -eq 0 ] || [ "$lines" -ne 1 ]; then
    echo "without a skin: exit $rc, $lines lines (want non-zero and one line):"
    printf '%s\n' "$out"
    status=1
fi

# On the simulated bus without a devices file one device of each kind is plugged; a devices file
# that lists none plugs none, so the screen without a device shows.
printf '{"devices":[]}\n' >"$root/no-devices.json"
for file in "" "$root/no-devices.json"; do
    log="$root/devices-file.log"
    : >"$log"
    env KORVANE_UI=headless KORVANE_HID=sim KORVANE_SIM_DEVICES="$file" KORVANE_DEBUG=1 \
        "$program" >"$log" 2>&1 &
    pid=$!
    # The window comes to the front once the first look for devices is done.
    if ! wait_for "$log" "to the front: "; then
        fail "devices file '$file': the window did not come up:"
        cat "$log"
    fi
    plugged=$(grep -c "添加一个" "$log")
    if [ -z "$file" ] && [ "$plugged" -eq 0 ]; then
        fail "without a devices file no device was plugged:"
        cat "$log"
    elif [ -n "$file" ] && { [ "$plugged" -ne 0 ] || ! grep -q "to the front: 0 " "$log"; }; then
        fail "a devices file listing no device plugged $plugged:"
        cat "$log"
    fi
    kill -TERM "$pid"
    wait_exit "$pid"
done

# A devices file that is missing, cannot be read or is no devices file: without KORVANE_DEBUG the
# program says so in one line on standard error, naming the file and why (the window then shows
# that no device is connected).
mkdir -p "$root/a folder.json"
printf 'not JSON at all\n' >"$root/text.json"
printf '{"devices": 3}\n' >"$root/no-list.json"
printf '{"devices": [{"model": "toaster"}, {"model": "kettle"}]}\n' >"$root/unknown.json"
for case in "missing:$root/missing.json:No such file" "folder:$root/a folder.json:Is a directory" \
            "text:$root/text.json:not JSON" "no list:$root/no-list.json:no \"devices\" array" \
            "unknown models:$root/unknown.json:toaster.*kettle"; do
    what=${case%%:*}
    rest=${case#*:}
    file=${rest%%:*}
    why=${rest#*:}
    log="$root/devices-problem.log"
    : >"$log"
    env -u KORVANE_DEBUG KORVANE_UI=headless KORVANE_HID=sim KORVANE_SIM_DEVICES="$file" \
        "$program" >"$log" 2>&1 &
    pid=$!
    if ! wait_for "$log" "$file"; then
        fail "devices file $what: no line names it:"
        cat "$log"
    fi
    kill -TERM "$pid"
    wait_exit "$pid"
    lines=$(wc -l <"$log")
    if [ "$lines" -ne 1 ] || ! grep -q "^Korvane: simulated devices: $file: .*$why" "$log"; then
        fail "devices file $what: $lines lines (want one that names the file and says why):"
        cat "$log"
    fi
done

for sig in TERM INT; do
    log="$root/headless-$sig.log"
    env KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1 "$program" >"$log" 2>&1 &
    pid=$!
    if ! wait_for "$log" "main window shown"; then
        echo "headless: the window did not come up:"
        cat "$log"
        status=1
    fi
    kill -"$sig" "$pid"
    wait_exit "$pid"
    rc=$exit_status
    if [ "$rc" != 0 ]; then
        echo "headless, SIG$sig: exit $rc (want 0):"
        cat "$log"
        status=1
    elif ! grep -q "退出测试" "$log"; then
        echo "headless, SIG$sig: the window's end did not run:"
        cat "$log"
        status=1
    fi
done
exit $status
