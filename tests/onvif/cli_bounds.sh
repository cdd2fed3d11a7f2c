#!/bin/sh
# Runs "kxonvif-cli info" against an onvifsim child whose answers no camera should send and checks that
# the request ends with a message naming the bound, soon, and with the client's peak memory within
# 64 MiB of its peak against a well-behaved camera; then that a device session's attempt fails as soon.
#   cli_bounds.sh ONVIFSIM KXONVIF_CLI CASE
# CASE: gzip_bomb | trickle | deep
set -u
sim=$1 cli=$2 case=$3
. "$(dirname "$0")/sim_lib.sh"

# Runs the command; prints its peak resident size in KiB (its exit code in $dir/rc).
peak_kib() {
    python3 -c '
import resource, subprocess, sys
rc = subprocess.call(sys.argv[2:], stdout=open(sys.argv[1] + "/out", "w"), stderr=open(sys.argv[1] + "/err", "w"))
open(sys.argv[1] + "/rc", "w").write(str(rc))
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$dir" "$@"
}

# The info run has the time scale 30: its total time per request is one second.
start_sim
baseline=$(peak_kib "$cli" info --host 127.0.0.1 --port "$port" --time-scale 30)
[ "$(cat "$dir/rc")" = 0 ] || fail "no info from a well-behaved camera"
kill "$pid"
wait "$pid" 2>/dev/null
rm -f "$dir/port"

case $case in
gzip_bomb)
    start_sim --gzip-bomb 512
    # The camera's answer really inflates to half a GiB (read by curl and gzip, not by us).
    curl -s -o "$dir/bomb.gz" -H 'Content-Type: application/soap+xml' --data \
        '<?xml version="1.0"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body><GetSystemDateAndTime xmlns="http://www.onvif.org/ver10/device/wsdl"/></s:Body></s:Envelope>' \
        "http://127.0.0.1:$port/onvif/device_service"
    [ "$(gzip -dc "$dir/bomb.gz" | wc -c)" -gt 536870912 ] || fail "the camera's answer is no bomb"
    expected="GetSystemDateAndTime failed: answer larger than 4194304 bytes"
    code=1
    ;;
trickle)
    start_sim --trickle-ms 20
    expected="GetSystemDateAndTime: no answer from 127.0.0.1:$port: no whole answer within 1000 ms"
    code=3
    ;;
deep)
    start_sim --deep-answer 340000
    expected="GetSystemDateAndTime failed: answer nested deeper than 100 elements"
    code=1
    ;;
esac
start=$(date +%s%N)
peak=$(peak_kib "$cli" info --host 127.0.0.1 --port "$port" --time-scale 30)
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$(cat "$dir/rc")" = $code ] || fail "exit $(cat "$dir/rc")"
grep -qxF "kxonvif-cli: $expected" "$dir/err" || fail "not the message: $expected"
# Unbounded, the bomb takes gigabytes and the trickle minutes; a loaded machine needs far less than this.
[ $((peak - baseline)) -lt 65536 ] || fail "peak $peak KiB against $baseline KiB"
[ $elapsed_ms -lt 15000 ] || fail "took $elapsed_ms ms"
# A device session against the same camera fails its attempt as soon, and says so.
start=$(date +%s%N)
"$cli" login --host 127.0.0.1 --port "$port" --time-scale 30 >"$dir/out" 2>"$dir/err"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$(sed -n 's/^status //p' "$dir/out" | tr '\n' ' ')" = "0 2 " ] || fail "session statuses"
[ $elapsed_ms -lt 15000 ] || fail "the session took $elapsed_ms ms"
exit 0
