#!/bin/sh
# Runs kxnet-cli's transfer commands against a devsim child.
#   cli_transfers.sh DEVSIM KXNET_CLI MODE
# download: a 10 s span becomes an MP4 that ffprobe reads with its 250 H.264 frames.
# bytime: a span over two of the device's record files arrives whole (ffprobe: 60 s, 1,500 frames), one 290.
# attempts: a device that closes the download six times gives 293 and exit 1; the file is only kept as
#   clip.mp4.part.
# tmpfs: the same into a 64 KiB tmpfs of a mount namespace: 294, never 291 or 290, exit 1 (77 without
#   user namespaces).
# upgrade: a raw (kind 7) upgrade reaches devsim's dump byte for byte; kind 9 fails with one 390.
# upgrade_drop: a parted (kind 3) upgrade whose device drops the connection while it writes its flash ends
#   with 390, never 391, and exit 1.
# thumbs: the record files of the day get one picture file each.
# capture: the snapshot equals the picture devsim sent.
# config: export writes devsim's store; import of another store replaces it.
set -u
devsim=$1 cli=$2 mode=$3

. "$(dirname "$0")/cli_common.sh"

printf '{"pages": {"clock": {"ShowClock": true}}}' >"$dir/store.json"
mkdir -p "$dir/dump"
case $mode in
bytime) knobs="--record-file-minutes 1" ;;
attempts) knobs="--download-close-after 5000 --download-close-times 6" ;;
upgrade_drop) knobs="--upgrade-flash drop" ;;
*) knobs= ;;
esac
# shellcheck disable=SC2086 # knobs are separate words
start_devsim "$devsim" $knobs --user admin --password Secret-42 --param-store "$dir/store.json" \
    --record 0=2026-05-01T10:00:00..2026-05-01T10:30:00 --main-video 320x180@25 --loop-frames 50 --gop 25 \
    --dump-source "$dir/dump" --upgrade-dump "$dir/image.bin"
login="--host 127.0.0.1 --port $port --user admin --password Secret-42"

case $mode in
download)
    "$cli" download $login --begin 2026-05-01T10:00:00 --end 2026-05-01T10:00:10 --out "$dir/clip.mp4" \
        >"$dir/out" || fail "download failed: $(cat "$dir/out")"
    grep -q '^290 ' "$dir/out" || fail "no 290: $(cat "$dir/out")"
    frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=codec_name,nb_read_packets \
        -of csv=p=0 "$dir/clip.mp4")
    [ "$frames" = "h264,250" ] || fail "ffprobe: $frames"
    ;;
bytime)
    "$cli" download $login --begin 2026-05-01T10:00:30 --end 2026-05-01T10:01:30 --out "$dir/span.mp4" \
        >"$dir/out" || fail "download failed: $(cat "$dir/out")"
    [ "$(grep -c '^290 ' "$dir/out")" -eq 1 ] || fail "expected one 290: $(cat "$dir/out")"
    if grep -q '^291 ' "$dir/out"; then fail "a span is not a file: $(cat "$dir/out")"; fi
    probe=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
        -show_entries format=duration -of default=nw=1:nk=1 "$dir/span.mp4" | tr '\n' ' ')
    set -- $probe
    [ "${1:-}" = 1500 ] || fail "frames: $probe"
    awk -v d="${2:-0}" 'BEGIN { exit !(d > 59.9 && d < 60.1) }' || fail "duration: $probe"
    ;;
attempts)
    "$cli" download $login --begin 2026-05-01T10:00:00 --end 2026-05-01T10:00:10 --out "$dir/clip.mp4" \
        --job-timeout-ms 120000 >"$dir/out"
    rc=$?
    [ $rc -eq 1 ] || fail "exit $rc: $(cat "$dir/out")"
    grep -q '^293 ' "$dir/out" || fail "no 293: $(cat "$dir/out")"
    if grep -q -e '^291 ' -e '^290 ' "$dir/out"; then fail "a cut-short file reported complete"; fi
    [ ! -e "$dir/clip.mp4" ] || fail "a partial file under the whole file's name"
    [ -s "$dir/clip.mp4.part" ] || fail "the partial file was not kept"
    ;;
