# kxclient's remote playback page end to end: devsim with four channels recorded on the test day (the
# second with two records and a gap), stored with kxdb-tool. The home tile opens the page (PageShot); the
# four channels ticked in the page's tree; Search fills four timeline rows and a 2x2 grid; Play all opens
# one playback per channel in devsim and each window shows its channel's bars; a drag on the second row
# reopens that window's playback at the new time and no other; the speed strip's 1/4 stays in the player
# and 4x reaches devsim as a play control, reverse plays backwards, single frame stands still; Stop all
# ends every playback in devsim and enables the calendar again.
# Driven with xdotool; widget dumps and page shots from the probe build.
#   playback_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=playback
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_playback_tree.sh"

client_folder playback
mkdir -p "$root/source" "$output"
export TZ=UTC
requests="$root/requests.log"
day=$(date -u +%F)
# A second recorded day in the same month, and a day between without records.
if [ "$(date -u +%-d)" -ge 3 ]; then step=-1; else step=1; fi
other=$(date -u -d "$day $((2 * step)) days" +%F)
between=$(date -u -d "$day $step days" +%F)

# devsim: four channels recorded on the test day; the second one twice with a gap between. The login answer
# offers fast play through the device's own speed codes (capability 2) and reverse play (second control
# word, bit 1).
echo Secret-42 >"$root/password"
spawn "$devsim" --port 0 --port-file "$root/port" --user admin --password-file "$root/password" --channels 4 \
    --record "0=${day}T01:00:00..${day}T03:00:00" \
    --record "1=${day}T01:00:00..${day}T01:40:00" --record "1=${day}T02:20:00..${day}T03:00:00" \
    --record "0=${other}T01:00:00..${other}T02:00:00" --record "2=${day}T01:00:00..${day}T03:00:00" --record "3=${day}T01:00:00..${day}T03:00:00" \
    --devinfo 282=02 --devinfo 500=02000000 --dump-source "$root/source" --request-log "$requests" \
    >"$root/devsim.log" 2>&1
until_ok 30 test -s "$root/port" || fail "devsim did not start"
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name vault --address 127.0.0.1 --port "$(cat "$root/port")" --user admin \
    --password-file "$root/password" --channels 4 >"$root/added.log" 2>&1 || fail "add-device: $(cat "$root/added.log")"

# requests_of MAIN: devsim's logged requests of that main type.
requests_of() { grep -c "^$1 " "$requests" 2>/dev/null; }

echo "$(date +%T) ${SECONDS}s: 1. The home tile opens the page"
start
until_ok 120 main_window || fail "no main window"
until_ok 60 take_dump || fail "no widget dump"
xy=$(py 'mid(min(cls("KXTab"), key=lambda w: w["x"])) if cls("KXTab") else None') || fail "no home tab"
xdotool mousemove $xy click 1
shows 60 HomeToolButtonText || fail "no home tiles"
py '"|".join(w.get("text", "") for w in named("HomeToolButtonText"))'
click_on HomeToolButtonText "Remote Playback" || fail "the Remote Playback tile"
shows 60 m_pBtnPlayAll || fail "the tile opened no playback page"
# The page's PageShot names its parts.
page_shot_has playback_page.png Remote_PlayBack KxCalendar m_pBtnPlayAll m_pBtnStopAll m_pBtnLayoutMenu ||
    fail "the page's PageShot"

echo "$(date +%T) ${SECONDS}s: 2. The four channels ticked in the tree"
within 60 expand_all || fail "the tree does not open: $(cat "$root/tree.txt")"
cat "$root/tree.txt"

