# The snapshot and focus pages of the device web configuration end to end against devsim, under openbox:
# the device table's Setting dialog, then through the menu: half hours ticked on the capture schedule with
# the real pointer, the last of the day among them, reach the slots of the channel's schedule block; the
# focus form's day/night switch, clicked and saved, reaches the shown channel's element alone, sent as one
# element. A PageShot of every form, checked: not blank, every text readable. Driven with xdotool; widget
# dumps from the probe.
#   web_capture_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_capture
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Capture-e2e-Pw5'

declare -A first_field=([Capture_Set]=CaptureSet_ChnEnable [Capture_Jh]=CaptureJh_cell_0_0 [Af_controls]=AfCtrl_AFMode)

# seed NAME: the capture settings and focus pages in $dir/NAME/store.json, every byte its own; an empty
# capture schedule, so each tick stands alone.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 598 --channels $channels && python3 "$paramstore" seed "$s" 714 --channels $channels &&
        python3 "$paramstore" seed "$s" 599 --channels $channels --fill zero &&
        python3 "$paramstore" set "$s" 714 0 TDNAFSwitch 0
}
# sets_of NUMBER: the payloads of the parameter sets of NUMBER in devsim's request log, one a line, in the
# store's lower-case hex.
sets_of() { awk -v n="$1" '$1 == 216 && $2 == n { print tolower($3) }' "$dir/capture/requests.log"; }

web_client web_capture
# A recorder whose user has every right, with the capture pages (PageControl bit 10) and a motorised lens
# (a focus range up to 1000); every channel online with the three streams.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 416=00040000 --devinfo 448=e8030000)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:7:0"); done
one_device capture "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view capture

echo "$(date +%T) ${SECONDS}s: 2. The capture settings show the stored values"
open_form Capture_Set || fail "no capture settings form"
take_dump || fail "no widget dump"
[ "$(stored capture 598 0 FileName)" = "$(element_value CaptureSet_FileName)" ] ||
    fail "the file name shows '$(element_value CaptureSet_FileName)', the store holds '$(stored capture 598 0 FileName)'"
shot capture_Capture_Set

echo "$(date +%T) ${SECONDS}s: 3. Ticks on the capture schedule reach their slots"
open_form Capture_Jh || fail "no capture schedule form"
other_before=$(element_hex capture 599 1)
# Day 3 (Tuesday): the first half hour, the last before noon and the last of the day.
for slot in 0 23 47; do
    click_element "CaptureJh_cell_2_$slot" || fail "no cell for slot $slot"
done
click_element CaptureJh_save || fail "no save button on the schedule"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the schedule"
[ "$(day_masks capture 599 0 Normal 2)" = "$(((1 << 0) | (1 << 23))) 32768" ] ||
    fail "day 3 of channel 1 holds the timed masks $(day_masks capture 599 0 Normal 2), not 8388609 32768"
for day in 0 1 3 4 5 6; do
    [ "$(day_masks capture 599 0 Normal $day)" = "0 0" ] ||
        fail "day $((day + 1)) got timed slots: $(day_masks capture 599 0 Normal $day)"
done
[ "$(day_masks capture 599 0 Motion 2)" = "0 0" ] || fail "the ticks reached the motion bit"
[ "$(element_hex capture 599 1)" = "$other_before" ] || fail "channel 2's schedule changed"
shot capture_Capture_Jh

echo "$(date +%T) ${SECONDS}s: 4. The focus form saves the shown channel alone"
open_form Af_controls || fail "no focus form"
other_before=$(element_hex capture 714 1)
sets_before=$(sets_of 714 | wc -l)
take_dump && [ "$(field AfCtrl_TDNAFSwitch checked)" = false ] || fail "the day/night switch shows $(field AfCtrl_TDNAFSwitch checked)"
click_element AfCtrl_TDNAFSwitch || fail "no day/night switch"
click_element AfCtrl_save || fail "no save button on the focus form"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the focus"
[ "$(stored capture 714 0 TDNAFSwitch)" = 1 ] || fail "the store holds the day/night switch $(stored capture 714 0 TDNAFSwitch)"
[ "$(element_hex capture 714 1)" = "$other_before" ] || fail "channel 2's focus changed"
new_sets=$(sets_of 714 | tail -n +$((sets_before + 1)))
[ "$(printf '%s\n' "$new_sets" | grep -c .)" = 1 ] || fail "the save sent $(printf '%s\n' "$new_sets" | grep -c .) sets of 714"
case "$new_sets" in
*"$(element_hex capture 714 0)"*) ;;
*) fail "the set does not carry channel 1's element: $new_sets" ;;
esac
case "$new_sets" in
*"${other_before:16}"*) fail "the set carries channel 2's element too: $new_sets" ;;
esac
shot capture_Af_controls

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web capture pages end to end: all steps passed"
