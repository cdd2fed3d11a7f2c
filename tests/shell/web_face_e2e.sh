# The face detection page of the device web configuration end to end against devsim, under openbox: the
# Setting dialog, then through the menu: the page shows channel 1 with its stored rules; an area dragged over
# the picture with the real pointer and a sensitivity chosen with the keyboard reach the store as the next
# free pair of area entries and the level byte, the unused rules staying unused. A PageShot of the form,
# checked: not blank, every text readable.
#   web_face_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_face
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Face-e2e-Pw3'

declare -A first_field=([Face_Detection]=Face_ChnSwitch)

# seed NAME: face detection on channel 1 with one area (entries 0 and 1), the other rules unused, the area
# rules applied, the lowest level.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 706 --channels $channels || return 1
    local m values
    for m in x1 y1 x2 y2; do
        values=$(python3 -c 'import sys
area = {"x1": [100, 300], "y1": [100, 300], "x2": [300, 100], "y2": [100, 300]}[sys.argv[1]]
print([*area, *[-1 if sys.argv[1] == "x1" else 7] * 14])' $m)
        python3 "$paramstore" set "$s" 706 0 "RuleRect.$m" "$values" || return 1
    done
    python3 "$paramstore" set "$s" 706 0 RuleKind 0 && python3 "$paramstore" set "$s" 706 0 Sensitive 0 &&
        python3 "$paramstore" set "$s" 706 0 ChnSwitch 1
}
# The whole-status answer: every channel offers face detection (page bit 4 of its analytics).
whole_status() {
    python3 -c 'import sys
status = bytearray(2220)
status[36] = 1
for ch in range(int(sys.argv[1])):
    status[768 + ch] = 0x10
print(status.hex())' $channels
}

web_client web_face
# A recorder whose user has every right, with the smart pages (PageControl bits 3 and 5); every channel
# online with the three streams and analytics (ability 16).
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 416=28000000 --status-answer "610=$(whole_status)")
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x000100CF:0"); done
one_device face "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view face

echo "$(date +%T) ${SECONDS}s: 2. The face page shows channel 1 with its level"
open_form Face_Detection || fail "no face detection form"
[ "$(element_value Face_Sensitive)" = 0 ] || fail "the level shows code $(element_value Face_Sensitive)"
other_before=$(python3 "$paramstore" decode "$dir/face/store.json" 706 1)

echo "$(date +%T) ${SECONDS}s: 3. An area dragged and a level chosen reach the store"
take_dump && read -r vx vy vw vh < <(box drawFrame) || fail "no overlay on the face page"
# From a tenth to a third of the picture: an area of the 704 x 576 frame from about (70, 58) to (235, 192).
drag $((vx + vw / 10)) $((vy + vh / 10)) $((vx + vw / 3)) $((vy + vh / 3))
click_element Face_Sensitive || fail "no level list"
sleep 0.5
xdotool key Down Down Return
within 10 eval 'take_dump && [ "$(element_value Face_Sensitive)" = 2 ]' ||
    fail "the level list shows code $(element_value Face_Sensitive) after two steps down"
click_element Face_save || fail "no save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the face page"
[ "$(stored face 706 0 Sensitive)" = 2 ] || fail "the store holds level $(stored face 706 0 Sensitive)"
python3 - "$(stored face 706 0 RuleRect.x1)" "$(stored face 706 0 RuleRect.y2)" <<'PY' ||
import json, sys
x1, y2 = json.loads(sys.argv[1]), json.loads(sys.argv[2])
near = lambda v, want: abs(v - want) <= 12
ok = x1[:2] == [100, 300] and near(x1[2], 70) and near(x1[3], 235) and near(y2[2], 58) and near(y2[3], 192)
sys.exit(not (ok and x1[4:] == [-1] * 12 and y2[4:] == [7] * 12))
PY
    fail "the stored areas: x1 $(stored face 706 0 RuleRect.x1), y2 $(stored face 706 0 RuleRect.y2)"
[ "$(python3 "$paramstore" decode "$dir/face/store.json" 706 1)" = "$other_before" ] || fail "channel 2 changed"
shot face_Face_Detection

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web face detection page end to end: all steps passed"
