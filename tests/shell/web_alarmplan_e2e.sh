# The PTZ linkage, alarm schedule and mail schedule pages of the device web configuration end to end against
# devsim, under openbox: the device table's Setting dialog, then through the menu: on the PTZ linkage page
# the operator points channel 1's first link at PTZ channel 2 and picks one of the two presets the device
# reports for it, which reaches the channel's record while the device's preset table stays; on the alarm
# schedule a half hour ticked for the alarm kind and the next for the motion kind reach their own bits; on
# the mail page's schedule a motion half hour reaches the channel and a device-event half hour the device's
# one schedule. A PageShot of each form, checked: not blank, every text readable. Driven with xdotool;
# widget dumps from the probe.
#   web_alarmplan_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_alarmplan
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Plan-e2e-Pw9'

declare -A first_field=([alarm_ptz]=AlarmPtz_ChnSwitch [Alarm_schedule]=AlarmPlan_cell_0_0
    [email_jh]=EmailServer_EmailSwitch)

# seed NAME: the three schedules' and the linkage's blocks empty in $dir/NAME/store.json, so each tick and
# pick stands alone; the device reports presets 2 and 4 on channel 2 (row 1) and preset 8 on channel 1; the
# mail settings every byte their own.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 814 --channels $channels --fill zero &&
        python3 "$paramstore" get "$s" 814 main NoChData |
        jq -c '.[1][1] = 1 | .[1][3] = 1 | .[0][7] = 1' >"$dir/$1/presets.json" &&
        python3 "$paramstore" set "$s" 814 main NoChData "@$dir/$1/presets.json" &&
        python3 "$paramstore" seed "$s" 716 --channels $channels --fill zero &&
        python3 "$paramstore" seed "$s" 514 --channels $channels &&
        python3 "$paramstore" seed "$s" 578 --channels $channels --fill zero
}
# day_mask NUMBER CHANNEL KEY DAY MASK: one day's mask (MASK: its Lo or Hi key) of a stored week schedule.
day_mask() { stored plan "$1" "$2" "$3" | jq ".[$4].$5"; }
save_form() {
    click_element "$1_save" || fail "no save button on the $1 form"
    says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message on the $1 form"
}

web_client web_alarmplan
# A recorder whose user has every right, with the PTZ linkage page (PageControl2 bit 11) and the alarm
# schedule (bit 15 of the control bit array); every channel online with its streams.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 432=00080000 --devinfo 552=00800000)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:7:0"); done
one_device plan "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view plan

echo "$(date +%T) ${SECONDS}s: 2. A link of channel 1 moves PTZ channel 2 to one of its presets"
open_form alarm_ptz || fail "no PTZ linkage form"
table_before=$(stored plan 814 main NoChData | md5sum)
choose AlarmPtz_AlarmLinkagePtzChn_0 1 1 || fail "PTZ channel 2 could not be picked"
# No preset, preset 2, preset 4: the presets the device reports for channel 2.
choose AlarmPtz_LinkagePtzPointIndex_0 2 4 || fail "preset 4 could not be picked"
click_element AlarmPtz_AlarmLinkPtzEnable_0 || fail "no switch for link 1"
save_form AlarmPtz
for key in AlarmLinkagePtzChn:1 LinkagePtzPointIndex:4 AlarmLinkPtzEnable:1; do
    got=$(stored plan 814 0 "${key%%:*}" | jq -c '.[0:2]')
    [ "$got" = "[${key#*:},0]" ] || fail "${key%%:*} of channel 1 holds $got"
done
[ "$(stored plan 814 1 LinkagePtzPointIndex | jq add)" = 0 ] || fail "channel 2's record changed"
[ "$(stored plan 814 main NoChData | md5sum)" = "$table_before" ] || fail "the preset table changed"
shot alarmplan_alarm_ptz

echo "$(date +%T) ${SECONDS}s: 3. The alarm and motion kinds of the alarm schedule keep to their bits"
open_form Alarm_schedule || fail "no alarm schedule form"
click_element AlarmPlan_cell_0_10 || fail "no cell for slot 10"
choose AlarmPlan_kind 1 Alarm2 || fail "the motion kind could not be picked"
click_element AlarmPlan_cell_0_11 || fail "no cell for slot 11"
save_form AlarmPlan
[ "$(day_mask 716 0 Alarm1 0 AlarmLo)" = 1024 ] || fail "the alarm kind holds $(day_mask 716 0 Alarm1 0 AlarmLo)"
[ "$(day_mask 716 0 Alarm2 0 AlarmLo)" = 2048 ] || fail "the motion kind holds $(day_mask 716 0 Alarm2 0 AlarmLo)"
for kind in 3 4 5 6 7 8; do
    [ "$(day_mask 716 0 Alarm$kind 0 AlarmLo)" = 0 ] || fail "kind $kind got slots"
done
shot alarmplan_alarm_schedule

echo "$(date +%T) ${SECONDS}s: 4. The mail schedule: a motion half hour and a device event"
open_form email_jh || fail "no mail form"
within 30 element_shown EmailPlan_cell_0_0 || fail "no mail schedule"
dismiss_popup || fail "the schedule's read message did not close"
click_element EmailPlan_cell_2_4 || fail "no cell for day 3 slot 4"
choose EmailPlan_kind 4 Event || fail "the device events could not be picked"
click_element EmailPlan_cell_6_47 || fail "no cell for day 7 slot 47"
save_form EmailPlan
[ "$(day_mask 578 0 Motion 2 MotionLo)" = 16 ] || fail "channel 1's motion holds $(day_mask 578 0 Motion 2 MotionLo)"
[ "$(day_mask 578 1 Motion 2 MotionLo)" = 0 ] || fail "channel 2's motion changed"
[ "$(day_mask 578 main Event 6 EventHi)" = 32768 ] ||
    fail "the device events hold $(day_mask 578 main Event 6 EventHi) on day 7"
shot alarmplan_email_jh

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web PTZ linkage, alarm and mail schedule pages end to end: all steps passed"
