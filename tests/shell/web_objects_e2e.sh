# The object left or taken page of the device web configuration end to end against devsim, under openbox:
# the device table's Setting dialog, then through the menu to the page; the first rule's rectangle dragged
# over the live picture with the real pointer and saved reaches the rule's four corners and switches the
# rule on in the store. A PageShot of the form, checked: not blank, every text readable. Driven with
# xdotool; widget dumps from the probe.
#   web_objects_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_objects
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Objects-e2e-Pw7'

declare -A first_field=([GoodsLost_Legacy]=ObjectRule_ChnSwitch)

# seed NAME: the object page in $dir/NAME/store.json, all zeros: no rule drawn and none switched on.
seed() {
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$dir/$1/store.json" 568 --channels $channels --fill zero
}

web_client web_objects
# A recorder whose user has every right, with the smart pages (PageControl bit 3); every channel online
# with the three streams and the analytics ability (16), and the object analytics (bit 2 of each channel's
# byte in the whole-status report).
status=$(python3 -c 'b = bytearray(2220); b[768:770] = b"\x04\x04"; print(b.hex())')
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 416=08000000 --status-answer "610=$status")
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x10007:0"); done
one_device objects "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view objects

echo "$(date +%T) ${SECONDS}s: 2. The object page opens through the menu"
open_form GoodsLost_Legacy || fail "no object form"
shot objects_GoodsLost_Legacy

echo "$(date +%T) ${SECONDS}s: 3. The first rule dragged over the picture and saved reaches the store"
take_dump && read -r vx vy vw vh < <(box drawFrame) || fail "no overlay on the object page"
# From a quarter to three quarters of the picture: (176, 144) to (528, 432) of the 704 x 576 frame.
drag $((vx + vw / 4)) $((vy + vh / 4)) $((vx + vw * 3 / 4)) $((vy + vh * 3 / 4))
within 10 eval 'take_dump && [ "$(field ObjectRule_RuleOn checked)" = true ]' ||
    fail "the drawn rule shows $(field ObjectRule_RuleOn checked), not switched on"
click_element ObjectRule_save || fail "no save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the object page"
corners=$(for m in x1 y1 x2 y2; do stored objects 568 0 "RuleRect.$m"; done)
python3 - "$corners" <<'PY' || fail "the stored rule corners: $corners"
import json, sys
corners = [json.loads(line) for line in sys.argv[1].split()]
want = [176, 144, 528, 432]
first = [c[0] for c in corners]
sys.exit(len(corners) != 4 or any(abs(f - w) > 8 for f, w in zip(first, want)) or any(any(c[1:]) for c in corners))
PY
[ "$(stored objects 568 0 RuleRectEnable)" = "[1,0,0,0,0,0,0,0]" ] ||
    fail "the rule switches hold $(stored objects 568 0 RuleRectEnable)"
[ "$(stored objects 568 1 RuleRect.x2)" = "[$(printf '0,%.0s' $(seq 31))0]" ] || fail "channel 2's rules changed"
shot objects_GoodsLost_Legacy_saved

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web object page end to end: all steps passed"
