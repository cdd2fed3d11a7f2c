#!/bin/sh
# Runs a command on an Xvfb server of its own, so that no other test's windows, pointer or load on a shared
# server reach it. The server picks a free display number itself (-displayfd): parallel starts cannot
# race for one.
#   own_display.sh [--screen WxHxD] COMMAND [ARGUMENTS...]
set -u
screen=1920x1080x24
if [ "${1:-}" = --screen ]; then
    screen=$2
    shift 2
fi
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$dir"' EXIT
# The number arrives once the server accepts connections; end of file means it did not start.
read -r number <"$dir/display"
if [ -z "${number:-}" ]; then
    echo "own_display.sh: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
# No session bus: without one, libdbus forks dbus-launch from the test's threaded process when Qt's
# accessibility asks for the bus, and under the address sanitizer that child can deadlock on an allocator
# lock held at the fork, hanging the test. A bus that is not there fails at once, without a fork.
DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-session-bus DISPLAY=:$number "$@"
