#!/bin/sh
# kxnet-cli search and setnet against a devsim answering on 127.0.0.5 at a UDP port of its own.
#   cli_search.sh DEVSIM KXNET_CLI
set -u
devsim=$1 cli=$2
dir=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "$*" >&2
    exit 1
}
# A port nobody else on the machine is likely to use in the same instant: derived from this process.
udp=$((20000 + $$ % 20000))
"$devsim" --port 0 --port-file "$dir/port" --user admin --password Secret-42 --udp-address 127.0.0.5 \
    --udp-port $udp --mac CC:00:00:00:00:05 --name clidev >/dev/null 2>"$dir/devsim.err" &
pid=$!
tries=0
while [ ! -s "$dir/port" ]; do
    tries=$((tries + 1))
    { [ $tries -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; } && fail "devsim did not start"
    sleep 0.05
done

out=$("$cli" search --from 127.0.0.4 --to 127.0.0.6 --udp-port $udp) || fail "search failed: $out"
echo "$out" | grep -q "^device ip 127.0.0.5 mac CC:00:00:00:00:05 name clidev" || fail "device not found: $out"
echo "$out" | grep -q "^1 devices$" || fail "not exactly one device: $out"

out=$("$cli" setnet --user admin --password Wrong-1 --mac CC:00:00:00:00:05 --ip 127.0.0.5 --new-ip 127.0.0.50 \
    --udp-port $udp) && fail "a wrong password was accepted: $out"
out=$("$cli" setnet --user admin --password Secret-42 --mac CC:00:00:00:00:05 --ip 127.0.0.5 --new-ip 127.0.0.50 \
    --media-port 7200 --udp-port $udp) || fail "setnet failed: $out"
out=$("$cli" search --from 127.0.0.5 --to 127.0.0.5 --udp-port $udp) || fail "search failed: $out"
echo "$out" | grep -q "^device ip 127.0.0.50 .* media-port 7200 " || fail "new settings not shown: $out"
echo "search and setnet ok"
