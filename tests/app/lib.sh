# Helpers of the program tests (sourced): the failure record, temporary XDG folders, starting
# the program in the background with a log, waiting for a line of its log, and ending it as the
# desktop would. peer_frames.py beside it holds the peers' frame helpers for the tests' Python.

app_tests_dir=$(dirname "$0")

# peer_python <python3 arguments>: python3 that can import peer_frames (and leaves no compiled
# copy of it in the sources).
peer_python() {
    PYTHONPATH="$app_tests_dir" PYTHONDONTWRITEBYTECODE=1 python3 "$@"
}

# fail <message>: says what went wrong; the test ends with status 1.
status=0
fail() {
    echo "$*"
    status=1
}

# new_xdg: makes a fresh folder set and exports the XDG variables to it; prints its root. Run in
# $(...), its exports stay in that subshell: use_new_xdg makes and uses the set in this shell.
new_xdg() {
    root=$(mktemp -d "${TMPDIR:-/tmp}/korvane-app.XXXXXX") || exit 1
    mkdir -p "$root/data" "$root/config" "$root/run" "$root/state" "$root/tmp"
    chmod 700 "$root/run"
    export XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/run" \
        XDG_STATE_HOME="$root/state"
    echo "$root"
}

# use_new_xdg: new_xdg in this shell: sets root to the new folder set and exports its variables.
use_new_xdg() {
    root=$(new_xdg)
    export XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/run" \
        XDG_STATE_HOME="$root/state"
}

# wait_for <log> <text> [<seconds>]: true once the log holds the text. A program started in the
# background opens its log only once it runs: a log used again is emptied before the start, or
# what the earlier run wrote there is taken for the new one's.
wait_for() {
    n=0
    limit=$(( ${3:-20} * 10 ))
    while [ "$n" -lt "$limit" ]; do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
        n=$((n + 1))
    done
    return 1
}

# wait_exit <pid> [<seconds>]: waits for the process (a child of this shell) to end and sets
# exit_status to its status, or to "running" (after killing it) when it did not end in time.
# Call it directly, not in $(...): only the parent shell can reap the child.
wait_exit() {
    n=0
    limit=$(( ${2:-20} * 10 ))
    exit_status=
    while [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" != "" ] &&
          [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" != "Z" ]; do
        if [ "$n" -ge "$limit" ]; then
            kill -9 "$1" 2>/dev/null
            wait "$1" 2>/dev/null
            exit_status=running
            return
        fi
        sleep 0.1
        n=$((n + 1))
    done
    wait "$1"
    exit_status=$?
}
