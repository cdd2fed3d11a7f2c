#!/bin/sh
# kxnet-cli alarms against a devsim child: periodic reports, then the parameter channel's echo of a message.
#   cli_alarms.sh DEVSIM KXNET_CLI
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
"$devsim" --port 0 --port-file "$dir/port" --user admin --password Secret-42 --alarm-every 200 \
    >/dev/null 2>"$dir/devsim.err" &
pid=$!
tries=0
while [ ! -s "$dir/port" ]; do
    tries=$((tries + 1))
    { [ $tries -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; } && fail "devsim did not start"
    sleep 0.05
done
port=$(cat "$dir/port")
login="--host 127.0.0.1 --port $port --user admin --password Secret-42"
out=$("$cli" alarms $login --count 2) || fail "reports failed: $out"
echo "$out" | grep -q '^report {"alarm":1}$' || fail "first report missing: $out"
echo "$out" | grep -q '^report {"alarm":2}$' || fail "second report missing: $out"
out=$("$cli" alarms $login --params --send '{"face":7}') || fail "parameter channel failed: $out"
echo "$out" | grep -q '^status 1$' || fail "not connected: $out"
echo "$out" | grep -q '^json {"echo":{"face":7}}$' || fail "no echo: $out"
echo "alarms ok"
