# The HTTPS and FTP pages of the device web configuration end to end against devsim, under openbox: the
# device table's Setting dialog, then through the menu: the HTTPS page picks a certificate made by openssl in
# the client's file dialog (its path typed with xdotool) and installs it, the device's stored bytes equal to
# the file; the FTP page's first load asks the device for its JSON form, is refused and shows the structure
# form, whose typed server address reaches the store with the password kept; the FTP schedule's day click
# reaches the store. A PageShot of every form, checked: not blank, every text readable. Driven with
# xdotool; widget dumps from the probe.
#   web_certs_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_certs
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Certs-e2e-Pw5'

declare -A first_field=([HTTPS]=Https_HttpsPort [FTP_Set]=Ftp_FtpIpAddr [Ftp_jh]=FtpPlan_day_0)

# seed NAME: the HTTPS and FTP pages in $dir/NAME/store.json, every byte its own; FTP over TLS with a known
# server and password, an empty schedule.
seed() {
    local number s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    for number in 822 549 866; do
        python3 "$paramstore" seed "$s" "$number" --channels $channels || return 1
    done
    set_key() { python3 "$paramstore" set "$s" "$@"; }
    set_key 549 main FtpIpAddr "10.0.0.5" && set_key 549 main FtpLoginPwd "ftp-pass-e2e" &&
        set_key 549 main EncMode 1 && set_key 866 0 Normal "$(python3 -c 'print([{"NormalLo": 0, "NormalHi": 0}] * 7)' | tr "'" '"')"
}
# struct_bytes NAME NUMBER FROM TO: bytes [FROM, TO) of NUMBER's main structure in NAME's store, to FILE.
struct_bytes() {
    python3 -c 'import json, sys
s = bytes.fromhex(json.load(open(sys.argv[1]))["params"][sys.argv[2]]["struct"])
sys.stdout.buffer.write(s[int(sys.argv[3]):int(sys.argv[4])])' "$dir/$1/store.json" "$2" "$3" "$4"
}
# probes NAME: how many times the device was asked for its FTP settings as JSON.
probes() {
    local hex
    hex=$(printf 'getFtpInfo' | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
    grep -ci "$hex" "$dir/$1/requests.log" || true
}

web_client web_certs
# A recorder of the UI type 50 pages whose user has every right, with FTP (FtpPcSendFlag, byte 229 bit 6),
# HTTPS (ControlBit bit 9) and the FTP schedule (ControlBit bit 31); every channel online.
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 228=00400000 --devinfo 234=32 --devinfo 464=00020080)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x00000007:0"); done
one_device certs "${login_bits[@]}"
mkdir -p "$dir/files"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=camera -keyout "$dir/files/camera.key" \
    -out "$dir/files/camera.pem" 2>/dev/null || fail "openssl made no certificate"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view certs

echo "$(date +%T) ${SECONDS}s: 2. HTTPS installs the certificate picked in the file dialog"
open_form HTTPS || fail "no HTTPS form"
click_element HttpsCert_filePath_browse || fail "no browse button"
pick_in_dialog "$dir/files/camera.pem" || fail "the certificate was not picked"
picked() { take_dump && [ "$(element_value HttpsCert_filePath)" = "$dir/files/camera.pem" ]; }
within 20 picked || fail "the page shows the path $(element_value HttpsCert_filePath)"
click_element HttpsCert_install || fail "no install button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the certificate"
size=$(stat -c %s "$dir/files/camera.pem")
struct_bytes certs 823 8 $((8 + size)) >"$dir/files/stored.pem"
cmp "$dir/files/stored.pem" "$dir/files/camera.pem" || fail "the device stores other bytes than the file's"
[ "$(struct_bytes certs 823 $((8 + size)) 5128 | tr -d '\0' | wc -c)" = 0 ] || fail "bytes behind the file"
shot certs_HTTPS

echo "$(date +%T) ${SECONDS}s: 3. The FTP form is probed into its structure form and saves"
open_form FTP_Set || fail "no FTP form"
[ "$(probes certs)" = 1 ] || fail "the device was asked $(probes certs) times for its JSON form"
[ "$(element_value Ftp_FtpIpAddr)" = "10.0.0.5" ] || fail "the form shows the server $(element_value Ftp_FtpIpAddr)"
[ "$(element_value Ftp_FtpLoginPwd)" = "********" ] || fail "the password is not masked"
shot certs_FTP_Set
type_element Ftp_FtpIpAddr "10.0.0.77" || fail "the server was not typed"
click_element Ftp_save || fail "no save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for FTP"
saved() { [ "$(stored certs 549 main FtpIpAddr)" = "10.0.0.77" ]; }
within 30 saved || fail "the store holds the server $(stored certs 549 main FtpIpAddr)"
[ "$(stored certs 549 main FtpLoginPwd)" = "ftp-pass-e2e" ] || fail "the password changed"

echo "$(date +%T) ${SECONDS}s: 4. The FTP schedule: a day clicked reaches the store"
open_form Ftp_jh || fail "no FTP schedule form"
click_element FtpPlan_day_0 || fail "no day"
click_element FtpPlan_save || fail "no save button on the schedule"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the schedule"
[ "$(stored certs 866 0 Normal | python3 -c 'import json, sys; d = json.load(sys.stdin)[0]; print(d["NormalLo"], d["NormalHi"])')" = "4294967295 65535" ] ||
    fail "the store holds $(stored certs 866 0 Normal)"
shot certs_Ftp_jh
[ "$(probes certs)" = 1 ] || fail "the FTP form's choice did not hold for the run"

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web HTTPS and FTP pages end to end: all steps passed"
