# The device web pages end to end against devsim, on an X display of its own under openbox: the Setting
# button of a devsim row of the device table opens the dialog titled "Remote Settings" with the
# configuration view, whose main stream form shows the bitrate of devsim's parameter store; the bitrate typed
# with xdotool and saved shows the save message and reaches the store; three schedule cells clicked on the
# recording schedule form reach the schedule's bits and nothing else. A device that refuses the main stream
# page for lack of right shows the no-right text; a recorder (device type 3) opens the view once its channel
# states arrived, and one whose channel report holds no record stays on the start view; devsim stopped under
# an open page shows the reconnect text over a masked form. Device-login mode shows the same page in its
# page tab. PageShots of the view and of each form the menu offers are checked: not blank, every text
# readable (the probe weighs the pages' elements by their computed colours and in the grab). Driven with
# xdotool; widget dumps (the pages' elements with their ids among them) from the probe build.
#   web_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
source_root=$5
output=$6
e2e_name=web
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

# The pages the encoding and recording forms read, each in every devsim's store.
pages="570 571 572 519 520 585 702"
channels=4

# The forms by their menu entry (the page's id) and the prefix of their elements' ids.
declare -A prefix=([main_stream_set]=MainStream [sub_stream_set]=SubStream [mobile_stream_set]=MobileStream
                   [record_pz]=RecConfig [record_jh]=RecPlan [record_smart]=RecSmart [Rec_Info]=RecInfo)
forms=(main_stream_set sub_stream_set mobile_stream_set record_pz record_jh record_smart Rec_Info)

# seed NAME: a parameter store of every page in $dir/NAME/store.json, every byte its own but the schedule's
# switch, which holds 1 as a device keeps it (the page reads any other value as 1 and saves it so); channel
# 1 of the main stream page with a bit rate of its own choosing (2048 kbit/s).
seed() {
    local number ch
    mkdir -p "$dir/$1"
    for number in $pages; do
        python3 "$paramstore" seed "$dir/$1/store.json" "$number" --channels $channels || return 1
    done
    for ch in $(seq 0 $((channels - 1))); do
        python3 "$paramstore" set "$dir/$1/store.json" 520 "$ch" SmartScheduleEnable 1 || return 1
    done
    python3 "$paramstore" set "$dir/$1/store.json" 570 0 BitRateMode 1 &&
        python3 "$paramstore" set "$dir/$1/store.json" 570 0 CustomBitrate 2048
}
device_password='Web-e2e-Pw5'
client_folder web
printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"
export KX_PROBE_LEGIBILITY=1
cp "$root/prog/default.db" "$db"
# An account that may change parameters (UserSetRight bit 0), two analogue channels of four (the stream
# pages of IP channels show), PageControl bit 3 (the smart recording page shows), every channel online with
# a main, a sub and a mobile stream (ability bits 0 to 2).
login_bits=(--devinfo 120=FFFFFFFF --devinfo 245=02 --devinfo 416=08000000)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x00000007:0"); done
start_devsim gate "${login_bits[@]}" || fail "devsim gate did not start"
gate_pid=$devsim_pid
start_devsim noright "${login_bits[@]}" --param-result 570=50 || fail "devsim noright did not start"
start_devsim recorder "${login_bits[@]}" --kind nvr || fail "devsim recorder did not start"
# A recorder whose channel report has records of length 0: the client sends the page none.
start_devsim silent "${login_bits[@]}" --kind nvr --status-answer 611=00000000 || fail "devsim silent did not start"
for name in gate noright recorder silent; do add_device "$name" || fail "add-device $name: $(cat "$root/added.log")"; done
auto_login_super_user || fail "the super user"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the dialog with the configuration view"
configuration_view gate
shot view

