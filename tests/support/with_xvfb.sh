#!/bin/sh
# with_xvfb.sh <command> [arguments...]: runs the command on an X display of its own. A new Xvfb
# picks a free display number itself (-displayfd), so any number of these run side by side without
# racing for one; the command's exit status is returned and the server ends with it.
set -u

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-xvfb.XXXXXX") || exit 1
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# Xvfb writes the display number to the pipe once it accepts clients. Nothing here draws with
# OpenGL: without GLX the server does not load the GL driver, most of what its start costs.
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -extension GLX \
    3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
read -r display <"$dir/display"
case "$display" in
    '' | *[!0-9]*)
        echo "with_xvfb.sh: Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        exit 1
        ;;
esac
# Nothing left behind should the command's time run out and the whole group be killed.
rm -rf "$dir"

DISPLAY=":$display"
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# The window manager some tests start writes its log to the cache folder: one of the test's own,
# not the user's.
dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-xvfb.XXXXXX") || exit 1
XDG_CACHE_HOME="$dir"
export XDG_CACHE_HOME
"$@"
status=$?
exit $status
