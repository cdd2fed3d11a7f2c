# The maintenance and system pages of the device web configuration end to end against devsim, under openbox:
# the device table's Setting dialog, then through the menu: the identity form shows the stored name and a
# typed new name reaches the store with the P2P identifier's bytes unchanged; the upgrade page picks a file
# in the client's file dialog (its path typed with xdotool) and upgrades with progress and the verdict's
# pop-up, the device's image equal to the file; the backup page exports into the file chosen in the save
# dialog (equal to devsim's export) and imports it back; the device log shows the entries `kxnet-cli log`
# prints and exports them into a workbook that openpyxl reads back with the same rows; factory defaults send
# the ticked group after the confirmation; the maintenance restart time reaches the store. A PageShot of
# every form, checked: not blank, every text readable. Driven with xdotool; widget dumps from the probe.
#   web_maint_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_maint
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=4
device_password='Maint-e2e-Pw7'
# openpyxl is Debian's (python3-openpyxl): the system's interpreter.
system_python=/usr/bin/python3

# The forms by their page id and the prefix of their elements' ids; the first four read the device when
# they open, the others are tool pages that read nothing.
declare -A prefix=([sysinf_base]=SysInfo [syspm_dst]=SysDst [auto_wh]=AutoMaintain [auto_upgrade]=AutoUpgrade
                   [syswh_mr]=SysDefault [syswh_cd]=SysBackup [syswh_sj]=SysUpgrade [Dev_log]=DevLog
                   [IPC_Parameter_Management]=IpcParam)
forms=(sysinf_base syspm_dst auto_wh auto_upgrade syswh_mr syswh_cd syswh_sj Dev_log IPC_Parameter_Management)
declare -A first_field=([sysinf_base]=SysInfo_DeviceName [syspm_dst]=SysDst_DSTSet_Year
                        [auto_wh]=AutoMaintain_automaintain [auto_upgrade]=AutoUpgrade_AutoUpgradeEnable)

# seed NAME: the system pages in $dir/NAME/store.json, every byte its own; the device named "Hall recorder",
# automatic maintenance on.
seed() {
    local number
    mkdir -p "$dir/$1"
    for number in 502 803 524 525 556; do
        python3 "$paramstore" seed "$dir/$1/store.json" "$number" --channels $channels || return 1
    done
    python3 "$paramstore" set "$dir/$1/store.json" 502 main DeviceName "Hall recorder" &&
        python3 "$paramstore" set "$dir/$1/store.json" 525 main automaintain 1
}
# form_filled PAGE: a fresh dump shows the form of PAGE: its first field holding the read's value, or, for
# a tool page, its first button.
form_filled() {
    take_dump || return 1
    if [ -n "${first_field[$1]-}" ]; then
        center "${first_field[$1]}" >/dev/null
    else
        py 'any(w["className"] == "WebElement" and w["objectName"].startswith(sys.argv[3] + "_") and
                w.get("text", "") != "" for w in ws)' "${prefix[$1]}"
    fi
}
# struct_bytes NAME NUMBER FROM TO: the hex of bytes [FROM, TO) of NUMBER's main structure in NAME's store.
struct_bytes() {
    python3 -c 'import json, sys
s = bytes.fromhex(json.load(open(sys.argv[1]))["params"][sys.argv[2]]["struct"])
print(s[int(sys.argv[3]):int(sys.argv[4])].hex())' "$dir/$1/store.json" "$2" "$3" "$4"
}
# confirm_yes PREFIX: the page's own confirmation answered with its OK button.
confirm_yes() { within 10 element_shown "$1_confirm_ok" && click_element "$1_confirm_ok"; }

web_client web_maint
# A recorder (the log page) whose user has every right, with automatic upgrades (RemoteFtpUpgradeSupport,
# byte 231 bit 6), the backup page (PageControl bit 8), the cameras' parameter files (ControlBitArray bit
# 12) and raw firmware images (ControlBitArray bit 40); every channel online.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 228=00000040 --devinfo 416=00010000
            --devinfo 552=00100000 --devinfo 556=00010000)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x00000007:0"); done
one_device maint "${login_bits[@]}" --upgrade-dump "$dir/maint/upgrade.dump"
mkdir -p "$dir/files"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view maint

echo "$(date +%T) ${SECONDS}s: 2. The identity form shows the stored name; a new one reaches the store"
open_form sysinf_base || fail "no identity form"
[ "$(element_value SysInfo_DeviceName)" = "Hall recorder" ] ||
    fail "the form shows the name $(element_value SysInfo_DeviceName)"
shot maint_sysinf_base
uid_before=$(struct_bytes maint 502 340 385)
type_element SysInfo_DeviceName "Lobby O'Brien" || fail "the name was not typed"
click_element SysInfo_save || fail "no save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the name"
renamed() { [ "$(stored maint 502 main DeviceName)" = "Lobby O'Brien" ]; }
within 30 renamed || fail "the store holds the name $(stored maint 502 main DeviceName)"
[ "$(struct_bytes maint 502 340 385)" = "$uid_before" ] || fail "the P2P identifier's bytes changed"

echo "$(date +%T) ${SECONDS}s: 3. The firmware file picked in the dialog upgrades the device"
head -c 400000 /dev/urandom >"$dir/files/firmware.sw"
open_form syswh_sj || fail "no upgrade page"
browse SysUpgrade_FilePath "$dir/files/firmware.sw" || fail "the firmware file was not picked"
click_element SysUpgrade_start || fail "no upgrade button"
confirm_yes SysUpgrade || fail "no confirmation of the upgrade"
within 120 page_says "$(lg IDS_REMOTEUPGRADE_OK)" || fail "no upgrade verdict"
take_dump && [ "$(shown_text SysUpgrade_percent)" = "100%" ] || fail "the progress shows $(shown_text SysUpgrade_percent)"
cmp "$dir/maint/upgrade.dump" "$dir/files/firmware.sw" || fail "the device's image differs from the file"
shot maint_syswh_sj
dismiss_popup || fail "the message box did not close"

