#!/bin/sh
# kxwrap-cli lines of the parameter pages against a devsim child seeded by paramstore.py (every byte
# different), one page group a mode: what each page answers is read back from the store with paramstore.py,
# what a save writes is read there too.
#   cli_pages.sh DEVSIM KXWRAP_CLI MODE PARAMSTORE   (MODE: live json encoding recording ptz)
set -u
devsim=$1 cli=$2 mode=$3 paramstore=$4
. "$(dirname "$0")/cli_common.sh"

store=$dir/store.json
channels=3
ps() {
    python3 "$paramstore" "$@" || fail "paramstore.py $*"
}
seed() {
    for number in "$@"; do
        ps seed "$store" "$number" --channels $channels
    done
}
logged_in() {
    printf '%s\n' '{"call":"create_device","as":"d"}' "$login" '{"wait":"status","device":"d","status":"success"}'
}
# value EXPR: a Python expression over c, the query_param and set_param answers of the last run in order.
value() {
    python3 - "$dir/out" "$1" <<'EOF2' || fail "no value $1"
import json, sys
c = [json.loads(l) for l in open(sys.argv[1]) if l.startswith('{"call":"query_param"') or l.startswith('{"call":"set_param"')]
print(json.dumps(eval(sys.argv[2])))
EOF2
}
expect() {
    [ "$1" = "$2" ] || fail "$3: $1, expected $2"
}
# codes C...: the codes of the query_param and set_param answers, in order.
codes() {
    expect "$(value '[a["code"] for a in c]')" "[$(echo "$*" | sed 's/ /, /g')]" "answer codes"
}

case $mode in
live)
    seed 508 715
    start_devsim --channels $channels --param-store "$store"
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":508,"type":1000}}
{"call":"query_param","device":"d","json":{"message":508,"type":1}}
{"call":"set_param","device":"d","json":{"message":508,"type":1},"data":{"key":1,"Brightness":300,"SunRiseTime":{"Hour":5,"Minute":30}}}
{"call":"query_param","device":"d","json":{"message":715,"type":900,"data":""}}
{"call":"query_param","device":"d","json":{"message":715,"type":2}}
{"call":"set_param","device":"d","json":{"message":715,"type":2},"data":{"FloodLightMode":1,"AudioAlarmSwitch":1,"OperBtn":2}}
{"call":"query_param","device":"d","json":{"message":715,"type":$channels}}
{"call":"set_param","device":"d","json":{"message":715,"type":2000},"data":[]}
EOF2
    codes 0 0 0 0 0 0 -1 0
    expect "$(value 'len(c[0]["json"])')" $channels "colour objects"
    expect "$(value 'c[0]["json"][2]["contrast2"]')" "$(ps get "$store" 508 2 contrast2)" "508 channel 2 contrast2"
    expect "$(value 'c[1]["json"]["Sharpness"]')" "$(ps get "$store" 508 1 Sharpness)" "508 one channel"
    expect "$(value 'c[3]["json"][1]["chn"]')" 1 "715 chn"
    expect "$(value 'c[4]["json"]["PreviewAudioEnable"]')" "$(ps get "$store" 715 2 PreviewAudioEnable)" "715 one channel"
    # The one-channel saves: the setting's low 8 bits, the times, the light switched; the rest as queried.
    expect "$(ps get "$store" 508 1 Brightness)" 44 "508 Brightness saved"
    expect "$(ps get "$store" 508 1 SunRiseTime.Minute)" 30 "508 sunrise saved"
    expect "$(ps get "$store" 508 1 SunSetTime.Hour)" "$(value 'c[0]["json"][1]["SunSetTime"]["Hour"]')" \
        "508 sunset without a value kept"
    expect "$(ps get "$store" 715 2 FloodLightMode)" 1 "715 light"
    expect "$(ps get "$store" 715 2 OperBtn)" 2 "715 button"
    expect "$(ps get "$store" 715 2 FloodLightValue)" 0 "715 level without a value"
    [ "$(ps get "$store" 715 1 FloodLightMode)" != 1 ] || fail "715 channel 1 changed with channel 2"
    ;;
json)
    printf '%s\n' '{"pages": {"Net": {"Mtu": 1500, "Dhcp": 1}}}' >"$store"
    start_devsim --param-store "$store"
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":429,"type":900,"data":"{\"msgType\":\"getNet\"}"}}
{"call":"set_param","device":"d","json":{"message":429,"type":2000},"data":{"msgType":"setNet","Async":false,"data":{"Mtu":1400,"Dhcp":0}}}
{"call":"query_param","device":"d","json":{"message":429,"type":900,"data":"{\"msgType\":\"getNet\"}"}}
{"call":"query_param","device":"d","json":{"message":429,"type":1000}}
{"call":"query_param","device":"d","json":{"message":429,"type":900,"data":"not json"}}
EOF2
    codes 0 0 0 -1 -1
    expect "$(value 'c[0]["json"]["data"]')" '{"Dhcp": 1, "Mtu": 1500}' "the device's page"
    expect "$(value 'c[2]["json"]["data"]')" '{"Dhcp": 0, "Mtu": 1400}' "the page after the save"
    ;;
