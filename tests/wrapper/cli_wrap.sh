#!/bin/sh
# kxwrap-cli scripts against a devsim child.
#   cli_wrap.sh DEVSIM KXWRAP_CLI MODE   (MODE: ipc nvr wrong_password reports vendors bad_lines)
set -u
devsim=$1 cli=$2 mode=$3
. "$(dirname "$0")/cli_common.sh"

case $mode in
ipc)
    start_devsim --kind ipc --channels 8 --devinfo 245=02 --devinfo 44=43616D00
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"connecting"}
{"wait":"status","device":"d","status":"success"}
{"wait":"alarm","device":"d","key":"KXSDKChannelStatus"}
{"call":"get_login_rsp","device":"d"}
{"call":"device_logout","device":"d"}
EOF2
    has '"status":"connecting"'
    has '"status":"success"'
    online=$(grep '"key":"KXSDKChannelStatus"' "$dir/out" | grep -o '"online":true' | wc -l)
    [ "$online" = 8 ] || fail "expected 8 channels online, got $online"
    rsp=$(grep '"call":"get_login_rsp"' "$dir/out")
    echo "$rsp" | grep -q '"ChannelNum":8' || fail "no ChannelNum 8"
    echo "$rsp" | grep -q '"AnalogChNum":2' || fail "--devinfo 245 not under AnalogChNum"
    echo "$rsp" | grep -q '"DeviceName":"Cam"' || fail "--devinfo 44 not under DeviceName"
    high=$(echo "$rsp" | grep -o '"HighType":[0-9]*' | cut -d: -f2)
    [ $(((high >> 8) & 15)) = 4 ] || fail "HighType $high is not an IPC"
    # The device tag of the trace lines: md5sum's first 16 digits of the address.
    run_script 0 <<EOF2
{"call":"init_log_ex","json":{"directory":"$dir"}}
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"success"}
{"call":"device_logout","device":"d"}
EOF2
    tag=$(printf '127.0.0.1' | md5sum | cut -c1-16)
    has "\\[$tag\\] call <connection login> result:success"
    has "\\[$tag\\] call <connection logout> result:success"
    ;;
nvr)
    start_devsim --kind nvr --channels 4 --request-log "$dir/requests"
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"success"}
{"wait":"alarm","device":"d","key":"MsgRemoteCHStatusReq"}
{"wait":"alarm","device":"d","key":"MsgDevAllStatusReq"}
{"call":"device_logout","device":"d"}
EOF2
    first=$(grep -n '^890 611 ' "$dir/requests" | head -1 | cut -d: -f1)
    second=$(grep -n '^890 610 ' "$dir/requests" | head -1 | cut -d: -f1)
    [ -n "$first" ] && [ -n "$second" ] && [ "$first" -lt "$second" ] ||
        fail "890/611 not before 890/610: $(cat "$dir/requests")"
    ;;
wrong_password)
    start_devsim --kind ipc
    printf 'Wrong-7\n' >"$dir/password"
    password=Wrong-7
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"user or password error"}
EOF2
    ! grep -q '"status":"success"' "$dir/out" || fail "a wrong password logged in"
    ;;
reports)
    printf '0 191 0200000001000000\n50 189 0100000001000000\n' >"$dir/reports"
    printf '600 191 0200000001000000\n' >>"$dir/reports"
    start_devsim --kind ipc --channels 4 --reports "$dir/reports" --request-log "$dir/requests"
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$login
{"wait":"alarm","device":"d","key":"MsgMotionAlarm"}
{"wait":"alarm","device":"d","key":"KXSDKAlarmStatus"}
{"wait":"binary","device":"d","type":189}
{"call":"device_logout","device":"d"}
{"sleep":900}
EOF2
    has '"motion":1'
    after=$(sed -n '/"call":"device_logout"/,$p' "$dir/out" | grep -c '"callback"')
    [ "$after" = 0 ] || fail "$after callbacks after the logout"
    # A video-loss report asks for the whole status again.
    [ "$(grep -c '^890 610 ' "$dir/requests")" -ge 2 ] || fail "no second whole-status request"
    ;;
