#!/bin/sh
# run_script.sh <program> <source folder>: scripts/run.sh, run again while Korvane runs, starts
# the built program at once, which brings the running window to the front and ends; it installs
# and builds nothing then. Without a running Korvane of this user (none started, or one that was
# killed and left its lock file), or without a built program, it installs and builds as on a
# fresh machine.
# The script runs in a tree of its own: its copy of run.sh, the program as build/app/korvane, and
# an install script that only says it was called, so the install-and-build way is seen without
# apt or cmake.
set -u
program=$(readlink -f "$1")
source_dir="$2"
. "$(dirname "$0")/lib.sh"
use_new_xdg
export KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1
trap 'rm -rf "$root"' EXIT

tree="$root/tree"
mkdir -p "$tree/scripts" "$tree/build/app"
cp "$source_dir/scripts/run.sh" "$tree/scripts/run.sh"
ln -s "$program" "$tree/build/app/korvane"
cat >"$tree/scripts/install-deps.sh" <<'EOF'
echo "install and build"
exit 3
EOF

# run <name>: runs the tree's run.sh; sets rc and out (its log).
run() {
    out="$root/$1.log"
    bash "$tree/scripts/run.sh" >"$out" 2>&1 </dev/null
    rc=$?
}

# expect_install_and_build <name>: the run took the way of a fresh machine.
expect_install_and_build() {
    if [ "$rc" -ne 3 ] || ! grep -q "install and build" "$out"; then
        fail "$1: run.sh did not install and build (exit $rc):"
        cat "$out"
    fi
}

# No Korvane runs: install and build.
run nothing-runs
expect_install_and_build "with no Korvane running"

first_log="$root/first.log"
"$program" >"$first_log" 2>&1 &
first=$!
wait_for "$first_log" "single instance: listening" || fail "the first copy does not listen:"

# Korvane runs: the built program hands over at once.
run hands-over
[ "$rc" -eq 0 ] || fail "with Korvane running: exit $rc (want 0)"
grep -q "install and build" "$out" && fail "with Korvane running, run.sh installed and built"
grep -q "bring-to-front sent" "$out" || { fail "run.sh did not hand over:"; cat "$out"; }
wait_for "$first_log" "软件标示 [0-9]*，0 1" || fail "the running copy did not come to the front"
kill -0 "$first" 2>/dev/null || fail "the running copy ended"

# Korvane runs but nothing is built: install and build.
rm "$tree/build/app/korvane"
run not-built
expect_install_and_build "with Korvane running but no program built"
ln -s "$program" "$tree/build/app/korvane"

# A killed Korvane leaves its lock file, which nobody holds now: install and build.
kill -9 "$first"
wait "$first" 2>/dev/null
[ -e "$XDG_RUNTIME_DIR/VANTREL Keyboards RQ/korvane.lock" ] || fail "the lock file should be left"
run after-a-crash
expect_install_and_build "after Korvane was killed"
exit $status
