# The helpers of the device web pages' end-to-end scripts (sourced after e2e_common.sh): texts of the
# client and of the pages, devsims with a parameter store, the device table's Setting dialog, the pages'
# elements in the widget dump (object name = the element's id, class "WebElement") and the way through the
# configuration menu. The script sets source_root and output before sourcing, devsim, dbtool, channels and
# device_password, and defines seed NAME (a store for $dir/NAME); form_filled PAGE (the page's form shows what
# it read) looks for the element first_field[PAGE] unless the script defines its own.

mkdir -p "$output"
paramstore="$source_root/tools/devsim/params/paramstore.py"
lg_file="$source_root/res/www/tree/lg/ENU.xml"

# on_exit: what still runs at the end is killed outright. A client left behind by a failed step (one in
# device-login mode was seen to outlive SIGTERM) would hold the test's output open until ctest's time-out.
on_exit() { for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done; }
# on_fail: the last widget dump (the pages' elements in it) stays.
on_fail() { [ -n "${dump-}" ] && [ -f "$dump" ] && cp "$dump" "$output/${e2e_name}_failed.widgets.json"; }
# client_text ID: the client's own text of that number (res/Language/ENU.tsv).
client_text() { awk -F'\t' -v id="$1" '$1 == id { print $2; exit }' "$source_root/res/Language/ENU.tsv"; }
# lg ID: the English text the pages show for IDS_... ID (their language file).
lg() {
    python3 - "$lg_file" "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET
want = sys.argv[2]
for e in ET.parse(sys.argv[1]).iter():
    if want in (e.tag, e.get("id"), e.get("name"), e.get("key")):
        text = (e.text or e.get("value") or "").strip()
        if text:
            print(text)
            sys.exit(0)
sys.exit("no text for %s in %s" % (want, sys.argv[1]))
PY
}

# web_client NAME: the client's folder for this run with every function of the complete version, the probe's
# legibility checks on and a fresh database.
web_client() {
    client_folder "$1"
    printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"
    export KX_PROBE_LEGIBILITY=1
    cp "$root/prog/default.db" "$db"
}
# start_devsim NAME OPTION...: a devsim of channels channels with the parameter store of seed in $dir/NAME
# (store.json, requests.log, port); its process id in $devsim_pid.
start_devsim() {
    local name=$1
    shift
    [ -f "$dir/$name/store.json" ] || seed "$name" || return 1
    printf '%s\n' "$device_password" >"$dir/$name/password"
    spawn "$devsim" --port 0 --port-file "$dir/$name/port" --user admin --password-file "$dir/$name/password" \
        --channels $channels --param-store "$dir/$name/store.json" --request-log "$dir/$name/requests.log" \
        "$@" >/dev/null 2>>"$dir/$name/devsim.log"
    devsim_pid=$spawned
    until_ok 30 test -s "$dir/$name/port"
}
# form_filled PAGE: the form's first field (first_field[PAGE], set by the script) shows.
form_filled() { take_dump && center "${first_field[$1]}" >/dev/null; }
# stored NAME NUMBER CHANNEL KEY: a field of that devsim's store.
stored() { python3 "$paramstore" get "$dir/$1/store.json" "$2" "$3" "$4"; }
# element_hex NAME NUMBER INDEX: the bytes of one element of that devsim's store as hex ("main": the main
# structure's).
element_hex() {
    python3 -c 'import json, sys
e = json.load(open(sys.argv[1]))["params"][sys.argv[2]]
print(e["struct"] if sys.argv[3] == "main" else e["elements"][int(sys.argv[3])])' "$dir/$1/store.json" "$2" "$3"
}
# day_masks NAME NUMBER CHANNEL KIND DAY: "LO HI" of one day of a week schedule in that devsim's store.
day_masks() {
    stored "$1" "$2" "$3" "$4" | python3 -c 'import json, sys
d = json.load(sys.stdin)[int(sys.argv[2])]
print(d[sys.argv[1] + "Lo"], d[sys.argv[1] + "Hi"])' "$4" "$5"
}
# add_device NAME: the devsim NAME stored as a device of that name.
add_device() {
    "$dbtool" add-device "$db" --name "$1" --address 127.0.0.1 --port "$(cat "$dir/$1/port")" --user admin \
        --password-file "$dir/$1/password" --channels $channels >>"$root/added.log" 2>&1
}
# one_device NAME OPTION...: the devsim NAME (start_devsim's options) stored as the client's one device and
# the super user logged in automatically. Fails the step.
one_device() {
    start_devsim "$@" || fail "devsim did not start"
    add_device "$1" || fail "add-device: $(cat "$root/added.log")"
    auto_login_super_user || fail "the super user"
}

