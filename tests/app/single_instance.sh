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
# Drops are counted and logged in a line a second at most.
wait_for "$first_log" "ipc: dropped:.*truncated frames [1-9]" || fail "the truncated frame was not seen"
wait_for "$first_log" "ipc: dropped:.*broken frames [1-9]" || fail "the oversize frame was not seen"
if [ "$(id -u)" -eq 0 ]; then
    wait_for "$first_log" "peers of other users [1-9][0-9]* (the last of user 65534)" ||
        fail "the other user was not dropped"
fi

# A crash leaves the socket behind; the next start replaces it and runs as the first copy.
kill -9 "$first"
wait "$first" 2>/dev/null
[ -S "$socket" ] || fail "the killed copy's socket should still be there"
# Temporary files a killed writer left (the killed copy's pid, two minutes old) are removed at
# the next start, in the data folder and below it; a fresh one and other names stay.
data="$XDG_DATA_HOME/VANTREL Keyboards RQ"
mkdir -p "$data/Profiles/Keyboard"
for f in "$data/macro.config.tmp${first}_k1" "$data/Profiles/Keyboard/p.Json.tmp${first}_k2" \
         "$data/notes.tmp${first}_k3x" "$data/keep.txt"; do
    echo x >"$f"
    touch -d '-2 minutes' "$f"
done
echo x >"$data/fresh.Json.tmp${first}_k4"
third_log="$root/third.log"
"$program" >"$third_log" 2>&1 &
third=$!
wait_for "$third_log" "single instance: listening" || fail "the next start does not run as first:"
for f in "$data/macro.config.tmp${first}_k1" "$data/Profiles/Keyboard/p.Json.tmp${first}_k2" \
         "$data/notes.tmp${first}_k3x"; do
    [ -e "$f" ] && fail "a stale temporary is left after the start: $f"
done
[ -e "$data/keep.txt" ] || fail "a file of another name was removed"
[ -e "$data/fresh.Json.tmp${first}_k4" ] || fail "a fresh temporary was removed"
"$program" >"$second_log" 2>&1
grep -q "bring-to-front sent" "$second_log" || fail "the replaced socket does not reach the new copy"
wait_for "$third_log" "软件标示 [0-9]*，0 1" || fail "the new copy did not hear the second start"
kill -TERM "$third"
wait_exit "$third"
rc=$exit_status
[ "$rc" = 0 ] || fail "the new copy ended with $rc on SIGTERM (want 0)"
[ -e "$socket" ] && fail "the socket is left after a clean end"

# A runtime folder planted by another user (a link, or as root a folder owned by another user):
# the program refuses it with one clear line instead of taking itself for a second copy.
planted="$root/planted"
mkdir -p "$planted/elsewhere"
plant_run="$planted/run"
mkdir -p "$plant_run"
chmod 700 "$plant_run"
ln -s "$planted/elsewhere" "$plant_run/VANTREL Keyboards RQ"
check_refused() {
    out=$(XDG_RUNTIME_DIR="$plant_run" "$program" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -ne 0 ] || fail "$1: the program ran (exit 0) in a planted runtime folder"
    case "$out" in
        *"runtime folder"*"$2"*) ;;
        *) fail "$1: the refusal does not say why: $out" ;;
    esac
    [ -z "$(ls -A "$planted/elsewhere")" ] || fail "$1: something was put in the planted folder"
}
check_refused "a link" "not a folder"
if [ "$(id -u)" -eq 0 ]; then
    rm "$plant_run/VANTREL Keyboards RQ"
    mkdir "$plant_run/VANTREL Keyboards RQ"
    : >"$plant_run/VANTREL Keyboards RQ/korvane.lock"
    chown -R 65534 "$plant_run/VANTREL Keyboards RQ"
    out=$(XDG_RUNTIME_DIR="$plant_run" "$program" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -ne 0 ] || fail "another user's folder: the program ran (exit 0)"
    case "$out" in
        *"runtime folder"*"belongs to user 65534"*) ;;
        *) fail "another user's folder: the refusal does not say why: $out" ;;
    esac
fi

if [ "$status" -ne 0 ]; then
    for f in "$first_log" "$second_log" "$third_log"; do
        echo "--- $f"
        cat "$f"
    done
fi
exit $status
