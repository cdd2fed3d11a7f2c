# kxclient's device management page end to end, as an operator uses it with xdotool: inside a user and network
# namespace of its own (lo up, a route for the broadcast address on it) under openbox, with devsims that take
# LAN searches and onvifsim's discovery. The home tile opens the page; a device added by hand, modified and
# deleted from the device list; the first switch to the LAN tab searches; two ticked rows become devices
# that log in; the ONVIF protocol's search lists onvifsim. Each step is checked in the database (sqlite3)
# and in what the page shows (the probe's widget dumps).
#   device_page_e2e.sh PROGRAM_FOLDER PROBE DEVSIM ONVIFSIM OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
onvifsim=$4
output=$5
e2e_name=device_page
. "$(dirname "${BASH_SOURCE[0]}")/../shell/e2e_common.sh"

account=admin
secret='s3cret-e2e'
client_folder page
# Debian's interpreter where there is one: a version manager's shim in front of it costs seconds a call.
python=$(command -v /usr/bin/python3 || command -v python3)

# devsim NAME MAC: a device that answers LAN searches on every address; its port in $root/NAME.port, the
# requests of its logged-in connections in $root/NAME.requests.
start_devsim() {
    "$devsim" --port 0 --port-file "$root/$1.port" --user "$account" --password "$secret" --channels 2 \
        --udp-address 0.0.0.0 --udp-port 9333 --mac "$2" --name "$1" --request-log "$root/$1.requests" \
        >/dev/null 2>>"$root/devsim.log" &
    pids+=($!)
}
start_devsim Cam AA:00:00:00:00:01
start_devsim Gate AA:00:00:00:00:02
"$devsim" --port 0 --port-file "$root/nameless.port" --user "$account" --password "$secret" --channels 2 \
    --udp-address 0.0.0.0 --udp-port 9333 --mac AA:00:00:00:00:03 --name "" >/dev/null 2>>"$root/devsim.log" &
pids+=($!)
"$onvifsim" --port 0 --port-file "$root/onvif.port" --user "$account" --password "$secret" --discovery \
    >/dev/null 2>>"$root/onvifsim.log" &
pids+=($!)
for f in Cam Gate nameless onvif; do
    until_ok 60 test -s "$root/$f.port" || fail "the $f simulator did not start"
done
cam_port=$(cat "$root/Cam.port")

