#!/bin/sh
# user_folders.sh <program>: the user's files when the places for them are unusual. The program
# starts headless on the default simulated devices.
# - A folder named "ProfileList.ini" in the keyboard's folder: start after start, no profile file
#   is written there (no list could name it), and each start says so in one log line.
# - HOME not set: with XDG_DATA_HOME and XDG_CONFIG_HOME the program keeps its files there and
#   nothing in the temporary folder. Without them, for a user whose account names no home folder
#   of the user's (run as such a user when the test runs as root), the program refuses to start
#   with one line that names HOME, and makes no folder anywhere.
set -u
program="$1"
. "$(dirname "$0")/lib.sh"
use_new_xdg
trap 'rm -rf "$root"' EXIT
export KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1
data="$XDG_DATA_HOME/VANTREL Keyboards RQ"

# run <log>: starts the program until its keyboard is ready and the pages of every model are built
# (each reads its model's folder), then ends it as the desktop would.
run() {
    "$program" >"$1" 2>&1 &
    pid=$!
    wait_for "$1" "firmware report" 120 || fail "the program did not get ready ($1)"
    wait_for "$1" "device pages: all built" 120 || fail "the pages were not all built ($1)"
    kill -TERM "$pid"
    wait_exit "$pid" 30
    [ "$exit_status" = 0 ] || fail "the program ended with $exit_status ($1)"
}

run "$root/first.log"
keyboard=
for dir in "$data"/*/; do
    case "$(basename "$dir")" in
        keyboard*) keyboard="${dir%/}"; break ;;
    esac
done
if [ -z "$keyboard" ]; then
    fail "no keyboard folder after the first start: $(ls "$data")"
else
    rm -f "$keyboard"/*.Json "$keyboard"/ProfileList.ini*
    mkdir "$keyboard/ProfileList.ini"
    for round in 1 2; do
        run "$root/folder$round.log"
        strays=$(find "$keyboard" -name "*.Json" | wc -l)
        [ "$strays" = 0 ] || fail "start $round wrote $strays profile files beside a folder list"
        [ -z "$(ls -A "$keyboard/ProfileList.ini")" ] || fail "start $round wrote into the folder"
        lines=$(grep -c "$keyboard/ProfileList.ini is not a file" "$root/folder$round.log")
        [ "$lines" = 1 ] || fail "start $round logged $lines lines about the folder (want 1)"
    done
fi

# HOME not set, the XDG folders set: everything lands there. Each case gets a folder set of its
# own, the one before removed (the trap removes the last).
rm -rf "$root"
use_new_xdg
env -u HOME TMPDIR="$root/tmp" "$program" >"$root/nohome.log" 2>&1 &
pid=$!
wait_for "$root/nohome.log" "firmware report" 120 || fail "without HOME the program did not start"
kill -TERM "$pid"
wait_exit "$pid" 30
[ "$exit_status" = 0 ] || fail "without HOME the program ended with $exit_status"
[ -f "$XDG_DATA_HOME/VANTREL Keyboards RQ/main.ini" ] ||
    ls "$XDG_DATA_HOME/VANTREL Keyboards RQ"/*/ProfileList.ini >/dev/null 2>&1 ||
    fail "without HOME nothing was kept in XDG_DATA_HOME"
[ -z "$(find "$root/tmp" -mindepth 1 -print -quit)" ] ||
    fail "without HOME files landed in the temporary folder: $(find "$root/tmp" -mindepth 1)"

# HOME not set and no XDG folders, as a user whose account names a home that does not exist.
if [ "$(id -u)" -eq 0 ]; then
    nobody_home=$(getent passwd 65534 | cut -d: -f6)
    if [ -d "$nobody_home" ]; then
        echo "user 65534 has a home folder ($nobody_home); the refusal is not checked"
    elif ! setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$program"; then
        # A build in a private folder (mktemp -d makes one) is out of that user's reach.
        echo "user 65534 cannot reach $program; the refusal is not checked"
    else
        rm -rf "$root"
        use_new_xdg
        chmod 1777 "$root/tmp"
        chmod 755 "$root"
        out=$(env -u HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_RUNTIME_DIR -u XDG_STATE_HOME \
                  -u KORVANE_DEBUG TMPDIR="$root/tmp" \
                  timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups "$program" 2>&1)
        rc=$?
        lines=$(printf '%s\n' "$out" | wc -l)
        if [ "$rc" -eq 0 ] || [ "$lines" -ne 1 ] || ! printf '%s' "$out" | grep -q HOME; then
            fail "without a home: exit $rc, $lines lines (want non-zero and one line naming HOME):"
            printf '%s\n' "$out"
        fi
        made=$(find "$root/tmp" -mindepth 1)
        [ -z "$made" ] || fail "without a home the program made: $made"
    fi
fi
exit $status
