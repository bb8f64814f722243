#!/bin/sh
# second_start.sh <program>: a start writes no file whose content did not change. The program
# starts headless on the default simulated devices (a keyboard with its receiver, the mouse, the
# pad, the headset), connects them and ends; a second start the same way leaves every file of the
# user's data and settings folders as the first left it (same size and modification time) and
# adds none.
set -u
program="$1"
. "$(dirname "$0")/lib.sh"
use_new_xdg
trap 'rm -rf "$root"' EXIT

# Every file of the data and settings folders with its modification time and size.
snapshot() {
    find "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" -type f -printf '%T@ %s %p\n' | sort -k3
}

# start <n>: runs the program until its start is done (its keyboard has reported its firmware,
# the device bar shows the devices and every device page is built: the page of a model writes its
# profile files when it is built), then ends it as the desktop would.
start() {
    log="$root/start$1.log"
    env KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1 "$program" >"$log" 2>&1 &
    pid=$!
    for line in "firmware report" "device bar shown: " "device pages: all built"; do
        if ! wait_for "$log" "$line" 120; then
            fail "start $1: no \"$line\" in the log:"
            cat "$log"
            break
        fi
    done
    kill -TERM "$pid"
    wait_exit "$pid"
    if [ "$exit_status" != 0 ]; then
        fail "start $1: exit $exit_status:"
        cat "$log"
    fi
}

start 1
first=$(snapshot)
if ! printf '%s\n' "$first" | grep -q "ProfileList.ini"; then
    fail "the first start made no profile list:"
    printf '%s\n' "$first"
fi
start 2
second=$(snapshot)
if [ "$first" != "$second" ]; then
    fail "the second start wrote files (time, size, path before and after):"
    printf '%s\n' "$first" >"$root/first.txt"
    printf '%s\n' "$second" >"$root/second.txt"
    diff "$root/first.txt" "$root/second.txt"
fi
exit $status
