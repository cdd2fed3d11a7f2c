#!/bin/sh
# kxwrap-cli scripts against a devsim child.
#   cli_wrap.sh DEVSIM KXWRAP_CLI MODE   (MODE: ipc nvr wrong_password reports vendors bad_lines streams
#                                         window local_lines every_call)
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
    # Channel 2's motion again every 600 ms (the connection must be gone before the one after the logout),
    # channel 1's video loss once.
    start_devsim --kind ipc --channels 4 --motion 2@600 --video-loss 1 --request-log "$dir/requests"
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
{"call":"start_playback_thumbnails","device":"d","as":"thumbs","json":{"channel":0,"begin time":"2016-2-29 0:0:0","end time":"2016-2-29 23:59:59","record type":4294967295,"count":10,"file directory":"$dir/thumbs"}}
{"wait":"search","session":"thumbs"}
{"wait":"search","session":"thumbs"}
{"wait":"search","session":"thumbs"}
{"call":"stop_playback_thumbnails","session":"thumbs"}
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
    has '"callback type":"day search","detail info":\[{"index":[0-9]*,.*"session":"thumbs"'
    has '"callback type":"thumbnail search",.*"file name":"'"$dir"'/thumbs/'
    [ "$(identify -format '%m' "$dir"/thumbs/*)" = JPEG ] || fail "the record's thumbnail is not a JPEG file"
    # The month request ends on the 29th, 23:59:59 (payload bytes of the end date-time).
    grep -qi '^111 102 .*E007021D173B3B00' "$dir/requests" || fail "no month request ending 2016-02-29 23:59:59"
    ;;
local_lines)
    # A live recording played back by the lines of local thumbnails, synchronous playback and decoded frames.
    start_devsim --kind nvr --channels 2
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"success"}
{"call":"start_preview","device":"d","as":"live","json":{"channel":1}}
{"wait":"status","session":"live","status":"network frame arrieved"}
{"call":"get_decoded_frame","session":"live"}
{"call":"start_record","session":"live","json":{"file name":"$dir/rec.mp4"}}
{"sleep":2500}
{"call":"stop_record","session":"live"}
{"call":"stop_preview","session":"live"}
{"call":"get_decoded_frame","session":"live"}
{"call":"device_logout","device":"d"}
{"call":"start_local_playback_thumbnails","as":"t","json":{"file name":"$dir/rec.mp4","picture type":"png"},"picture file":"$dir/thumb.png"}
{"call":"input_local_playback_time","session":"t","time":500}
{"wait":"thumbnail","session":"t","timeout ms":20000}
{"call":"stop_local_playback_thumbnails","session":"t"}
{"call":"input_local_playback_time","session":"t","time":500}
{"call":"start_local_playback","as":"a","json":{"file name":"$dir/rec.mp4","sync play":true}}
{"call":"start_local_playback","as":"b","json":{"file name":"$dir/rec.mp4","sync play":true}}
{"call":"start_sync_playback","as":"g","members":["a","b"]}
{"call":"get_decoded_frame","session":"a"}
{"call":"sync_playback_add_session","session":"g","member":"b"}
{"call":"stop_playback","session":"g"}
{"call":"stop_playback","session":"a"}
{"call":"get_decoded_frame","session":"a"}
EOF2
    # The decoded-frame cache has no producer: no frame, but the flag follows the session's life.
    [ "$(grep -c '"call":"get_decoded_frame","code":-1,"frame":false,.*"valid":true' "$dir/out")" = 2 ] ||
        fail "a live session's frame flag is not true"
    [ "$(grep -c '"call":"get_decoded_frame","code":-1,"frame":false,.*"valid":false' "$dir/out")" = 2 ] ||
        fail "a stopped session's frame flag is not false"
    has '"call":"stop_record","code":0'
    has '"call":"start_local_playback_thumbnails","code":0'
    has '"call":"input_local_playback_time","code":0'
    has '"callback":"thumbnail","file":"'"$dir"'/thumb.png","length":[1-9]'
    [ "$(identify -format '%m %w' "$dir/thumb.png")" = "PNG 640" ] || fail "the thumbnail is not a 640-wide PNG"
    has '"call":"stop_local_playback_thumbnails","code":0'
    has '"call":"input_local_playback_time","code":-5'
    has '"call":"start_sync_playback","code":0,.*"session":"g"'
    has '"call":"sync_playback_add_session","code":-1,"member":"b"'
    has '"call":"stop_playback","code":0,"name":"KX_OK","session":"g"'
    has '"call":"stop_playback","code":-5,"name":"KX_NULL_SESSION","session":"a"'
    # A script that ends with the group playing ends clean (the runner stops what it started last first).
    run_script 0 <<EOF2
{"call":"start_local_playback","as":"a","json":{"file name":"$dir/rec.mp4","sync play":true}}
{"call":"start_local_playback","as":"b","json":{"file name":"$dir/rec.mp4","sync play":true}}
{"call":"start_sync_playback","as":"g","members":["a","b"]}
{"sleep":500}
EOF2
    has '"call":"start_sync_playback","code":0'
    # The group's lines have no dispatch row: a vendor makes them unknown.
    printf '%s\n' '{"call":"sync_playback_del_session","vendor":0,"session":"","member":""}' | run_script 2
    grep -q 'without a vendor dispatch' "$dir/err" || fail "$(cat "$dir/err")"
    ;;
