# The PTZ pages of the device web configuration end to end against devsim, under openbox: the device
# table's Setting dialog, then through the menu: on the PTZ page the operator picks the first channel's
# protocol, types its address, turns its cruise on and builds a tour of three points, and both saves reach
# that channel's element; a second channel cruising at the same address is refused with both channels
# named and nothing changes on the device. A PageShot of the PTZ form and of the PTZ schedule, checked: not
# blank, every text readable. Driven with xdotool; widget dumps from the probe.
#   web_ptz_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_ptz
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Ptz-e2e-Pw9'

declare -A first_field=([chn_yt]=PtzLine_Protocol [ptz_schedule]=PtzPlan_cell_0_0)

# seed NAME: the PTZ line and schedule in $dir/NAME/store.json, every byte its own; on the first channel
# PELCO-D, address 1, cruise off and its first tour empty; the second channel not cruising.
seed() {
    local s="$dir/$1/store.json" key
    local none="[$(printf '0,%.0s' $(seq 31))0]"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 510 --channels $channels && python3 "$paramstore" seed "$s" 868 --channels $channels &&
        python3 "$paramstore" set "$s" 510 0 Protocol 0 && python3 "$paramstore" set "$s" 510 0 Number 1 &&
        python3 "$paramstore" set "$s" 510 0 EnablePtzCruise 0 && python3 "$paramstore" set "$s" 510 1 EnablePtzCruise 0 &&
        python3 "$paramstore" set "$s" 510 1 Number 2 || return 1
    for key in preset speed delay reservel; do
        python3 "$paramstore" set "$s" 510 0 "Tour0.$key" "$none" || return 1
    done
}
# first_points KEY: the first three values of KEY in the first tour of channel 1, as "a b c".
first_points() {
    stored ptz 510 0 "Tour0.$1" | python3 -c 'import json, sys; print(*json.load(sys.stdin)[:4])'
}
tours_ready() { take_dump && enabled PtzLine_addPoint; }
# tour_shows PRESET: the shown tour's first point has that preset.
tour_shows() { take_dump && [ "$(element_value PtzLine_point_0_preset 2>/dev/null)" = "$1" ]; }

web_client web_ptz
# A recorder whose user has every right, two analogue channels, each online with its streams and a PTZ line
# (ability 10).
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 245=02)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x407:0"); done
one_device ptz "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view ptz

echo "$(date +%T) ${SECONDS}s: 2. A tour of three points reaches the first channel's first tour"
open_form chn_yt || fail "no PTZ form"
within 30 tours_ready || fail "the tours did not arrive"
page_says "$(lg IDS_PTZ_NO_POINTS)" || fail "the empty tour shows no note"
for n in 0 1 2; do click_element PtzLine_addPoint || fail "no add button"; done
presets=(12 7 30)
for n in 0 1 2; do
    type_element "PtzLine_point_${n}_preset" "${presets[$n]}" || fail "point $((n + 1))'s preset could not be typed"
done
type_element PtzLine_point_1_delay 25 || fail "point 2's dwell time could not be typed"
other_before=$(element_hex ptz 510 1)
click_element PtzLine_saveTour || fail "no tour save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the tour"
[ "$(first_points preset)" = "12 7 30 0" ] || fail "the tour's presets are $(first_points preset)"
[ "$(first_points speed)" = "5 5 5 0" ] || fail "the tour's speeds are $(first_points speed)"
[ "$(first_points delay)" = "10 25 10 0" ] || fail "the tour's dwell times are $(first_points delay)"
[ "$(element_hex ptz 510 1)" = "$other_before" ] || fail "the tour's save changed channel 2"

echo "$(date +%T) ${SECONDS}s: 3. Protocol, address and cruise reach the first channel"
choose PtzLine_Protocol 1 || fail "PELCO-P could not be picked"
type_element PtzLine_Number 3 || fail "the address could not be typed"
click_element PtzLine_EnablePtzCruise || fail "no cruise switch"
click_element PtzLine_save || fail "no save button on the PTZ form"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the line settings"
for kv in Protocol=1 Number=3 EnablePtzCruise=1; do
    [ "$(stored ptz 510 0 "${kv%=*}")" = "${kv#*=}" ] || fail "the store holds ${kv%=*} $(stored ptz 510 0 "${kv%=*}")"
done
[ "$(first_points preset)" = "12 7 30 0" ] || fail "the line save changed the tour: $(first_points preset)"
shot ptz_chn_yt

echo "$(date +%T) ${SECONDS}s: 4. A second channel cruising at the same address is refused, both named"
choose PtzLine_channel 1 || fail "channel 2 could not be picked"
# Its seeded tours fill the list past the screen: their first preset tells they arrived.
first_preset=$(stored ptz 510 1 Tour0.preset | python3 -c 'import json, sys; print(json.load(sys.stdin)[0])')
within 30 tour_shows "$first_preset" || fail "channel 2's tours did not arrive"
type_element PtzLine_Number 3 || fail "channel 2's address could not be typed"
click_element PtzLine_EnablePtzCruise || fail "no cruise switch on channel 2"
both_before="$(element_hex ptz 510 0) $(element_hex ptz 510 1)"
click_element PtzLine_save || fail "no save button on the PTZ form"
channel=$(lg IDS_CHANNEL)
says_and_closes "$channel 1, $channel 2 $(lg IDS_CRUISE_VALUE)" || fail "no message naming the two channels"
[ "$(element_hex ptz 510 0) $(element_hex ptz 510 1)" = "$both_before" ] || fail "the refused save changed the device"

echo "$(date +%T) ${SECONDS}s: 5. The PTZ schedule shows its task grid"
open_form ptz_schedule || fail "no PTZ schedule form"
shot ptz_schedule

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web PTZ pages end to end: all steps passed"
