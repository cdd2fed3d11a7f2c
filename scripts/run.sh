#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the client, kxclient, with a
# simulated device of 4 channels on loopback stored in the client's database (replacing the last run's).
# Closing the client (or Ctrl-C) ends both.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

dir=$(mktemp -d)
devsim_pid=
cleanup() {
    if [ -n "$devsim_pid" ]; then
        kill "$devsim_pid" 2>/dev/null || true
        wait "$devsim_pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A password of this run only: the simulated device has no account of its own to keep. It travels in a
# file of this run's private folder, never on a command line, where every user could read it with ps.
(umask 077 && od -An -N8 -tx1 /dev/urandom | tr -d ' \n' >"$dir/password")
"$build/tools/devsim/devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" \
    --channels 4 --audio g711a --pregenerate >"$dir/devsim.log" 2>&1 &
devsim_pid=$!
for _ in $(seq 200); do
    [ -s "$dir/port" ] && break
    kill -0 "$devsim_pid" 2>/dev/null || { cat "$dir/devsim.log" >&2; exit 1; }
    sleep 0.05
done
[ -s "$dir/port" ] || { echo "devsim did not start" >&2; exit 1; }
port=$(cat "$dir/port")
echo "devsim: 4 channels on 127.0.0.1:$port"

program="$build/program"
# The client makes kxclient.db from its pristine copy on its first start; the device goes in before that.
[ -f "$program/kxclient.db" ] || cp "$program/kxclientEx.db" "$program/kxclient.db"
"$build/tools/kxdb-tool/kxdb-tool" --settings "$program/kxclient.ini" add-device "$program/kxclient.db" \
    --name devsim --address 127.0.0.1 --port "$port" --user admin --password-file "$dir/password" --channels 4

"$program/kxclient"
