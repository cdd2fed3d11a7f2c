#!/bin/sh
# kxwrap-cli request calls against a devsim child.
#   cli_requests.sh DEVSIM KXWRAP_CLI MODE   (MODE: device search search_end talk face lines)
set -u
devsim=$1 cli=$2 mode=$3
. "$(dirname "$0")/cli_common.sh"

# The lines that make device "d" and wait until it is logged in to the devsim started last.
logged_in() {
    printf '%s\n' '{"call":"create_device","as":"d"}' "$login" '{"wait":"status","device":"d","status":"success"}'
}

case $mode in
device)
    head -c 200000 /dev/urandom >"$dir/fw.bin"
    element=60000000$(printf '%0184d' 0)
    cat >"$dir/store.json" <<EOF2
{"params": {"508": {"struct": "04000000", "elements": ["${element}"]}}, "raw": {"309/0": "003201"}}
EOF2
    start_devsim --param-store "$dir/store.json" --request-log "$dir/requests.log" \
        --upgrade-dump "$dir/dump.bin"
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":508,"type":1000}}
{"call":"set_param","device":"d","json":{"message":508,"type":0},"data":{"key":1,"Brightness":77}}
{"call":"query_param","device":"d","json":{"message":508,"type":0}}
{"call":"query_param","device":"d","json":{"message":999,"type":1000}}
{"call":"ptz_control","device":"d","json":{"ptz type":"normal","operation":"left","flag":"start","speed":5}}
{"call":"ptz_control","device":"d","json":{"ptz type":"normal","operation":"spin"}}
{"call":"capture_picture_from_device","device":"d","json":{"channel":0,"picture name":"$dir/shot.jpg"}}
{"call":"remote_test","device":"d","test":309,"json":{"HddBitmap":1}}
{"wait":"web","device":"d"}
{"call":"start_upgrade","device":"d","as":"u","json":{"file name":"$dir/fw.bin","file type":"srp6"}}
{"wait":"upgrade","device":"d","status":"percent"}
{"wait":"upgrade","device":"d","status":"upgrade ok","timeout ms":20000}
{"call":"stop_upgrade","session":"u"}
{"call":"device_logout","device":"d"}
{"call":"capture_picture_from_device","device":"d","json":{"picture name":"$dir/late.jpg"}}
EOF2
    has '"call":"query_param","code":0,"device":"d","json":\[{'
    has '"Brightness":77'
    has '"code":-11'
    has '"call":"ptz_control","code":0'
    has '"call":"ptz_control","code":-12'
    has '"HddNO":0,"Process":50,"State":1'
    has '"code":-13'
    grep -q '^101 3 ' "$dir/requests.log" || fail "no PTZ command 3 in the request log"
    identify "$dir/shot.jpg" >/dev/null 2>&1 || fail "the snapshot is no picture ImageMagick reads"
    [ "$(sha256sum <"$dir/fw.bin")" = "$(sha256sum <"$dir/dump.bin")" ] || fail "the device holds another image"
    ;;
search)
    start_devsim --udp-address 127.0.0.47 --udp-port 9333 --mac AA:00:00:00:00:47
    run_script 0 <<EOF2
{"call":"search_device","json":{"start ip":"127.0.0.46","stop ip":"127.0.0.48"}}
{"wait":"search","timeout ms":15000}
{"sleep":4000}
{"call":"modify_device","json":{"user":"admin","password":"$password","original ip":"127.0.0.47","change ip":"127.0.0.47","netmask":"255.255.255.0","mac addr":"AA:00:00:00:00:47","media port":7001,"web port":8001,"network mode":"dhcp","point to point":true}}
{"call":"modify_device","json":{"user":"admin","password":"$password","original ip":"127.0.0.47","netmask":"255.255.255.","mac addr":"AA:00:00:00:00:47"}}
{"call":"search_device","json":{"start ip":"127.0.0.46","stop ip":"127.0.0.48"}}
{"sleep":4000}
EOF2
    has '"ip":"127.0.0.47"'
    has '"end":true'
    has '"call":"modify_device","code":0'
    has '"call":"modify_device","code":-14'
    has '"media port":7001'
    ;;