# form_filled PAGE: a fresh dump shows the form of PAGE with its channels (its read answered).
form_filled() {
    take_dump && center "${prefix[$1]}_channel" >/dev/null && [ "$(field "${prefix[$1]}_channel" value)" != '""' ]
}
# some_form_shown: a fresh dump shows a form's channel selector.
some_form_shown() {
    take_dump && py 'any(w["className"] == "WebElement" and w["objectName"].endswith("_channel") for w in ws)'
}
echo "$(date +%T) ${SECONDS}s: 2. The main stream form shows the stored bit rate; a typed one is saved"
# The view opens its first group by itself: a form shows.
within 60 some_form_shown ||
    fail "the view opened no form by itself"
open_form main_stream_set || fail "no main stream form"
within 60 element_holds MainStream_CustomBitrate "$(stored gate 570 0 CustomBitrate)" ||
    fail "the form shows $(element_value MainStream_CustomBitrate), the store holds $(stored gate 570 0 CustomBitrate)"
shot main_stream_set
type_element MainStream_CustomBitrate 3000 || fail "the bit rate was not typed"
click_element MainStream_save || fail "no save button"
within 30 page_says "$(lg IDS_SAVE_SUCCESS)" || fail "no save message"
saved() { [ "$(stored gate 570 0 CustomBitrate)" = 3000 ]; }
within 30 saved || fail "the store holds $(stored gate 570 0 CustomBitrate) after the save"
dismiss_popup || fail "the message box did not close"

echo "$(date +%T) ${SECONDS}s: 3. Three schedule cells reach the schedule's bits, nothing else changes"
open_form record_jh || fail "no recording schedule form"
for ch in $(seq 0 $((channels - 1))); do python3 "$paramstore" decode "$dir/gate/store.json" 520 "$ch"; done >"$dir/520.before"
cells=("1 10" "1 11" "4 40")
for cell in "${cells[@]}"; do
    set -- $cell
    click_element "RecPlan_cell_$1_$2" || fail "no schedule cell $1/$2"
done
click_element RecPlan_save || fail "no save button on the schedule"
within 30 page_says "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the schedule"
schedule_saved() {
    for ch in $(seq 0 $((channels - 1))); do python3 "$paramstore" decode "$dir/gate/store.json" 520 "$ch"; done >"$dir/520.after"
    python3 - "$dir/520.before" "$dir/520.after" "${cells[@]}" <<'PY'
import json, sys
before = [json.loads(l) for l in open(sys.argv[1])]
after = [json.loads(l) for l in open(sys.argv[2])]
# The channel shown first (0), the kind shown first (Normal): each cell is bit s % 32 of day d's Lo (s < 32)
# or Hi word.
want = json.loads(json.dumps(before))
for cell in sys.argv[3:]:
    d, s = map(int, cell.split())
    key = "NormalLo" if s < 32 else "NormalHi"
    want[0]["Normal"][d][key] = (want[0]["Normal"][d][key] & 0xFFFFFFFF ^ (1 << (s % 32)))
    if want[0]["Normal"][d][key] >= 1 << 31 and before[0]["Normal"][d][key] < 0:
        want[0]["Normal"][d][key] -= 1 << 32
diff = ["channel %d %s: %r, wanted %r" % (ch, key, a.get(key), w.get(key))
        for ch, (a, w) in enumerate(zip(after, want)) for key in sorted(set(a) | set(w)) if a.get(key) != w.get(key)]
sys.exit("\n".join(diff) if diff or len(after) != len(want) else 0)
PY
}
within 30 schedule_saved || fail "the schedule in the store: $(schedule_saved 2>&1 | tail -4)"
dismiss_popup || fail "the message box did not close"
shot record_jh

echo "$(date +%T) ${SECONDS}s: 4. PageShots of every form the menu offers"
for form in "${forms[@]}"; do
    case $form in main_stream_set | record_jh | Rec_Info) continue ;; esac
    open_form "$form" || fail "no form after a click on $form"
    shot "$form"
done
# The recording state page stays out of the menu: its entry is hidden in the view's markup and no rule shows
# it (its form is shot by the forms' own tests).
take_dump && ! center Rec_Info >/dev/null || fail "the menu offers the recording state page"
close_dialog || fail "the dialog did not close"

