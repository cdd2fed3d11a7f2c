# The live view as scripts/run.sh starts it, end to end on an X display of its own under a window manager
# (with_openbox.sh): the probe build of kxclient with devsim (4 channels) and onvifsim (still colour bars from
# the RTSP server), in a program folder and HOME of the test's own. The home page's live-view tile, both devices
# online in the page's tree, the five cells run.sh saved on a root screenshot (each compared with its source),
# a double click that maximises a cell, a right click that opens the cell menu, and the close that saves the
# grid, which the next start shows again. Then device-login mode on a devsim with a parameter store: the
# channels open by themselves, and the light switch of one cell writes that channel's live controls and
# nothing else of the store.
#   liveview_e2e.sh SOURCE_ROOT BUILD_DIR PROGRAM_FOLDER PROBE OUTPUT_DIR
set -u
source_root=$1
build=$2
program_dir=$3
probe=$4
output=$5
here=$(dirname "${BASH_SOURCE[0]}")
e2e_name=liveview
. "$here/e2e_common.sh"
# The system's Python: the cell check needs its numpy, the RTSP server its GStreamer.
py3=/usr/bin/python3
dump="$dir/widgets.json"
# on_fail: the last screenshot and widget dump stay.
on_fail() {
    [ -f "$dir/shot.ppm" ] && convert "$dir/shot.ppm" "$output/liveview_failed.png"
    [ -f "$dump" ] && cp "$dump" "$output/liveview_failed.json"
}
# snap: a fresh widget dump of the client (see ClientProbe.cpp), with a root screenshot taken right after.
snap() { take_dump && import -window root -depth 8 "$dir/shot.ppm" 2>/dev/null; }
# widget QUERY: a Python expression over w (one dumped widget); prints "x y" of the first match's centre.
widget() { python3 "$e2e_dump" where "$dump" "$1"; }
showing() { snap && widget "$1" >/dev/null; }
# cells EXPECTED: a fresh dump and screenshot whose grid cells are as liveview_cells.py is told.
cells() { snap && $py3 "$here/liveview_cells.py" "$dir/shot.ppm" "$dump" "$dir/onvif.rgb" "$1" >"$dir/cells.txt"; }
# run.sh's grid: devsim's channels in cells 0 to 3, the camera in cell 4, the rest empty.
saved_grid=devsim:0,devsim:1,devsim:2,devsim:3,onvif,empty,empty,empty,empty
click_at() { xdotool mousemove --sync "$1" "$2" click "${3:-1}"; }
visible_windows() { xdotool search --onlyvisible --pid "$client" 2>/dev/null | sort; }

prog="$dir/prog"
cp -a "$program_dir" "$prog"
rm -f "$prog/kxclient.db" "$prog/statusConfig.ini" "$prog/run.lock"
cp "$probe" "$prog/kxclient"
mkdir -p "$dir/home" "$dir/run" "$output"
chmod 700 "$dir/run"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" KX_PROBE_WIDGETS="$dump"
# The camera's still picture as its RTSP server makes it.
$py3 "$source_root/tools/onvifsim/rtsp-server.py" --pattern bars --width 640 --height 360 \
    --write-pattern "$dir/onvif.rgb" >"$dir/pattern.log" 2>&1 || fail "no reference picture"

# start_run LOG: run.sh as a terminal runs it (a process group of its own); sets run_pid, group, client, window.
set -m
start_run() {
    spawn bash "$source_root/scripts/run.sh" --build-dir "$build" --program-dir "$prog" --no-build >"$dir/$1" 2>&1
    run_pid=$spawned
    group=$run_pid
    groups+=("$group")
    until_ok 120 pgrep -g "$group" -x kxclient || fail "$1: no client"
    client=$(pgrep -g "$group" -x kxclient)
    for sim in devsim onvifsim; do pgrep -g "$group" -x "$sim" >/dev/null || fail "$1: no $sim"; done
    pgrep -g "$group" -f rtsp-server.py >/dev/null || fail "$1: no RTSP server"
    until_ok 120 main_window "$client" || fail "$1: no main window"
    window=$(main_window "$client")
}
# close_run: Alt+F4 and Return; the client, the simulators and run.sh end.
close_run() {
    ask_close 20 "$window" || fail "no confirm box"
    xdotool key Return
    until_ok 60 ended "$client" || fail "the client still runs after the close"
    until_ok 20 group_empty "$group" || fail "left behind: $(alive_in_group "$group")"
    wait "$run_pid" || fail "run.sh ended with $?"
    group=
}