every_call)
    # Every function of the public headers has its line: each dispatch row through vendor 2 (whose answers
    # never reach a layer, so nothing runs) answers "not served"; the own-device functions outside the rows
    # and the camera's own functions answer with a code (null handles: nothing runs either).
    root=$(cd "$(dirname "$0")/../.." && pwd)
    header=$root/sdk/wrapper/include/kxwrapper.h
    rows=$(grep -o 'X([A-I], [a-z_0-9]*' "$root/app/devicesdk/DeviceSdkRows.h" | cut -d' ' -f2 | sort -u)
    # The plain login is the block login without a binary callback (both lines call the block form); the
    # camera's search start and recording stop are the rows search_device and stop_record_ex's vendor 3.
    outside=$(grep -o 'KXWRAP_API[^(]*[^a-z_0-9]\(kx\|onvif\)_[a-z_0-9]*(' "$header" |
        sed 's/.*[^a-z_0-9]\(\(kx\|onvif\)_[a-z_0-9]*\)($/\1/' | sort -u |
        grep -v -e '^kx_device_login$' -e '^onvif_device_login$' -e '^onvif_search_device_start$' \
            -e '^onvif_stop_record$' | while read -r f; do
            printf '%s\n' "$rows" | grep -qx "${f#*_}" || echo "$f"
        done)
    [ -n "$rows" ] && [ -n "$outside" ] || fail "no functions read from the headers"
    {
        for r in $rows search_device_stop; do
            printf '{"call":"%s","vendor":2,"as":"x","file":"/dev/null"}\n' "$r"
        done
        for f in $outside; do
            case $f in
            onvif_*) printf '{"call":"%s","vendor":3}\n' "${f#onvif_}" ;;
            *) printf '{"call":"%s"}\n' "${f#kx_}" ;;
            esac
        done
    } | run_script 0
    for r in $rows search_device_stop; do
        grep -q "\"call\":\"$r\",.*\"note\":\"not served\"" "$dir/out" || fail "$r: no \"not served\" line"
    done
    for f in $outside; do
        grep -q "\"call\":\"${f#*_}\",\"code\":-\{0,1\}[0-9]" "$dir/out" || fail "no line for $f"
    done
    # run --help names every one of them in its grammar.
    "$cli" run --help >"$dir/help" || fail "run --help failed"
    for name in $rows search_device_stop $(printf '%s\n' $outside | sed 's/^kx_//; s/^onvif_//'); do
        grep -q "\(^\|[^a-z_]\)$name\([^a-z_]\|$\)" "$dir/help" || fail "run --help does not name $name"
    done
    ;;
window)
    # Live video into a tool window: the screenshot shows channel 1's bars under the rectangle drawn at its
    # fractions, and the sound of the stream plays into a WAV file through ALSA's file plugin.
    if [ -z "${DISPLAY:-}" ]; then
        echo "no X display: skipped (its ctest registration gives it a display of its own)"
        exit 77
    fi
    cat >"$dir/asound.conf" <<EOF2
