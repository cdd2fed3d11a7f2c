#!/bin/sh
# CPU of the ONVIF live view ("kxonvif-cli stream --view") against ffplay on the same 1080p25 RTSP stream
# from GStreamer's RTSP server (tools/onvifsim/rtsp-server.py), the two in turn in every round, each for
# the whole served file (SECONDS long) in a 640x360 window. Prints each round's CPU seconds (user + system, from /usr/bin/time)
# and their ratio, then the medians: ours, the reference and ours / reference.
#   view_vs_ffplay.sh KXONVIF_CLI [ROUNDS (5)] [SECONDS (10)] [SLICES (1)]
# Needs a display (run it under xvfb-run -a -s "-screen 0 1920x1080x24" on a machine without one).
set -eu
cli=$1 rounds=${2:-5} seconds=${3:-10} slices=${4:-1}
here=$(cd "$(dirname "$0")" && pwd)
server=$here/../../tools/onvifsim/rtsp-server.py
dir=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM

# Both play the whole served file and end with it (ffplay's -t does not bound a live stream).
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t "$seconds" -c:v libx264 \
    -preset veryfast -bf 0 -g 25 -x264-params "slices=$slices" "$dir/movie.mkv"
mkfifo "$dir/knobs"
/usr/bin/python3 "$server" --port-file "$dir/port" --file "$dir/movie.mkv" <"$dir/knobs" >/dev/null 2>&1 &
pid=$!
exec 3>"$dir/knobs"
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
url="rtsp://127.0.0.1:$(cat "$dir/port")/stream"

# CPU seconds of one whole process.
cpu() {
    /usr/bin/time -f "%U %S" -o "$dir/time" "$@" >/dev/null 2>&1 || true
    awk '{ printf "%.3f", $1 + $2 }' "$dir/time"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

: >"$dir/ours"
: >"$dir/reference"
: >"$dir/ratios"
echo "round ours_cpu_s ffplay_cpu_s ratio"
for round in $(seq "$rounds"); do
    ours=$(KXONVIF_PASSWORD=none cpu "$cli" stream --url "$url" --user admin --view)
    reference=$(cpu ffplay -v error -rtsp_transport tcp -x 640 -y 360 -an -autoexit "$url")
    ratio=$(awk -v a="$ours" -v b="$reference" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    echo "$round $ours $reference $ratio"
    echo "$ours" >>"$dir/ours"
    echo "$reference" >>"$dir/reference"
    echo "$ratio" >>"$dir/ratios"
done
echo "median ours $(median <"$dir/ours") s, ffplay $(median <"$dir/reference") s, ratio $(median <"$dir/ratios")"
