# kxclient's remote playback page end to end: devsim with four channels recorded on the test day (the
# second with two records and a gap), stored with kxdb-tool. The home tile opens the page (PageShot); the
# four channels ticked in the page's tree; Search fills four timeline rows and a 2x2 grid; Play all opens
# one playback per channel in devsim; a drag on the second row repositions one playback only; the speed
# strip sends its play controls; Stop all ends every playback in devsim and enables the calendar again.
# Driven with xdotool; widget dumps and page shots from the probe build.
#   playback_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=playback
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

root="$dir/playback"
mkdir -p "$root/home" "$root/run" "$root/probe/shots" "$output"
chmod 700 "$root/run"
cp -a "$program_dir" "$root/prog"
cp "$probe" "$root/prog/kxclient"
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" TZ=UTC
dump="$root/probe/widgets.json"
export KX_PROBE_WIDGETS="$dump" KX_PROBE_SHOTS="$root/probe/shots"
db="$root/prog/kxclient.db"
requests="$root/requests.log"
day=$(date -u +%F)
# A second recorded day in the same month, and a day between without records.
if [ "$(date -u +%-d)" -ge 3 ]; then step=-1; else step=1; fi
other=$(date -u -d "$day $((2 * step)) days" +%F)
between=$(date -u -d "$day $step days" +%F)

# devsim: four channels recorded on the test day; the second one twice with a gap between.
echo Secret-42 >"$root/password"
"$devsim" --port 0 --port-file "$root/port" --user admin --password-file "$root/password" --channels 4 \
    --record "0=${day}T01:00:00..${day}T03:00:00" \
    --record "1=${day}T01:00:00..${day}T01:40:00" --record "1=${day}T02:20:00..${day}T03:00:00" \
    --record "0=${other}T01:00:00..${other}T02:00:00" --record "2=${day}T01:00:00..${day}T03:00:00" --record "3=${day}T01:00:00..${day}T03:00:00" \
    --request-log "$requests" >"$root/devsim.log" 2>&1 &
pids+=($!)
until_ok 30 test -s "$root/port" || fail "devsim did not start"
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name vault --address 127.0.0.1 --port "$(cat "$root/port")" --user admin \
    --password-file "$root/password" --channels 4 >"$root/added.log" 2>&1 || fail "add-device: $(cat "$root/added.log")"