tmpfs)
    mkdir "$dir/small"
    unshare -rm true 2>/dev/null || { echo "no user namespaces: skipped"; exit 77; }
    unshare -rm sh -c "mount -t tmpfs -o size=64k tmpfs '$dir/small' && exec '$cli' download $login \
        --begin 2026-05-01T10:00:00 --end 2026-05-01T10:05:00 --out '$dir/small/clip.mp4'" >"$dir/out"
    rc=$?
    [ $rc -eq 1 ] || fail "exit $rc: $(cat "$dir/out")"
    grep -q '^294 ' "$dir/out" || fail "no 294: $(cat "$dir/out")"
    if grep -q -e '^291 ' -e '^290 ' "$dir/out"; then fail "a full disk reported a complete file"; fi
    ;;
upgrade)
    head -c 100000 /dev/urandom >"$dir/firmware.bin"
    "$cli" upgrade $login --kind 7 "$dir/firmware.bin" >"$dir/out" || fail "upgrade failed: $(cat "$dir/out")"
    grep -q '^391 ' "$dir/out" || fail "no 391: $(cat "$dir/out")"
    cmp -s "$dir/firmware.bin" "$dir/image.bin" || fail "devsim received other bytes"
    "$cli" upgrade $login --kind 9 "$dir/firmware.bin" >"$dir/out"
    [ $? -eq 1 ] || fail "kind 9 did not fail"
    [ "$(grep -c '^39[0-9] ' "$dir/out")" -eq 1 ] && grep -q '^390 ' "$dir/out" || fail "kind 9: $(cat "$dir/out")"
    ;;
upgrade_drop)
    # A parted file: a 276-byte head, one 92-byte entry for the part behind them, the checksum at byte 4.
    /usr/bin/python3 - "$dir/firmware.bin" <<'EOF2' || fail "no firmware file"
import crcmod, os, struct, sys
part = os.urandom(20000)
head = bytearray(os.urandom(276))
struct.pack_into("<I", head, 12, 1)
entry = bytearray(92)
struct.pack_into("<III", entry, 8, 276 + 92, len(part), 0)
image = head + entry + part
crc = crcmod.mkCrcFun(0x104C11DB7, initCrc=0, rev=True, xorOut=0)
struct.pack_into("<I", image, 4, crc(bytes(image[:4] + image[8:])))
open(sys.argv[1], "wb").write(image)
EOF2
    "$cli" upgrade $login --kind 3 "$dir/firmware.bin" >"$dir/out"
    rc=$?
    [ $rc -eq 1 ] || fail "exit $rc: $(cat "$dir/out")"
    grep -q '^764 ' "$dir/out" || fail "the device never wrote its flash: $(cat "$dir/out")"
    [ "$(tail -n 1 "$dir/out" | cut -d' ' -f1)" = 390 ] || fail "not ended with 390: $(cat "$dir/out")"
    if grep -q '^391 ' "$dir/out"; then fail "a dropped upgrade reported success"; fi
    ;;
thumbs)
    "$cli" thumbs $login --day 2026-05-01 --dir "$dir/thumbs" >"$dir/out" || fail "thumbs failed: $(cat "$dir/out")"
    files=$(grep -c '^thumb [56] ' "$dir/out")
    [ "$files" -eq 3 ] || fail "expected three thumbnails: $(cat "$dir/out")"
    [ "$(ls "$dir/thumbs" | wc -l)" -eq 3 ] || fail "expected three files"
    ;;
capture)
    "$cli" capture $login --channel 2 --out "$dir/shot.jpg" >"$dir/out" || fail "capture failed: $(cat "$dir/out")"
    cmp -s "$dir/shot.jpg" "$dir/dump/snapshot_ch2.jpg" || fail "the snapshot differs from devsim's"
    ;;
config)
    "$cli" export $login --out "$dir/exported.json" >"$dir/out" || fail "export failed: $(cat "$dir/out")"
    cmp -s "$dir/exported.json" "$dir/store.json" || fail "the export differs from the store"
    printf '{"pages": {"clock": {"ShowClock": false}}}' >"$dir/new.json"
    "$cli" import $login --in "$dir/new.json" >"$dir/out" || fail "import failed: $(cat "$dir/out")"
    cmp -s "$dir/new.json" "$dir/store.json" || fail "the import did not replace the store"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
exit 0