# first_source: $source_file, the first picture of channel 1 that devsim (started with --dump-source
# "$dir/source") wrote, once it is there. Fails the step.
first_source() {
    source_file=
    within 60 eval 'source_file=$(ls "$dir"/source/ch0_* 2>/dev/null | head -1); [ -n "$source_file" ]' ||
        fail "devsim wrote no source of channel 1"
}
# element_box SHOT ID: "x y width height" of element ID within the PageShot SHOT.
element_box() {
    python3 -c 'import json, sys
shot = json.load(open(sys.argv[1]))
w = shot["window"]
e = next(e for e in shot.get("elements", []) if e["id"] == sys.argv[2] and e["width"] > 0)
print(e["x"] - w["x"], e["y"] - w["y"], e["width"], e["height"])' "${1%.png}.json" "$2"
}
# element_psnr SHOT ID SOURCE LEFT TOP WIDTH HEIGHT: the PSNR in dB between a part of element ID in the
# PageShot SHOT and the same part of SOURCE's first picture scaled to the element; the part's bounds are
# arithmetic on the element's size w and h ('w / 4', say). Both get the same light blur first: where an edge
# falls within a pixel (chroma halved, scaled twice, JPEG) is no fault, a wrong or missing picture still lies
# far below what a shown one reaches.
element_psnr() {
    local x y w h
    read -r x y w h < <(element_box "$1" "$2") && [ -n "$h" ] || return 1
    local cx=$(($4)) cy=$(($5)) iw=$(($6)) ih=$(($7))
    ffmpeg -v error -i "$1" -i "$3" -filter_complex \
        "[0:v]crop=$w:$h:$x:$y,crop=$iw:$ih:$cx:$cy,format=rgb24,gblur=sigma=1.5[a];[1:v]select=eq(n\,0),scale=$w:$h,crop=$iw:$ih:$cx:$cy,format=rgb24,gblur=sigma=1.5[b];[a][b]psnr=stats_file=-" \
        -frames:v 1 -f null - 2>&1 | sed -n 's/.*psnr_avg:\([0-9.inf]*\).*/\1/p' | head -1
}
# psnr_at_least DB LEAST: the PSNR DB ("inf" for the same pictures) is LEAST or more.
psnr_at_least() {
    [ -n "$1" ] &&
        python3 -c 'import sys; sys.exit(not (sys.argv[1] == "inf" or float(sys.argv[1]) >= float(sys.argv[2])))' "$1" "$2"
}

# The pages' elements in the widget dump: object name = the element's id, class "WebElement".
# element_shown ID: a fresh dump shows the element.
element_shown() { take_dump && center "$1" >/dev/null; }
# element_value ID: the value of the shown element (a field's, a list box's chosen entry's).
element_value() { field "$1" value | python3 -c 'import json, sys; print(json.load(sys.stdin))'; }
# page_says TEXT: a fresh dump shows an element whose text holds TEXT.
page_says() {
    take_dump && py 'any(w.get("className") == "WebElement" and sys.argv[3] in w.get("text", "") for w in ws)' "$1"
}
# click_element ID: a real click in the middle of the shown element.
click_element() {
    local xy
    take_dump || return 1
    xy=$(center "$1") || return 1
    xdotool mousemove --sync $xy click 1
    sleep 0.3
}
# element_holds ID VALUE: a fresh dump shows the element holding VALUE (a loaded machine may take seconds for
# the page to take what was typed).
element_holds() { take_dump && [ "$(element_value "$1")" = "$2" ]; }
# type_element ID TEXT: the field clicked, emptied and typed into with the real keyboard; it holds TEXT after.
type_element() {
    local round
    for round in 1 2 3; do
        click_element "$1" || continue
        until_ok 10 client_has_focus || continue
        xdotool key ctrl+a BackSpace
        xdotool type --delay 40 "$2"
        within 10 element_holds "$1" "$2" && return 0
        echo "type_element $1: round $round: the field holds $(element_value "$1")" >&3
    done
    return 1
}
# choose ID INDEX [VALUE]: the list ID opened with the real pointer and its entry INDEX (from 0) taken with
# the keyboard; the list holds VALUE after (default INDEX: a list that gives each entry its index as value).
choose() {
    local round n
    for round in 1 2 3; do
        click_element "$1" || continue
        until_ok 10 client_has_focus || continue
        xdotool key Home
        for n in $(seq 1 "$2"); do xdotool key Down; done
        xdotool key Return
        within 10 element_holds "$1" "${3-$2}" && return 0
        echo "choose $1: round $round: the list holds $(element_value "$1")" >&3
        xdotool key Escape
    done
    return 1
}
# box ID: "x y width height" of the shown element on the screen.
box() { python3 "$e2e_dump" rect "$dump" "$1"; }
# drag X0 Y0 X1 Y1: a press, a move in steps and a release with the real pointer.
drag() {
    xdotool mousemove --sync "$1" "$2" mousedown 1
    local i
    for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove --sync $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.3
}
# file_dialog_shown: the client shows a file dialog.
file_dialog_shown() { take_dump && py 'len(cls("QFileDialog")) > 0'; }
# pick_in_dialog PATH: the open file dialog's name field gets PATH typed and Return, as the operator does;
# a Return the completion list took is given again.
pick_in_dialog() {
    within 30 file_dialog_shown || return 1
    until_ok 10 client_has_focus || return 1
    xdotool key ctrl+a BackSpace
    xdotool type --delay 30 "$1"
    sleep 0.3
    for _ in 1 2 3; do
        xdotool key Return
        within 5 eval '! file_dialog_shown' && return 0
    done
    return 1
}
# browse FIELD PATH: the field's browse button, the path picked in the dialog; the field then shows it.
browse() {
    click_element "$1_browse" || return 1
    pick_in_dialog "$2" || return 1
    field_holds() { take_dump && [ "$(element_value "$1")" = "$2" ]; }
    within 20 field_holds "$1" "$2"
}
# dialog_open: the frame titled with the client's text 617 shows.
dialog_open() {
    take_dump &&
        py 'any(w["className"] == "QLabel" and w.get("text") == sys.argv[3] and inside(named("dialog_base")[0], w) for w in ws)' \
            "$(client_text 617)"
}
# setting_button NAME: "x y" of the Setting button (the second of the row's buttons) of the device row NAME.
setting_button() { python3 "$e2e_dump" row-buttons "$dump" tableView 2 "$1" 10 2; }
# open_setting NAME: the Device Management page's Setting button of the row NAME clicked until the dialog
# shows (the button works once the device is online).
open_setting() {
    local xy
    for _ in $(seq 30); do
        take_dump && xy=$(setting_button "$1") && xdotool mousemove --sync $xy click 1
        until_ok 4 dialog_open && return 0
    done
    return 1
}
# close_dialog: the dialog's close button; the dialog goes.
close_dialog() {
    local xy
    take_dump && xy=$(python3 "$e2e_dump" in "$dump" dialog_titlebar toolbutton) || return 1
    xdotool mousemove --sync $xy click 1
    until_ok 20 eval '! dialog_open'
}
# shot NAME: a PageShot of the dialog with the legibility check; its faults are said and fail the step.
shot() { legible_shot "web_$1" dialog_base >&2 || fail "$1: the PageShot above"; }

