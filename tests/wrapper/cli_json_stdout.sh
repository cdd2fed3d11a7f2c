#!/bin/sh
# kxwrap-cli's standard output is its JSON answer lines and nothing else, while the network client and
# the player below it open, decode, seek and close streams: every line parses as JSON.
#   cli_json_stdout.sh DEVSIM KXWRAP_CLI MODE   (MODE: preview playback)
set -u
devsim=$1 cli=$2 mode=$3
. "$(dirname "$0")/cli_common.sh"

# Every line of the output parses as JSON; the offending lines are named otherwise.
only_json() {
    python3 - "$dir/out" <<'PY' || fail "standard output holds lines that are not JSON"
import json, sys
bad = []
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
for number, line in enumerate(lines, 1):
    try:
        json.loads(line)
    except ValueError:
        bad.append("%d: %s" % (number, line[:200]))
if not lines:
    sys.exit("no output at all")
if bad:
    sys.exit("\n".join(bad))
PY
}

case $mode in
preview)
    start_devsim --kind nvr --channels 2 --audio g711a
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"success"}
{"call":"start_preview","device":"d","as":"live","json":{"channel":1},"pictures":2,"picture file":"$dir/live.bmp"}
{"wait":"status","session":"live","status":"open stream success"}
{"wait":"status","session":"live","status":"network frame arrieved"}
{"wait":"picture","session":"live"}
{"call":"open_sound","session":"live"}
{"call":"switch_stream_type","session":"live","json":{"stream type":"sub stream"}}
{"wait":"status","session":"live","status":"open stream success","timeout ms":20000}
{"wait":"picture","session":"live"}
{"call":"stop_preview","session":"live"}
{"call":"device_logout","device":"d"}
EOF2
    has '"callback":"picture"'
    ;;
playback)
    start_devsim --kind nvr --channels 2 --record "0=2016-02-10T10:00:00..2016-02-10T10:05:00"
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"success"}
{"call":"start_remote_playback","device":"d","as":"play","json":{"channel":0,"begin time":"2016-2-10 10:0:0","end time":"2016-2-10 10:5:0","record type":4294967295}}
{"wait":"status","session":"play","status":"network frame arrieved"}
{"call":"seek_by_time","session":"play","text":"2016-02-10 10:03:00"}
{"sleep":1500}
{"call":"set_play_mode","session":"play","json":{"operation type":"2 times faster"}}
{"wait":"status","session":"play","status":"start open stream","timeout ms":20000}
{"sleep":1000}
{"call":"stop_playback","session":"play"}
{"call":"device_logout","device":"d"}
EOF2
    has '"call":"seek_by_time","code":0'
    has '"call":"set_play_mode","code":0'
    ;;
*)
    fail "unknown mode"
    ;;
esac
only_json
echo "$mode ok"
