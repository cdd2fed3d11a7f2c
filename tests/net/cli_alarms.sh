#!/bin/sh
# kxnet-cli alarms against a devsim child: periodic reports, the reports pushed after the login, then the
# parameter channel's echo of a message.
#   cli_alarms.sh DEVSIM KXNET_CLI
set -u
devsim=$1 cli=$2
. "$(dirname "$0")/cli_common.sh"
# Beside the report stream's periodic reports, two alarm reports pushed on the login connection.
printf '0 191 %01232d\n0 192 %08d\n' 0 0 >"$dir/reports.txt"
start_devsim "$devsim" --user admin --password Secret-42 --alarm-every 200 --reports "$dir/reports.txt"
login="--host 127.0.0.1 --port $port --user admin --password Secret-42"
out=$("$cli" alarms $login --count 2) || fail "reports failed: $out"
echo "$out" | grep -q '^report {"alarm":1}$' || fail "first report missing: $out"
echo "$out" | grep -q '^report {"alarm":2}$' || fail "second report missing: $out"
out=$("$cli" alarms $login --pushed --count 2) || fail "pushed reports failed: $out"
[ "$(echo "$out" | grep '^pushed ')" = "$(printf 'pushed 191 616\npushed 192 4')" ] || fail "pushed reports: $out"
out=$("$cli" alarms $login --params --send '{"face":7}') || fail "parameter channel failed: $out"
echo "$out" | grep -q '^status 1$' || fail "not connected: $out"
echo "$out" | grep -q '^json {"echo":{"face":7}}$' || fail "no echo: $out"
echo "alarms ok"
