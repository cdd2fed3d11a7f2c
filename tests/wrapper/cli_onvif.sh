#!/bin/sh
# kxwrap-cli scripts with "vendor": 3 against onvifsim: an ONVIF camera through the dispatch and the adapter.
#   cli_onvif.sh ONVIFSIM KXWRAP_CLI MODE [RTSP_SERVER_SCRIPT [DEVSIM]]
# MODE: login (statuses, online report, login answer, motion alarm, logout) | stale (dead handles)
#       | preview (window, local recording, logout with two previews; needs RTSP_SERVER_SCRIPT and X)
#       | headless (a preview without a window: its stream opens, no statuses; needs RTSP_SERVER_SCRIPT)
#       | left_open (scripts that fail with a preview and a device open; needs RTSP_SERVER_SCRIPT and X)
#       | requests (PTZ and the camera's snapshot) | search (WS-Discovery: run it through in_netns.sh)
#       | mixed (an own device of DEVSIM and the camera logged in together; needs X)
#       | held_motion (a 3 s motion on a camera that holds each pull until a change)
#       | guarded_clock (HTTP Digest on every request, the clock read included, and the token checked)
set -u
sim=$1 cli=$2 mode=$3 server=${4:-} devsim=${5:-}
. "$(dirname "$0")/cli_common.sh"

