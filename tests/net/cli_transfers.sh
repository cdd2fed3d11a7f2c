#!/bin/sh
# Runs kxnet-cli's transfer commands against a devsim child.
#   cli_transfers.sh DEVSIM KXNET_CLI MODE
# download: a 10 s span becomes an MP4 that ffprobe reads with its 250 H.264 frames.
# tmpfs: the same into a 64 KiB tmpfs of a mount namespace: 294, never 291 or 290, exit 1 (77 without
#   user namespaces).
# upgrade: a raw (kind 7) upgrade reaches devsim's dump byte for byte; kind 9 fails with one 390.
# thumbs: the record files of the day get one picture file each.
# capture: the snapshot equals the picture devsim sent.
# config: export writes devsim's store; import of another store replaces it.
set -u
devsim=$1 cli=$2 mode=$3

. "$(dirname "$0")/cli_common.sh"

printf '{"pages": {"clock": {"ShowClock": true}}}' >"$dir/store.json"
mkdir -p "$dir/dump"
start_devsim "$devsim" --user admin --password Secret-42 --param-store "$dir/store.json" \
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
