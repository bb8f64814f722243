#!/usr/bin/env bash
# Installs what is missing, builds Korvane (the program and what it loads beside itself: its
# resources and the headset's audio library; nothing else of the tree) in build/ and starts it.
# The configuration and the build say what they do as they go; a first build compiles over 200
# files, later runs only what changed.
# When a Korvane of this user runs already and the program is built, it is started at once,
# without installing or building: it hands over to the running Korvane, whose window comes to the
# front, and ends (a new build could not take effect while that one runs anyway).
set -euo pipefail
cd "$(dirname "$0")/.."

# True when a process named korvane of this user holds the lock file (the lock every running
# Korvane holds for its whole run). Read from /proc/locks: trying the lock itself could make a
# Korvane starting at that moment take itself for a second copy.
lock_held() {
    local lock=$1 ino pid
    [ -f "$lock" ] && [ -O "$lock" ] && [ -r /proc/locks ] || return 1
    ino=$(stat -c %i -- "$lock" 2>/dev/null) || return 1
    # "<n>: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> ...": holders only (a waiter's
    # line has "->" in the second field). The device is left out: on some file systems stat
    # reports another device number than the lock table.
    while read -r pid; do
        if [ -O "/proc/$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = korvane ]; then
            return 0
        fi
    done < <(awk -v ino="$ino" '$2 == "FLOCK" && $4 == "WRITE" && $6 ~ (":" ino "$") {
                                    print $5 }' /proc/locks)
    return 1
}

# The runtime folders Korvane may use: $XDG_RUNTIME_DIR when it is an absolute path, else its own
# folder in the temp folder or, when that is not the user's, in ~/.cache.
korvane_runs() {
    local base
    local product="VANTREL Keyboards RQ"
    if [[ "${XDG_RUNTIME_DIR:-}" == /* ]]; then
        lock_held "$XDG_RUNTIME_DIR/$product/korvane.lock"
        return
    fi
    local temp=/tmp
    [[ "${TMPDIR:-}" == /* ]] && temp=$TMPDIR
    for base in "$temp/korvane-$(id -u)" "${HOME:-/nonexistent}/.cache/korvane-$(id -u)"; do
        lock_held "$base/$product/korvane.lock" && return 0
    done
    return 1
}

if [ -x build/app/korvane ] && korvane_runs; then
    exec ./build/app/korvane
fi

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target korvane -j"$(nproc)"
exec ./build/app/korvane
