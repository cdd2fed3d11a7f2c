#!/bin/sh
# kxwrap-cli scripts with "vendor": 3 against onvifsim: an ONVIF camera through the dispatch and the adapter.
#   cli_onvif.sh ONVIFSIM KXWRAP_CLI MODE
# MODE: login (statuses, online report, login answer, motion alarm, logout) | stale (dead handles)
set -u
sim=$1 cli=$2 mode=$3
. "$(dirname "$0")/cli_common.sh"

"$sim" --port 0 --port-file "$dir/port" --user admin --password "$password" --events-push >/dev/null \
    2>"$dir/sim.err" &
pid=$!
tries=0
while [ ! -s "$dir/port" ]; do
    tries=$((tries + 1))
    { [ $tries -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; } && fail "onvifsim did not start"
    sleep 0.05
done
port=$(cat "$dir/port")
login="{\"call\":\"device_login\",\"vendor\":3,\"device\":\"c\",\"json\":{\"ip or id\":\"127.0.0.1\",\"media port\":$port,\"user\":\"admin\"}}"

case $mode in
login)
    # The motion event is fired from the script's own "sleep" gap by a background request once the camera
    # took the subscription.
    (
        tries=0
        until grep -q 'notify' "$dir/sim.err" 2>/dev/null || [ $tries -gt 400 ]; do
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
{"wait":"alarm","device":"c","key":"MsgMotionAlarm","timeout ms":20000}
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
esac