search_end)
    # Scripts that end while their broadcast search runs (inside a namespace of their own): the search's
    # end must not reach the freed runner. A late end does not come every time, hence a few runs.
    for _ in 1 2 3 4 5; do
        run_script 0 <<EOF2
{"call":"search_device","as":"s1","json":{}}
EOF2
        has '"call":"search_device","code":0'
        ! grep -q "AddressSanitizer" "$dir/err" || fail "the search's end reached the freed runner: $(cat "$dir/err")"
    done
    ;;
talk)
    # Full duplex: the capture reads a 440 Hz tone, devsim echoes what it hears, the output is a WAV file.
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=8" -f s16le -ac 1 \
        "$dir/mic.raw" || fail "no tone"
    cat >"$dir/asound.conf" <<EOF2
pcm.kxnull {
    type null
}
pcm.!default {
    type asym
    playback.pcm {
        type file
        slave.pcm "kxnull"
        file "$dir/heard.wav"
        format "wav"
    }
    capture.pcm {
        type file
        slave.pcm "kxnull"
        file "/dev/null"
        infile "$dir/mic.raw"
        format "raw"
    }
}
EOF2
    export ALSA_CONFIG_PATH="$dir/asound.conf"
    start_devsim --talk-dump "$dir/dump.alaw"
    run_script 0 <<EOF2
$(logged_in)
{"call":"start_talk_to_channel","device":"d","as":"t","json":{"talk mode":"full duplex","channel":1}}
{"wait":"talk","session":"t"}
{"sleep":2500}
{"call":"stop_talk","session":"t"}
{"call":"stop_talk","session":"t"}
{"call":"start_talk_to_device","device":"d","as":"x","text":"not json"}
EOF2
    has '"callback":"talk","device":"d","json":{"play db":'
    has '"call":"stop_talk","code":0'
    has '"call":"stop_talk","code":-5'
    has '"call":"start_talk_to_device","code":-1'
    . "$(dirname "$0")/../support/tone_hz.sh"
    hz=$(tone_hz -f alaw -ar 8000 -i "$dir/dump.alaw") || fail "devsim's dump not decoded"
    [ "$hz" -ge 435 ] && [ "$hz" -le 445 ] || fail "devsim's dump peaks at $hz Hz"
    hz=$(tone_hz -i "$dir/heard.wav") || fail "output not decoded"
    [ "$hz" -ge 435 ] && [ "$hz" -le 445 ] || fail "the output file peaks at $hz Hz"

    # The device ending the talk.
    kill "$pid" && wait "$pid" 2>/dev/null
    rm -f "$dir/port"
    start_devsim --talk-busy
    run_script 0 <<EOF2
$(logged_in)
{"call":"start_talk_to_device","device":"d","as":"t","json":{"talk mode":"full duplex"}}
{"wait":"talk","session":"t","status":"talk close"}
{"call":"stop_talk","session":"t"}
EOF2
    ;;
face)
    # A report of one face and one object entry (version 4, 72-byte entry heads) around real JPEGs.
    for picture in face:96x64 object:64x48; do
        ffmpeg -v error -y -f lavfi -i "testsrc=size=${picture#*:}" -frames:v 1 "$dir/${picture%%:*}.jpg" ||
            fail "no JPEG"
    done
    python3 - "$dir" <<'EOF2' || fail "no report"
import struct, sys
d = sys.argv[1]
def entry(kind, channel, picture):
    head = bytearray(72)
    struct.pack_into("<IIII", head, 0, 72, channel, len(picture), 0)
    struct.pack_into("<I", head, 16, 1000 + channel)
    struct.pack_into("<H5B", head, 36, 24, 3, 15, 10, 20, 30)
    struct.pack_into("<H5B", head, 44, 24, 3, 15, 10, 20, 31)
    head[54], head[56] = kind, 87
    return bytes(head) + picture
