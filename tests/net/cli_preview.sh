#!/bin/sh
# Runs "kxnet-cli preview" against a devsim child and checks the result with tools nobody here wrote.
#   cli_preview.sh DEVSIM KXNET_CLI MODE
# file / file265: --out writes an elementary stream that ffprobe reads as the codec, picture size and frame
#   count received, that ffmpeg decodes without an error, and whose bytes are the device's source pictures.
# view: --view --screenshot (needs an X display) shows the test pattern: the colour bars of the screenshot
#   match those of the device's source picture decoded by ffmpeg.
# refuse: the device refuses the stream (result 65); the command prints 208 and 203 and exits 1.
set -u
devsim=$1 cli=$2 mode=$3

. "$(dirname "$0")/cli_common.sh"

[ "$mode" = view ] && need_display

codec=h264
probe_codec=h264
extra=
case $mode in
file265) codec=h265 probe_codec=hevc ;;
refuse) extra="--preview-refuse 65" ;;
esac

# shellcheck disable=SC2086
start_devsim "$devsim" --user admin --password Secret-42 --codec $codec --loop-frames 100 --dump-source "$dir" \
    $extra
run_cli() {
    "$cli" preview --host 127.0.0.1 --port "$port" --user admin --password Secret-42 --channel 0 --stream main "$@" \
        >"$dir/out"
    rc=$?
    cat "$dir/out"
}

case $mode in
file | file265)
    run_cli --frames 60 --seconds 60 --out "$dir/live.$codec"
    [ "$rc" = 0 ] || fail "kxnet-cli exited with $rc"
    frames=$(sed -n 's/^received \([0-9]*\) video frames.*/\1/p' "$dir/out")
    [ "$frames" = 60 ] || fail "60 frames expected, received '$frames'"
    grep -q "(.* key, first I) 640x360 $codec," "$dir/out" || fail "the stream did not start with a key frame"
    ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames -of default=nw=1 \
        "$dir/live.$codec" >"$dir/probe" || fail "ffprobe cannot read the stream"
    cat "$dir/probe"
    for line in "codec_name=$probe_codec" width=640 height=360 "nb_read_frames=$frames"; do
        grep -qx "$line" "$dir/probe" || fail "ffprobe does not report $line"
    done
    ffmpeg -v error -i "$dir/live.$codec" -f null - 2>"$dir/decode" || fail "ffmpeg cannot decode the stream"
    [ ! -s "$dir/decode" ] || fail "decoding reported errors: $(head -5 "$dir/decode")"
    size=$(wc -c <"$dir/live.$codec")
    cmp -n "$size" "$dir/live.$codec" "$dir/ch0_main.$codec" || fail "the frames are not the device's source"
    ;;
view)
    run_cli --size 640x360 --screenshot "$dir/shot.png" --at-ms 1500 --seconds 60
    [ "$rc" = 0 ] || fail "kxnet-cli exited with $rc"
    ffmpeg -v error -i "$dir/shot.png" -f rawvideo -pix_fmt rgb24 "$dir/shot.rgb" || fail "no screenshot"
    ffmpeg -v error -i "$dir/ch0_main.h264" -frames:v 1 -f rawvideo -pix_fmt rgb24 "$dir/source.rgb" ||
        fail "the source picture does not decode"
    # The upper two thirds hold eight colour bars that never move; compare the middle of each bar.
    python3 - "$dir/shot.rgb" "$dir/source.rgb" <<'EOF' || fail "the screenshot does not show the test pattern"
import sys
w, h = 640, 360
shot, source = (open(p, "rb").read() for p in sys.argv[1:3])
if len(shot) != w * h * 3 or len(source) != w * h * 3:
    sys.exit("unexpected picture sizes %d %d" % (len(shot), len(source)))
def mean(img, x0, x1, y0, y1):
    total = [0, 0, 0]
    for y in range(y0, y1):
        for x in range(x0, x1):
            i = (y * w + x) * 3
            for c in range(3):
                total[c] += img[i + c]
    n = (x1 - x0) * (y1 - y0)
    return [t / n for t in total]
bars, distinct = [], set()
for bar in range(8):
    x0, x1 = bar * w // 8, (bar + 1) * w // 8
    box = (x0 + 16, x1 - 16, 40, 200)
    a, b = mean(shot, *box), mean(source, *box)
    print("bar %d: screenshot %s source %s" % (bar, [round(v) for v in a], [round(v) for v in b]))
    if max(abs(p - q) for p, q in zip(a, b)) > 24:
        sys.exit("bar %d differs" % bar)
    distinct.add(tuple(round(v / 64) for v in b))
if len(distinct) < 8:
    sys.exit("the source picture is not the colour bars")
EOF
    ;;
refuse)
    run_cli --seconds 20 --no-reconnect
    [ "$rc" = 1 ] || fail "kxnet-cli exited with $rc, expected 1"
    grep -qx "preview 208 KXNetMsgPreviewMaxPrevNumErr" "$dir/out" || fail "no refusal status"
    grep -qx "preview 203 KXNetMsgPreviewOpenStreamFail" "$dir/out" || fail "no open failure status"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
exit 0