echo "$(date +%T) ${SECONDS}s: 5. A device without the right to the main stream page"
open_setting noright || fail "no dialog for the device without right"
within 60 some_form_shown || fail "the view opened no form for the device without right"
walk_menu main_stream_set page_says "$(lg IDS_PLAYBACK_RIGHT1)" || fail "no text for the missing right"
shot no_right
close_dialog || fail "the dialog did not close"

echo "$(date +%T) ${SECONDS}s: 6. A recorder's view opens once its channel states arrived"
open_setting recorder || fail "no dialog for the recorder"
within 60 some_form_shown ||
    fail "the recorder's view opened no form"
grep -q '^890 611 ' "$dir/recorder/requests.log" || fail "the recorder was not asked for its channel states"
close_dialog || fail "the dialog did not close"
open_setting silent || fail "no dialog for the silent recorder"
asked() { grep -q '^890 611 ' "$dir/silent/requests.log" && grep -q '^890 610 ' "$dir/silent/requests.log"; }
within 60 asked || fail "the silent recorder was not asked for its reports"
# Both reports asked for and answered: whatever the page will get, it gets within moments.
sleep 2
take_dump && center startView >/dev/null || fail "the silent recorder's page left its start view"
! some_form_shown || fail "a recorder that sent no channel states opened the view"
close_dialog || fail "the dialog did not close"

echo "$(date +%T) ${SECONDS}s: 7. devsim stopped under an open page"
open_setting gate || fail "no second dialog for gate"
open_form main_stream_set || fail "no main stream form on the second opening"
kill "$gate_pid"
wait "$gate_pid" 2>/dev/null
within 60 page_says "$(lg IDS_WEBF_FALSE)" || fail "no reconnect text after devsim stopped"
page_says "$(lg IDS_RECONNECT)" || fail "the reconnect text is not titled $(lg IDS_RECONNECT)"
shot reconnect
# The mask lies over the form: no read can be asked of the lost device.
take_dump && ! center MainStream_refresh >/dev/null || fail "the form's refresh button is not masked"
close_dialog || fail "the dialog did not close"
close_main "close"

echo "$(date +%T) ${SECONDS}s: 8. Device-login mode: the Remote Settings tab"
seed direct && python3 "$paramstore" set "$dir/direct/store.json" 570 0 CustomBitrate 4096 || fail "direct: no store"
start_devsim direct "${login_bits[@]}" || fail "devsim direct did not start"
client_folder devlogin
printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"
cp "$root/prog/default.db" "$db"
q "INSERT INTO TUser(ID, Name, Type, Password) VALUES(1, 'admin', 0, 'not-a-stored-form')"
start
shows 60 LBtnLogin "Device Login" || fail "direct: no login dialog"
device_login direct "$(cat "$dir/direct/port")" "$device_password"
# The page tabs show pictures only: the one that shows the web page, left to right.
web_tab_shown() { take_dump && py 'len(cls("kxWebPage")) > 0'; }
# A loaded machine may take longer than the first round's wait to build the web page: a second round waits
# longer on each tab.
for wait in 5 60; do
    for n in 0 1 2 3 4 5; do
        take_dump || continue
        xy=$(py 'mid(sorted(cls("KXTab"), key=lambda w: w["x"])[int(sys.argv[3])])' "$n") || break
        xdotool mousemove --sync $xy click 1
        within "$wait" web_tab_shown && break 2
    done
done
web_tab_shown || fail "direct: no page tab shows the web page"
open_form main_stream_set || fail "direct: the tab shows no main stream form"
# The form fills its fields from the device's answer, which may come after the form shows.
within 60 element_holds MainStream_CustomBitrate 4096 ||
    fail "direct: the form shows $(element_value MainStream_CustomBitrate), the store holds 4096"
legible_shot web_device_login >&2 || fail "direct: the PageShot above"
close_main_unasked "direct"
no_sanitizer_finding "$dir/web/client.log" || fail "sanitizer finding"
no_sanitizer_finding "$root/client.log" || fail "direct: sanitizer finding"
echo "web pages end to end: all steps passed"
