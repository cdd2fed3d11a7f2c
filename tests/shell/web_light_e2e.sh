# The deterrence light and sound detection pages of the device web configuration end to end against devsim,
# under openbox: the device table's Setting dialog, then through the menu: two half hours ticked on the
# light's schedule with the real pointer, the first and the last of a day, reach bit 0 of their slots; the
# light's switch and the sound page's rise alarm, clicked and saved, reach the shown channel's element. A
# PageShot of every form, checked: not blank, every text readable. Driven with xdotool; widget dumps from
# the probe.
#   web_light_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_light
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Light-e2e-Pw7'

declare -A first_field=([flood_light_schedule]=FloodPlan_cell_0_0 [flood_light]=FloodLight_FloodLightSwitch
    [sound_detection]=SoundAlarm_AudioAlarmSwitch)

# seed NAME: the light and sound pages in $dir/NAME/store.json; the light's block empty but for its grid
# size, so each tick stands alone; the sound page every byte its own with its rise alarm off.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 838 --channels $channels --fill zero &&
        python3 "$paramstore" set "$s" 838 0 MbRow 18 && python3 "$paramstore" set "$s" 838 0 MbCol 22 &&
        python3 "$paramstore" seed "$s" 861 --channels $channels &&
        python3 "$paramstore" set "$s" 861 0 RiseSwitch 0
}

# save_switch PREFIX KEY NUMBER: a switch of the open form, off on channel 1, clicked and saved, is on in the
# channel's stored element.
save_switch() {
    take_dump && [ "$(field "$1_$2" checked)" = false ] || fail "$2 shows $(field "$1_$2" checked)"
    click_element "$1_$2" || fail "no $2 switch"
    click_element "$1_save" || fail "no save button on the $1 form"
    says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for $2"
    [ "$(stored light "$3" 0 "$2")" = 1 ] || fail "the store holds $2 $(stored light "$3" 0 "$2")"
}

web_client web_light
# A recorder whose user has every right, with the smart pages (PageControl bit 3), the deterrence light
# (PageControl2 bit 27) and sound detection (ControlBit bit 15); every channel online with the three streams
# and the light (ability 26) and sound (31) abilities; two alarm outputs.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 416=08000000 --devinfo 432=00000008
    --devinfo 464=00800000 --devinfo 169=02)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x84000000:0"); done
one_device light "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view light

echo "$(date +%T) ${SECONDS}s: 2. Ticks on the light's schedule reach bit 0 of their slots"
open_form flood_light_schedule || fail "no light schedule form"
other_before=$(element_hex light 838 1)
# Day 3 (Tuesday): the first and the last half hour.
for slot in 0 47; do
    click_element "FloodPlan_cell_2_$slot" || fail "no cell for slot $slot"
done
click_element FloodPlan_save || fail "no save button on the schedule"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the schedule"
[ "$(day_masks light 838 0 Flood 2)" = "1 32768" ] ||
    fail "day 3 of channel 1 holds the masks $(day_masks light 838 0 Flood 2), not 1 32768"
for day in 0 1 3 4 5 6; do
    [ "$(day_masks light 838 0 Flood $day)" = "0 0" ] ||
        fail "day $((day + 1)) got slots: $(day_masks light 838 0 Flood $day)"
done
[ "$(element_hex light 838 1)" = "$other_before" ] || fail "channel 2's light changed"
shot light_flood_light_schedule

echo "$(date +%T) ${SECONDS}s: 3. The light's switch reaches the store, the schedule stays"
open_form flood_light || fail "no light form"
save_switch FloodLight FloodLightSwitch 838
[ "$(day_masks light 838 0 Flood 2)" = "1 32768" ] ||
    fail "the light's save changed the schedule: $(day_masks light 838 0 Flood 2)"
shot light_flood_light

echo "$(date +%T) ${SECONDS}s: 4. The sound page saves its rise alarm"
open_form sound_detection || fail "no sound detection form"
save_switch SoundAlarm RiseSwitch 861
shot light_sound_detection

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web light and sound pages end to end: all steps passed"
