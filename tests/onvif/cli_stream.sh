#!/bin/sh
# Runs "kxonvif-cli stream" against the GStreamer RTSP server (tools/onvifsim/rtsp-server.py) and checks
# statuses, exit code, the elementary stream written (ffprobe) and the window's screenshot.
#   cli_stream.sh SERVER_SCRIPT KXONVIF_CLI CASE
# CASE: h264_out | h265_slices_env | udp_only_out | wrong_password | view_screenshot
set -u
server=$1 cli=$2 case=$3
sim=
. "$(dirname "$0")/sim_lib.sh"

printf 'Secret-42\n' >"$dir/password"
codec=h264 slices=1 transport=
[ "$case" = h265_slices_env ] && codec=h265 slices=4
# A server that answers 461 to interleaved TCP: the client plays over UDP.
[ "$case" = udp_only_out ] && transport=--udp-only
# The server ends when its standard input does: keep it open with a pipe the test never writes.
mkfifo "$dir/knobs"
/usr/bin/python3 "$server" --port-file "$dir/port" --codec "$codec" --slices "$slices" --audio pcmu \
    --auth digest --password-file "$dir/password" $transport <"$dir/knobs" >/dev/null 2>"$dir/server.err" &
pid=$!
exec 3>"$dir/knobs"
wait_port_file "$dir/port" $pid
url="rtsp://127.0.0.1:$(cat "$dir/port")/stream"

rc=0
case $case in
    h264_out | udp_only_out) play_for "$dir/es" 3 "$cli" stream --url "$url" --user admin --password-file "$dir/password" \
                  --out "$dir/es" ;;
    h265_slices_env) play_for "$dir/es" 3 env KXONVIF_PASSWORD=Secret-42 "$cli" stream --url "$url" --user admin \
                         --out "$dir/es" ;;
    wrong_password) "$cli" stream --url "$url" --user admin --password Wrong-7 --seconds 3 >"$dir/out" 2>"$dir/err" ||
                        rc=$? ;;
    view_screenshot) "$cli" stream --url "$url" --user admin --password-file "$dir/password" --view \
                         --screenshot "$dir/shot.png" >"$dir/out" 2>"$dir/err" || rc=$? ;;
esac

case $case in
h264_out | h265_slices_env | udp_only_out)
    [ $rc = 0 ] || fail "exit $rc"
    head -2 "$dir/out" | tr '\n' ' ' | grep -qx "stream 201 stream 202 " || fail "statuses 201, 202 first"
    grep -q "^received [0-9]* video frames ([0-9]* key) 640x3[0-9]* codec $([ $codec = h264 ] && echo 1 || echo 7), [1-9][0-9]* audio frames codec 2$" \
        "$dir/out" || fail "summary"
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames \
        -of csv=p=0 "$dir/es")
    name=$([ $codec = h264 ] && echo h264 || echo hevc)
    echo "$frames" | grep -q "^$name,640,360,[0-9]*$" || fail "ffprobe reads $frames"
    [ "${frames##*,}" -ge 25 ] || fail "only ${frames##*,} pictures in 3 s"
    grep -q "Secret" "$dir/out" "$dir/err" && fail "the password shows in the output"
    ;;
wrong_password)
    [ $rc = 1 ] || fail "exit $rc"
    grep -qx "stream 204" "$dir/out" || fail "no 204"
    grep -qx "stream 202" "$dir/out" && fail "played with a wrong password"
    ;;
view_screenshot)
    [ $rc = 0 ] || fail "exit $rc"
    grep -q "^screenshot $dir/shot.png: 640x360$" "$dir/out" || fail "no screenshot line"
    identify "$dir/shot.png" | grep -q "PNG 640x360" || fail "not a 640x360 PNG"
    ;;
esac
exit 0