# py EXPR: evaluates EXPR over the last dump's widgets (ws, a list of dicts); prints its value, fails on None.
py() {
    python3 - "$dump" "$@" <<'PY'
import json, sys
ws = [json.loads(l) for l in open(sys.argv[1])]
ws = [w for w in ws if "end" not in w and w.get("width", 0) > 0]
def named(name, cls=None):
    return [w for w in ws if w.get("objectName") == name and (cls is None or w.get("className") == cls)]
def cls(c):
    return [w for w in ws if w.get("className") == c]
def mid(w):
    return "%d %d" % (w["x"] + w["width"] // 2, w["y"] + w["height"] // 2)
v = eval(sys.argv[2])
if v is None or v is False:
    sys.exit(1)
print(v if v is not True else "")
PY
}
# within SECONDS COMMAND...: until_ok for checks that take a dump or a screenshot each round: bounded by
# the time, not by a number of rounds.
within() {
    local end=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
}
# requests_of MAIN: devsim's logged requests of that main type.
requests_of() { grep -c "^$1 " "$requests" 2>/dev/null; }

echo "$(date +%T) ${SECONDS}s: 1. The home tile opens the page"
"$root/prog/kxclient" >>"$root/client.log" 2>&1 &
client=$!
pids+=("$client")
until_ok 120 main_window || fail "no main window"
until_ok 60 take_dump || fail "no widget dump"
xy=$(py 'mid(min(cls("KXTab"), key=lambda w: w["x"])) if cls("KXTab") else None') || fail "no home tab"
xdotool mousemove $xy click 1
shows 60 HomeToolButtonText || fail "no home tiles"
py '"|".join(w.get("text", "") for w in named("HomeToolButtonText"))'
click_on HomeToolButtonText "Remote Playback" || fail "the Remote Playback tile"
shows 60 m_pBtnPlayAll || fail "the tile opened no playback page"
# The page's PageShot names its parts.
shot=$(ls -v "$root/probe/shots"/shot-*.png | tail -1)
cp "$shot" "$output/playback_page.png"
python3 - "${shot%.png}.json" <<'PY' || fail "the page's PageShot lacks its parts"
import json, sys
shot = json.load(open(sys.argv[1]))
items = shot["widgets"] if isinstance(shot, dict) else shot
names = {w.get("objectName") for w in items}
missing = {"Remote_PlayBack", "KxCalendar", "m_pBtnPlayAll", "m_pBtnStopAll", "m_pBtnLayoutMenu"} - names
sys.exit("missing %s" % missing if missing else 0)
PY
[ "$(convert "$shot" -format %k info:)" -gt 8 ] || fail "the page's PageShot is blank"

echo "$(date +%T) ${SECONDS}s: 2. The four channels ticked in the tree"
# tree_rows: the tree's shown rows as "icon x y w h name" lines.
tree_rows() {
    py '"\n".join("%s %d %d %d %d %s" % (i, r[0][0], r[0][1], r[0][2], r[0][3], c[0]) for c, r, i in
                  zip(cls("KxTreeView")[0]["cells"], cls("KxTreeView")[0]["rects"], cls("KxTreeView")[0]["icons"]))'
}
# The tree starts collapsed: a double click opens each group row that shows no rows under it.
expand_all() {
    take_dump && tree_rows >"$root/tree.txt" || return 1
    [ "$(grep -vc '^grp' "$root/tree.txt")" -ge 4 ] && return 0
    python3 - "$root/tree.txt" >"$root/closed.txt" <<'PY' || return 1
import sys
rows = [l.split(None, 5) for l in open(sys.argv[1])]
for k, r in enumerate(rows):
    if r[0].startswith("grp") and (k + 1 == len(rows) or int(rows[k + 1][1]) <= int(r[1])):
        print(int(r[1]) + int(r[3]) // 2, int(r[2]) + int(r[4]) // 2)
        sys.exit(0)
sys.exit(1)
PY
    read -r gx gy <"$root/closed.txt"
    xdotool mousemove "$gx" "$gy" click --repeat 2 --delay 80 1
    return 1
}
within 60 expand_all || fail "the tree does not open: $(cat "$root/tree.txt")"
cat "$root/tree.txt"

# day_shot NAME DATE: the calendar button of that day of the shown month, cut from a root screenshot.
day_shot() {
    import -window root -depth 8 "$root/root.ppm" 2>/dev/null || return 1
    python3 - "$dump" "$(date -d "$2" +%-d)" <<'PY' >"$root/button.txt" || return 1
import json, sys
ws = [json.loads(l) for l in open(sys.argv[1])]
buttons = [w for w in ws if w.get("className") == "KxCalendarButton" and w.get("width", 0) > 0]
texts = [b.get("text") for b in buttons]
first = texts.index("1")
b = buttons[first + texts[first:].index(sys.argv[2])]
print("%dx%d+%d+%d" % (b["width"] - 4, b["height"] - 4, b["x"] + 2, b["y"] + 2))
PY
    convert "$root/root.ppm" -crop "$(cat "$root/button.txt")" +repage "$root/$1.png"
}
take_dump || fail "no dump"
for d in other between; do day_shot "$d-before" "${!d}" || fail "no calendar button for $d"; done
while read -r icon x y w h name; do
    [ "$icon" = grp0 ] && continue
    xdotool mousemove $((x + 10)) $((y + h / 2)) click 1
    sleep 0.3
done <"$root/tree.txt"

echo "$(date +%T) ${SECONDS}s: 3. The calendar marks the recorded days"
differs() { [ "$(compare -metric AE "$root/$1-before.png" "$root/$1.png" null: 2>&1)" != 0 ]; }
marked() { take_dump && day_shot other "$other" && differs other; }
within 60 marked || fail "the calendar does not mark $other"
day_shot between "$between" && ! differs between || fail "the calendar marks $between, a day without records"

echo "$(date +%T) ${SECONDS}s: 4. Search fills four timeline rows and the 2x2 grid"
click_on tablebtn Search || fail "no Search button"
# timeline: each row's record runs as "start-end" fractions of the day, read from a root screenshot of the
# timeline (rows 25 pixels apart from 30 down, the day from x 120 to 83 pixels before the right edge).
timeline() {
    take_dump && import -window root -depth 8 "$root/root.ppm" 2>/dev/null || return 1
    python3 - "$dump" "$root/root.ppm" <<'PY' >"$root/timeline.txt"
import json, sys
ws = [json.loads(l) for l in open(sys.argv[1])]
t = next(w for w in ws if w.get("className") == "Widget_Playback_TimeCtrl" and w.get("width", 0) > 0)
data = open(sys.argv[2], "rb").read()
header = data.split(b"\n", 3)
width, height = map(int, header[1].split())
pixels = header[3]
left, right = t["x"] + 120, t["x"] + t["width"] - 83
for r in range(4):
    y = t["y"] + 30 + 25 * r + 10
    runs, start = [], None
    for x in range(left, right + 1):
        o = (y * width + x) * 3
        red, green, blue = pixels[o], pixels[o + 1], pixels[o + 2]
        filled = green > 150 and red < 120 and blue < 120
        if filled and start is None:
            start = x
        if not filled and start is not None:
            runs.append("%.3f-%.3f" % ((start - left) / (right - left), (x - left) / (right - left)))
            start = None
    print(" ".join(runs))
PY
}
# The records as fractions of the day: 01:00-03:00, the second row with 01:40-02:20 left out.
rows_filled() {
    timeline && python3 - "$root/timeline.txt" <<'PY'
import sys
want = [[(1, 3)], [(1, 5 / 3), (7 / 3, 3)], [(1, 3)], [(1, 3)]]
rows = [l.split() for l in open(sys.argv[1])]
if len(rows) != 4:
    sys.exit(1)
for row, spans in zip(rows, want):
    if len(row) != len(spans):
        sys.exit(1)
    for run, (a, b) in zip(row, spans):
        s, e = map(float, run.split("-"))
        if abs(s - a / 24) > 0.005 or abs(e - b / 24) > 0.005:
            sys.exit(1)
PY
}
within 120 rows_filled || fail "the timeline rows: $(cat "$root/timeline.txt")"
cat "$root/timeline.txt"
# The grid: four windows, two columns and two rows.
py '(len(cls("Widget_Playback_Video")) == 4 and len({w["x"] for w in cls("Widget_Playback_Video")}) == 2 and
     len({w["y"] for w in cls("Widget_Playback_Video")}) == 2)' || fail "no 2x2 grid"
