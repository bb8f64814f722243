#!/bin/sh
# program_resources.sh build|install <build dir> <source dir> [<cmake>] [real|made-up]: the program
# finds its skin, default data and fonts by itself, with no KORVANE_RESOURCES to point at them.
#   build:   the program of the build tree, started from the top of the sources as
#            scripts/run.sh starts it;
#   install: the program installed with cmake --install into a new prefix, started from there.
# The folder the program says it uses (KORVANE_DEBUG) must hold every file of resources/.
set -u
mode="$1"
build="$2"
source="$3"
cmake="${4:-cmake}"
# Whether the build embeds real firmware in Fentrix (FENTRIX_FIRMWARE given at configure time).
firmware="${5:-made-up}"

. "$(dirname "$0")/lib.sh"
use_new_xdg
xdg="$root"

# check_program <program> <expected resource folder>: the program comes up headless with its
# main window (so it found and built its skin), then ends on SIGTERM with 0.
check_program() {
    log="$xdg/run.log"
    : >"$log"
    (cd "$source" && exec env -u KORVANE_RESOURCES -u DISPLAY -u WAYLAND_DISPLAY \
        KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1 "$1") >"$log" 2>&1 &
    pid=$!
    wait_for "$log" "main window shown"
    kill -TERM "$pid" 2>/dev/null
    wait_exit "$pid"
    rc=$exit_status
    out=$(cat "$log")
    if [ "$rc" != 0 ]; then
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
    # The audio configuration library sits below the resources, where the program binds it.
    if ! ls "$used"/SDK/x*/vista/osConfLib.so >/dev/null 2>&1; then
        fail "$1: no SDK/<arch>/vista/osConfLib.so in $used"
    fi
    case "$out" in
        *"main window shown"*) ;;
        *) fail "$1 did not show its main window:"; printf '%s\n' "$out" ;;
    esac
    # Fentrix is the update program of its keyboard model's row: in the build tree always (the
    # tests start it on simulated keyboards), in an install only with real firmware.
    fentrix="$used/Update/T59-Wireless/T59-wireless-CZ-V0107.exe"
    if [ "$3" = present ]; then
        [ -x "$fentrix" ] || fail "$1: no update program at $fentrix"
    else
        found=$(find "$used/Update" -type f 2>/dev/null)
        [ -z "$found" ] || fail "$1: made-up firmware installed as an update program: $found"
    fi
    case "$out" in
        *"fonts added: "*) ;;
        *) fail "$1 did not look for its fonts:"; printf '%s\n' "$out" ;;
    esac
}

case "$mode" in
    build)
        trap 'rm -rf "$xdg"' EXIT
        check_program "$build/app/korvane" "$build/share/korvane" present
        ;;
    install)
        prefix=$(mktemp -d "${TMPDIR:-/tmp}/korvane-install.XXXXXX") || exit 1
        trap 'rm -rf "$prefix" "$xdg"' EXIT
        if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
            cat "$prefix/install.log"
            exit 1
        fi
        [ -x "$prefix/bin/fentrix" ] || fail "fentrix is not installed in $prefix/bin"
        if [ "$firmware" = real ]; then
            check_program "$prefix/bin/korvane" "$prefix/share/korvane" present
        else
            check_program "$prefix/bin/korvane" "$prefix/share/korvane" absent
        fi
        # The desktop entry, its icon and the udev rule.
        desktop="$prefix/share/applications/korvane.desktop"
        [ -f "$desktop" ] || fail "korvane.desktop is not installed"
        if command -v desktop-file-validate >/dev/null 2>&1; then
            out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
        else
            fail "desktop-file-validate is missing (scripts/install-deps.sh installs it)"
        fi
        [ -f "$prefix/share/icons/hicolor/256x256/apps/korvane.png" ] || fail "the icon is not installed"
        rules="$prefix/lib/udev/rules.d/70-korvane.rules"
        grep -q 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="[0-9a-f]\{4\}", TAG+="uaccess"' "$rules" \
            || fail "the udev rule is missing or empty: $rules"
        # The installed program on a display of its own (the window system's backend).
        log="$xdg/xvfb.log"
        : >"$log"
        sh "$source/tests/support/with_xvfb.sh" sh -c 'echo "program pid $$"; exec env -u KORVANE_UI \
            -u KORVANE_RESOURCES KORVANE_HID=sim KORVANE_DEBUG=1 "$0"' "$prefix/bin/korvane" \
            >"$log" 2>&1 &
        pid=$!
        wait_for "$log" "main window shown" 30 || fail "the installed program did not show its window on Xvfb:"
        program_pid=$(sed -n 's/^program pid //p' "$log")
        [ -n "$program_pid" ] && kill -TERM "$program_pid" 2>/dev/null
        wait_exit "$pid"
        rc=$exit_status
        if [ "$rc" != 0 ]; then
            fail "the installed program on Xvfb ended with $rc (want 0):"
            cat "$log"
        fi
        ;;
    *)
        echo "usage: $0 build|install <build dir> <source dir> [<cmake>]"
        exit 2
        ;;
esac
exit $status
