#!/bin/sh
# Every kxnet-cli command that logs in takes its password from --password-file and from KXNET_PASSWORD:
# the right password logs in (101, or the settings accepted), a wrong one does not (104 and exit 1 at once,
# long before the login's time-out; the settings are refused), so the file's line is what reaches the device.
#   cli_password.sh DEVSIM KXNET_CLI ASOUND_CONF COMMAND
set -u
devsim=$1 cli=$2 command=$4
export ALSA_CONFIG_PATH=$3
. "$(dirname "$0")/cli_common.sh"

printf 'Secret-42\n' >"$dir/password"
printf 'Wrong-7\n' >"$dir/wrong"
printf '{"pages": {"Clock": {"ShowClock": 1}}}' >"$dir/store.json"
cp "$dir/store.json" "$dir/import.json"
head -c 4096 /dev/urandom >"$dir/firmware.bin"
udp=$((20000 + $$ % 20000))
span="--from 2026-05-01T10:00:00 --to 2026-05-01T10:00:05"

# The command's words before the login options and its own options after them; what shows the login.
accepted='^101 ' refused='^login failed: 104 KXNetMsgLoginPasswordError$' refusedExit=1 wait="--timeout-ms 600000"
case $command in
login) words=login own= refused='104 KXNetMsgLoginPasswordError' ;;
preview) words=preview own="--frames 10 --out $dir/live.h264" ;;
params) words="params json" own='--text {"msgType":"getClock"}' ;;
records) words=records own="--day 2026-05-01" ;;
log) words=log own="$span" ;;
playback) words=playback own="--channel 0 $span --out $dir/pb.h264" ;;
download) words=download own="--begin 2026-05-01T10:00:00 --end 2026-05-01T10:00:05 --out $dir/clip.mp4" ;;
upgrade) words=upgrade own="--kind 7 $dir/firmware.bin" ;;
thumbs) words=thumbs own="--day 2026-05-01 --dir $dir/thumbs" ;;
capture) words=capture own="--out $dir/shot.jpg" ;;
export) words=export own="--out $dir/exported.json" ;;
import) words=import own="--in $dir/import.json" ;;
alarms) words=alarms own="--count 1" ;;
talk)
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=2" -f s16le -ac 1 \
        "$dir/mic.raw" || fail "no tone"
    words=talk own="--mode full --seconds 1 --in kxraw_in:FILE=$dir/mic.raw --out kxwav:FILE=$dir/heard.wav"
    ;;
setnet)
    # The device's account travels in the settings change; the address stays as it is.
    words=setnet own="--mac CC:00:00:00:00:06 --ip 127.0.0.6 --new-ip 127.0.0.6 --udp-port $udp"
    accepted='^settings accepted$' refused='^settings refused$' refusedExit=1 wait=
    ;;
*) fail "unknown command $command" ;;
esac

start_devsim "$devsim" --user admin --password Secret-42 --param-store "$dir/store.json" \
    --record 0=2026-05-01T10:00:00..2026-05-01T10:10:00 --alarm-every 200 --udp-address 127.0.0.6 \
    --udp-port $udp --mac CC:00:00:00:00:06
if [ "$command" = setnet ]; then
    login="--user admin"
else
    login="--host 127.0.0.1 --port $port --user admin"
fi

# run EXPECTED_EXIT PATTERN [OPTION...]: the command with the options as its password source.
run() {
    expected=$1 pattern=$2
    shift 2
    timeout -k 5 60 "$cli" $words $login "$@" $own >"$dir/out" 2>"$dir/err"
    rc=$?
    [ "$rc" = "$expected" ] || fail "$command $*: exit $rc, expected $expected: $(cat "$dir/out" "$dir/err")"
    grep -q "$pattern" "$dir/out" || fail "$command $*: no \"$pattern\": $(cat "$dir/out" "$dir/err")"
    [ "$expected" = 0 ] || ! grep -q "$accepted" "$dir/out" || fail "$command $*: a wrong password was accepted"
}

run $refusedExit "$refused" --password-file "$dir/wrong" $wait
run 0 "$accepted" --password-file "$dir/password"
KXNET_PASSWORD=Secret-42 run 0 "$accepted"
KXNET_PASSWORD=Wrong-7 run $refusedExit "$refused" $wait
echo "$command ok"
