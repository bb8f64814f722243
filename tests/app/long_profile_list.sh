#!/bin/sh
# long_profile_list.sh <program>: profile lists far longer than a device may have (made by hand or
# by another program; the program itself never makes more than 50 profiles). The program starts
# headless on the default simulated devices.
# - A keyboard's list of 3,000 entries without ids: the start keeps the first 50 (the whole list
#   kept aside as "ProfileList.ini.bad"), writes the profile files of those 50 and of no other
#   entry, and the keyboard is ready well within the bound (bench_pages measures the list's cost).
# - Lists of 20,000 entries in every model's folder: SIGTERM at any point of the start ends the
#   program, with 0 once it runs (a signal that comes before the program has begun at all ends it
#   as it ends any program).
set -u
program="$1"
. "$(dirname "$0")/lib.sh"
use_new_xdg
trap 'rm -rf "$root"' EXIT
export KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1
data="$XDG_DATA_HOME/VANTREL Keyboards RQ"

# long_list <file> <entries>: a list of that many profiles, none with an id.
long_list() {
    python3 - "$1" "$2" <<'PY'
import json, sys
n = int(sys.argv[2])
with open(sys.argv[1], "w") as f:
    json.dump({"profilelist": [{"profilename": "P%d" % i} for i in range(n)],
               "profileselect": 0}, f)
PY
}

# A first start makes the models' folders; the keyboard's is the one its firmware report names.
log="$root/first.log"
"$program" >"$log" 2>&1 &
pid=$!
wait_for "$log" "firmware report" 120 || fail "the first start did not get ready"
kill -TERM "$pid"
wait_exit "$pid" 30
[ "$exit_status" = 0 ] || fail "the first start ended with $exit_status"
keyboard=
for dir in "$data"/*/; do
    case "$(basename "$dir")" in
        keyboard*) keyboard="${dir%/}"; break ;;
    esac
done
[ -n "$keyboard" ] || fail "no keyboard folder after the first start: $(ls "$data")"

# cut_list_ok <folder> [quiet]: the folder's list holds the first 50 entries (P0 to P49) and a
# profile file for each of them, and nothing else.
cut_list_ok() {
    python3 - "$1" "${2:-}" <<'PY'
import json, os, sys
folder, quiet = sys.argv[1], sys.argv[2] == "quiet"
def fail(why):
    sys.exit(1 if quiet else why)
try:
    with open(os.path.join(folder, "ProfileList.ini")) as f:
        entries = json.load(f)["profilelist"]
except (OSError, ValueError, KeyError) as e:
    fail("the list cannot be read: %s" % e)
names = [e["profilename"] for e in entries]
if names != ["P%d" % i for i in range(50)]:
    fail("kept: %s" % names[:60])
kept = sorted(e["profileUUID"] + ".Json" for e in entries)
files = sorted(n for n in os.listdir(folder) if n.endswith(".Json"))
if files != kept:
    fail("%d profile files for %d kept entries; strays: %s" %
         (len(files), len(kept), sorted(set(files) - set(kept))[:5]))
PY
}

# 3,000 entries: cut to 50, the whole list aside, files for the kept only.
if [ -n "$keyboard" ]; then
    rm -f "$keyboard"/*.Json "$keyboard"/ProfileList.ini*
    long_list "$keyboard/ProfileList.ini" 3000
    cp "$keyboard/ProfileList.ini" "$root/long.ini"
    log="$root/long.log"
    "$program" >"$log" 2>&1 &
    pid=$!
    # The start that wrote a file per entry took minutes; the bound is generous for a loaded
    # machine and sanitizers, not a timing claim.
    wait_for "$log" "firmware report" 60 || fail "the start with 3,000 profiles was not ready in 60 s"
    # The keyboard's page may read its list after the keyboard answered: the signal goes once the
    # list is cut and its files are written (or the bound has passed; the checks below say what
    # is missing).
    n=0
    while [ "$n" -lt 600 ] && ! { [ -f "$keyboard/ProfileList.ini.bad" ] &&
                                  cut_list_ok "$keyboard" quiet; }; do
        sleep 0.1
        n=$((n + 1))
    done
    kill -TERM "$pid"
    wait_exit "$pid" 30
    [ "$exit_status" = 0 ] || fail "the start with 3,000 profiles ended with $exit_status"
    cmp -s "$root/long.ini" "$keyboard/ProfileList.ini.bad" ||
        fail "the long list was not kept aside whole"
    cut_list_ok "$keyboard" || fail "the cut list or its files are wrong"
fi

# 20,000 entries in every folder, and SIGTERM at points spread over the start: its first moments,
# before the window runs, and while the window builds the pages that read the lists.
long_list "$root/long20000.ini" 20000
for when in 0.5 "install folder" "main window shown" "profile list: "; do
    for dir in "$data"/*/; do
        rm -f "$dir"*.Json "$dir"ProfileList.ini*
        cp "$root/long20000.ini" "${dir}ProfileList.ini"
    done
    log="$root/term.log"
    : >"$log"
    "$program" >"$log" 2>&1 &
    pid=$!
    case "$when" in
        [0-9]*) sleep "$when" ;;
        *) wait_for "$log" "$when" 60 || fail "SIGTERM at '$when': the start never got there" ;;
    esac
    kill -TERM "$pid"
    wait_exit "$pid" 20
    # 143: the signal came before the program began (it is then ended as any program is).
    if [ "$exit_status" != 0 ] &&
       { [ "$exit_status" != 143 ] || grep -q "install folder" "$log"; }; then
        fail "SIGTERM at '$when': exit $exit_status (want 0 within 20 s):"
        tail -20 "$log"
    fi
done
exit $status
