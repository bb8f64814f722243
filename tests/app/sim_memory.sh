#!/bin/sh
# sim_memory.sh <program>: the simulated devices the program plugs by itself keep their memory in
# the user's state folder, one file per device. A file that is damaged, and one that holds another
# device's memory, are kept aside whole as "<file>.bad"; their devices start from their factory
# memory, which their files then hold, and the diagnostics say so in one line for each. A start
# after that takes every file as it is, quietly.
set -u
program="$1"
. "$(dirname "$0")/lib.sh"
use_new_xdg
trap 'rm -rf "$root"' EXIT
export KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1
kept="$XDG_STATE_HOME/VANTREL Keyboards RQ/sim"

# start <n>: runs the program until the keyboard has connected, then ends it as the desktop would.
start() {
    log="$root/start$1.log"
    "$program" >"$log" 2>&1 &
    pid=$!
    wait_for "$log" "firmware report" 60 || fail "start $1: the keyboard did not connect"
    kill -TERM "$pid"
    wait_exit "$pid"
    [ "$exit_status" = 0 ] || { fail "start $1: exit $exit_status:"; cat "$log"; }
}

start 1
for name in keyboard-3738-00ba mouse-320f-221d mousepad-320f-1004 headset-0c76-1630; do
    [ -f "$kept/$name.json" ] || fail "no state file $name.json after the first start: $(ls "$kept")"
done
keyboard="$kept/keyboard-3738-00ba.json"
pad="$kept/mousepad-320f-1004.json"
cp "$keyboard" "$root/keyboard-factory.json"
cp "$pad" "$root/pad-factory.json"
printf '{"kind": "keyboard", "vid": 14136, "pid": 186, "keys": "30CD' >"$keyboard"
cp "$keyboard" "$root/keyboard-damaged.json"
cp "$kept/headset-0c76-1630.json" "$pad"

start 2
cmp -s "$keyboard.bad" "$root/keyboard-damaged.json" || fail "the damaged file was not kept aside"
cmp -s "$pad.bad" "$kept/headset-0c76-1630.json" || fail "the headset's memory was not kept aside"
cmp -s "$keyboard" "$root/keyboard-factory.json" ||
    fail "the keyboard did not start from its factory memory"
cmp -s "$pad" "$root/pad-factory.json" || fail "the pad did not start from its factory memory"
lines=$(grep -c "not taken" "$log")
[ "$lines" = 2 ] || { fail "start 2 logged $lines lines about state files (want 2):"; cat "$log"; }
grep -q "simulated keyboard 3738:00BA: state file $keyboard not taken (it is not a JSON object)" \
    "$log" || fail "no line says why the keyboard's file was not taken"
grep -q "simulated mousepad 320F:1004: state file $pad not taken (it does not hold this device" \
    "$log" || fail "no line says why the pad's file was not taken"

find "$kept" -type f -printf '%T@ %s %p\n' | sort >"$root/before3.txt"
start 3
find "$kept" -type f -printf '%T@ %s %p\n' | sort >"$root/after3.txt"
! grep -q "not taken" "$log" || fail "start 3 did not take the files it wrote"
cmp -s "$root/before3.txt" "$root/after3.txt" || fail "start 3 wrote state files it had taken"
exit $status