# wait_port FILE PID: until a child wrote its port.
wait_port() {
    tries=0
    while [ ! -s "$1" ]; do
        tries=$((tries + 1))
        { [ $tries -gt 600 ] || ! kill -0 "$2" 2>/dev/null; } && fail "$1 was not written"
        sleep 0.05
    done
}
# start_sim ARGS...: onvifsim with the script's account, its requests dumped into $dir/dump.
start_sim() {
    mkdir -p "$dir/dump"
    "$sim" --port 0 --port-file "$dir/port" --user admin --password "$password" --dump-requests "$dir/dump" \
        "$@" >/dev/null 2>"$dir/sim.err" &
    pid=$!
    wait_port "$dir/port" $pid
    port=$(cat "$dir/port")
    login="{\"call\":\"device_login\",\"vendor\":3,\"device\":\"c\",\"json\":{\"ip or id\":\"127.0.0.1\",\"media port\":$port,\"user\":\"admin\"}}"
}
# wait_teardowns N: until the RTSP server has seen exactly N teardowns in all.
wait_teardowns() {
    tries=0
    until [ "$(grep -c '^teardown' "$dir/rtsp.log")" = "$1" ]; do
        tries=$((tries + 1))
        [ $tries -gt 600 ] && fail "$(grep -c '^teardown' "$dir/rtsp.log") teardowns, expected $1"
        sleep 0.05
    done
}
# probe_recording FILE: ffprobe reads FILE as the RTSP server's H.264 640x360 stream.
probe_recording() {
    probed=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$1")
    [ "$probed" = "h264,640,360" ] || fail "ffprobe reads the recording as \"$probed\""
}
# Dumped requests whose text holds all of the given strings.
dumped() {
    files=$(ls "$dir"/dump/*.xml 2>/dev/null)
    for text in "$@"; do
        [ -n "$files" ] || break
        files=$(grep -lF -- "$text" $files)
    done
    [ -n "$files" ]
}

case $mode in
login | stale) start_sim --events-push ;;
preview | headless | left_open | mixed)
    if [ $mode != headless ] && [ -z "${DISPLAY:-}" ]; then
        echo "no X display: skipped (its ctest registration gives it a display of its own)"
        exit 77
    fi
    # The server ends when its standard input closes: a FIFO this shell holds open.
    mkfifo "$dir/knobs"
    /usr/bin/python3 "$server" --port 0 --port-file "$dir/rport" --event-log "$dir/rtsp.log" <"$dir/knobs" \
        >/dev/null 2>"$dir/rtsp.err" &
    extra_pids=$!
    exec 4>"$dir/knobs"
    wait_port "$dir/rport" $extra_pids
    stream="rtsp://127.0.0.1:$(cat "$dir/rport")/stream"
    if [ $mode = mixed ]; then
        # The own device first: its child and its login line are kept aside for the camera's.
        start_devsim --kind nvr --channels 4
        extra_pids="$extra_pids $pid"
        own_login=$login
        rm -f "$dir/port"
    fi
    start_sim --stream-main "$stream" --stream-sub "$stream"
    ;;
held_motion) start_sim --pull-hold --event-log "$dir/events.log" ;;
requests)
    printf '\377\330\377\340 the camera picture \377\331' >"$dir/camera.jpg"
    start_sim --snapshot "$dir/camera.jpg"
    ;;
guarded_clock) start_sim --soap-auth both --clock-offset 7200 ;;
search)
    if [ -n "${KXONVIF_TEST_HOST_NAMESPACE:-}" ]; then
        echo "no network namespace: skipped (other cameras may answer on the host)"
        exit 77
    fi
    start_sim --discovery
    ;;
esac

case $mode in
login)
    # The motion event is fired by a background request, again and again until the script is through: the
    # ones before the subscription reach nobody, and a notification the busy listener did not take (the
    # camera's stderr names those) is no reason to stop. Under a full test run's load the subscription was
    # seen to come later than 20 s after the login: the wait allows a minute, and the firing outlasts it.
    (
        tries=0
        until [ $tries -gt 1200 ] || ! kill -0 $$ 2>/dev/null; do
            curl -s "http://127.0.0.1:$port/onvifsim/event?topic=motion&value=true&time=2019-03-07T08:35:09Z" \
                >/dev/null
            tries=$((tries + 1))
            sleep 0.1
        done
    ) &
    extra=$!
    TZ=IST-5:30 run_script 0 <<EOF2
{"call":"create_device","vendor":3,"as":"c"}
{"call":"get_login_rsp","vendor":3,"device":"c","size":65536}
$login
{"wait":"status","device":"c","status":"connecting"}
{"wait":"status","device":"c","status":"success"}
{"wait":"alarm","device":"c","key":"KXSDKChannelStatus"}
{"call":"get_login_rsp","vendor":3,"device":"c","size":65536}
{"call":"get_device_type","vendor":3,"device":"c"}
{"call":"get_channel_number","vendor":3,"device":"c"}
{"wait":"alarm","device":"c","key":"MsgMotionAlarm","timeout ms":60000}
{"call":"device_logout","vendor":3,"device":"c"}
{"call":"destroy_device","vendor":3,"device":"c"}
EOF2
    kill $extra 2>/dev/null
    has '"key":"KXSDKChannelStatus"'
    has '"json":\[{"online":true}\]'
    has '"HighType":1263010817'
    has '"LowType":65792'
    has '"ChannelNum":1,'
    ! grep -q '"WizardFlag"' "$dir/out" || fail "the ONVIF answer has no WizardFlag"
    has '"call":"get_device_type","code":4'
    has '"call":"get_channel_number","code":1'
    has '"AlarmTime":"03-07-2019 14:05:09"'
    has '"Channel":0'
    ;;
stale)
    run_script 0 <<EOF2
{"call":"create_device","vendor":3,"as":"c"}
$login
{"wait":"status","device":"c","status":"success"}
{"call":"start_preview","vendor":3,"device":"c","as":"p","json":{"stream type":"main stream"}}
{"call":"destroy_device","vendor":3,"device":"c"}
{"call":"device_logout","vendor":3,"device":"c"}
{"call":"stop_preview","vendor":3,"session":"p"}
EOF2
    has '"call":"device_logout","code":-4'
    ;;
preview)
    run_script 0 <<EOF2
{"call":"create_device","vendor":3,"as":"c"}
$login
{"wait":"status","device":"c","status":"success","timeout ms":30000}
{"window":"w","width":640,"height":360}
{"call":"start_preview","vendor":3,"device":"c","as":"live","json":{"channel":0,"stream type":"main stream"},"window":"w"}
{"wait":"status","session":"live","status":"open stream success","timeout ms":20000}
{"call":"start_record","vendor":3,"session":"live","json":{"file name":"$dir/live.mp4"}}
{"screenshot":"w","file":"$dir/shot.png","timeout ms":30000}
{"sleep":1500}
{"call":"stop_record_ex","vendor":3,"session":"live"}
{"window":"w2","width":320,"height":180}
{"call":"start_preview","vendor":3,"device":"c","as":"second","json":{"channel":0,"stream type":"sub stream"},"window":"w2"}
{"wait":"status","session":"second","status":"open stream success","timeout ms":20000}
{"call":"device_logout","vendor":3,"device":"c"}
{"call":"stop_preview","vendor":3,"session":"live"}
{"call":"open_sound","vendor":3,"session":"second"}
{"call":"destroy_device","vendor":3,"device":"c"}
EOF2
    has '"screenshot":"w","shown":true,"width":640'
    has '"call":"stop_record_ex","code":0'
    ! grep -q '"note":"not served"' "$dir/out" || fail "a served call was reported not served"
    has '"call":"device_logout","code":0'
    has '"call":"stop_preview","code":-5'
    has '"call":"open_sound","code":-5'
    # The ball pattern: a white ball on black, whole in the 640x360 window.
    convert "$dir/shot.png" -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
px = [tuple(d[i:i + 3]) for i in range(0, len(d), 3)]
if len(px) != 640 * 360: sys.exit("%d pixels" % len(px))
dark = sum(1 for p in px if max(p) <= 40)
white = sum(1 for p in px if min(p) >= 215)
if dark < len(px) * 0.8 or white < 200: sys.exit("%d dark and %d white pixels" % (dark, white))
' || fail "the screenshot does not show the test pattern"
    probe_recording "$dir/live.mp4"
    # The logout ended both streams at the RTSP server.
    wait_teardowns 2
    ;;
headless)
    # A preview without a window opens its stream, yet sends no statuses and cannot switch (it has nothing to
    # draw into); its stop ends the stream.
    run_script 0 <<EOF2
{"call":"create_device","vendor":3,"as":"c"}
$login
{"wait":"status","device":"c","status":"success","timeout ms":30000}
{"call":"start_preview","vendor":3,"device":"c","as":"live","json":{"channel":0,"stream type":"main stream"}}
{"sleep":5000}
{"call":"switch_stream_type","vendor":3,"session":"live","json":{"stream type":"sub stream"}}
{"call":"stop_preview","vendor":3,"session":"live"}
{"call":"destroy_device","vendor":3,"device":"c"}
EOF2
    has '"call":"start_preview","code":0'
    has '"call":"switch_stream_type","code":-1'
    grep -q '^request PLAY' "$dir/rtsp.log" || fail "the stream was not played"
    ! grep '"callback":"status"' "$dir/out" | grep -q '"session":"live"' ||
        fail "a preview without a window reported a status"
    wait_teardowns 1
    ;;
left_open)
    # A script that ends on an error line or a wait that times out, with its preview and device open: the
    # exit code comes at once (run_script's time-out catches a hang), and the stream was torn down.
    for case in "2 {\"call\":\"no_such_call\"}" "1 {\"wait\":\"alarm\",\"key\":\"never\",\"timeout ms\":200}"; do
        expected=${case%% *} last=${case#* }
        teardowns=$(grep -c '^teardown' "$dir/rtsp.log")
        run_script "$expected" <<EOF2
{"call":"create_device","vendor":3,"as":"c"}
$login
{"wait":"status","device":"c","status":"success","timeout ms":30000}
{"window":"w","width":320,"height":180}
{"call":"start_preview","vendor":3,"device":"c","as":"live","json":{"channel":0,"stream type":"main stream"},"window":"w"}
{"wait":"status","session":"live","status":"open stream success","timeout ms":20000}
$last
{"call":"destroy_device","vendor":3,"device":"c"}
EOF2
        ! grep -q '"call":"destroy_device"' "$dir/out" || fail "the script went past its failing line"
        wait_teardowns $((teardowns + 1))
    done
    ;;
held_motion)
    # The motion is raised once a pull waits at the camera; the session's connect loop passes every 22 s,
    # so both changes within the script's waits came through pulls already waiting, as the log shows.
    (
        tries=0
        until grep -q ' pull held ' "$dir/events.log" 2>/dev/null; do
            tries=$((tries + 1))
            [ $tries -gt 600 ] && exit 1
            sleep 0.05
        done
        curl -s "http://127.0.0.1:$port/onvifsim/event?topic=motion&value=true&length=3000" >/dev/null
    ) &
    extra=$!
    run_script 0 <<EOF2
{"call":"create_device","vendor":3,"as":"c"}
$login
{"wait":"status","device":"c","status":"success","timeout ms":30000}
{"wait":"alarm","device":"c","key":"MsgMotionAlarm","timeout ms":30000}
{"wait":"alarm","device":"c","key":"MsgMotionAlarm","timeout ms":15000}
{"call":"device_logout","vendor":3,"device":"c"}
{"call":"destroy_device","vendor":3,"device":"c"}
EOF2
    kill $extra 2>/dev/null
    grep '"key":"MsgMotionAlarm"' "$dir/out" | sed -n 1p | grep -q '"Status":1' || fail "the first report is no start"
    grep '"key":"MsgMotionAlarm"' "$dir/out" | sed -n 2p | grep -q '"Status":0' || fail "the second report is no end"
    # At each change a pull was waiting at the camera.
    awk '$2 == "pull" && $3 == "held" { held = 1 }
         $2 == "pull" && ($3 == "answered" || $3 == "dropped") { held = 0 }
         $2 == "fire" { fired++; if (!held) exit 1 }
         END { if (fired != 2) exit 1 }' "$dir/events.log" ||
        fail "a change found no pull waiting: $(cat "$dir/events.log")"
    ;;
requests)
    run_script 0 <<EOF2
{"call":"create_device","vendor":3,"as":"c"}
$login
{"wait":"status","device":"c","status":"success","timeout ms":30000}
{"call":"ptz_control","vendor":3,"device":"c","json":{"ptz type":"normal","channel":0,"speed":50,"operation":"left","flag":"start"}}
{"call":"ptz_control","vendor":3,"device":"c","json":{"ptz type":"normal","channel":0,"speed":50,"operation":"left","flag":"stop"}}
{"call":"ptz_control","vendor":3,"device":"c","json":{"ptz type":"preset","channel":0,"index":0,"operation":"call"}}
{"call":"ptz_control","vendor":3,"device":"c","json":{"ptz type":"cruise","operation":"start"}}
{"call":"capture_picture_from_device","vendor":3,"device":"c","json":{"channel":0,"picture name":"$dir/saved.jpg"}}
{"sleep":1500}
{"call":"device_logout","vendor":3,"device":"c"}
EOF2
    [ "$(grep -c '"call":"ptz_control","code":0' "$dir/out")" = 3 ] || fail "the PTZ calls did not all succeed"
    has '"call":"ptz_control","code":-12'
    has '"call":"capture_picture_from_device","code":0'
    ! grep -q '"note":"not served"' "$dir/out" || fail "a call did not reach the adapter"
    dumped ContinuousMove 'x="-0.5"' || fail "no ContinuousMove to the left"
    dumped ':Stop>' || fail "no PTZ Stop"
    dumped GotoPreset 'PresetToken>1<' || fail "the preset call of index 0 is not PresetToken 1"
    cmp -s "$dir/saved.jpg" "$dir/camera.jpg" || fail "the saved picture is not the camera's"
    ;;
mixed)
    # Each handle answers only for its own kind, and the logout of one leaves the other online: the camera's
    # preview plays on through the own device's logout, the own device answers after the camera's.
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$own_login
{"wait":"status","device":"d","status":"success"}
{"call":"create_device","vendor":3,"as":"c"}
$login
{"wait":"status","device":"c","status":"success","timeout ms":30000}
{"window":"w","width":320,"height":180}
{"call":"start_preview","vendor":3,"device":"c","as":"live","json":{"channel":0,"stream type":"main stream"},"window":"w"}
{"wait":"status","session":"live","status":"open stream success","timeout ms":20000}
{"call":"get_channel_number","device":"d"}
{"call":"get_channel_number","vendor":3,"device":"c"}
{"call":"get_channel_number","device":"c"}
{"call":"get_device_type","device":"c"}
{"call":"get_channel_number","vendor":3,"device":"d"}
{"call":"device_logout","device":"c"}
{"call":"device_logout","vendor":3,"device":"d"}
{"call":"get_channel_number","device":"d"}
{"call":"device_logout","device":"d"}
{"call":"get_device_type","vendor":3,"device":"c"}
{"call":"open_sound","vendor":3,"session":"live"}
$own_login
{"wait":"status","device":"d","status":"success"}
{"call":"device_logout","vendor":3,"device":"c"}
{"call":"open_sound","vendor":3,"session":"live"}
{"call":"get_device_type","device":"d"}
{"call":"destroy_device","vendor":3,"device":"c"}
{"call":"destroy_device","device":"d"}
EOF2
    calls=$(grep '"call":"\(get_channel_number\|get_device_type\|device_logout\|open_sound\)"' "$dir/out" |
        sed 's/,"name":"[A-Z_]*"//; s/"name":"[A-Z_]*",//; s/,"note":"not served"//')
    expected='{"call":"get_channel_number","code":4,"device":"d","value":4}
{"call":"get_channel_number","code":1,"device":"c","value":1}
{"call":"get_channel_number","code":-1,"device":"c","value":-1}
{"call":"get_device_type","code":-1,"device":"c","value":-1}
{"call":"get_channel_number","code":-1,"device":"d","value":-1}
{"call":"device_logout","code":-4,"device":"c"}
{"call":"device_logout","code":-4,"device":"d"}
{"call":"get_channel_number","code":4,"device":"d","value":4}
{"call":"device_logout","code":0,"device":"d"}
{"call":"get_device_type","code":4,"device":"c","value":4}
{"call":"open_sound","code":0,"session":"live"}
{"call":"device_logout","code":0,"device":"c"}
{"call":"open_sound","code":-5,"session":"live"}
{"call":"get_device_type","code":3,"device":"d","value":3}'
    printf '%s\n' "$expected" >"$dir/expected"
    printf '%s\n' "$calls" >"$dir/answers"
    diff "$dir/expected" "$dir/answers" >"$dir/diff" || fail "answers differ (- expected, + got): $(cat "$dir/diff")"
    # Neither logout closed the other device.
    own_out=$(sed -n '/"call":"device_logout","code":0,"device":"d"/=' "$dir/out" | head -1)
    cam_out=$(sed -n '/"call":"device_logout","code":0,"device":"c"/=' "$dir/out" | head -1)
    ! sed -n "1,${cam_out}p" "$dir/out" | grep -q '"device":"c","json":{"status":"close"' ||
        fail "the camera closed before its own logout"
    ! sed -n "1,${own_out}p" "$dir/out" | grep -q '"device":"d","json":{"status":"close"' ||
        fail "the own device closed before its own logout"
    wait_teardowns 1
    ;;
search)
    run_script 0 <<EOF2
{"call":"search_device","vendor":3,"json":{}}
{"wait":"search","timeout ms":60000}
{"wait":"search","timeout ms":60000}
EOF2
    has '"call":"search_device","code":0'
    [ "$(grep -c '"callback":"search","json"' "$dir/out")" = 1 ] || fail "expected one camera"
    has "\"ip\":\"127.0.0.1\""
    has "\"web port\":$port[,}]"
    has '"callback":"search","end":true'
    ;;
guarded_clock)
    # The camera's clock is two hours ahead: only a token timed by its Digest-guarded clock read passes.
    run_script 0 <<EOF2
{"call":"create_device","vendor":3,"as":"c"}
$login
{"wait":"status","device":"c","status":"success","timeout ms":30000}
{"call":"get_channel_number","vendor":3,"device":"c"}
{"call":"device_logout","vendor":3,"device":"c"}
EOF2
    has '"call":"get_channel_number","code":1'
    has '"call":"device_logout","code":0'
    dumped GetSystemDateAndTime || fail "the clock was not read"
    # The same camera refuses a wrong password.
    password=Wrong-7
    printf '%s\n' "$password" >"$dir/password"
    run_script 0 <<EOF2
{"call":"create_device","vendor":3,"as":"c"}
$login
{"wait":"status","device":"c","status":"user or password error","timeout ms":30000}
{"call":"destroy_device","vendor":3,"device":"c"}
EOF2
    ! grep -q '"status":"success"' "$dir/out" || fail "a wrong password logged in"
    ;;
*)
    fail "unknown mode"
    ;;
esac
echo "$mode ok"