echo "$(date +%T) ${SECONDS}s: 1. run.sh starts the client with both devices"
start_run run.log
# The saved cells run.sh wrote: the 3x3 layout with both devices' five channels, the camera's last.
$py3 - "$prog/statusConfig.ini" "$prog/kxclient.db" <<'PY' || fail "run.sh's statusConfig.ini"
import configparser, sqlite3, sys
c = configparser.RawConfigParser()
c.optionxform = str
c.read(sys.argv[1])
w = c["window_status"]
m = "1\\view_status\\1\\mainview_status\\1\\"
ids = [int(w[m + "stream_status\\%d\\groupChannelID" % (i + 1)]) for i in range(int(w[m + "stream_status\\size"]))]
db = sqlite3.connect(sys.argv[2])
want = [r[0] for r in db.execute("SELECT c.ID FROM TGroupChannel c JOIN TDevice d ON d.ID = c.DeviceID "
                                 "ORDER BY d.FactoryType, c.NO")]
types = [r[0] for r in db.execute("SELECT FactoryType FROM TDevice ORDER BY ID")]
if w[m + "screenIndex"] != "4" or ids != want or types != [0, 3]:
    sys.exit("screen %s ids %r channels %r types %r" % (w[m + "screenIndex"], ids, want, types))
PY

echo "$(date +%T) ${SECONDS}s: 2. The home page's live-view tile brings the live view back"
# The page tabs: the home page's first, the live view's second.
within 30 showing 'w["className"] == "KXTab"' || fail "no page tabs"
read -r hx hy < <(widget 'w["className"] == "KXTab"')
click_at "$hx" "$hy"
within 30 showing 'w["objectName"] == "KXHomepage"' || fail "no home page after a click on its tab"
showing 'w["className"] == "KXPreview"' && fail "the live view still shows over the home page"
# The tiles in their page kinds' order: the live view's is the first.
read -r tx ty < <(widget 'w["className"] == "HomeToolButton"') || fail "no tile on the home page"
click_at "$tx" "$ty"
within 30 showing 'w["className"] == "KXPreview"' || fail "the first tile did not show the live view"
showing 'w["objectName"] == "KXHomepage"' && fail "the home page still shows"
[ "$(grep -c '"className":"KXPreview"' "$dump")" = 1 ] || fail "the tile opened a second live view"

echo "$(date +%T) ${SECONDS}s: 3. The grid restores the saved cells"
within 120 cells "$saved_grid" || fail "the grid: $(cat "$dir/cells.txt" 2>/dev/null)"
cat "$dir/cells.txt"
convert "$dir/shot.ppm" "$output/liveview_grid.png"

echo "$(date +%T) ${SECONDS}s: 4. Both devices online in the page's tree"
# Each group row is followed by its channel rows while it is expanded. The selected cell's group is expanded;
# the camera's is opened by selecting its cell.
tree_state() { python3 "$e2e_dump" tree-groups "$dump" m_pGroupTree; }
tree_online() {
    snap && tree_state >"$dir/tree.txt" &&
        $py3 -c 'import json, sys
g = json.load(open(sys.argv[1]))
online = lambda icons, n: icons[0] == "grp0" and len(icons) == n + 1 and all(i in ("ch1", "ch2") for i in icons[1:])
sys.exit(0 if online(g.get("devsim", [""]), 4) and online(g.get("onvif", [""]), 1) else 1)' "$dir/tree.txt"
}
snap && tree_state >"$dir/tree.txt" || fail "no tree"
if ! grep -q '"onvif": \["grp0", ' "$dir/tree.txt"; then
    # Selecting the camera's cell makes the tree show its channel, which opens the camera's group.
    read -r ax ay < <(sed -nE 's/^cell 4 at ([0-9]+),([0-9]+) ([0-9]+)x([0-9]+):.*/\1 \2 \3 \4/p' "$dir/cells.txt" |
        while read -r x y w h; do echo $((x + w / 2)) $((y + h / 2)); done) || fail "no camera cell"
    click_at "$ax" "$ay"
fi
within 30 tree_online || fail "tree: $(cat "$dir/tree.txt")"
cat "$dir/tree.txt"

echo "$(date +%T) ${SECONDS}s: 5. A double click maximises a cell, a second one restores the grid"
read -r cx cy < <(widget 'w["className"] == "VideoScreen"') || fail "no cell"
# cell_width: the number of cells shown and the widest one's width.
cell_width() { snap && py '"%d %d" % (len(cls("VideoScreen")), max(w["width"] for w in cls("VideoScreen")))'; }
read -r n0 w0 < <(cell_width)
maximised() { local n w; read -r n w < <(cell_width) && [ "$n" = 1 ] && [ "$w" -gt $((w0 * 2)) ]; }
xdotool mousemove --sync "$cx" "$cy" click --repeat 2 --delay 80 1
within 20 maximised || fail "the double click did not maximise the cell ($(cell_width) after $n0 $w0)"
within 30 cells devsim:0 || fail "the maximised cell: $(cat "$dir/cells.txt")"
convert "$dir/shot.ppm" "$output/liveview_maximised.png"
read -r cx cy < <(widget 'w["className"] == "VideoScreen"')
xdotool mousemove --sync "$cx" "$cy" click --repeat 2 --delay 80 1
within 30 cells "$saved_grid" || fail "the second double click: $(cat "$dir/cells.txt")"

