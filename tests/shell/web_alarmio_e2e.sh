# The alarm input page of the device web configuration end to end against devsim, under openbox: the
# device table's Setting dialog, then through the menu: output 1 and the recording of channel 2 ticked in
# the first input's linkage with the real pointer and saved reach that input's output byte and the bit of
# its record mask; the other input goes back as stored. A PageShot of the form, checked: not blank, every
# text readable. Driven with xdotool; widget dumps from the probe.
#   web_alarmio_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_alarmio
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
inputs=2
device_password='AlarmIO-e2e-Pw5'

declare -A first_field=([alarm_io]=AlarmIO_IoAlarmSet)

# seed NAME: the alarm inputs in $dir/NAME/store.json, nothing driven and nothing recorded, so each tick
# stands alone.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 518 --channels $inputs --fill zero
}

web_client web_alarmio
# A recorder whose user has every right, with two alarm inputs and four alarm outputs; every channel online
# with the three streams.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 168=02 --devinfo 169=04)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:7:0"); done
one_device alarmio "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view alarmio

echo "$(date +%T) ${SECONDS}s: 2. The alarm input form shows four outputs and two channels"
open_form alarm_io || fail "no alarm input form"
take_dump || fail "no widget dump"
element_shown AlarmIO_AlarmOutManager_3 || fail "no row for output 4"
! center AlarmIO_AlarmOutManager_4 >/dev/null || fail "a row for output 5 of a device with four"
! center AlarmIO_RecordBox_2 >/dev/null || fail "a box for channel 3 of a device with two"

echo "$(date +%T) ${SECONDS}s: 3. Output 1 and channel 2 ticked reach the input's element"
other_before=$(element_hex alarmio 518 1)
click_element AlarmIO_AlarmOutManager_0 || fail "no box for output 1"
click_element AlarmIO_RecordBox_1 || fail "no box for channel 2"
click_element AlarmIO_save || fail "no save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message"
[ "$(stored alarmio 518 0 AlarmOutManager)" = "[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]" ] ||
    fail "the outputs hold $(stored alarmio 518 0 AlarmOutManager)"
[ "$(stored alarmio 518 0 RecordChannel)" = 2 ] || fail "the record mask holds $(stored alarmio 518 0 RecordChannel), not 2"
[ "$(stored alarmio 518 0 Record)" = 0 ] || fail "the record switch changed"
[ "$(element_hex alarmio 518 1)" = "$other_before" ] || fail "input 2 changed"
shot alarmio_alarm_io

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web alarm input page end to end: all steps passed"