# configuration_view NAME: the client started, the Device Management page reached from the home tab and the
# Setting button of the device row NAME clicked: the dialog shows the configuration view. Fails the step.
configuration_view() {
    start
    until_ok 90 main_window || fail "no main window"
    until_ok 60 take_dump || fail "no widget dump"
    xy=$(home_tab) || fail "no home tab"
    xdotool mousemove $xy click 1
    shows 60 HomeToolButtonText "Device Management" || fail "no Device Management tile"
    click_on HomeToolButtonText "Device Management" || fail "the Device Management tile"
    shows 60 tableView || fail "no device table"
    open_setting "$1" || fail "no dialog titled $(client_text 617) after the Setting button"
    within 60 element_shown content || fail "the dialog shows no configuration view"
}

# dismiss_popup: the page's message box, when one shows, closed with its OK button, as the operator does
# before going on.
popup_gone() { take_dump && ! center paopClose >/dev/null; }
dismiss_popup() {
    take_dump || return 1
    center paopClose >/dev/null || return 0
    click_element paopClose
    within 10 popup_gone
}
# says_and_closes TEXT [SECONDS]: the page's pop-up says TEXT; it is closed.
says_and_closes() { within "${2-60}" page_says "$1" && dismiss_popup; }
# menu_path PAGE: the ids of the menu group and entry that hold the menu entry of PAGE, as the view's markup
# nests them.
menu_path() {
    python3 - "$source_root/res/www/tree/html/config.html" "$1" <<'PY'
import sys
from html.parser import HTMLParser
class Menu(HTMLParser):
    def __init__(self):
        super().__init__()
        self.stack, self.found = [], None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("br", "img", "input", "meta", "link"):
            return
        self.stack.append((a.get("id"), a.get("class", "")))
        if a.get("id") == sys.argv[2] and self.found is None:
            def holder(kind):
                return next((i for i, c in reversed(self.stack[:-1]) if kind in c.split()), None)
            self.found = (holder("menu_group"), holder("menu_entry"))
    def handle_endtag(self, tag):
        if self.stack and tag not in ("br", "img", "input", "meta", "link"):
            self.stack.pop()
menu = Menu()
menu.feed(open(sys.argv[1]).read())
if not menu.found or None in menu.found:
    sys.exit("no menu entry %s" % sys.argv[2])
print(*menu.found)
PY
}
# walk_menu PAGE TEST...: the way through the menu an operator takes: the group's title when the entry does
# not show, the entry's title when the page does not, then the page; until TEST holds after the page's
# click. A title's click shows a first page of its own, which never meets TEST: after it only the next title
# or the page is waited for. Each click is given 30 s to show its effect: a title clicked again before its
# slow answer came would fold the group it opened.
walk_menu() {
    local page=$1 group entry
    shift
    read -r group entry < <(menu_path "$page") || return 1
    for _ in $(seq 10); do
        take_dump || continue
        if center "$page" >/dev/null; then
            click_element "$page" && within 30 "$@" && return 0
        elif center "$entry" >/dev/null; then
            click_element "$entry" && within 30 element_shown "$page"
        else
            click_element "$group" && within 30 element_shown "$entry"
        fi
    done
    return 1
}
# open_form PAGE: the page reached through the menu; its form shows what it read, a pop-up it brought closed.
form_ready() { form_filled "$1" && dismiss_popup; }
open_form() { walk_menu "$1" form_ready "$1"; }

