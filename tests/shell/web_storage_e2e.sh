# The disk and cloud pages of the device web configuration end to end against devsim, under openbox: the
# device table's Setting dialog, then through the menu: the disk page shows each disk's size and free space
# as devsim's store holds them; a disk ticked and formatted after the page's question reaches the device as
# its one-shot request naming that disk alone; the eSATA switch clicked and saved reaches the store and the
# disks stay; the cloud upload page's folder typed and saved reaches the store while the stored access key
# stays and never shows. A PageShot of every form, checked: not blank, every text readable. Driven with
# xdotool; widget dumps from the probe.
#   web_storage_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
source_root=$5
output=$6
e2e_name=web_storage
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Storage-e2e-Pw5'
stored_key='AKIA-e2e-stored-key'

declare -A first_field=([sysinf_hdd]=Hdd_total_0 [NormalClo_Sto]=CloSto_DriveName)

# seed NAME: two disks of known sizes, the cloud upload page with a stored access key, and the device's
# answer to a disk format.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 503 --channels 2 && python3 "$paramstore" seed "$s" 563 || return 1
    set_key() { python3 "$paramstore" set "$s" "$@"; }
    set_key 503 0 HddNo 0 && set_key 503 1 HddNo 1 &&
        set_key 503 0 HddTotalSize 2147483648 && set_key 503 0 HddFreeSize 1073741824 &&
        set_key 503 1 HddTotalSize 976762584 && set_key 503 1 HddFreeSize 0 &&
        set_key 503 main ESataRecEnable 0 && set_key 563 main key_0 "$stored_key" || return 1
    python3 - "$s" <<'PY'
import json, sys
store = json.load(open(sys.argv[1]))
store.setdefault("pages", {})["HDD_FormatHdd"] = {"result": "success"}
json.dump(store, open(sys.argv[1], "w"))
PY
}
# gigabytes NUMBER DISK KEY: how the page shows that size of the store (1024 times smaller, then as GB).
gigabytes() { python3 -c 'import sys; print("%.2f GB" % ((int(sys.argv[1]) >> 10 & 0xFFFFFFFF) / 1024))' "$(stored disks 503 "$1" "$2")"; }
# formats_asked: the disk masks of the format requests devsim received, one a line.
formats_asked() {
    python3 - "$dir/disks/requests.log" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) < 3 or parts[0] != "429" or parts[2] == "-":
        continue
    payload = bytes.fromhex(parts[2])
    start = payload.find(b"{")
    try:
        request = json.loads(payload[start:].decode("utf-8", "replace"))
    except ValueError:
        continue
    if request.get("msgType") == "HDD_FormatHdd":
        print(request.get("data", {}).get("HddBitmap"))
PY
}

web_client web_storage
# A recorder whose user has every right, with cloud storage of the upload kind (login word 228: bit 15 and
# kind 3 in bits 17-20).
one_device disks --kind nvr --devinfo 120=FFFFFFFF --devinfo 228=00800600

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view disks

echo "$(date +%T) ${SECONDS}s: 2. The disk page shows the sizes the device holds"
open_form sysinf_hdd || fail "no disk form"
take_dump || fail "no widget dump"
for disk in 0 1; do
    for column in total:HddTotalSize free:HddFreeSize; do
        want=$(gigabytes $disk "${column#*:}")
        got=$(shown_text "Hdd_${column%%:*}_$disk")
        [ "$got" = "$want" ] || fail "disk $((disk + 1)) ${column#*:} shows '$got', the store holds '$want'"
    done
done
shot storage_sysinf_hdd

echo "$(date +%T) ${SECONDS}s: 3. The second disk ticked and formatted after the question"
click_element Hdd_pick_1 || fail "no tick box for disk 2"
click_element Hdd_format || fail "no format button"
within 20 element_shown Hdd_confirm_ok || fail "no question before the format"
[ -z "$(formats_asked)" ] || fail "the format was asked before the operator agreed"
shot storage_format_question
click_element Hdd_confirm_ok || fail "the question's OK"
says_and_closes "$(lg IDS_HDD_FORMAT_OK)" || fail "no message that the disk was formatted"
[ "$(formats_asked)" = 2 ] || fail "the device was asked to format the disks '$(formats_asked)', not disk 2 alone"

echo "$(date +%T) ${SECONDS}s: 4. The eSATA switch saved; the disks stay"
disks_before=$(python3 "$paramstore" decode "$dir/disks/store.json" 503)
take_dump && click_element Hdd_ESataRecEnable || fail "no eSATA switch"
click_element Hdd_save || fail "no save button on the disk page"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the disk page"
[ "$(stored disks 503 main ESataRecEnable)" = 1 ] || fail "the store holds eSATA $(stored disks 503 main ESataRecEnable)"
[ "$(python3 "$paramstore" decode "$dir/disks/store.json" 503)" = "$disks_before" ] || fail "the disks changed"

echo "$(date +%T) ${SECONDS}s: 5. The cloud upload folder saved; the stored key stays and never shows"
open_form NormalClo_Sto || fail "no cloud upload form"
take_dump || fail "no widget dump"
python3 - "$dump" "$stored_key" <<'PY' || fail "the page shows the stored access key"
import sys
sys.exit(sys.argv[2] in open(sys.argv[1], encoding="utf-8", errors="replace").read())
PY
type_element CloSto_DriveName "vault" || fail "the folder was not typed"
xdotool key Tab
click_element CloSto_save || fail "no save button on the cloud page"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the cloud page"
[ "$(stored disks 563 main DriveName)" = vault ] || fail "the store holds the folder $(stored disks 563 main DriveName)"
[ "$(stored disks 563 main key_0)" = "$stored_key" ] || fail "the stored access key changed"
shot storage_NormalClo_Sto

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web storage pages end to end: all steps passed"
