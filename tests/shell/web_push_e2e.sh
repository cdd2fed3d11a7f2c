# The report server and push pages of the device web configuration end to end against devsim, under openbox:
# the device table's Setting dialog, then through the menu: the report server form shows the stored server and
# a typed address reaches the store with the other bytes kept; the push form's disk alarm switch, clicked,
# reaches the store and the channel masks the form does not show stay. A PageShot of both forms, checked:
# not blank, every text readable. Driven with xdotool; widget dumps from the probe.
#   web_push_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_push
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Push-e2e-Pw7'

declare -A first_field=([report_server]=Report_ReportIpAddr1 [push_set]=Push_hddPush)

# seed NAME: the report server and push blocks in $dir/NAME/store.json, every byte its own; the first
# server's address known, disk alarms not pushed.
seed() {
    local number s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    for number in 810 728; do
        python3 "$paramstore" seed "$s" "$number" || return 1
    done
    set_key() { python3 "$paramstore" set "$s" "$@"; }
    set_key 810 main ReportIpAddr1 "reports.example.test" && set_key 810 main Port1 7070 &&
        set_key 728 main hddPush 0 && set_key 728 main motionAlarm "[3,0,0,0,0,0,0,5]"
}
save_form() {
    click_element "$1_save" || return 1
    says_and_closes "$(lg IDS_SAVE_SUCCESS)"
}

web_client web_push
# A recorder whose user has every right, on the web page tree of current devices.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 188=01000000)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:7:0"); done
one_device push "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view push

echo "$(date +%T) ${SECONDS}s: 2. The report server form saves a typed address"
open_form report_server || fail "no report server form"
[ "$(element_value Report_ReportIpAddr1)" = "reports.example.test" ] ||
    fail "the form shows the server '$(element_value Report_ReportIpAddr1)'"
[ "$(element_value Report_Port1)" = 7070 ] || fail "the form shows the port $(element_value Report_Port1)"
shot push_report_server
period_before=$(stored push 810 main ReportPeriod)
type_element Report_ReportIpAddr1 "203.0.113.9" || fail "the address was not typed"
xdotool key Tab
save_form Report || fail "no save message for the report server"
addressed() { [ "$(stored push 810 main ReportIpAddr1)" = "203.0.113.9" ]; }
within 30 addressed || fail "the store holds the server '$(stored push 810 main ReportIpAddr1)'"
[ "$(stored push 810 main ReportPeriod)" = "$period_before" ] || fail "the report period changed"

echo "$(date +%T) ${SECONDS}s: 3. The push form's disk alarm switch reaches the store; the masks stay"
open_form push_set || fail "no push form"
shot push_push_set
click_element Push_hddPush || fail "no disk alarm switch"
save_form Push || fail "no save message for the push form"
switched() { [ "$(stored push 728 main hddPush)" = 1 ]; }
within 30 switched || fail "the store holds the disk switch $(stored push 728 main hddPush)"
[ "$(stored push 728 main motionAlarm)" = "[3,0,0,0,0,0,0,5]" ] ||
    fail "the motion mask became $(stored push 728 main motionAlarm)"

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web report server and push pages end to end: all steps passed"
