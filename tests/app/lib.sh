# Helpers of the program tests (sourced): temporary XDG folders, starting the program in the
# background with a log, waiting for a line of its log, and ending it as the desktop would.

# new_xdg: makes a fresh folder set and exports the XDG variables to it; prints its root.
new_xdg() {
    root=$(mktemp -d "${TMPDIR:-/tmp}/korvane-app.XXXXXX") || exit 1
    mkdir -p "$root/data" "$root/config" "$root/run" "$root/tmp"
    chmod 700 "$root/run"
    export XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/run"
    echo "$root"
}

# wait_for <log> <text> [<seconds>]: true once the log holds the text.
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