face = open(d + "/face.jpg", "rb").read()
thing = open(d + "/object.jpg", "rb").read()
report = struct.pack("<IIHBB", 12, 2, 4, 0, 0) + entry(0, 4, face) + entry(1, 5, thing)
open(d + "/report.bin", "wb").write(report)
EOF2
    start_devsim --face-report "$dir/report.bin"
    # devsim echoes what is no request of its face engine: JSON nested 5,000 deep comes back deeper still.
    deep=$(/usr/bin/python3 -c 'print("[" * 5000 + "]" * 5000)')
    run_script 0 <<EOF2
$(logged_in)
{"call":"start_human_face_alarm_report","device":"d","as":"r"}
{"call":"start_human_face_alarm_report","device":"d","as":"r2"}
{"wait":"face report","session":"r"}
{"wait":"face report","session":"r"}
{"call":"stop_human_face_alarm_report","session":"r"}
{"call":"start_human_face_param","device":"d","as":"p"}
{"wait":"face param","session":"p","status":"success"}
{"call":"send_human_face_param","session":"p","json":{"msgType":"AI_getGroupConfig","MsgId":7}}
{"wait":"face param","session":"p"}
{"call":"send_human_face_param","session":"p","text":"$deep"}
{"wait":"face param","session":"p"}
{"call":"send_human_face_param","session":"p","json":{"msgType":"AI_getGroupConfig","MsgId":9}}
{"wait":"face param","session":"p"}
{"call":"stop_human_face_param","session":"p"}
{"call":"send_human_face_param","session":"p","json":{"msgType":"AI_getGroupConfig","MsgId":8}}
EOF2
    has '"call":"start_human_face_alarm_report","code":0,"device":"d","name":"KX_OK","session":"r"'
    has '"call":"start_human_face_alarm_report","code":-1'
    has '"call":"stop_human_face_alarm_report","code":0'
    has '"call":"send_human_face_param","code":-5'
    has '"error":"JSON nested deeper than 64 levels"'
    # The reports in order, the pictures as sent; the face engine's answer to its own request.
    python3 - "$dir" <<'EOF2' || fail "reports differ"
import base64, json, sys
d = sys.argv[1]
lines = [json.loads(l) for l in open(d + "/out")]
reports = [l for l in lines if l.get("callback") == "face report"]
assert [r["header"]["report type"] for r in reports] == [1, 2], [r["header"] for r in reports]
assert base64.b64decode(reports[0]["json"]["FaceInfo"][0]["Image2"]) == open(d + "/face.jpg", "rb").read(), "Image2"
assert base64.b64decode(reports[1]["json"]["SnapedObjInfo"][0]["ObjectImage"]) == open(d + "/object.jpg", "rb").read(), "ObjectImage"
answers = [l["json"] for l in lines if l.get("callback") == "face param" and "MsgId" in l["json"]]
assert [a["MsgId"] for a in answers] == [7, 9] and [g["Id"] for g in answers[0]["data"]["Group"]] == [3, 1, 2], answers
deep = [l for l in lines if l.get("callback") == "face param" and "error" in l]
assert len(deep) == 1 and deep[0]["json"] == '{"echo":' + "[" * 5000 + "]" * 5000 + "}", "the deep answer's text"
EOF2
    ;;
lines)
    # Asynchronous JSON, request calls through the dispatch, the search stop by its row, and members of the
    # wrong type named in the error.
    printf '{"pages": {"Net": {"Dhcp": 1, "Mtu": 1500}}}' >"$dir/store.json"
    start_devsim --param-store "$dir/store.json"
    run_script 0 <<EOF2