# day_shot NAME DATE: the calendar button of that day of the shown month, cut from a root screenshot.
day_shot() {
    local x y w h
    import -window root -depth 8 "$root/root.ppm" 2>/dev/null || return 1
    read -r x y w h < <(python3 "$e2e_dump" calendar-day "$dump" "$(date -d "$2" +%-d)") || return 1
    convert "$root/root.ppm" -crop "$((w - 4))x$((h - 4))+$((x + 2))+$((y + 2))" +repage "$root/$1.png"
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
    python3 "$e2e_dump" timeline-rows "$dump" "$root/root.ppm" >"$root/timeline.txt"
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
# Each window shows its channel's bars as devsim's source has them: per bar the middle half of its columns
# between a tenth and three tenths of the height (the bars never move; the band under them does), against
# the source's first picture scaled to the window's surface by ffmpeg.
pictures() {
    take_dump && import -window root -depth 8 "$root/root.ppm" 2>/dev/null || return 1
    py '"\n".join("%d %d %d %d %d" % (n, w["video"]["x"], w["video"]["y"], w["video"]["width"],
                                       w["video"]["height"]) for n, w in enumerate(windows()) if w["video"])' \
        >"$root/surfaces.txt" || return 1
    { echo "surfaces:"; cat "$root/surfaces.txt"; echo "sources:"; ls "$root/source"; } >"$root/psnr.txt"
    [ "$(wc -l <"$root/surfaces.txt")" = 4 ] || return 1
    while read -r n x y w h; do
        # Only the playback streams are dumped: one source per channel.
        set -- "$root/source/ch${n}_"*.h264
        [ $# = 1 ] && [ -s "$1" ] || return 1
        ffmpeg -nostdin -v error -y -i "$1" -frames:v 1 -vf "scale=$w:$h" -f rawvideo -pix_fmt rgb24 \
            "$root/source$n.rgb" 2>>"$root/psnr.txt" || return 1
    done <"$root/surfaces.txt"
    /usr/bin/python3 - "$root/root.ppm" "$root/surfaces.txt" "$root" <<'PY' >"$root/psnr.txt" 2>&1
import sys
import numpy as np
data = open(sys.argv[1], "rb").read()
magic, size, depth, pixels = data.split(b"\n", 3)
width, height = map(int, size.split())
shot = np.frombuffer(pixels, np.uint8, width * height * 3).reshape(height, width, 3)
good = True
for line in open(sys.argv[2]):
    n, x, y, w, h = map(int, line.split())
    source = np.fromfile("%s/source%d.rgb" % (sys.argv[3], n), np.uint8).reshape(h, w, 3).astype(float)
    seen = shot[y:y + h, x:x + w].astype(float)
    rows = slice(h // 10, h * 3 // 10)
    cols = np.concatenate([np.arange(b * w // 8 + w // 32, (b + 1) * w // 8 - w // 32) for b in range(8)])
    mse = np.mean((seen[rows][:, cols] - source[rows][:, cols]) ** 2)
    db = 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)
    print("window %d (%dx%d): %.1f dB" % (n + 1, w, h, db))
    good = good and db >= 30
sys.exit(0 if good else 1)
PY
}
within 60 pictures || fail "the windows' pictures against devsim's sources: $(cat "$root/psnr.txt")"
cat "$root/psnr.txt"

# secs HH:MM:SS: the second of the day.
secs() { echo $((10#${1:0:2} * 3600 + 10#${1:3:2} * 60 + 10#${1:6:2})); }
# states: a fresh dump; each window's title time (HH:MM:SS) and speed label ("-" for none) as a line of
# $root/states.txt. time_of N and speed_of N read window N's from it.
states() {
    take_dump && py '"\n".join("%s %s" % (w["datetime"][11:] or "-", w["speed"] or "-") for w in windows())' \
        >"$root/states.txt"
}
time_of() { sed -n "$1p" "$root/states.txt" | cut -d' ' -f1; }
speed_of() { sed -n "$1p" "$root/states.txt" | cut -d' ' -f2; }
# requests_since MARK: devsim's playback opens ("121 CHANNEL HH:MM:SS" of their begin), repositions and play
# controls ("MAIN SUB PAYLOAD") after the first MARK lines of its request log.
requests_since() {
    tail -n +$(($1 + 1)) "$requests" | python3 -c '
import sys
for line in sys.stdin:
    main, sub, payload = line.split()
    if main == "121":
        b = bytes.fromhex(payload)
        print("121 %d %02d:%02d:%02d" % (int.from_bytes(b[4:8], "little"), b[16], b[17], b[18]))
    elif main in ("123", "124", "405"):
        print(main, sub, payload)'
}
mark() { wc -l <"$requests"; }

echo "$(date +%T) ${SECONDS}s: 6. A drag on the second row repositions the second window only"
# at_second S: "x y" of second S of the day on the second timeline row (zoomed out, the ruler's twelve
# divisions of (width - 200) / 12 pixels each start at x 120).
at_second() {
    py '(lambda t, s: "%d %d" % (t["x"] + 120 + round(s * 12 * ((t["width"] - 200) // 12) / 86400),
                                 t["y"] + 30 + 25 + 10))(cls("Widget_Playback_TimeCtrl")[0], int(sys.argv[3]))' "$1"
}
# The drag runs along the second row from 01:10 in its first record to 02:40 in its second.
target=$(secs 02:40:00)
read -r x1 y <<<"$(at_second "$(secs 01:10:00)")" && read -r x2 _ <<<"$(at_second "$target")" || fail "no timeline"
before=$(mark)
xdotool mousemove "$x1" "$y" mousedown 1 mousemove $((x1 + 4)) "$y" mousemove $(((x1 + x2) / 2)) "$y" \
    mousemove "$x2" "$y" mouseup 1
# seeked: devsim reopened channel 1's playback (a seek restarts it at the new time) and nothing else; the
# second window shows the new time while the others play on from 01:00.
seeked() {
    requests_since "$before" >"$root/since.txt"
    [ "$(wc -l <"$root/since.txt")" = 1 ] && read -r main channel at <"$root/since.txt" && [ "$main" = 121 ] &&
        [ "$channel" = 1 ] && [ $(($(secs "$at") - target)) -ge -300 ] && [ $(($(secs "$at") - target)) -le 300 ] &&
        states && [ "$(time_of 2)" != - ] && [ "$(secs "$(time_of 2)")" -ge $((target - 300)) ]
}
within 60 seeked || fail "after the drag: devsim got $(cat "$root/since.txt"), windows show $(cat "$root/states.txt")"
for n in 1 3 4; do
    [ "$(time_of $n)" != - ] && [ "$(secs "$(time_of $n)")" -lt "$(secs 02:00:00)" ] ||
        fail "window $n moved as well: $(time_of $n)"
done
[ "$(connections)" = $((idle + 4)) ] || fail "$(connections) connections to devsim after the seek (idle $idle)"
requests_since "$before"

echo "$(date +%T) ${SECONDS}s: 7. The speed strip, single frame and reverse on the second window"
# The bar's buttons stay in place: their centres from this dump.
for b in Slower Faster Reverse PlaySingle; do
    xy=$(center "m_pBtn$b") || fail "no m_pBtn$b button"
    declare "at_$b=$xy"
done
xy=$(py 'mid(windows()[1]["rect"])') || fail "no second window"
xdotool mousemove $xy click 1
# press BUTTON [TIMES]: clicks that bar button (the clicks apart, so no double click).
press() {
    local name="at_$1"
    xdotool mousemove ${!name} click --repeat "${2:-1}" --delay 600 1
}
# speed_is N LABEL: window N shows that speed label.
speed_is() { states && [ "$(speed_of "$1")" = "$2" ]; }
# Two steps down to a quarter and two up to 2x are the player's own: devsim is not asked.
before=$(mark)
press Slower 2
within 30 speed_is 2 '>>1/4' || fail "window 2 after two steps slower: $(cat "$root/states.txt")"
[ "$(speed_of 1)" = - ] || fail "window 1 changed speed as well: $(cat "$root/states.txt")"
# The second step up, 4x, reopens channel 1's playback with the device's speed code 2.
press Faster 2
within 30 speed_is 2 '>>4x' || fail "window 2 after two steps faster: $(cat "$root/states.txt")"
# codes_since MARK: the requests since MARK as "MAIN SUB," each.
codes_since() { requests_since "$1" >"$root/since.txt" && cut -d' ' -f1,2 "$root/since.txt" | tr '\n' ,; }
fast() { [ "$(codes_since "$before")" = "121 1,124 2," ]; }
within 30 fast || fail "devsim after 1/4 and 4x: $(cat "$root/since.txt")"
requests_since "$before"
# Reverse: reopened with code 20 and its time block; the title clock runs backwards.
before=$(mark)
states || fail "no dump"
from=$(time_of 2)
press Reverse
reversed() {
    [ "$(codes_since "$before")" = "121 1,124 20," ] && [ "$(awk '{print length($3)}' "$root/since.txt" | tail -1)" = 32 ]
}
within 30 reversed || fail "devsim after reverse: $(cat "$root/since.txt")"
backwards() {
    states && [ "$(speed_of 2)" = '<<1x' ] && [ "$(time_of 2)" != - ] && [ "$(secs "$(time_of 2)")" -lt "$(secs "$from")" ]
}
within 60 backwards || fail "window 2 does not play backwards from $from: $(cat "$root/states.txt")"
# Single frame: the picture stands still while window 1 plays on.
press PlaySingle
within 30 speed_is 2 '>>>' || fail "window 2 after single frame: $(cat "$root/states.txt")"
# window1_on SECONDS: window 1's clock is that far past $ref.
window1_on() { states && [ "$(time_of 1)" != - ] && [ "$(secs "$(time_of 1)")" -ge $(($(secs "$ref") + $1)) ]; }
# The title may still show the one picture the step brought; from then on window 2 stands still.
ref=$(time_of 1)
within 60 window1_on 2 || fail "window 1 stopped as well: $(cat "$root/states.txt")"
still=$(time_of 2) ref=$(time_of 1)
within 60 window1_on 3 || fail "window 1 stopped as well: $(cat "$root/states.txt")"
[ "$(time_of 2)" = "$still" ] || fail "window 2 moved from $still to $(time_of 2) after a single frame"

echo "$(date +%T) ${SECONDS}s: 8. Stop all stops every window and enables the calendar"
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
