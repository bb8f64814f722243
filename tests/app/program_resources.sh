#!/bin/sh
# program_resources.sh build|install <build dir> <source dir> [<cmake>]: the program finds its skin,
# default data and fonts by itself, with no KORVANE_RESOURCES to point at them.
#   build:   the program of the build tree, started from the top of the sources as
#            scripts/run.sh starts it;
#   install: the program installed with cmake --install into a new prefix, started from there.
# The folder the program says it uses (KORVANE_DEBUG) must hold every file of resources/.
set -u
mode="$1"
build="$2"
source="$3"
cmake="${4:-cmake}"
status=0

fail() {
    echo "$*"
    status=1
}

# check_program <program> <expected resource folder>
check_program() {
    out=$(cd "$source" && env -u KORVANE_RESOURCES -u DISPLAY -u WAYLAND_DISPLAY \
        KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1 "$1" 2>&1)
    rc=$?
    if [ "$rc" -ne 0 ]; then
        fail "$1: exit $rc (want 0):"
        printf '%s\n' "$out"
        return
    fi
    used=$(printf '%s\n' "$out" | sed -n 's/^install folder: //p')
    if [ -z "$used" ]; then
        fail "$1 does not say which install folder it uses:"
        printf '%s\n' "$out"
        return
    fi
    if [ "$(cd "$used" 2>/dev/null && pwd -P)" != "$(cd "$2" && pwd -P)" ]; then
        fail "$1 uses $used; want $2"
    fi
    missing=$(cd "$source/resources" && find . -type f | while read -r f; do
        [ -f "$used/$f" ] || echo "$f"
    done)
    if [ -n "$missing" ]; then
        fail "$1: missing from $used:"
        printf '%s\n' "$missing"
    fi
    # Fentrix is the update program of its keyboard model's row.
    fentrix="$used/Update/T59-Wireless/T59-wireless-CZ-V0107.exe"
    [ -x "$fentrix" ] || fail "$1: no update program at $fentrix"
    case "$out" in
        *"fonts added: "*) ;;
        *) fail "$1 did not look for its fonts:"; printf '%s\n' "$out" ;;
    esac
}

case "$mode" in
    build)
        check_program "$build/app/korvane" "$build/share/korvane"
        ;;
    install)
        prefix=$(mktemp -d "${TMPDIR:-/tmp}/korvane-install.XXXXXX") || exit 1
        trap 'rm -rf "$prefix"' EXIT
        if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
            cat "$prefix/install.log"
            exit 1
        fi
        [ -x "$prefix/bin/fentrix" ] || fail "fentrix is not installed in $prefix/bin"
        check_program "$prefix/bin/korvane" "$prefix/share/korvane"
        ;;
    *)
        echo "usage: $0 build|install <build dir> <source dir> [<cmake>]"
        exit 2
        ;;
esac
exit $status