echo "$(date +%T) ${SECONDS}s: 4. The configuration exported into the chosen file and imported back"
open_form syswh_cd || fail "no backup page"
browse SysBackup_exportPath "$dir/files" || fail "the export folder was not picked"
cp "$dir/maint/store.json" "$dir/store.exported"
click_element SysBackup_export || fail "no export button"
pick_in_dialog "$dir/files/recorder.cfg" || fail "no save dialog for the export"
says_and_closes "$(lg IDS_EXPORT_SUCCESS)" || fail "no export message"
cmp "$dir/files/recorder.cfg" "$dir/store.exported" || fail "the exported file is not devsim's export"
python3 "$paramstore" set "$dir/maint/store.json" 556 main AutoUpgradeEnable 7 || fail "the store was not changed"
browse SysBackup_importPath "$dir/files/recorder.cfg" || fail "the import file was not picked"
click_element SysBackup_import || fail "no import button"
confirm_yes SysBackup || fail "no confirmation of the import"
says_and_closes "$(lg IDS_IMPORT_SUCCESS)" || fail "no import message"
python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' \
    "$dir/maint/store.json" "$dir/files/recorder.cfg" || fail "the imported store differs from the file"
shot maint_syswh_cd

echo "$(date +%T) ${SECONDS}s: 5. The device log shows what kxnet-cli reads and exports it"
span_from="2000-01-01 00:00:00"
span_to="2099-12-31 23:59:59"
"$netcli" log --host 127.0.0.1 --port "$(cat "$dir/maint/port")" --user admin --password-file "$dir/maint/password" \
    --from "$span_from" --to "$span_to" >"$dir/cli.log" 2>&1 || fail "kxnet-cli log: $(cat "$dir/cli.log")"
open_form Dev_log || fail "no log page"
type_element DevLog_start "$span_from" || fail "the start was not typed"
type_element DevLog_end "$span_to" || fail "the end was not typed"
click_element DevLog_search || fail "no search button"
says_and_closes "$(lg IDS_SEARCH_SUCCESS)" || fail "no search message"
# page_rows: "TIME OPERATION" of each row the page shows, in order.
page_rows() {
    take_dump && python3 -c 'import json, sys
ws = {w.get("objectName"): w for w in map(json.loads, open(sys.argv[1]))}
i = 0
while "DevLog_time_%d" % i in ws:
    print(ws["DevLog_time_%d" % i].get("text", ""), ws["DevLog_oper_%d" % i].get("text", ""))
    i += 1' "$dump"
}
sed -nE 's/^entry (.{19}) main [0-9]+ operation ([0-9]+)$/\1 \2/p' "$dir/cli.log" >"$dir/cli.rows"
[ -s "$dir/cli.rows" ] || fail "kxnet-cli printed no entries: $(cat "$dir/cli.log")"
page_rows >"$dir/page.rows"
diff "$dir/cli.rows" "$dir/page.rows" >&2 || fail "the page's entries are not those of kxnet-cli log"
shot maint_Dev_log
browse DevLog_exportPath "$dir/files" || fail "the log's export folder was not picked"
click_element DevLog_export || fail "no export button on the log page"
says_and_closes "$(lg IDS_EXPORT_SUCCESS)" || fail "no export message for the log"
book=$(ls "$dir"/files/devlog_*.xlsx 2>/dev/null | head -1)
[ -n "$book" ] || fail "no workbook in the export folder"
"$system_python" -c 'import openpyxl, sys
for r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):
    print(r[0], r[1])' "$book" >"$dir/book.rows" || fail "openpyxl could not read $book"
diff "$dir/cli.rows" "$dir/book.rows" >&2 || fail "the workbook's rows are not the log's"

echo "$(date +%T) ${SECONDS}s: 6. Factory defaults send the ticked group after the confirmation"
open_form syswh_mr || fail "no defaults page"
click_element SysDefault_AlarmSet_flag || fail "no alarm group"
shot maint_syswh_mr
click_element SysDefault_restore || fail "no restore button"
confirm_yes SysDefault || fail "no confirmation of the defaults"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no message for the defaults"
# 216 with the 24-byte request: its size, the alarm flag alone, zeros.
grep -qi "^216 .*180000000000000100000000000000000000000000000000" "$dir/maint/requests.log" ||
    fail "the request log has no defaults request of the alarm group"

echo "$(date +%T) ${SECONDS}s: 7. The maintenance restart time reaches the store"
open_form auto_wh || fail "no maintenance form"
type_element AutoMaintain_time_0 4 || fail "the hour was not typed"
type_element AutoMaintain_time_1 15 || fail "the minute was not typed"
click_element AutoMaintain_save || fail "no save button on the maintenance form"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the maintenance"
restart_saved() { [ "$(stored maint 525 main time_0)" = 4 ] && [ "$(stored maint 525 main time_1)" = 15 ]; }
within 30 restart_saved || fail "the store holds $(stored maint 525 main time_0):$(stored maint 525 main time_1)"
shot maint_auto_wh

echo "$(date +%T) ${SECONDS}s: 8. PageShots of the other forms"
for form in syspm_dst auto_upgrade IPC_Parameter_Management; do
    open_form "$form" || fail "no form after a click on $form"
    shot "maint_$form"
done
close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web maintenance pages end to end: all steps passed"
