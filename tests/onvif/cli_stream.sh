#!/bin/sh
# Runs "kxonvif-cli stream" against the GStreamer RTSP server (tools/onvifsim/rtsp-server.py) and checks
# statuses, exit code, the elementary stream written (ffprobe) and the window's screenshot.
#   cli_stream.sh SERVER_SCRIPT KXONVIF_CLI CASE
# CASE: h264_out | h265_slices_env | wrong_password | view_screenshot
set -u
server=$1 cli=$2 case=$3
dir=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- output" >&2; cat "$dir/out" "$dir/err" >&2
    exit 1
}

printf 'Secret-42\n' >"$dir/password"
codec=h264 slices=1
[ "$case" = h265_slices_env ] && codec=h265 slices=4
# The server ends when its standard input does: keep it open with a pipe the test never writes.
mkfifo "$dir/knobs"
/usr/bin/python3 "$server" --port-file "$dir/port" --codec "$codec" --slices "$slices" --audio pcmu \
    --auth digest --password-file "$dir/password" <"$dir/knobs" >/dev/null 2>"$dir/server.err" &
pid=$!
exec 3>"$dir/knobs"
tries=0
while [ ! -s "$dir/port" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "rtsp-server did not start" >&2; cat "$dir/server.err" >&2
        exit 1
    fi
    sleep 0.05
done
url="rtsp://127.0.0.1:$(cat "$dir/port")/stream"

case $case in
    h264_out) "$cli" stream --url "$url" --user admin --password-file "$dir/password" --seconds 3 --out "$dir/es" ;;
    h265_slices_env) KXONVIF_PASSWORD=Secret-42 "$cli" stream --url "$url" --user admin --seconds 3 --out "$dir/es" ;;
    wrong_password) "$cli" stream --url "$url" --user admin --password Wrong-7 --seconds 3 ;;
    view_screenshot) "$cli" stream --url "$url" --user admin --password-file "$dir/password" --view \
                         --screenshot "$dir/shot.png" ;;
esac >"$dir/out" 2>"$dir/err"
rc=$?

case $case in
h264_out | h265_slices_env)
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
