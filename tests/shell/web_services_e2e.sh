# The network service pages of the device web configuration end to end against devsim, under openbox: the
# device table's Setting dialog, then through the menu: the ports form shows the stored RTSP port and its
# password only as a mask, a typed port reaches the store with the password's bytes and the network page's
# external port unchanged; the SNMP form takes a new read community typed into its masked field and keeps
# the write community; the platform form (its menu entry shown by the device's platform flag) shows the
# stored registration and a typed address and port reach the store. A PageShot of every form, checked: not
# blank, every text readable. Driven with xdotool; widget dumps from the probe.
#   web_services_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_services
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Services-e2e-Pw5'

declare -A first_field=([port_configuration]=PortCfg_RtspPort [SNMP_Set]=Snmp_SnmpPort [plat_set]=Plat_PlatAddr)

# seed NAME: the RTSP, SNMP and platform blocks in $dir/NAME/store.json, every byte its own; the RTSP port,
# its password and the platform's address known.
seed() {
    local number s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    for number in 548 825 529; do
        python3 "$paramstore" seed "$s" "$number" || return 1
    done
    set_key() { python3 "$paramstore" set "$s" "$@"; }
    set_key 548 main RtspPort 554 && set_key 548 main RtspPassword "Rtsp-Stored-Pw" &&
        set_key 548 main RtspExtPort 10554 && set_key 825 main SnmpPort 161 &&
        set_key 825 main writecommunity "keep-write" && set_key 529 main PlatAddr "10.0.0.5" &&
        set_key 529 main PlatPort 9001
}
# save_form PREFIX: the form's save button clicked; the page says it saved.
save_form() {
    click_element "$1_save" || return 1
    says_and_closes "$(lg IDS_SAVE_SUCCESS)"
}

web_client web_services
# A recorder whose user has every right, with the SNMP page (PageControl2 bit 30) and the platform page
# (PlatFormShowTag).
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 432=00000040 --devinfo 188=01000000)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x00000007:0"); done
one_device services "${login_bits[@]}"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view services

echo "$(date +%T) ${SECONDS}s: 2. The ports form saves a typed RTSP port; the password stays"
open_form port_configuration || fail "no ports form"
[ "$(element_value PortCfg_RtspPort)" = 554 ] || fail "the form shows the port $(element_value PortCfg_RtspPort)"
[ "$(element_value PortCfg_RtspPassword)" = "********" ] ||
    fail "the password field holds '$(element_value PortCfg_RtspPassword)', not the mask"
shot services_port_configuration
type_element PortCfg_RtspPort 8554 || fail "the port was not typed"
xdotool key Tab
save_form PortCfg || fail "no save message for the port"
ported() { [ "$(stored services 548 main RtspPort)" = 8554 ]; }
within 30 ported || fail "the store holds the port $(stored services 548 main RtspPort)"
[ "$(stored services 548 main RtspPassword)" = "Rtsp-Stored-Pw" ] ||
    fail "the stored password became '$(stored services 548 main RtspPassword)'"
[ "$(stored services 548 main RtspExtPort)" = 10554 ] ||
    fail "the external port became $(stored services 548 main RtspExtPort)"

echo "$(date +%T) ${SECONDS}s: 3. The SNMP form takes a new read community and keeps the write one"
open_form SNMP_Set || fail "no SNMP form"
[ "$(element_value Snmp_SnmpPort)" = 161 ] || fail "the form shows the agent port $(element_value Snmp_SnmpPort)"
shot services_SNMP_Set
type_element Snmp_readcommunity "campus-ro" || fail "the community was not typed"
xdotool key Tab
save_form Snmp || fail "no save message for SNMP"
community() { [ "$(stored services 825 main readcommunity)" = "campus-ro" ]; }
within 30 community || fail "the store holds the read community '$(stored services 825 main readcommunity)'"
[ "$(stored services 825 main writecommunity)" = "keep-write" ] ||
    fail "the write community became '$(stored services 825 main writecommunity)'"

echo "$(date +%T) ${SECONDS}s: 4. The platform form shows the registration and saves a new one"
open_form plat_set || fail "no platform form"
[ "$(element_value Plat_PlatAddr)" = "10.0.0.5" ] || fail "the form shows the address $(element_value Plat_PlatAddr)"
[ "$(element_value Plat_PlatPort)" = 9001 ] || fail "the form shows the port $(element_value Plat_PlatPort)"
shot services_plat_set
type_element Plat_PlatAddr "mgmt.example.test" || fail "the address was not typed"
type_element Plat_PlatPort 7661 || fail "the platform port was not typed"
xdotool key Tab
save_form Plat || fail "no save message for the platform"
registered() { [ "$(stored services 529 main PlatAddr)" = "mgmt.example.test" ]; }
within 30 registered || fail "the store holds the address '$(stored services 529 main PlatAddr)'"
[ "$(stored services 529 main PlatPort)" = 7661 ] || fail "the store holds the port $(stored services 529 main PlatPort)"

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web service pages end to end: all steps passed"
