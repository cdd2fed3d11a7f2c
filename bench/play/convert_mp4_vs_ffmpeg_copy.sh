#!/bin/sh
# MP4 -> MP4 conversion: CPU seconds (user + sys) of `kxplay-tool convert IN OUT.mp4` against
# `ffmpeg -c copy` on the same file, run in turn (ours, reference, ours, ...) so that a machine whose speed
# drifts weighs on both alike. Prints the median of each and the median of the pairwise ratios.
#
# usage: bench/play/convert_mp4_vs_ffmpeg_copy.sh [KXPLAY_TOOL] [RUNS] [SECONDS]
#   KXPLAY_TOOL  the release build's tool (default build/release/tools/kxplay-tool/kxplay-tool)
#   RUNS         counted pairs after one warm-up pair (default 5)
#   SECONDS      length of the 1080p25 H.264 recording made as input (default 120)
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
tool=${1:-"$root/build/release/tools/kxplay-tool/kxplay-tool"}
runs=${2:-5}
seconds=${3:-120}
[ -x "$tool" ] || { echo "no kxplay-tool at $tool (build the release first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The input is one of our own MP4 recordings (the reader refuses files of other origin): an H.264 stream
# of surveillance rate and size, recorded through the player.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t "$seconds" -c:v libx264 -preset ultrafast \
    -b:v 4M -g 50 -bf 0 -f h264 "$work/in.h264"
"$tool" record --codec h264 "$work/in.h264" "$work/in.mp4" >/dev/null

# CPU seconds (user + sys, to the microsecond) of one run of the command, from the kernel's accounting.
cpu() {
    python3 -c '
import resource, subprocess, sys
r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
if r.returncode != 0:
    sys.stderr.write(r.stderr.decode(errors="replace"))
    sys.exit(1)
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f" % (u.ru_utime + u.ru_stime))
' "$@"
}

ours() { cpu "$tool" convert "$work/in.mp4" "$work/ours.mp4"; }
reference() { cpu ffmpeg -v error -y -i "$work/in.mp4" -c copy "$work/ref.mp4"; }

ours >/dev/null
reference >/dev/null
: >"$work/a"
: >"$work/b"
: >"$work/r"
i=0
while [ "$i" -lt "$runs" ]; do
    a=$(ours)
    b=$(reference)
    echo "$a" >>"$work/a"
    echo "$b" >>"$work/b"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f\n", (b > 0 ? a / b : 0) }' >>"$work/r"
    i=$((i + 1))
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
size=$(stat -c %s "$work/in.mp4")
echo "MP4 -> MP4 conversion of a ${seconds} s 1080p25 H.264 recording ($size bytes), $runs pairs, CPU seconds (median):"
echo "  ours      kxplay-tool convert    $(median "$work/a")"
echo "  reference ffmpeg -c copy        $(median "$work/b")"
echo "  ratio     ours / reference       $(median "$work/r")  (goal <= 1.10)"
