# The analytics schedule and overview pages of the device web configuration end to end against devsim,
# under openbox: the device table's Setting dialog, then through the menu: a half hour ticked on the record
# schedule and one on the analytics schedule, each saved with the real pointer, reach their own bits of the
# record schedule block and keep the other page's; the overview shows the channels' counts and exports them
# into a workbook that openpyxl reads back with the rows the page shows. A PageShot of every form, checked:
# not blank, every text readable. Driven with xdotool; widget dumps from the probe.
#   web_intel_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_intel
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Intel-e2e-Pw7'
# openpyxl is Debian's (python3-openpyxl): the system's interpreter.
system_python=/usr/bin/python3

declare -A first_field=([record_jh]=RecPlan_cell_0_0 [Intelligent_jh]=IntelPlan_cell_0_0
    [sysinf_smart]=SmartInfo_InCountDisplay_0)

# seed NAME: the record schedule block empty, so each tick stands alone; the overview every byte its own.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 520 --channels $channels --fill zero &&
        python3 "$paramstore" seed "$s" 708 --channels $channels
}
# day_masks CHANNEL KIND DAY: "LO HI" of one day of a kind of the stored record schedule block.
day_masks() {
    stored intel 520 "$1" "$2" | python3 -c 'import json, sys
d = json.load(sys.stdin)[int(sys.argv[1])]
print(*d.values())' "$3"
}

web_client web_intel
# A recorder whose user has every right, with the smart pages and the counting pages (PageControl bits 3
# and 5); every channel online with the analytics ability (16), its status marking the counting page
# (the per-channel page bits of the status report, bit 5).
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 416=28000000)
status=$(python3 -c 'import sys; b = bytearray(2220); b[768:768 + int(sys.argv[1])] = b"\x20" * int(sys.argv[1]); print(b.hex())' $channels)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x10000:0"); done
one_device intel "${login_bits[@]}" --status-answer "610=$status"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view intel

echo "$(date +%T) ${SECONDS}s: 2. A tick on the record schedule reaches its normal-record bit"
open_form record_jh || fail "no record schedule form"
click_element RecPlan_cell_2_0 || fail "no cell for the first half hour"
click_element RecPlan_save || fail "no save button on the record schedule"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the record schedule"
[ "$(day_masks 0 Normal 2)" = "1 0" ] || fail "the normal record of day 3 holds $(day_masks 0 Normal 2)"
shot intel_record_jh

echo "$(date +%T) ${SECONDS}s: 3. A tick on the analytics schedule reaches its bit; the record tick stays"
open_form Intelligent_jh || fail "no analytics schedule form"
click_element IntelPlan_cell_2_47 || fail "no cell for the last half hour"
click_element IntelPlan_save || fail "no save button on the analytics schedule"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the analytics schedule"
[ "$(day_masks 0 Intelligent 2)" = "0 32768" ] || fail "the analytics of day 3 hold $(day_masks 0 Intelligent 2)"
[ "$(day_masks 0 Normal 2)" = "1 0" ] || fail "the analytics save changed the record schedule: $(day_masks 0 Normal 2)"
shot intel_Intelligent_jh

echo "$(date +%T) ${SECONDS}s: 4. Another record tick keeps the analytics tick"
open_form record_jh || fail "no record schedule form"
click_element RecPlan_cell_4_1 || fail "no cell for the second half hour"
click_element RecPlan_save || fail "no save button on the record schedule"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the record schedule"
[ "$(day_masks 0 Normal 4)" = "2 0" ] || fail "the normal record of day 5 holds $(day_masks 0 Normal 4)"
[ "$(day_masks 0 Intelligent 2)" = "0 32768" ] ||
    fail "the record save changed the analytics schedule: $(day_masks 0 Intelligent 2)"

echo "$(date +%T) ${SECONDS}s: 5. The overview shows the counts and exports them"
open_form sysinf_smart || fail "no overview page"
for ch in $(seq 0 $((channels - 1))); do
    want=$(stored intel 708 "$ch" InCountDisplay)
    take_dump && [ "$(field "SmartInfo_InCountDisplay_$ch" text)" = "\"$want\"" ] ||
        fail "channel $((ch + 1)) shows $(field "SmartInfo_InCountDisplay_$ch" text) counted in, not $want"
done
shot intel_sysinf_smart
mkdir -p "$dir/files"
browse SmartExport_exportPath "$dir/files" || fail "the export folder was not picked"
click_element SmartExport_export || fail "no export button on the overview"
says_and_closes "$(lg IDS_EXPORT_SUCCESS)" || fail "no export message for the overview"
book=$(ls "$dir"/files/smart_*.xlsx 2>/dev/null | head -1)
[ -n "$book" ] || fail "no workbook in the export folder"
# page_rows: "LABEL|COUNT" of each row of the counts table, in order.
page_rows() {
    take_dump && python3 -c 'import json, sys
ws = {w.get("objectName"): w for w in map(json.loads, open(sys.argv[1]))}
i = 0
while "SmartExport_of_%d" % i in ws:
    print(ws["SmartExport_of_%d" % i].get("text", "") + "|" + ws["SmartExport_num_%d" % i].get("text", ""))
    i += 1' "$dump"
}
page_rows >"$dir/page.rows"
[ "$(wc -l <"$dir/page.rows")" = $((2 * channels)) ] || fail "the counts table shows $(cat "$dir/page.rows")"
"$system_python" -c 'import openpyxl, sys
for r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):
    print("%s|%s" % r)' "$book" >"$dir/book.rows" || fail "openpyxl could not read $book"
diff "$dir/page.rows" "$dir/book.rows" >&2 || fail "the workbook's rows are not the page's"

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web analytics pages end to end: all steps passed"
