#!/bin/sh
# single_instance.sh <program>: one running copy per user.
# - A second start ends at once with 0, without window or tray entry, and the first copy logs
#   the bring-to-front request.
# - A peer of another user, a truncated frame and an oversize frame change nothing.
# - After the first copy was killed (kill -9) a new start runs as the first copy again.
set -u
program="$1"
. "$(dirname "$0")/lib.sh"
use_new_xdg
export KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1
trap 'rm -rf "$root"' EXIT
bring_count() {
    grep -c "软件标示 [0-9]*，0 1" "$1" 2>/dev/null
}

first_log="$root/first.log"
"$program" >"$first_log" 2>&1 &
first=$!
wait_for "$first_log" "single instance: listening" || fail "the first copy does not listen:"

second_log="$root/second.log"
"$program" >"$second_log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "second copy: exit $rc (want 0)"
grep -q "bring-to-front sent" "$second_log" || fail "second copy did not reach the first:"
if grep -q "InitWindow\|main window shown\|tray" "$second_log"; then
    fail "second copy made a window or a tray entry:"
    cat "$second_log"
fi
wait_for "$first_log" "软件标示 [0-9]*，0 1" || fail "the first copy did not log the bring-to-front"

# Peers that break the rules: nothing reaches the window.
socket="$XDG_RUNTIME_DIR/VANTREL Keyboards RQ/korvane.sock"
before=$(bring_count "$first_log")
peer_python - "$socket" <<'PY' || fail "the rule-breaking peers could not be run"
import os, sys
from peer_frames import frame, send, send_as_other_user
path = sys.argv[1]
name = "VANTREL Keyboards RQ"
bring = frame(name, 0, 1)

send(path, bring[:-4])                              # truncated
send(path, frame(name, 0, 1, length=1 << 30))       # oversize
if os.geteuid() == 0 and send_as_other_user(path, bring) != 0:
    sys.exit("the other user could not connect")
PY
sleep 1.5
after=$(bring_count "$first_log")
[ "$before" = "$after" ] || fail "a rule-breaking peer reached the window ($before -> $after)"
kill -0 "$first" 2>/dev/null || fail "the first copy died of the rule-breaking peers"
grep -q "truncated frame was dropped" "$first_log" || fail "the truncated frame was not seen"
grep -q "broken frame was dropped" "$first_log" || fail "the oversize frame was not seen"
if [ "$(id -u)" -eq 0 ]; then
    grep -q "a peer of user 65534 dropped" "$first_log" || fail "the other user was not dropped"
fi

# A crash leaves the socket behind; the next start replaces it and runs as the first copy.
kill -9 "$first"
wait "$first" 2>/dev/null
[ -S "$socket" ] || fail "the killed copy's socket should still be there"
third_log="$root/third.log"
"$program" >"$third_log" 2>&1 &
third=$!
wait_for "$third_log" "single instance: listening" || fail "the next start does not run as first:"
"$program" >"$second_log" 2>&1
grep -q "bring-to-front sent" "$second_log" || fail "the replaced socket does not reach the new copy"
wait_for "$third_log" "软件标示 [0-9]*，0 1" || fail "the new copy did not hear the second start"
kill -TERM "$third"
wait_exit "$third"
rc=$exit_status
[ "$rc" = 0 ] || fail "the new copy ended with $rc on SIGTERM (want 0)"
[ -e "$socket" ] && fail "the socket is left after a clean end"

if [ "$status" -ne 0 ]; then
    for f in "$first_log" "$second_log" "$third_log"; do
        echo "--- $f"
        cat "$f"
    done
fi
exit $status