$(logged_in)
{"call":"start_async_query_json","device":"d","as":"q","text":"{\\"msgType\\":\\"getNet\\"}"}
{"wait":"async","session":"q"}
{"call":"stop_async_json","device":"d","session":"q"}
{"call":"stop_async_json","device":"d","session":"q"}
{"call":"start_async_set_json","device":"d","as":"s","json":{"msgType":"setNet","data":{"Mtu":1400}}}
{"wait":"async","session":"s"}
{"call":"stop_async_json","device":"d","session":"s"}
{"call":"query_param","vendor":0,"device":"d","json":{"message":429,"type":900,"data":"{\\"msgType\\":\\"getNet\\"}"}}
{"call":"query_param","vendor":3,"device":"d","json":{"message":429,"type":900,"data":"{\\"msgType\\":\\"getNet\\"}"}}
{"call":"set_param","vendor":1,"device":"d","json":{"message":429,"type":2000},"data":{"msgType":"setNet","Async":false,"data":{"Mtu":1300}}}
{"call":"remote_test","vendor":0,"device":"d","test":309,"json":{}}
{"call":"search_device_stop","vendor":1}
{"call":"search_device_stop","vendor":3}
{"call":"device_logout","device":"d"}
EOF2
    has '"callback":"async","device":"d","json":{"data":{"Dhcp":1,"Mtu":1500}.*"session":"q","type":429'
    has '"call":"stop_async_json","code":0,"device":"d","name":"KX_OK","session":"q"'
    has '"call":"stop_async_json","code":-5,"device":"d","name":"KX_NULL_SESSION","session":"q"'
    has '"callback":"async","device":"d","json":{"data":{"result":0},"msgType":"setNet","result":0},"ok":1,"session":"s"'
    grep -q '"Mtu" *: *1400' "$dir/store.json" || fail "the asynchronous set did not reach the store"
    has '"call":"query_param","code":0,"device":"d","json":{"data":{"Mtu":1400}'
    has '"call":"query_param","code":-1,"device":"d","name":"KX_FAILED","note":"not served"}'
    has '"call":"set_param","code":-1,"device":"d","name":"KX_FAILED","note":"not served"}'
    ! grep -q '"call":"remote_test".*"not served"' "$dir/out" || fail "vendor 0 did not serve the remote test"
    has '"call":"remote_test","code":0'
    has '"call":"search_device_stop","code":-1,"name":"KX_FAILED","note":"not served"}'
    # Vendor 3: the ONVIF search stop when the dispatch has its row, else not served.
    stop=$(grep '"call":"search_device_stop"' "$dir/out" | tail -1)
    [ "$stop" = '{"call":"search_device_stop","code":0,"name":"KX_OK"}' ] ||
        [ "$stop" = '{"call":"search_device_stop","code":-1,"name":"KX_FAILED","note":"not served"}' ] ||
        fail "vendor 3 search stop: $stop"
    # A member of the wrong type is a bad line that names it.
    while IFS='|' read -r bad message; do
        printf '%s\n' "$bad" | run_script 2
        grep -qF "line 1: $message" "$dir/err" || fail "$bad: $(cat "$dir/err")"
    done <<'EOF2'
{"call":"remote_test","test":-1}|"test" must be an unsigned number
{"call":"remote_test","test":"309"}|"test" must be an unsigned number
{"call":"query_param","buffer size":1.5}|"buffer size" must be an unsigned number
{"call":"start_preview","as":"p","pictures":"all"}|"pictures" must be a whole number
{"call":"draw_rect","session":"p","rect":[0,"a",1,1]}|"rect" must be an array of numbers
{"call":"start_sync_playback","as":"g","members":"a"}|"members" must be an array of texts
{"call":"input_local_playback_time","session":"t","time":-5}|"time" must be an unsigned 64-bit number
{"call":"get_channel_number","vendor":"3"}|"vendor" must be a whole number
{"call":"search_device_stop"}|search_device_stop goes through the dispatch
EOF2
    ;;
*)
    fail "unknown mode"
    ;;
esac
