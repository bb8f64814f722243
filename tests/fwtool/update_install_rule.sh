#!/bin/sh
# update_install_rule.sh <source dir> <cmake> <C compiler>: the install rule of the update
# programs, on a small project of its own. Installed to a temporary prefix, a program built with
# real firmware lands at its row's path under share/korvane/Update; one with a made-up image
# leaves "Update" empty (the launcher then finds nothing to start), while bin/ holds it either way.
set -u
source="$1"
cmake="$2"
cc="$3"
work=$(mktemp -d "${TMPDIR:-/tmp}/update-install.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
status=0
for real in ON OFF; do
    build="$work/build-$real"
    prefix="$work/prefix-$real"
    if ! "$cmake" -S "$source/tests/fwtool/install_rule" -B "$build" -DKORVANE_SOURCE="$source" \
            -DREAL_FIRMWARE=$real -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_COMPILER_LAUNCHER= \
            >"$work/log" 2>&1 ||
       ! "$cmake" --build "$build" >>"$work/log" 2>&1 ||
       ! "$cmake" --install "$build" --prefix "$prefix" >>"$work/log" 2>&1; then
        echo "real firmware $real: the project did not build or install:"
        cat "$work/log"
        exit 1
    fi
    [ -x "$prefix/bin/tool" ] || { echo "real firmware $real: bin/tool missing"; status=1; }
    program="$prefix/share/korvane/Update/T59-Wireless/T59-wireless-CZ-V0107.exe"
    if [ "$real" = ON ]; then
        [ -x "$program" ] || { echo "real firmware: no update program at $program"; status=1; }
    else
        found=$(find "$prefix/share/korvane/Update" -type f 2>/dev/null)
        [ -z "$found" ] || { echo "made-up firmware installed under Update: $found"; status=1; }
    fi
done
exit $status
