#!/bin/sh
# kxnet-cli talk against a devsim child, the microphone fed from a raw file holding a 440 Hz tone through
# ALSA's file plugin, the device's echo played into a WAV file.
#   cli_talk.sh DEVSIM KXNET_CLI ASOUND_CONF
# devsim's dump, decoded by ffmpeg as A-law, must hold the tone; the WAV file must hold it as well.
set -u
devsim=$1 cli=$2
export ALSA_CONFIG_PATH=$3
. "$(dirname "$0")/cli_common.sh"
start_devsim "$devsim" --user admin --password Secret-42 --talk-dump "$dir/dump.alaw"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=3" -f s16le -ac 1 "$dir/mic.raw" ||
    fail "no tone"

out=$("$cli" talk --host 127.0.0.1 --port "$port" --user admin --password Secret-42 --mode full --seconds 2 \
    --in "kxraw_in:FILE=\"$dir/mic.raw\"" --out "kxwav:FILE=\"$dir/heard.wav\"") || fail "talk failed: $out"
echo "$out" | grep -q "^sent 16 packets, received 16 frames$" || fail "unexpected talk: $out"

. "$(dirname "$0")/../support/tone_hz.sh"
hz=$(tone_hz -f alaw -ar 8000 -i "$dir/dump.alaw") || fail "dump not decoded"
[ "$hz" -ge 435 ] && [ "$hz" -le 445 ] || fail "devsim's dump peaks at $hz Hz"
hz=$(tone_hz -i "$dir/heard.wav") || fail "output not decoded"
[ "$hz" -ge 435 ] && [ "$hz" -le 445 ] || fail "the output file peaks at $hz Hz"

out=$("$cli" talk --host 127.0.0.1 --port "$port" --user admin --password Secret-42 --in kxnosuchdevice)
[ $? -eq 1 ] && echo "$out" | grep -q "capture device does not open" || fail "missing microphone: $out"
echo "talk ok"