echo "$(date +%T) ${SECONDS}s: 6. A right click opens the cell menu"
before=$(visible_windows)
more_windows() { [ "$(visible_windows)" != "$before" ]; }
same_windows() { [ "$(visible_windows)" = "$before" ]; }
xdotool mousemove --sync "$cx" "$cy" click 3
until_ok 10 more_windows || fail "the right click opened no menu"
within 10 showing 'w["className"] == "QMenu"' || fail "the new window is no menu"
convert "$dir/shot.ppm" "$output/liveview_menu.png"
xdotool key Escape
until_ok 10 same_windows || fail "Escape left the menu open"

echo "$(date +%T) ${SECONDS}s: 7. The close saves the grid, the next start shows it"
cp "$prog/statusConfig.ini" "$dir/status.before"
# run.sh writes the grid anew on each start (its devices are new): the next start is the client's own, with
# the same simulators on the same ports and passwords, which live in run.sh's folder until it ends.
sims=$(ps -o args= -p "$(pgrep -g "$group" -x devsim)" | sed -n 's/.*--port-file \([^ ]*\)\/port .*/\1/p')
[ -d "$sims" ] && cp -a "$sims" "$dir/sims" || fail "no simulator folder in: $(ps -o args= -g "$group")"
close_run
cells_saved() {
    $py3 - "$@" <<'PY'
import configparser, sys
def cells(path):
    c = configparser.RawConfigParser()
    c.optionxform = str
    c.read(path)
    w = c["window_status"]
    m = "1\\view_status\\1\\mainview_status\\1\\"
    s = m + "stream_status\\"
    return w[m + "screenIndex"], sorted((int(w[s + "%d\\videoIndex" % i]), w[s + "%d\\groupChannelID" % i])
                                         for i in range(1, int(w[s + "size"]) + 1))
before, after = cells(sys.argv[1]), cells(sys.argv[2])
if before != after:
    sys.exit("saved %r, run.sh wrote %r" % (after, before))
PY
}
cells_saved "$dir/status.before" "$prog/statusConfig.ini" || fail "the saved grid"
! grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$dir"/*.log >&2 || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: 8. The next start shows the saved cells"
set +m
sims="$dir/sims"
rtsp_port=$(cat "$sims/rtsp-port")
spawn "$build/tools/devsim/devsim" --port "$(cat "$sims/port")" --port-file "$dir/devsim.port" --user admin \
    --password-file "$sims/password" --channels 4 --audio g711a --pregenerate >"$dir/devsim.log" 2>&1
spawn $py3 "$source_root/tools/onvifsim/rtsp-server.py" --port "$rtsp_port" --port-file "$dir/rtsp.port" \
    --pattern bars --no-knobs >"$dir/rtsp.log" 2>&1
spawn "$build/tools/onvifsim/onvifsim" --port "$(head -n1 "$sims/onvif-port")" --port-file "$dir/onvif.port" \
    --user admin --password-file "$sims/onvif-password" --stream-main "rtsp://127.0.0.1:$rtsp_port/stream" \
    >"$dir/onvifsim.log" 2>&1
for f in devsim rtsp onvif; do until_ok 30 test -s "$dir/$f.port" || fail "next start: $f did not start"; done
spawn "$prog/kxclient" >"$dir/client.log" 2>&1
client=$spawned
until_ok 120 main_window "$client" || fail "next start: no main window"
window=$(main_window "$client")
within 120 cells "$saved_grid" || fail "next start: the grid: $(cat "$dir/cells.txt" 2>/dev/null)"
cat "$dir/cells.txt"
ask_close 20 "$window" || fail "next start: no confirm box"
xdotool key Return
until_ok 60 ended "$client" || fail "next start: the client still runs after the close"
wait "$client" || fail "next start: the client ended with $?"
cells_saved "$dir/status.before" "$prog/statusConfig.ini" || fail "next start: the saved grid"
! grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$dir"/*.log >&2 || fail "sanitizer finding"

