# The basic network pages of the device web configuration end to end against devsim, under openbox: the
# device table's Setting dialog, then through the menu: the network page shows devsim's address byte by
# byte; a preferred DNS server typed with the real keyboard and saved reaches the store, the address and
# the PPPoE password (shown masked, never sent back) stay as they were; the PPPoE page shows the account. A
# PageShot of each form, checked: not blank, every text readable. Driven with xdotool; widget dumps from
# the probe.
#   web_net_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
source_root=$5
output=$6
e2e_name=web_net
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Net-e2e-Pw5'
address='[{"item":192},{"item":168},{"item":7},{"item":20}]'

declare -A first_field=([net_base]=NetBase_IPAddr_0_item [PPPoE]=PPPoE_PPPOEuser)

# seed NAME: the network blocks in $dir/NAME/store.json, every byte its own; a static address known, the
# device offering DHCP besides, a PPPoE account with its password.
seed() {
    local number s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    for number in 511 600 548; do
        python3 "$paramstore" seed "$s" "$number" || return 1
    done
    set_key() { python3 "$paramstore" set "$s" 511 main "$@"; }
    set_key IPAddr "$address" && set_key dns1 '[{"item":8},{"item":8},{"item":8},{"item":8}]' &&
        set_key NetworkMode 2 && set_key EnableDHCP 1 && set_key EnablePPPOE 1 && set_key Enable3G 0 &&
        set_key EnableWifi 0 && set_key PPPOEuser "dsl-account" && set_key Password "pppoe-secret"
}

web_client web_net
# A recorder whose user has every right; every channel online with the three streams.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x00000007:0"); done
one_device net "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view net

echo "$(date +%T) ${SECONDS}s: 2. The network page shows devsim's address"
open_form net_base || fail "no network form"
take_dump || fail "no widget dump"
shown_address=$(for i in 0 1 2 3; do printf '%s.' "$(element_value "NetBase_IPAddr_${i}_item")"; done)
[ "$shown_address" = "192.168.7.20." ] || fail "the page shows the address $shown_address"
shot net_base

echo "$(date +%T) ${SECONDS}s: 3. A preferred DNS server typed and saved reaches the store"
type_element NetBase_dns1_3_item 9 || fail "the DNS server was not typed"
# Tab takes the value, as leaving the field does.
xdotool key Tab
click_element NetBase_save || fail "no save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the network page"
[ "$(stored net 511 main dns1)" = '[{"item":8},{"item":8},{"item":8},{"item":9}]' ] ||
    fail "the store holds the DNS server $(stored net 511 main dns1)"
[ "$(stored net 511 main IPAddr)" = "$address" ] || fail "the address changed to $(stored net 511 main IPAddr)"
[ "$(stored net 511 main Password)" = "pppoe-secret" ] || fail "the PPPoE password changed"

echo "$(date +%T) ${SECONDS}s: 4. The PPPoE page shows the account, the password masked"
open_form PPPoE || fail "no PPPoE form"
take_dump || fail "no widget dump"
[ "$(element_value PPPoE_PPPOEuser)" = "dsl-account" ] || fail "the PPPoE page shows $(element_value PPPoE_PPPOEuser)"
[ "$(element_value PPPoE_Password)" != "pppoe-secret" ] || fail "the PPPoE password reached the page"
shot PPPoE

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web network pages end to end: all steps passed"
