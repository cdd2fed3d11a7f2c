#!/bin/sh
# Runs "kxonvif-cli preview" through a device session on onvifsim whose profiles stream from the GStreamer
# RTSP server, and checks statuses, what was received (ffprobe, screenshot) and the recovery after the
# RTSP server was restarted.
#   cli_preview.sh ONVIFSIM SERVER_SCRIPT KXONVIF_CLI CASE
# CASE: main_out | sub_screenshot | third_missing | server_restart
set -u
sim=$1 server=$2 cli=$3 case=$4
. "$(dirname "$0")/sim_lib.sh"

printf 'Secret-42\n' >"$dir/password"
start_rtsp() { # codec [port]
    rm -f "$dir/rport.$1"
    mkfifo "$dir/knobs.$1" 2>/dev/null
    /usr/bin/python3 "$server" --port "${2:-0}" --port-file "$dir/rport.$1" --codec "$1" --auth digest \
        --password-file "$dir/password" <"$dir/knobs.$1" >/dev/null 2>"$dir/server.err" &
    rtsp_pid=$!
    extra_pids="$extra_pids $rtsp_pid"
    eval "exec 4>\"$dir/knobs.$1\""
    wait_port_file "$dir/rport.$1" $rtsp_pid
}
start_rtsp h264
main_port=$(cat "$dir/rport.h264")
main_pid=$rtsp_pid
exec 5>&4
start_rtsp h265
sub_port=$(cat "$dir/rport.h265")
start_sim --user admin --password-file "$dir/password" --stream-main "rtsp://127.0.0.1:$main_port/stream" \
    --stream-sub "rtsp://127.0.0.1:$sub_port/stream" --profiles 2
run="$cli preview --host 127.0.0.1 --port $port --user admin --password-file $dir/password"

# Waits until the output holds a line, or fails.
wait_line() {
    tries=0
    until grep -qx "$1" "$dir/out"; do
        tries=$((tries + 1))
        [ $tries -gt 600 ] && fail "no line \"$1\""
        sleep 0.05
    done
}

case $case in
main_out)
    play_for "$dir/es" 3 $run --stream main --out "$dir/es"
    [ $rc = 0 ] || fail "exit $rc"
    head -4 "$dir/out" | tr '\n' ' ' | grep -qx "status 0 status 101 stream 201 stream 202 " || fail "statuses"
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames \
        -of csv=p=0 "$dir/es")
    echo "$frames" | grep -q "^h264,[0-9]*$" || fail "ffprobe reads $frames"
    [ "${frames##*,}" -ge 25 ] || fail "only ${frames##*,} pictures"
    ;;
sub_screenshot)
    $run --stream sub --screenshot "$dir/shot.png" >"$dir/out" 2>"$dir/err" || fail "exit $?"
    grep -q "^received .* codec 7, " "$dir/out" || fail "the sub profile's H.265 stream was not played"
    identify "$dir/shot.png" | grep -q "PNG 640x360" || fail "not a 640x360 PNG"
    # The test pattern is not one flat colour.
    colours=$(convert "$dir/shot.png" -format %k info:)
    [ "$colours" -gt 8 ] || fail "the screenshot has $colours colours"
    ;;
third_missing)
    $run --stream third --seconds 1 >"$dir/out" 2>"$dir/err" && fail "played a profile the camera lacks"
    grep -q "has no third stream" "$dir/err" || fail "no message"
    ;;
server_restart)
    $run --stream main --seconds 20 --time-scale 10 >"$dir/out" 2>"$dir/err" &
    cli_pid=$!
    wait_line "stream 202"
    sleep 1
    echo quit >&5
    wait "$main_pid" 2>/dev/null
    wait_line "stream 204"
    start_rtsp h264 "$main_port"
    wait "$cli_pid" || fail "exit $?"
    # Lost stream: 204, the session reconnects (2, 0, 101), and frames come again.
    sed -n '/^stream 204$/,$p' "$dir/out" | grep -v "^received\|^video" | tr '\n' ' ' |
        grep -q "^stream 204 status 2 status 0 status 101 .*stream 202 " || fail "recovery statuses"
    n=$(sed -n 's/^video frames since the last connect: //p' "$dir/out")
    [ "${n:-0}" -gt 10 ] || fail "$n frames after the reconnect"
    ;;
esac
grep -q "Secret-42" "$dir/out" "$dir/err" && fail "the password appeared in clear"
exit 0
