#!/bin/sh
# Runs kxnet-cli's parameter, record, log and playback commands against a devsim child.
#   cli_queries.sh DEVSIM KXNET_CLI MODE
# params: a structure and two elements set, then read back by a new device on the same store file; a JSON
#   page set and read.
# records: the files of a day (ten-minute files of a span that crosses midnight) and the days of the month.
# log: the entries the device logged (its login and a set).
# playback: --out over a 10 s span writes an elementary stream that ffprobe reads with the span's 250
#   frames and that ffmpeg decodes without an error; against a device that refuses it, three refused
#   attempts end the playback with exit 1.
# view: --view --screenshot (needs an X display) shows a picture of the played span.
set -u
devsim=$1 cli=$2 mode=$3

. "$(dirname "$0")/cli_common.sh"

[ "$mode" = view ] && need_display

start_device() {
    start_devsim "$devsim" --user admin --password Secret-42 --param-store "$dir/store.json" \
        --record 0=2026-05-01T23:50:00..2026-05-02T00:25:00 --loop-frames 50 "$@"
}
stop_devsim() {
    kill "$pid" && wait "$pid" 2>/dev/null
    pid=
}
cli() {
    "$cli" "$@" --host 127.0.0.1 --port "$port" --user admin --password Secret-42 >"$dir/out"
    rc=$?
    cat "$dir/out"
}

start_device
case $mode in
params)
    s=0c000000aabbccdd11223344
    cli params set --type 77 --struct $s --elements 08000000a1a2a3a4,08000000b1b2b3b4
    [ "$rc" = 0 ] || fail "set exited with $rc"
    stop_devsim
    start_device
    cli params get --type 77 --size 12 --list-size 8 --count 4
    [ "$rc" = 0 ] || fail "get exited with $rc"
    grep -qx "struct $s" "$dir/out" || fail "the structure did not come back"
    [ "$(grep -c '^element ' "$dir/out")" = 2 ] || fail "two elements expected"
    grep -qx "element 08000000b1b2b3b4" "$dir/out" || fail "the second element did not come back"
    cli params json --set --text '{"msgType":"setClock","data":{"ShowClock":1}}'
    [ "$rc" = 0 ] || fail "json set exited with $rc"
    cli params json --text '{"msgType":"getClock"}'
    [ "$rc" = 0 ] || fail "json get exited with $rc"
    grep -q '"ShowClock":1' "$dir/out" || fail "the page did not come back"
    cli params get --type 78
    [ "$rc" = 1 ] || fail "a type the device does not have must fail, exited with $rc"
    ;;
records)
    cli records --channel 0 --day 2026-05-02
    [ "$rc" = 0 ] || fail "records exited with $rc"
    [ "$(grep -c '^file ' "$dir/out")" = 3 ] || fail "three files expected on 2 May"
    grep -q '^file 2026-05-02 00:20:00 .. 2026-05-02 00:25:00 ' "$dir/out" || fail "the last file is missing"
    cli records --channel 0 --month 2026-05
    [ "$rc" = 0 ] || fail "records --month exited with $rc"
    [ "$(grep -c '^day ' "$dir/out")" = 2 ] || fail "two days expected"
    grep -qx 'day 2026-05-01' "$dir/out" || fail "1 May is missing"
    ;;
log)
    cli params json --set --text '{"msgType":"setClock","data":{}}'
    now=$(date -u +%s)
    from=$(date -u -d "@$((now - 3600))" '+%Y-%m-%d %H:%M:%S')
    to=$(date -u -d "@$((now + 3600))" '+%Y-%m-%d %H:%M:%S')
    cli log --from "$from" --to "$to"
    [ "$rc" = 0 ] || fail "log exited with $rc"
    grep -q ' main 3 ' "$dir/out" || fail "no login entry"
    grep -q ' main 1 ' "$dir/out" || fail "no set entry"
    ;;
playback)
    cli playback --channel 0 --from '2026-05-02 00:00:03' --to '2026-05-02 00:00:13' --out "$dir/pb.h264"
    [ "$rc" = 0 ] || fail "playback exited with $rc"
    grep -q '^played 250 video frames' "$dir/out" || fail "250 frames expected"
    ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of default=nw=1 \
        "$dir/pb.h264" >"$dir/probe" || fail "ffprobe cannot read the stream"
    cat "$dir/probe"
    for line in codec_name=h264 nb_read_frames=250; do
        grep -qx "$line" "$dir/probe" || fail "ffprobe does not report $line"
    done
    ffmpeg -v error -i "$dir/pb.h264" -f null - 2>"$dir/decode" || fail "ffmpeg cannot decode the stream"
    [ ! -s "$dir/decode" ] || fail "decoding reported errors: $(head -5 "$dir/decode")"
    stop_devsim
    start_device --playback-refuse 50
    cli playback --channel 0 --from '2026-05-02 00:00:03' --to '2026-05-02 00:00:13' --out "$dir/refused.h264"
    [ "$rc" = 1 ] || fail "a refused playback exited with $rc"
    [ "$(grep -c '^playback 310 ' "$dir/out")" = 3 ] || fail "three refused attempts expected"
    grep -q '^playback failed: 300 ' "$dir/out" || fail "no end after the attempts"
    ;;
view)
    cli playback --channel 0 --from '2026-05-02 00:00:00' --to '2026-05-02 00:10:00' --view --size 640x360 \
        --screenshot "$dir/shot.png" --at-ms 1000
    [ "$rc" = 0 ] || fail "playback --view exited with $rc"
    ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$dir/shot.png" >"$dir/probe" ||
        fail "no screenshot"
    grep -qx '640,360' "$dir/probe" || fail "the screenshot is not 640x360: $(cat "$dir/probe")"
    ;;
esac
exit 0
