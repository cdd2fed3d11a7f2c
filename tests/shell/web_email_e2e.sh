# The e-mail and address filter pages of the device web configuration end to end against devsim, under
# openbox: the device table's Setting dialog, then through the menu: the e-mail page shows the stored server
# and never the stored password, and its test button has the device send a test mail with that password
# (devsim's request log) and says it was sent; a range typed into the address filter page and saved reaches
# the store, where python's ipaddress reads it back; the e-mail alarm page shows the receivers. A PageShot of
# every form, checked: not blank, every text readable. Driven with xdotool; widget dumps from the probe.
#   web_email_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_email
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Email-e2e-Pw5'
mail_password='Mail-Stored-7'

declare -A first_field=([net_email]=Email_SMTP [IPFilter_list]=IPFilter_EnableIPFilter
                        [email_jh]=EmailServer_EmailSwitch)

# seed NAME: the mail server with its password, an empty block list in force, and a mail test that succeeds.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 514 && python3 "$paramstore" seed "$s" 863 || return 1
    set_key() { python3 "$paramstore" set "$s" "$@"; }
    set_key 514 main SMTP smtp.example.org && set_key 514 main SendEmailPW "$mail_password" &&
        set_key 514 main RecvEmail_0 guard@example.org && set_key 863 main ChooseIPFilter 1 &&
        set_key 863 main BlacklistCount 0 && set_key 863 main WhitelistCount 0 || return 1
    # The device's answer to the mail test: result 0, sent.
    python3 - "$s" <<'PY'
import json, sys
store = json.load(open(sys.argv[1]))
store.setdefault("raw", {})["301/0"] = "00000000" + b"sent".hex()
json.dump(store, open(sys.argv[1], "w"))
PY
}
# mail_tests_with PASSWORD: devsim's log holds a mail test whose password field is PASSWORD.
mail_tests_with() {
    python3 - "$dir/email/requests.log" "$1" <<'PY'
import sys
want = sys.argv[2].encode() + b"\0"
for line in open(sys.argv[1]):
    parts = line.split()
    if parts and parts[0] == "301" and parts[-1] != "-" and bytes.fromhex(parts[-1])[112:112 + len(want)] == want:
        sys.exit(0)
sys.exit(1)
PY
}
# stored_ranges: the block list's ranges in use in the store, as python's ipaddress reads them.
stored_ranges() {
    python3 - "$dir/email/store.json" <<'PY'
import ipaddress, json, struct, sys
raw = bytes.fromhex(json.load(open(sys.argv[1]))["params"]["863"]["struct"])
count = struct.unpack_from("<I", raw, 8)[0]
for n in range(min(count, 64)):
    at = 16 + 40 * n
    make = ipaddress.IPv4Address if raw[at + 32] == 0 else ipaddress.IPv6Address
    size = 4 if raw[at + 32] == 0 else 16
    print(make(raw[at:at + size]), make(raw[at + 16:at + 16 + size]))
PY
}

web_client web_email
# A recorder whose user has every right, with the address filter page (ControlBit bit 22).
one_device email --kind nvr --devinfo 120=FFFFFFFF --devinfo 464=00004000

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view email

echo "$(date +%T) ${SECONDS}s: 2. The e-mail page shows the server, never the stored password"
open_form net_email || fail "no e-mail form"
[ "$(element_value Email_SMTP)" = smtp.example.org ] || fail "the server shows as $(element_value Email_SMTP)"
[ "$(element_value Email_SendEmailPW)" != "$mail_password" ] || fail "the page shows the stored password"
grep -q "$mail_password" "$dump" && fail "the widget dump holds the stored password"
shot email_net_email

echo "$(date +%T) ${SECONDS}s: 3. The test button has the device send a mail with the stored password"
click_element Email_test || fail "no test button"
says_and_closes "$(lg IDS_EMAILTEST_OK)" || fail "no message that the test mail was sent"
mail_tests_with "$mail_password" || fail "the device's mail test did not carry the stored password"

echo "$(date +%T) ${SECONDS}s: 4. A range added to the address filter reaches the store"
open_form IPFilter_list || fail "no address filter form"
type_element IPFilter_start 192.168.7.1 || fail "the first address was not typed"
type_element IPFilter_end 192.168.7.99 || fail "the last address was not typed"
click_element IPFilter_add || fail "no add button"
within 10 eval '[ "$(take_dump && shown_text IPFilter_range_0_end)" = 192.168.7.99 ]' ||
    fail "the list does not show the new range"
shot email_IPFilter_list
click_element IPFilter_save || fail "no save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the address filter"
[ "$(stored_ranges)" = "192.168.7.1 192.168.7.99" ] || fail "the store holds the ranges: $(stored_ranges)"

echo "$(date +%T) ${SECONDS}s: 5. The e-mail alarm page shows the receiver"
open_form email_jh || fail "no e-mail alarm form"
[ "$(element_value EmailServer_RecvEmail_0)" = guard@example.org ] ||
    fail "the receiver shows as $(element_value EmailServer_RecvEmail_0)"
shot email_email_jh

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web e-mail pages end to end: all steps passed"