encoding)
    seed 570 571 572 815
    audio=$(ps get "$store" 570 0 AudioEncType)
    start_devsim --channels $channels --param-store "$store"
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":570,"type":1000}}
{"call":"set_param","device":"d","json":{"message":570,"type":2000},"data":[{"Fps":300,"CustomBitrate":70000,"Num":9}]}
{"call":"query_param","device":"d","json":{"message":571,"type":1000}}
{"call":"set_param","device":"d","json":{"message":571,"type":2000},"data":[{},{"VideoSwitch":1,"Fps":12}]}
{"call":"query_param","device":"d","json":{"message":572,"type":1000}}
{"call":"set_param","device":"d","json":{"message":572,"type":2000},"data":[{},{},{"AudioEncType":5}]}
{"call":"query_param","device":"d","json":{"message":815,"type":1000}}
{"call":"set_param","device":"d","json":{"message":815,"type":2000},"data":[{"Fps":20,"AlarmStream":{"Fps":21}}]}
{"call":"query_param","device":"d","json":{"message":570,"type":1200}}
EOF2
    codes 0 0 0 0 0 0 0 0 0
    for n in 0 2 4 6; do
        expect "$(value "len(c[$n][\"json\"])")" $channels "objects of answer $n"
    done
    expect "$(value 'c[0]["json"][1]["ResolutionWidth"][3]')" \
        "$(ps get "$store" 570 1 ResolutionWidth | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)[3]))')" \
        "570 capability table"
    expect "$(value '"AudioEncType" in c[0]["json"][0] or "VideoSwitch" in c[0]["json"][0]')" false "570 keys"
    expect "$(value '"AMRSwitch" in c[2]["json"][0]')" false "571 keys"
    expect "$(value 'sorted(c[6]["json"][2]["AlarmStream"].keys()) == sorted(c[0]["json"][2].keys())')" true \
        "815 alarm stream keys"
    # Saves: low bits, absent keys 0, query-only keys kept, other elements kept.
    expect "$(ps get "$store" 570 0 Fps)" 20 "570 Fps (815's save sets 570 last)"
    expect "$(ps get "$store" 570 0 CustomBitrate)" 0 "570 CustomBitrate absent from 815's save"
    expect "$(ps get "$store" 570 0 AudioEncType)" "$audio" "570 AudioEncType: saved only when given"
    expect "$(ps get "$store" 570 0 Num)" "$(value 'c[0]["json"][0]["Num"]')" "570 Num is query only"
    expect "$(ps get "$store" 815 0 Fps)" 21 "815 Fps from AlarmStream"
    expect "$(ps get "$store" 571 1 VideoSwitch)" 1 "571 VideoSwitch"
    expect "$(ps get "$store" 571 1 Fps)" 12 "571 Fps"
    expect "$(ps get "$store" 571 2 Fps)" "$(value 'c[2]["json"][2]["Fps"]')" "571 element 2 kept"
    expect "$(ps get "$store" 572 2 AudioEncType)" 5 "572 AudioEncType"
    expect "$(value 'c[8]["json"][0]["Fps"]')" 25 "570 defaults: the store has none, devsim's layout sample"

    # A device that refuses the user: "no_right" for the query and the save.
    kill "$pid" && wait "$pid" 2>/dev/null
    rm -f "$dir/port"
    start_devsim --channels $channels --param-store "$store" --param-result 571=50 --param-result 815=50
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":571,"type":1000}}
{"call":"query_param","device":"d","json":{"message":815,"type":1000}}
{"call":"query_param","device":"d","json":{"message":570,"type":7}}
EOF2
    codes -18 -18 -1
    ;;
recording)
    seed 519 520 585 702
    pack=$(ps get "$store" 519 main PackTime)
    start_devsim --channels $channels --param-store "$store"
    week() { # week LO HI: seven days of one kind's low and high keys
        python3 -c "import json; print(json.dumps([{'$1': $3, '$2': $4}] * 7))"
    }
    flat() { # flat KEY VALUE: seven numbers
        python3 -c "import json; print(json.dumps({'$1': [$2] * 7}))"
    }
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":519,"type":1000}}
{"call":"set_param","device":"d","json":{"message":519,"type":2000},"data":[{"ChnCloseOrOpen":1,"curCh":1},{"PackTime":9,"RecordMode":2}]}
{"call":"query_param","device":"d","json":{"message":520,"type":1000}}
{"call":"set_param","device":"d","json":{"message":520,"type":2000},"data":[{"ScheduleMode":2,"Normal":$(week NormalLo NormalHi 4294967295 65535),"Motion":$(week MotionLo MotionHi 1 0)}]}
{"call":"query_param","device":"d","json":{"message":160825,"type":1000}}
{"call":"set_param","device":"d","json":{"message":160825,"type":2000},"data":[{},$(flat SoundLo 3)]}
{"call":"query_param","device":"d","json":{"message":585,"type":1000}}
{"call":"set_param","device":"d","json":{"message":585,"type":2000},"data":[{"Smart":$(week SmartLo SmartHi 5 1)}]}
{"call":"query_param","device":"d","json":{"message":702,"type":1000}}
{"call":"query_param","device":"d","json":{"message":520,"type":1000}}
EOF2
    codes 0 0 0 0 0 0 0 0 0 0
    for n in 0 2 4 6 8; do
        expect "$(value "len(c[$n][\"json\"])")" $channels "objects of answer $n"
    done
    expect "$(value 'c[0]["json"][2]["PackTime"]')" "$pack" "519 main in every object"
    expect "$(value 'c[8]["json"][1]["Resolution"]')" \
        "\"$(ps get "$store" 702 1 Resolution.width) x $(ps get "$store" 702 1 Resolution.height)\"" "702 Resolution"
    expect "$(value 'sorted(c[4]["json"][0].keys())')" '["Alarm", "Motion", "Normal", "Pir", "Sound", "ch"]' "160825 keys"
    # 519: the main structure from entry curCh, the per-channel bytes from each entry.
    expect "$(ps get "$store" 519 main PackTime)" 9 "519 PackTime from entry 1"
    expect "$(ps get "$store" 519 main RecordMode)" 2 "519 RecordMode"
    expect "$(ps get "$store" 519 0 ChnCloseOrOpen)" 1 "519 channel 0"
    # 520 through RecPlan (element 0), as RecPlanIPC's query then shows it.
    expect "$(value 'c[4]["json"][0]["Normal"][6]')" '{"NormalHi": 65535, "NormalLo": 4294967295}' "520 Normal"
    expect "$(value 'c[4]["json"][0]["Motion"][3]')" '{"MotionHi": 0, "MotionLo": 1}' "520 Motion"
    expect "$(ps get "$store" 520 0 ScheduleMode)" 2 "520 ScheduleMode"
    # RecPlanIPC's flat save: entry 0 names no kind (every slot off), entry 1 the sound schedule, element 2 kept;
    # the bits it does not show (Intelligent) stay.
    lo() { # lo NUMBER CHANNEL KIND DAY: the day's low mask in the store
        ps get "$store" "$1" "$2" "$3" | python3 -c "import json,sys; print(json.load(sys.stdin)[$4]['$3Lo'])"
    }
    expect "$(lo 520 0 Normal 6)" 0 "160825 entry 0 Normal"
    expect "$(lo 520 1 Sound 0)" 3 "160825 entry 1 Sound"
    expect "$(lo 520 1 Normal 0)" 0 "160825 entry 1 Normal absent"
    expect "$(lo 520 2 Pir 5)" "$(value 'c[2]["json"][2]["Pir"][5]["PirLo"]')" "160825 element 2 kept"
    expect "$(lo 520 1 Intelligent 4)" "$(value 'c[2]["json"][1]["Intelligent"][4]["IntelligentLo"]')" \
        "160825 keeps the word grid's other bits"
    expect "$(value 'c[9]["json"][1]["Normal"][0]')" '{"NormalHi": 0, "NormalLo": 0}' "520 read back"
    # 585: a slot on is stored as 0x3F.
    expect "$(lo 585 0 Smart 2)" 5 "585 Smart"
    python3 - "$store" <<'EOF3' || fail "585: a slot on is not stored as 0x3F, or one off not as 0"
import json, sys
element = bytes.fromhex(json.load(open(sys.argv[1]))["params"]["585"]["elements"][0])
day = element[8 + 48 * 2:8 + 48 * 3]
sys.exit(0 if day[0] == 0x3F and day[1] == 0 and day[32] == 0x3F and day[33] == 0 else 1)
EOF3
    ;;
ptz)
    # 814: the preset table answered beside the channel records, row = channel, column = preset - 1; a
    # preset the device reports for channel 5 shows at (5, 1), and a link saved for channel 5's alarm reaches
    # its record while the table stays the device's.
    channels=6
    seed 814 510
    ps get "$store" 814 main NoChData | jq -c '.[5][1] = 77' >"$dir/table.json"
    ps set "$store" 814 main NoChData "@$dir/table.json"
    table_before=$(ps get "$store" 814 main NoChData)
    # Every channel analogue: each has a serial line whose address the PTZ line page compares.
    start_devsim --channels $channels --param-store "$store" --devinfo 245=06
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":814,"type":1000}}
{"call":"query_param","device":"d","json":{"message":814,"type":1000},"buffer size":131072}
EOF2
    codes 0 -6
    grep '^{"call":"query_param"' "$dir/out" | head -1 | jq -c '.json' >"$dir/answer.json"
    size=$(wc -c <"$dir/answer.json")
    [ "$size" -gt 131072 ] && [ "$size" -lt 266240 ] || fail "814 answer of $size bytes"
    expect "$(jq '.NoChData | map(select(type == "array" and length == 256)) | length' "$dir/answer.json")" 256 \
        "814 rows of 256"
    expect "$(jq '.NoChData | length' "$dir/answer.json")" 256 "814 rows"
    expect "$(jq '.NoChData[5][1]' "$dir/answer.json")" 77 "814 channel 5 preset 2"
    expect "$(jq '.NoChData[1][5]' "$dir/answer.json")" "$(echo "$table_before" | jq '.[1][5]')" "814 channel 1 preset 6"
    expect "$(jq -c '.NoChData' "$dir/answer.json")" "$(echo "$table_before" | jq -c .)" "814 whole table"
    expect "$(jq '.AllChData | length' "$dir/answer.json")" $channels "814 channel records"
    # Channel 5's alarm moves PTZ channel 1 to preset 2; the bare channel array is what a save takes.
    jq -c '.AllChData | .[5].AlarmLinkagePtzChn[0] = 1 | .[5].LinkagePtzPointIndex[0] = 2
           | .[5].AlarmLinkPtzEnable[0] = 1' "$dir/answer.json" >"$dir/save.json"
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":814,"type":1000},"buffer size":4194304}
{"call":"set_param","device":"d","json":{"message":814,"type":2000},"data":$(cat "$dir/save.json")}
{"call":"set_param","device":"d","json":{"message":814,"type":2000},"data":$(jq -c . "$dir/answer.json")}
EOF2
    codes 0 0 -1
    expect "$(ps get "$store" 814 5 AlarmLinkagePtzChn | jq '.[0]')" 1 "814 channel 5 link 0 PTZ channel"
    expect "$(ps get "$store" 814 5 LinkagePtzPointIndex | jq '.[0]')" 2 "814 channel 5 link 0 preset"
    expect "$(ps get "$store" 814 5 AlarmLinkPtzEnable | jq '.[0]')" 1 "814 channel 5 link 0 on"
    expect "$(ps get "$store" 814 4 LinkagePtzPointIndex)" "$(jq -c '.AllChData[4].LinkagePtzPointIndex' "$dir/answer.json")" \
        "814 channel 4 kept"
    expect "$(ps get "$store" 814 main NoChData)" "$table_before" "814 table after the save"
    # 510: channels 1 and 4 cruising at one address is refused by name and stores nothing; the same save with
    # channel 4 at its own address goes through.
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":510,"type":1000}}
EOF2
    grep '^{"call":"query_param"' "$dir/out" | jq -c '.json | map(.EnablePtzCruise = 0)
        | .[1].EnablePtzCruise = 1 | .[1].Number = 7 | .[4].EnablePtzCruise = 1 | .[4].Number = 7' >"$dir/clash.json"
    jq -c '.[4].Number = 8' "$dir/clash.json" >"$dir/apart.json"
    lines_before=$(jq -c '.params["510"]' "$store")
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":510,"type":1000}}
{"call":"set_param","device":"d","json":{"message":510,"type":2000},"data":$(cat "$dir/clash.json")}
EOF2
    codes 0 $((5 | 1 << 17 | 1 << 20))
    expect "$(value 'c[1]["name"]')" '"KX_CHANNELS_REFUSED"' "510 refusal's name"
    expect "$(value 'c[1]["refused channels"]')" "[1, 4]" "510 refused channels"
    expect "$(jq -c '.params["510"]' "$store")" "$lines_before" "510 store after the refusal"
    run_script 0 <<EOF2
$(logged_in)
{"call":"query_param","device":"d","json":{"message":510,"type":1000}}
{"call":"set_param","device":"d","json":{"message":510,"type":2000},"data":$(cat "$dir/apart.json")}
EOF2
    codes 0 0
    expect "$(value 'c[1]["name"]')" '"KX_OK"' "510 save's name"
    expect "$(value '"refused channels" in c[1]')" false "510 save names no channels"
    expect "$(ps get "$store" 510 4 Number)" 8 "510 channel 4 address"
    ;;
*)
    fail "unknown mode"
    ;;
esac