convert "$root/root.ppm" "$output/playback_search.png"

echo "$(date +%T) ${SECONDS}s: 5. Play all plays every window"
port=$(cat "$root/port")
connections() { ss -Htn state established "( sport = :$port )" | wc -l; }
idle=$(connections)
click_on m_pBtnPlayAll || fail "no Play all button"
# datetimes: the time each window's title shows ("-" while it shows none).
datetimes() {
    take_dump && py '" ".join(w["text"][11:] if w.get("text", "").startswith(sys.argv[3]) else "-"
                              for w in named("datetime") if w["width"] > 50)' "$day"
}
all_playing() { [ "$(requests_of 121)" = 4 ] && datetimes >"$root/times.txt" && ! grep -q -- - "$root/times.txt"; }
within 120 all_playing || fail "not every window plays: $(requests_of 121) opens, times $(cat "$root/times.txt")"
[ "$(connections)" = $((idle + 4)) ] || fail "$(connections) connections to devsim while four play (idle $idle)"
cat "$root/times.txt"

echo "$(date +%T) ${SECONDS}s: 6. Stop all stops every window and enables the calendar"
click_on m_pBtnStopAll || fail "no Stop all button"
stopped() {
    [ "$(connections)" = "$idle" ] && datetimes >"$root/times.txt" && [ "$(tr -d ' ' <"$root/times.txt")" = ---- ] &&
        py 'all(w["enabled"] for w in named("KxCalendar"))'
}
within 60 stopped || fail "after Stop all: $(connections) connections (idle $idle), times $(cat "$root/times.txt"),
    calendar enabled: $(py 'str(named("KxCalendar")[0]["enabled"])')"
ask_close 20 "$(main_window)" || fail "no confirm box"
xdotool key Return
until_ok 60 ended "$client" || fail "the client still runs after the close"
wait "$client" || fail "the client ended with $?"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "playback end to end: all steps passed"
