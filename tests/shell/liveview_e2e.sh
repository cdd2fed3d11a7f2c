# The live view as scripts/run.sh starts it, end to end on an X display of its own under a window manager
# (with_openbox.sh): the test build's kxclient with devsim (4 channels) and onvifsim (still colour bars from
# the RTSP server), in a program folder and HOME of the test's own. The grid restores the five cells run.sh
# saved: a root screenshot shows the bars in the centre cell, the device's video in cells 0 to 3 and four
# empty cells; a double click maximises a cell and a right click opens its menu; the close saves the grid.
#   liveview_e2e.sh SOURCE_ROOT BUILD_DIR PROGRAM_FOLDER OUTPUT_DIR
set -u
source_root=$1
build=$2
program_dir=$3
output=$4
here=$(dirname "${BASH_SOURCE[0]}")
dir=$(mktemp -d)
group=
cleanup() {
    [ -n "$group" ] && kill -KILL -- "-$group" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL after ${SECONDS}s: $*" >&2
    for log in "$dir"/*.log "$dir"/*.txt; do [ -f "$log" ] && { echo "--- $log" >&2; tail -30 "$log" >&2; }; done
    exit 1
}
. "$here/e2e_wait.sh"
alive_in_group() { ps -e -o pgid=,stat=,pid=,args= | awk -v g="$1" '$1 == g && $2 !~ /^Z/'; }
group_empty() { [ -z "$(alive_in_group "$1")" ]; }
# main_window PID: prints PID's main window (named kxclient, at least 1062 wide; the splash is smaller).
main_window() {
    local w width
    for w in $(xdotool search --onlyvisible --pid "$1" --name '^kxclient$' 2>/dev/null); do
        width=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
        [ -n "$width" ] && [ "$width" -ge 1062 ] && { echo "$w"; return 0; }
    done
    return 1
}
shot() { import -window root "$dir/shot.ppm" 2>/dev/null; }
# cells_as_saved: the bars in cell 4, the device's channels in 0 to 3, cells 5 to 8 empty.
cells_as_saved() { shot && python3 "$here/liveview_cells.py" "$dir/shot.ppm" 4 0,1,2,3 5,6,7,8 >"$dir/cells.txt"; }
# bars_span: the width of the colour bars on the screen.
bars_span() { shot && python3 "$here/liveview_cells.py" "$dir/shot.ppm" 4 "" "" | sed -n 's/^bars at x \([0-9]*\)-\([0-9]*\),.*/\2 \1/p' | awk '{print $1 - $2}'; }
# bars_centre: x and y of the middle of the bars of the last shot.
bars_centre() {
    python3 "$here/liveview_cells.py" "$dir/shot.ppm" 4 "" "" |
        sed -n 's/^bars at x \([0-9]*\)-\([0-9]*\), y \([0-9]*\)-\([0-9]*\):.*/\1 \2 \3 \4/p' |
        awk '{print int(($1 + $2) / 2), int(($3 + $4) / 2)}'
}
bigger() { local s; s=$(bars_span); [ -n "$s" ] && [ "$s" -gt $((span * 2)) ]; }
visible_windows() { xdotool search --onlyvisible --pid "$client" 2>/dev/null | sort; }

prog="$dir/prog"
cp -a "$program_dir" "$prog"
rm -f "$prog/kxclient.db" "$prog/statusConfig.ini" "$prog/run.lock"
mkdir -p "$dir/home" "$dir/run" "$output"
chmod 700 "$dir/run"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"

set -m
bash "$source_root/scripts/run.sh" --build-dir "$build" --program-dir "$prog" --no-build >"$dir/run.log" 2>&1 &
run_pid=$!
group=$run_pid
until_ok 120 pgrep -g "$group" -x kxclient || fail "no client"
client=$(pgrep -g "$group" -x kxclient)
for sim in devsim onvifsim; do pgrep -g "$group" -x "$sim" >/dev/null || fail "no $sim"; done
pgrep -g "$group" -f rtsp-server.py >/dev/null || fail "no RTSP server"
until_ok 120 main_window "$client" || fail "no main window"
window=$(main_window "$client")

# 1. The saved cells run.sh wrote: the 3x3 layout with both devices' five channels.
python3 - "$prog/statusConfig.ini" "$prog/kxclient.db" <<'PY' || fail "run.sh's statusConfig.ini"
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

# 2. Both devices log in and their channels play where they were saved.
until_ok 120 cells_as_saved || fail "the grid: $(cat "$dir/cells.txt" 2>/dev/null)"
import -window root "$output/liveview_grid.png"
cat "$dir/cells.txt"

# 3. A double click on the camera's cell maximises it, a second one restores the grid.
span=$(bars_span)
[ -n "$span" ] || fail "no bars to click"
read -r bx by < <(bars_centre)
xdotool mousemove --sync "$bx" "$by" click --repeat 2 --delay 80 1
until_ok 20 bigger ||
    fail "the double click did not maximise the cell (bars $span wide before, $(bars_span) after)"
import -window root "$output/liveview_maximised.png"
read -r bx by < <(bars_centre)
xdotool mousemove --sync "$bx" "$by" click --repeat 2 --delay 80 1
until_ok 30 cells_as_saved || fail "the second double click did not restore the grid: $(cat "$dir/cells.txt")"

# 4. A right click on a cell opens the grid's menu: a new pop-up window of the client; Escape closes it.
before=$(visible_windows)
read -r bx by < <(bars_centre)
xdotool mousemove --sync "$bx" "$by" click 3
more_windows() { [ "$(visible_windows)" != "$before" ]; }
same_windows() { [ "$(visible_windows)" = "$before" ]; }
until_ok 10 more_windows || fail "the right click opened no menu"
import -window root "$output/liveview_menu.png"
xdotool key Escape
until_ok 10 same_windows || fail "Escape left the menu open"

# 5. The close saves the grid: the same layout and cells.
cp "$prog/statusConfig.ini" "$dir/status.before"
ask_close 20 "$window" || fail "no confirm box"
xdotool key Return
until_ok 60 ended "$client" || fail "the client still runs after the close"
until_ok 20 group_empty "$group" || fail "left behind: $(alive_in_group "$group")"
wait "$run_pid" || fail "run.sh ended with $?"
group=
python3 - "$dir/status.before" "$prog/statusConfig.ini" <<'PY' || fail "the saved grid"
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
! grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$dir"/*.log >&2 || fail "sanitizer finding"
echo "live view end to end: all steps passed"
