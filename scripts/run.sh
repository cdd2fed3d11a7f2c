#!/usr/bin/env bash
# Installs what is missing, builds what it starts (the client kxclient with its program folder, devsim and
# kxdb-tool) in the release configuration and starts the client with a simulated device of 4 channels on
# loopback stored in the client's database (replacing the last run's).
# Closing the client ends both. Ctrl-C (or SIGTERM to this script) runs the client's own close, then
# ends the simulator. A second start while a client of this program folder runs says so and does nothing.
#
#   scripts/run.sh [--build-dir DIR] [--program-dir DIR] [--no-build]
#     --build-dir DIR    a build folder (default build/release, configured on the first run)
#     --program-dir DIR  the client's program folder (default DIR/program of the build folder)
#     --no-build         starts what the build folder holds as it is
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"
program=
make=1
while [ $# -gt 0 ]; do
    case $1 in
    --build-dir) build=$2; shift 2 ;;
    --program-dir) program=$2; shift 2 ;;
    --no-build) make=0; shift ;;
    *) echo "usage: scripts/run.sh [--build-dir DIR] [--program-dir DIR] [--no-build]" >&2; exit 2 ;;
    esac
done
program=${program:-$build/program}

# The lock lives as long as a client of this run: the client inherits it (the simulator does not), so a
# second run never rewrites the device entry of a client that still uses it.
mkdir -p "$program"
exec 9>>"$program/run.lock"
if ! flock -n 9; then
    echo "run.sh: another run.sh with the program folder $program is still running; close its client first" >&2
    exit 1
fi

if [ "$make" = 1 ]; then
    bash "$root/scripts/install-deps.sh"
    # Configured once; the build re-runs CMake by itself when a CMakeLists.txt changes.
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" -j "$(nproc)" --target kxclient devsim kxdb-tool
fi

dir=$(mktemp -d)
devsim_pid=
client_pid=
stop_client() {
    [ -n "$client_pid" ] && kill -TERM "$client_pid" 2>/dev/null || true
}
cleanup() {
    if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
        stop_client
        wait "$client_pid" 2>/dev/null || true
    fi
    if [ -n "$devsim_pid" ]; then
        kill "$devsim_pid" 2>/dev/null || true
        wait "$devsim_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A password of this run only: the simulated device has no account of its own to keep. It travels in a
# file of this run's private folder, never on a command line, where every user could read it with ps.
(umask 077 && od -An -N8 -tx1 /dev/urandom | tr -d ' \n' >"$dir/password")
"$build/tools/devsim/devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" \
    --channels 4 --audio g711a --pregenerate >"$dir/devsim.log" 2>&1 9>&- &
devsim_pid=$!
for _ in $(seq 200); do
    [ -s "$dir/port" ] && break
    kill -0 "$devsim_pid" 2>/dev/null || { cat "$dir/devsim.log" >&2; exit 1; }
    sleep 0.05
done
[ -s "$dir/port" ] || { echo "devsim did not start" >&2; exit 1; }
port=$(cat "$dir/port")
echo "devsim: 4 channels on 127.0.0.1:$port"

# The client makes kxclient.db from its pristine copy on its first start; the device goes in before that.
# The database holds device passwords: the user's own, made whole through a temporary file or not at all.
if [ ! -s "$program/kxclient.db" ]; then
    (umask 077 && cp "$program/kxclientEx.db" "$program/kxclient.db.new") &&
        mv -f "$program/kxclient.db.new" "$program/kxclient.db" ||
        { rm -f "$program/kxclient.db.new"; echo "run.sh: kxclient.db could not be made" >&2; exit 1; }
fi
chmod 600 "$program/kxclient.db"
"$build/tools/kxdb-tool/kxdb-tool" --settings "$program/kxclient.ini" add-device "$program/kxclient.db" \
    --name devsim --address 127.0.0.1 --port "$port" --user admin --password-file "$dir/password" \
    --channels 4 9>&-

# In the background, so that this script hears Ctrl-C and SIGTERM while the client runs and can hand them
# on as the client's own close.
signal=0
trap 'signal=130; stop_client' INT
trap 'signal=143; stop_client' TERM
"$program/kxclient" &
client_pid=$!
while :; do
    code=0
    wait "$client_pid" || code=$?
    # A trapped signal ends the wait early, with the client still running.
    kill -0 "$client_pid" 2>/dev/null || break
done
client_pid=
[ "$signal" = 0 ] || exit "$signal"
exit "$code"
