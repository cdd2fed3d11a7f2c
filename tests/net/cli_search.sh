#!/bin/sh
# kxnet-cli search and setnet against a devsim answering on 127.0.0.5 at a UDP port of its own.
#   cli_search.sh DEVSIM KXNET_CLI
set -u
devsim=$1 cli=$2
. "$(dirname "$0")/cli_common.sh"
# A port nobody else on the machine is likely to use in the same instant: derived from this process.
udp=$((20000 + $$ % 20000))
start_devsim "$devsim" --user admin --password Secret-42 --udp-address 127.0.0.5 --udp-port $udp \
    --mac CC:00:00:00:00:05 --name clidev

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