echo "$(date +%T) ${SECONDS}s: 9. Device-login mode: a cell's light switch writes its own channel's live controls"
# A devsim whose four channels offer the flood light (ability bit 26) and whose parameter store holds each
# channel's colour (508) and live-control (715) element, every byte of its own.
peer="$dir/peer"
mkdir -p "$peer"
store="$peer/store.json"
paramstore="$source_root/tools/devsim/params/paramstore.py"
for number in 508 715; do
    $py3 "$paramstore" seed "$store" "$number" --channels 4 || fail "light: no parameter store for $number"
done
cp "$store" "$peer/store.before"
# stored NUMBER CHANNEL KEY: that field of the channel's element in devsim's store.
stored() { $py3 "$paramstore" get "$store" "$@"; }
# changed_bytes: every byte of the store that differs from the seeded one, "NUMBER/CHANNEL/OFFSET=VALUE" each.
changed_bytes() {
    $py3 - "$peer/store.before" "$store" <<'PY'
import json, sys
before, after = (json.load(open(path))["params"] for path in sys.argv[1:3])
for number in sorted(before):
    for ch, (b, a) in enumerate(zip(before[number]["elements"], after[number]["elements"])):
        b, a = bytes.fromhex(b), bytes.fromhex(a)
        print(" ".join("%s/%d/%d=%d" % (number, ch, i, a[i]) for i in range(len(a)) if i >= len(b) or a[i] != b[i]))
PY
}
device_password='Dev-live-Pw7'
printf '%s\n' "$device_password" >"$peer/password"
caps=()
for ch in 0 1 2 3; do caps+=(--channel-caps "$ch:2:0:0x04000003:0"); done
spawn "$build/tools/devsim/devsim" --port 0 --port-file "$peer/port" --user admin --password-file "$peer/password" \
    --channels 4 --param-store "$store" --request-log "$peer/requests.log" "${caps[@]}" >/dev/null 2>"$dir/devsim-light.log"
until_ok 30 test -s "$peer/port" || fail "light: devsim did not start"
# The client of a folder of its own, logged in to the device through the login dialog's device page.
client_folder devlogin
export KX_PROBE_LEGIBILITY=1
printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"
cp "$root/prog/default.db" "$db"
q "INSERT INTO TUser(ID, Name, Type, Password) VALUES(1, 'admin', 0, 'not-a-stored-form')"
start
shows 60 LBtnLogin "Device Login" || fail "light: no login dialog"
device_login light "$(cat "$peer/port")" "$device_password"
# The page opens every channel of the device by itself, channel n in cell n.
within 120 cells devsim:0,devsim:1,devsim:2,devsim:3 || fail "light: the grid: $(cat "$dir/cells.txt" 2>/dev/null)"
cat "$dir/cells.txt"
# The third cell, channel 2: selecting it shows the switches, unlit, as the channel's element says.
read -r cx cy < <(sed -nE 's/^cell 2 at ([0-9]+),([0-9]+) ([0-9]+)x([0-9]+):.*/\1 \2 \3 \4/p' "$dir/cells.txt" |
    while read -r x y w h; do echo $((x + w / 2)) $((y + h / 2)); done) || fail "light: no third cell"
click_at "$cx" "$cy"
light_off() { take_dump && [ "$(field m_pBtnLight checked)" = false ]; }
within 30 light_off || fail "light: no light switch on the selected cell ($(field m_pBtnLight checked))"
legible_shot liveview_light m_pBtnLight >&2 || fail "light: the page's PageShot"
requests_715() { grep -c '^216 715 ' "$peer/requests.log" 2>/dev/null; }
click_on m_pBtnLight || fail "light: no click on the light switch"
# The click reads channel 2's element, sets the light and the button that did it, and writes it back.
light_on() { [ "$(stored 715 2 FloodLightMode)" = 1 ] && [ "$(stored 715 2 OperBtn)" = 2 ]; }
until_ok 30 light_on ||
    fail "light: channel 2's flood light is $(stored 715 2 FloodLightMode), its button $(stored 715 2 OperBtn)"
[ "$(requests_715)" = 1 ] || fail "light: $(requests_715) writes of the live controls for one click"
# Channel 2 alone: the light on, the siren off as its button shows, and the light's button as the switch.
changes=$(changed_bytes | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ "$changes" = "715/2/13=1 715/2/15=0 715/2/22=2" ] || fail "light: the store changed in: $changes"
light_shown_on() { take_dump && [ "$(field m_pBtnLight checked)" = true ]; }
within 30 light_shown_on || fail "light: the switch does not show the light on"
close_main_unasked "light"
! grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$root/client.log" >&2 || fail "light: sanitizer finding"
echo "live view end to end: all steps passed"
