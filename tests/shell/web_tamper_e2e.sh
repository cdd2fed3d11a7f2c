# The exception and video tamper pages of the device web configuration end to end against devsim, under
# openbox: the device table's Setting dialog, then through the menu: on the exception page the operator
# picks video loss by name and changes what it sets off, which reaches the device's video loss entry (the
# third of its table, listed third) while disk full (the first listed, the third entry) keeps its bytes; the
# tamper page's record delay, picked in its list and saved, reaches its byte with the rest of the block
# kept. A PageShot of both forms, checked: not blank, every text readable. Driven with xdotool; widget
# dumps from the probe.
#   web_tamper_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_tamper
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Tamper-e2e-Pw8'

declare -A first_field=([alarm_yc]=Exception_Enable [alarm_block]=Tamper_EnableBlock)

# seed NAME: the exception table and the tamper block in $dir/NAME/store.json, every byte its own; no
# exception sends e-mail, the tamper delay is 30 s.
seed() {
    local s="$dir/$1/store.json" e
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 517 --channels 6 && python3 "$paramstore" seed "$s" 582 || return 1
    for e in 0 1 2 3 4 5; do python3 "$paramstore" set "$s" 517 $e SendEmail 0 || return 1; done
    python3 "$paramstore" set "$s" 582 main RecordDelayTime 0
}
web_client web_tamper
# A recorder whose user has every right and four alarm outputs; every channel online with its streams.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 169=04)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:7:0"); done
one_device tamper "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view tamper

echo "$(date +%T) ${SECONDS}s: 2. Video loss, picked by name, sends e-mail; disk full keeps its entry"
open_form alarm_yc || fail "no exception form"
disk_full_before=$(element_hex tamper 517 2)
choose Exception_channel 2 || fail "video loss could not be picked"
[ "$(field Exception_SendEmail checked)" = false ] || fail "video loss shows e-mail $(field Exception_SendEmail checked)"
click_element Exception_SendEmail || fail "no e-mail switch"
click_element Exception_save || fail "no save button on the exception form"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the exceptions"
[ "$(stored tamper 517 0 SendEmail)" = 1 ] || fail "video loss holds e-mail $(stored tamper 517 0 SendEmail)"
[ "$(element_hex tamper 517 2)" = "$disk_full_before" ] || fail "disk full's entry changed"
for e in 1 3 4 5; do
    [ "$(stored tamper 517 $e SendEmail)" = 0 ] || fail "entry $e got e-mail"
done
shot tamper_alarm_yc

echo "$(date +%T) ${SECONDS}s: 3. The tamper delay picked and saved reaches its byte"
open_form alarm_block || fail "no tamper form"
block_before=$(element_hex tamper 582 main)
choose Tamper_RecordDelayTime 3 || fail "the 5 min delay could not be picked"
click_element Tamper_save || fail "no save button on the tamper form"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the tamper page"
[ "$(stored tamper 582 main RecordDelayTime)" = 3 ] || fail "the delay holds $(stored tamper 582 main RecordDelayTime)"
block_after=$(element_hex tamper 582 main)
[ "${block_after:0:32}${block_after:34}" = "${block_before:0:32}${block_before:34}" ] ||
    fail "the save changed more of the block than its delay: $block_before -> $block_after"
shot tamper_alarm_block

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web exception and tamper pages end to end: all steps passed"