# find_in_dump QUERY ARGS...: answers a query on the last dump (see below); fails when it has none.
find_in_dump() {
    "$python" - "$dump" "$@" <<'PY'
import json, sys
path, query, args = sys.argv[1], sys.argv[2], sys.argv[3:]
widgets = [json.loads(l) for l in open(path)]
widgets = [w for w in widgets if "objectName" in w and w.get("width", 0) > 0]
def named(name, text=None):
    return [w for w in widgets if w["objectName"] == name and (text is None or w.get("text") == text)]
def centre(w):
    return "%d %d" % (w["x"] + w["width"] // 2, w["y"] + w["height"] // 2)
def inside(w, box):
    return box["x"] <= w["x"] < box["x"] + box["width"] and box["y"] <= w["y"] < box["y"] + box["height"]
def rows(view):
    return [(cells, rects) for cells, rects in zip(view.get("cells", []), view.get("rects", []))]
def row_of(view, column, text):
    for cells, rects in rows(view):
        if cells[column] == text:
            return cells, rects
    sys.exit(1)
if query == "centre":            # NAME [TEXT]: the widget's centre
    found = named(args[0], args[1] if len(args) > 1 else None)
    if not found:
        sys.exit(1)
    print(centre(found[0]))
elif query == "button-in":       # PARENT N: the centre of the N-th button (tablebtn) inside PARENT, by x
    box = named(args[0])
    if not box:
        sys.exit(1)
    buttons = sorted((w for w in named("tablebtn") if inside(w, box[0])), key=lambda w: w["x"])
    if len(buttons) <= int(args[1]):
        sys.exit(1)
    print(centre(buttons[int(args[1])]))
elif query == "class":           # CLASS N: the centre of the N-th widget of that class, by x
    found = sorted((w for w in widgets if w["className"] == args[0]), key=lambda w: w["x"])
    if len(found) <= int(args[1]):
        sys.exit(1)
    print(centre(found[int(args[1])]))
elif query == "tab":             # TEXT: the centre of the page's tab of that text
    for bar in (w for w in widgets if "tabs" in w):
        for tab in bar["tabs"]:
            if tab["text"] == args[0]:
                print(centre(tab))
                sys.exit(0)
    sys.exit(1)
elif query == "text":            # NAME: the text of the widget
    found = named(args[0])
    if not found:
        sys.exit(1)
    print(found[0].get("text", ""))
elif query == "column":          # VIEW COLUMN: the cells of that column, one a line, in the order shown
    view = named(args[0])
    if not view:
        sys.exit(1)
    for cells, _ in rows(view[0]):
        print(cells[int(args[1])])
elif query == "icons":           # VIEW: "first cell<TAB>status icon" of each shown row
    view = named(args[0])
    if not view:
        sys.exit(1)
    for cells, icon in zip(view[0].get("cells", []), view[0].get("icons", [])):
        print("%s\t%s" % (cells[0], icon))
elif query == "cell":            # VIEW COLUMN TEXT: the centre of that cell of the row showing TEXT there
    view = named(args[0])
    if not view:
        sys.exit(1)
    _, rects = row_of(view[0], int(args[1]), args[2])
    x, y, w, h = rects[int(args[1])]
    print(x + w // 2, y + h // 2)
elif query == "operation":       # VIEW NAMECOLUMN NAME COLUMN N I: button I of N centred in that cell
    view = named(args[0])
    if not view:
        sys.exit(1)
    _, rects = row_of(view[0], int(args[1]), args[2])
    x, y, w, h = rects[int(args[3])]
    n, i, size, spacing = int(args[4]), int(args[5]), 25, 5
    x0 = (w - size * n - spacing * (n - 1)) // 2
    print(x + x0 + i * (size + spacing) + size // 2, y + h // 2)
elif query == "check":           # VIEW NAMECOLUMN NAME COLUMN: the check box at the left of that cell
    view = named(args[0])
    if not view:
        sys.exit(1)
    _, rects = row_of(view[0], int(args[1]), args[2])
    x, y, w, h = rects[int(args[3])]
    print(x + 10, y + h // 2)
else:
    sys.exit(2)
PY
}
# shows SECONDS QUERY ARGS...: waits until the query has an answer in a fresh dump.
shows() {
    local limit=$(($1 * 2))
    shift
    for _ in $(seq "$limit"); do
        ended "$client" && return 1
        take_dump && find_in_dump "$@" >/dev/null && return 0
        sleep 0.5
    done
    return 1
}
# click QUERY ARGS...: a left click where the query points in a fresh dump.
click() {
    local xy
    # A dialog that just showed may still be moving into place.
    sleep 0.5
    take_dump || return 1
    xy=$(find_in_dump "$@") || return 1
    xdotool mousemove --sync $xy click 1
    sleep 0.3
}
# column_is SECONDS VIEW COLUMN TEXT: waits until the view shows that column as TEXT (lines sorted).
column_is() {
    local limit=$(($1 * 2)) got
    for _ in $(seq "$limit"); do
        take_dump && got=$(find_in_dump column "$2" "$3" | sort) && [ "$got" = "$4" ] && return 0
        sleep 0.5
    done
    echo "$2 column $3: $(find_in_dump column "$2" "$3" | tr '\n' '|')" >&2
    return 1
}
# stored_is SECONDS SQL TEXT: waits until the query answers TEXT.
stored_is() {
    until_ok "$1" sh -c "[ \"\$(sqlite3 -cmd '.timeout 5000' '$db' \"$2\")\" = '$3' ]" && return 0
    echo "stored: $(q "$2" | tr '\n' '|')" >&2
    return 1
}
no_waiting_dialog() {
    ended "$client" && fail "the client ended"
    take_dump && ! grep -q '"className":"WaitingDialog"' "$dump"
}

echo "$(date +%T) ${SECONDS}s: 1. The home tile opens the page"
start
# The live view opens with the main window; the title bar's first tab is the home page.
shows 60 class KXTab 0 || fail "no home tab"
click class KXTab 0 || fail "the home tab"
shows 60 centre HomeToolButtonText "Device Management" || fail "no device management tile"
click centre HomeToolButtonText "Device Management" || fail "the tile"
shows 60 centre tableView || fail "the page does not show the device list"

echo "$(date +%T) ${SECONDS}s: 2. A device added by hand"
click button-in widget_device_table 2 || fail "no add button"
shows 30 centre m_pDeviceName || fail "no add dialog"
type_into m_pDeviceName Porch || fail "name field"
type_into m_pIpAddress 127.0.0.1 || fail "address field"
type_into m_pPort "$cam_port" || fail "port field"
type_into m_pUserName "$account" || fail "user field"
type_into m_plinepassword "$secret" || fail "password field"
click centre tablebtn Add || fail "no Add button in the dialog"
stored_is 60 "SELECT Name || ' ' || Address || ' ' || Port FROM TDevice" "Porch 127.0.0.1 $cam_port" ||
    fail "the added device is not stored"
stored_is 60 "SELECT count(*) FROM TGroupChannel c JOIN TDevice d ON c.DeviceID = d.ID" 2 ||
    fail "the added device's channels are not stored"
column_is 60 tableView 2 Porch || fail "the list does not show the added device"
until_ok 60 test -s "$root/Cam.requests" || fail "the added device did not log in"

echo "$(date +%T) ${SECONDS}s: 3. Modified"
click operation tableView 2 Porch 10 3 0 || fail "no modify button on the row"
shows 30 centre m_pDeviceName || fail "no modify dialog"
[ "$(find_in_dump text m_pDeviceName)" = Porch ] || fail "the modify dialog does not show the device"
type_into m_pDeviceName Cam || fail "name field of the modify dialog"
click centre tablebtn Modify || fail "no Modify button in the dialog"
stored_is 60 "SELECT d.Name || ' ' || g.Name FROM TDevice d JOIN TGroup g ON g.ID = d.GroupID" "Cam Cam" ||
    fail "the new name is not stored"
column_is 60 tableView 2 Cam || fail "the list does not show the new name"

echo "$(date +%T) ${SECONDS}s: 4. The first switch to the LAN tab searches"
click tab "LAN Search" || fail "no LAN tab"
shows 60 centre OnlineTableView || fail "the LAN tab does not show"
until_ok 120 no_waiting_dialog || fail "the search's waiting dialog stays"
column_is 60 OnlineTableView 1 "$(printf '%s\n' Cam "Device 1" Gate)" || fail "the search's rows"
[ "$(find_in_dump text m_pTotalNumLab)" = 3 ] || fail "total: $(find_in_dump text m_pTotalNumLab)"

echo "$(date +%T) ${SECONDS}s: 5. Two ticked rows become devices that log in"
cam_sessions=$(grep -c '^890 610 ' "$root/Cam.requests")
# tick NAME COUNT: ticks NAME's row; the selection count becomes COUNT. On a loaded machine a click can
# come before the view takes it: then it is given again.
tick() {
    for _ in 1 2 3; do
        click check OnlineTableView 1 "$1" 9 || return 1
        shows 10 centre m_pSelectNumLab "$2" && return 0
    done
    return 1
}
tick Cam 1 || fail "Cam's row is not ticked: selected $(find_in_dump text m_pSelectNumLab)"
tick Gate 2 || fail "Gate's row is not ticked: selected $(find_in_dump text m_pSelectNumLab)"
click centre tablebtn Add || fail "no add button on the LAN tab"
shows 30 centre lineEdit_user || fail "no account dialog"
type_into lineEdit_user "$account" || fail "account field"
type_into lineEdit_passwd "$secret" || fail "account password field"
click button-in Mydialogwidget 0 || fail "no add button in the account dialog"
stored_is 60 "SELECT group_concat(Name, ' ') FROM (SELECT Name FROM TDevice ORDER BY Name)" "Cam Cam(1) Gate" ||
    fail "the ticked rows are not stored as new devices"
until_ok 60 no_waiting_dialog || fail "the waiting dialog stays after the add"
# The rows show added under the names they were stored with, and count as selected no more.
column_is 60 OnlineTableView 1 "$(printf '%s\n' 'Cam(1)' "Device 1" Gate)" || fail "the rows after the add"
[ "$(find_in_dump text m_pSelectNumLab)" = 0 ] || fail "selected after the add: $(find_in_dump text m_pSelectNumLab)"
stored_is 60 "SELECT group_concat(ChannelNum, ' ') FROM (SELECT ChannelNum FROM TDevice ORDER BY Name)" "2 2 2" ||
    fail "the added devices' channel counts"
# Both logged in: devsim logs the requests of logged-in connections only, and Cam's gets a session more.
until_ok 60 test -s "$root/Gate.requests" || fail "Gate did not log in"
until_ok 60 sh -c "[ \$(grep -c '^890 610 ' '$root/Cam.requests') -gt $cam_sessions ]" || fail "Cam(1) did not log in"

echo "$(date +%T) ${SECONDS}s: 6. The ONVIF protocol lists onvifsim"
click centre m_pComDevType || fail "no protocol choice"
# The popup lists the protocols with ONVIF last.
xdotool key End Return
shows 10 centre m_pComDevType ONVIF || fail "ONVIF not chosen: $(find_in_dump text m_pComDevType)"
click centre tablebtn Refresh || fail "no refresh button"
until_ok 120 no_waiting_dialog || fail "the ONVIF search's waiting dialog stays"
column_is 60 OnlineTableView 2 127.0.0.1 || fail "the ONVIF search's rows"
[ "$(find_in_dump text m_pTotalNumLab)" = 1 ] || fail "ONVIF total: $(find_in_dump text m_pTotalNumLab)"
click tab "Device List" || fail "no device list tab"
column_is 60 tableView 2 "$(printf '%s\n' Cam 'Cam(1)' Gate)" || fail "the list after the LAN add"

echo "$(date +%T) ${SECONDS}s: 7. Deleted"
click operation tableView 2 Gate 10 3 2 || fail "no delete button on the row"
shows 30 centre tablebtn OK || fail "no confirm box"
click centre tablebtn OK || fail "the confirm box's OK"
stored_is 60 "SELECT group_concat(Name, ' ') FROM (SELECT Name FROM TDevice ORDER BY Name)" "Cam Cam(1)" ||
    fail "the deleted device is still stored"
stored_is 60 "SELECT count(*) FROM TGroupChannel WHERE DeviceID NOT IN (SELECT ID FROM TDevice)" 0 ||
    fail "the deleted device's channels are still stored"
column_is 60 tableView 2 "$(printf '%s\n' Cam 'Cam(1)')" || fail "the list after the delete"

echo "$(date +%T) ${SECONDS}s: 8. Close"
ask_close 10 "$(main_window)" || fail "no confirm box at the close"
xdotool key Return
until_ok 60 ended "$client" || fail "still running after the close"
wait "$client"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