<$(cd "$(dirname "$0")/../data/audio" && pwd)/asound.conf>
pcm.!default {
    type plug
    slave.pcm "kxwav:FILE=$dir/heard.wav"
}
EOF2
    export ALSA_CONFIG_PATH="$dir/asound.conf"
    start_devsim --kind nvr --channels 2 --audio g711a
    run_script 0 <<EOF2
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"success"}
{"window":"w","width":640,"height":360}
{"call":"start_preview","device":"d","as":"live","json":{"channel":1},"window":"w"}
{"wait":"status","session":"live","status":"open stream success"}
{"wait":"status","session":"live","status":"network frame arrieved"}
{"call":"set_color","session":"live","color":[1,0.5,0]}
{"call":"draw_rect","session":"live","rect":[0.25,0.25,0.75,0.75]}
{"call":"open_sound","session":"live"}
{"screenshot":"w","file":"$dir/first.png","timeout ms":30000}
{"sleep":1000}
{"screenshot":"w","file":"$dir/main.png"}
{"call":"switch_stream_type","session":"live","json":{"stream type":"sub stream"}}
{"wait":"status","session":"live","status":"open stream success","timeout ms":20000}
{"sleep":1500}
{"call":"get_frame_width_and_height","session":"live"}
{"call":"get_picture_counts","session":"live"}
{"call":"stop_preview","session":"live"}
{"call":"device_logout","device":"d"}
EOF2
    has '"screenshot":"w","shown":true,"width":640'
    has '"call":"open_sound","code":0'
    has '"call":"get_frame_width_and_height","code":0,"height":288,"name":"KX_OK","session":"live","width":352'
    # The session's pictures are drawn into the window, but for those of the main stream the switch cleared
    # while they waited.
    has '"call":"get_picture_counts","code":0,"drawn":[1-9][0-9]*,"dropped cleared":[0-3],"dropped undrawable":0,"frames cut":0,"frames undecoded":0,"name":"KX_OK","received":[1-9][0-9]*,"session":"live","waiting":[0-3]}'
    # Pixels by (x, y): the eight bars start at channel 1's bar (yellow); the rectangle's edges lie on a
    # quarter and three quarters of the picture, its inside and outside show the bars.
    convert "$dir/main.png" -depth 8 rgb:- | python3 -c '
import sys
d, W = sys.stdin.buffer.read(), 640
def px(x, y): return tuple(d[(y * W + x) * 3:(y * W + x) * 3 + 3])
def near(a, b): return all(abs(p - q) <= 24 for p, q in zip(a, b))
bars = [(255,255,0), (0,255,255), (0,255,0), (255,0,255), (255,0,0), (0,0,255), (0,0,0), (255,255,255)]
for i, colour in enumerate(bars):
    if not near(px(40 + 80 * i, 40), colour): sys.exit("bar %d is %s" % (i, px(40 + 80 * i, 40)))
orange = (255, 128, 0)
edges = {"left": [(x, 180) for x in (159, 160)], "right": [(x, 180) for x in (479, 480)],
         "top": [(300, y) for y in (89, 90)], "bottom": [(300, y) for y in (269, 270)]}
for side, points in edges.items():
    if not any(near(px(x, y), orange) for x, y in points): sys.exit("no %s edge: %s" % (side, [px(x, y) for x, y in points]))
for x, y in ((150, 180), (170, 180), (300, 80), (300, 100)):
    if near(px(x, y), orange): sys.exit("the rectangle covers (%d, %d)" % (x, y))
' || fail "the screenshot does not show the bars under the rectangle"
    # devsim sends a 1 kHz A-law tone: the WAV file holds it at 8 kHz.
    python3 -c '
import sys, wave, array
w = wave.open(sys.argv[1])
if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (8000, 1, 2): sys.exit("format %s" % (w.getparams(),))
s = array.array("h", w.readframes(w.getnframes()))
loud = [i for i, v in enumerate(s) if abs(v) > 800]
if len(loud) < 4000: sys.exit("no tone: %d loud samples" % len(loud))
part = s[loud[0]:loud[-1]]
hz = sum(1 for a, b in zip(part, part[1:]) if a < 0 <= b) * 8000.0 / len(part)
if abs(hz - 1000) > 10: sys.exit("the tone is %.0f Hz" % hz)
' "$dir/heard.wav" || fail "the WAV file does not hold devsim's tone"
    ;;
*)
    fail "unknown mode"
    ;;
esac
echo "$mode ok"