vendors)
    # Vendor 0 reaches the own layer (-4 for a NULL device), vendor 3 the ONVIF adapter where its group
    # serves it; the others get each group's answer.
    run_script 0 <<'EOF2'
{"call":"get_channel_number","vendor":0}
{"call":"get_channel_number","vendor":1}
{"call":"get_channel_number","vendor":2}
{"call":"get_channel_number","vendor":3}
{"call":"get_channel_number","vendor":7}
{"call":"device_logout","vendor":0}
{"call":"device_logout","vendor":3}
{"call":"has_authority","vendor":0,"json":{"term":"preview"}}
{"call":"has_authority","vendor":3,"json":{"term":"preview"}}
{"call":"sdk_wrapper_init","vendor":0,"json":{}}
{"call":"sdk_wrapper_init","vendor":2,"json":{}}
{"call":"create_device","vendor":1,"as":"x"}
EOF2
    has '{"call":"get_channel_number","code":-1,"name":"KX_FAILED","value":-1}'
    [ "$(grep -c '"call":"get_channel_number".*"note":"not served"' "$dir/out")" = 3 ] || fail "not served x3"
    [ "$(grep -c '"call":"device_logout","code":-4,"name":"KX_NULL_DEVICE"}' "$dir/out")" = 2 ] ||
        fail "vendors 0 and 3 refuse the NULL device"
    ! grep -q '"call":"device_logout".*"note":"not served"' "$dir/out" || fail "vendor 3 logout not served"
    has '{"call":"has_authority","code":0,"name":"KX_OK","note":"not served","value":0}'
    has '{"call":"sdk_wrapper_init","code":0,"name":"KX_OK"}'
    has '{"call":"sdk_wrapper_init","code":-1,"name":"KX_FAILED","note":"not served"}'
    has '"call":"create_device","code":-1,"device":"x","name":"null","note":"not served"'
    ;;
bad_lines)
    run_script 2 <<'EOF2'
{"call":"sdk_wrapper_init","json":{}}
not json
EOF2
    grep -q 'line 2' "$dir/err" || fail "bad line not named: $(cat "$dir/err")"
    for bad in '{"call":"no_such_call"}' '{"call":{"x":1}}' '{"call":"create_device","as":["d"]}' \
        '{"call":"send_simple_command","data":"zz"}' '{"sleep":-1}' '{"wait":"nothing"}'; do
        printf '%s\n' "$bad" | run_script 2
    done
    run_script 1 <<'EOF2'
{"wait":"status","timeout ms":50}
EOF2
    ;;
streams)
    start_devsim --kind nvr --channels 2 --record "1=2016-02-10T10:00:00..2016-02-10T10:00:10" \
        --record "0=2016-02-29T10:00:00..2016-02-29T10:10:00" --request-log "$dir/requests"
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"success"}
{"call":"start_preview","device":"d","as":"live","json":{"channel":1},"pictures":1,"picture file":"$dir/live.bmp"}
{"wait":"status","session":"live","status":"open stream success"}
{"wait":"status","session":"live","status":"network frame arrieved"}
{"wait":"picture","session":"live"}
{"call":"start_record","session":"live","json":{"file name":"$dir/live.mp4"}}
{"sleep":1500}
{"call":"stop_record_ex","session":"live"}
{"call":"get_file_time","file":"$dir/live.mp4"}
{"call":"stop_preview","session":"live"}
{"call":"stop_preview","session":"live"}
{"call":"search_record_by_month","device":"d","as":"month","json":{"time":"2016-2","channel":"all"},"vendor":0}
{"wait":"search","session":"month"}
{"wait":"search","session":"month"}
{"call":"search_record_by_day","device":"d","as":"day","json":{"channel":1,"begin time":"2016-2-10 0:0:0","end time":"2016-2-10 23:59:59"}}
{"wait":"search","session":"day"}
{"call":"search_record_by_month","device":"d","as":"bad","json":{"time":"2016-13"}}
{"call":"start_local_playback","as":"none","json":{"file name":"$dir/none.mp4"}}
{"call":"get_file_time","file":"$dir/none.mp4"}
{"call":"device_logout","device":"d"}
EOF2
    has '"callback":"picture","file":"'
    [ "$(identify -format '%w' "$dir/live.bmp")" = 640 ] || fail "the picture file is not the 640-wide main stream"
    has '"call":"get_file_time","code":0'
    ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width -of csv=p=0 "$dir/live.mp4" |
        grep -q '^h264,640$' || fail "the local recording is not devsim's H.264 640 stream"
    has '"call":"stop_preview","code":-5'
    has '"json":{"day":10}'
    has '"json":{"day":29}'
    has '"json":{"index":[0-9]*,.*"session":"day"'
    has '"callback":"search","end":true'
    has '"call":"search_record_by_month","code":-1,.*"session":"bad"'
    has '"call":"get_file_time","code":-8'
    # The month request ends on the 29th, 23:59:59 (payload bytes of the end date-time).
    grep -qi '^111 102 .*E007021D173B3B00' "$dir/requests" || fail "no month request ending 2016-02-29 23:59:59"
    ;;
*)
    fail "unknown mode"
    ;;
esac
echo "$mode ok"
