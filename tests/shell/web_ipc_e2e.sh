# The IP channels page of the device web configuration end to end against devsim, under openbox: the device
# table's Setting dialog, then through the menu to the IP channels page, which shows channel 1's camera; the
# search lists the one camera neither bound nor a recorder; ticked and added, it is bound to the first free
# channel (its row shows it, the store holds it with the password the camera reported). PageShots checked:
# not blank, every text readable. Driven with xdotool; widget dumps from the probe.
#   web_ipc_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_ipc
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=4
device_password='Ipc-e2e-Pw5'
found_password='camC-e2e#3'

# seed NAME: channel 1 bound to the camera at 192.168.7.10:9000, the others free; the search finds that
# camera, a recorder and one camera not bound yet.
seed() {
    local s="$dir/$1/store.json" ch
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 530 --channels $channels || return 1
    set_key() { python3 "$paramstore" set "$s" 530 "$@"; }
    for ch in $(seq 0 $((channels - 1))); do set_key "$ch" Enable $((ch == 0)) || return 1; done
    set_key 0 IP0 192 && set_key 0 IP1 168 && set_key 0 IP2 7 && set_key 0 IP3 10 && set_key 0 Port 9000 &&
        set_key 0 sIPAddr 192.168.7.10 && set_key 0 UserName admin && set_key 0 UserPW 'ch0-e2e#1' &&
        set_key 0 Protocol 4 || return 1
    python3 "$paramstore" records "$s" 310/0 '[
        {"IPAddr": [192, 168, 7, 10], "port": 9000, "kind": "IPC", "UserName": "admin", "UserPW": "x1"},
        {"IPAddr": [192, 168, 7, 11], "port": 9001, "kind": "NVR", "UserName": "admin", "UserPW": "x2"},
        {"IPAddr": [192, 168, 7, 12], "port": 9002, "kind": "IPC", "UserName": "admin", "UserPW": "'"$found_password"'",
         "Protocol": 4, "MacAddr": "00:1a:2b:3c:4d:5e", "manufacturer": "Maker", "devtype": "Dome",
         "Netmask": [255, 255, 255, 0], "WebPort": 80}]'
}
# form_filled PAGE: a fresh dump shows the channels of the IP channels form.
form_filled() { take_dump && center IpCan_ip_0 >/dev/null; }
# shows_text ID TEXT: a fresh dump shows element ID holding TEXT.
shows_text() { take_dump && [ "$(shown_text "$1")" = "$2" ]; }

web_client web_ipc
# A recorder whose user has every right; every channel online.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:7:0"); done
one_device ipc "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view ipc

echo "$(date +%T) ${SECONDS}s: 2. The IP channels page shows the bound camera"
open_form IPCan_set || fail "no IP channels form"
[ "$(shown_text IpCan_ip_0)" = 192.168.7.10 ] || fail "channel 1 shows '$(shown_text IpCan_ip_0)'"
[ "$(shown_text IpCan_state_1)" = "$(lg IDS_IPCAN_FREE)" ] || fail "channel 2 shows '$(shown_text IpCan_state_1)'"
shot ipc_IPCan_set

echo "$(date +%T) ${SECONDS}s: 3. The search lists the camera neither bound nor a recorder"
click_element IpCan_search || fail "no search button"
says_and_closes "$(lg IDS_REFRESH_SUCCESS)" || fail "no answer to the search"
within 20 shows_text IpCan_found_ip_0 192.168.7.12 || fail "the search lists '$(shown_text IpCan_found_ip_0)'"
! center IpCan_found_ip_1 >/dev/null || fail "the search lists a second camera: $(shown_text IpCan_found_ip_1)"
shot ipc_IPCan_set_found

echo "$(date +%T) ${SECONDS}s: 4. The found camera, ticked and added, is bound to the first free channel"
click_element IpCan_found_pick_0 || fail "no tick box for the found camera"
click_element IpCan_add_found || fail "no add button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the camera"
within 30 shows_text IpCan_ip_1 192.168.7.12 || fail "channel 2 shows '$(shown_text IpCan_ip_1)'"
[ "$(stored ipc 530 1 Enable)" = 1 ] && [ "$(stored ipc 530 1 sIPAddr)" = 192.168.7.12 ] &&
    [ "$(stored ipc 530 1 Port)" = 9002 ] || fail "the store holds channel 2 as $(python3 "$paramstore" decode "$dir/ipc/store.json" 530 1)"
[ "$(stored ipc 530 1 UserPW)" = "$found_password" ] || fail "channel 2 was not given the camera's own password"
shot ipc_IPCan_set_bound

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web IP channels page end to end: all steps passed"
