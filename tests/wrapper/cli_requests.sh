#!/bin/sh
# kxwrap-cli request calls against a devsim child.
#   cli_requests.sh DEVSIM KXWRAP_CLI MODE   (MODE: device search)
set -u
devsim=$1 cli=$2 mode=$3
. "$(dirname "$0")/cli_common.sh"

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
{"call":"create_device","as":"d"}
$login
{"wait":"status","device":"d","status":"success"}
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
*)
    fail "unknown mode"
    ;;
esac
