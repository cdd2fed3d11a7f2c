# kxclient's local playback end to end: devsim's two channels (its --dump-source keeps the pictures it sends)
# recorded through the local record page, then the home page's Local Playback tile opens the page (PageShot
# with the legibility check). Channel 1 ticked in the page's channel tree marks today in the calendar; Search
# puts its recording on the first timeline row; Play from window 1's menu runs the window's title clock
# through the recorded span; the pointer over the playing window shows its control bar (PageShot with the
# legibility check) and off it hides it; the window shows devsim's pictures of channel 1 (PSNR against each picture
# of devsim's loop; channel 2's match far worse). An operator without the local playback right is refused by
# the search (UI text 183) and nothing plays. Each client closes in order, without a sanitizer finding.
# Driven with xdotool; widget dumps and page shots from the probe build.
#   localplayback_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXPLAY_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
playtool=$5
output=$6
e2e_name=localplayback
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_localrecord.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_playback_tree.sh"

client_folder client
records="$dir/records"
mkdir -p "$output" "$records" "$dir/source"
export KX_PROBE_LEGIBILITY=1
recorder_device --dump-source "$dir/source"
record_folder_saved
# devsim's picture rate; the recording is long enough for the window to play it still when its picture is
# compared, after the title clock's and the control bar's checks, also on a loaded machine (where those took
# over 20 s and the picture compared was the empty window after the record's end).
fps=25
recorded_seconds=60
day=$(date +%F)
name_of() {
    q "SELECT Name FROM TGroupChannel WHERE NO = $1 AND DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate')"
}
first=$(name_of 0)
[ -n "$first" ] || fail "no stored channel 1"

on_fail() {
    echo "--- index: $(q "SELECT name FROM sqlite_master WHERE name GLOB 'TLocalRecordFileInfo_*'" | tr '\n' ' ')" >&2
    echo "--- devsim's sources: $(ls "$dir/source" | tr '\n' ' ')" >&2
    [ -f "$dir/psnr.txt" ] && { echo "--- pictures:" >&2; cat "$dir/psnr.txt" >&2; }
}

echo "$(date +%T) ${SECONDS}s: 1. Both channels recorded on the local record page"
start
home_tile record "Local Record"
shows 60 kxLocalRecManger || fail "the Local Record tile opened no page"
record_channels record recorded
file=$(files | grep gate-01) || fail "no file of channel 1 among $(files)"
IFS='|' read -r rec_begin rec_end <<<"$(q "SELECT StartTime, EndTime FROM $(index_of "$file")
                                             WHERE filePath = '$file'")"
# The index writes "yyyyMMdd hh:mm:ss"; the title shows "yyyy-MM-dd hh:mm:ss".
dashed() { echo "${1:0:4}-${1:4:2}-${1:6:2}${1:8}"; }
rec_begin=$(dashed "$rec_begin") rec_end=$(dashed "$rec_end")
echo "channel 1 recorded $rec_begin .. $rec_end in $file"
[ "${rec_begin:0:10}" = "$day" ] && [ "${rec_end:0:10}" = "$day" ] ||
    fail "the recording is not of today ($day): $rec_begin .. $rec_end"

echo "$(date +%T) ${SECONDS}s: 2. The Local Playback tile opens the page"
home_tile playback "Local Playback"
shows 60 Local_PlayBack || fail "the Local Playback tile opened no page"
legible_shot localplayback_page Local_PlayBack || fail "the page's PageShot"

# screen: a fresh dump and a root screenshot taken with it.
screen() { take_dump && import -window root -depth 8 "$dir/root.ppm" 2>/dev/null; }
today_marked() { screen && python3 "$e2e_dump" calendar-mark "$dump" "$dir/root.ppm" "$(date +%-d)"; }
# tick_first STEP: channel 1's check box in the page's channel tree clicked (it sits left in its row, as the
# operator sees it); the month search it starts marks today in the calendar.
tick_first() {
    within 60 expand_all 2 || fail "$1: the tree does not open: $(cat "$root/tree.txt")"
    today_marked && fail "$1: today is marked before a channel is ticked"
    local x y h
    read -r _ x y _ h _ < <(awk -v n="$first" '$6 == n' "$root/tree.txt") || fail "$1: no row $first in the tree"
    click_at $((x + 10)) $((y + h / 2))
    within 60 today_marked || fail "$1: the calendar does not mark today after $first was ticked"
}
# window_one_title: the time window 1's title shows.
window_one_title() { take_dump && py 'windows()[0]["datetime"]'; }

echo "$(date +%T) ${SECONDS}s: 3. Channel 1 ticked marks today; Search fills its timeline row"
tick_first tick
click_on tablebtn Search || fail "no Search button"
# searched: the search has ended (no waiting dialog, Search enabled again) with one run on the first
# timeline row where channel 1's recording lies, and none on the others.
searched() {
    echo "searching" >"$dir/search.txt"
    screen || return 1
    grep -q '"className":"WaitingDialog"' "$dump" && return 1
    enabled tablebtn Search || { echo "Search disabled" >"$dir/search.txt"; return 1; }
    python3 "$e2e_dump" timeline-rows "$dump" "$dir/root.ppm" >"$dir/timeline.txt" || return 1
    tr '\n' '|' <"$dir/timeline.txt" >"$dir/search.txt"
    python3 - "$dir/timeline.txt" "$rec_begin" "$rec_end" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1])]
def fraction(text):
    h, m, s = map(int, text[11:19].split(":"))
    return (h * 3600 + m * 60 + s) / 86400
begin, end = fraction(sys.argv[2]), fraction(sys.argv[3])
if len(rows) != 4 or any(rows[1:]) or len(rows[0]) != 1:
    sys.exit(1)
a, b = map(float, rows[0][0].split("-"))
# A pixel of the day's scale is about two minutes wide.
sys.exit(0 if abs(a - begin) < 0.004 and abs(b - end) < 0.004 else 1)
PY
}
within 120 searched || fail "after Search: $(cat "$dir/search.txt") (the timeline rows) for $rec_begin .. $rec_end"
[ "$(window_one_title)" = "0000-00-00 00:00:00" ] || fail "window 1 shows a time before it plays: $(window_one_title)"

echo "$(date +%T) ${SECONDS}s: 4. Play from window 1's menu"
# menu_on_one STEP: a right click on window 1 opens the windows' menu with its Play entry.
menu_on_one() {
    local xy
    xy=$(py 'mid(windows()[0]["video"])') || fail "$1: no window 1"
    xdotool mousemove $xy click 3
    shows 20 m_pLabText Play || fail "$1: the right click on window 1 opened no menu with Play"
}
menu_on_one play
enabled m_pLabText Play || fail "Play is disabled in window 1's menu after the search"
click_on m_pLabText Play || fail "no Play entry"
# seconds_in TEXT: the second of the day of a "yyyy-MM-dd hh:mm:ss" text of today; fails for another day.
seconds_in() {
    [ "${1:0:10}" = "$day" ] || return 1
    echo $((10#${1:11:2} * 3600 + 10#${1:14:2} * 60 + 10#${1:17:2}))
}
# plays_on [AFTER]: window 1's title shows a time of the recording, later than AFTER when given.
plays_on() {
    local t s
    t=$(window_one_title) && s=$(seconds_in "$t") || return 1
    [ "$s" -ge "$(seconds_in "$rec_begin")" ] && [ "$s" -le "$(seconds_in "$rec_end")" ] ||
        fail "window 1 plays at $t, outside $rec_begin .. $rec_end"
    [ -z "${1-}" ] || [ "$s" -gt "$1" ]
}
within 60 plays_on || fail "window 1 shows no time of the recording: '$(window_one_title)'"
shown=$(seconds_in "$(window_one_title)") || fail "window 1 stopped at once: '$(window_one_title)'"
within 30 plays_on "$shown" || fail "window 1's clock stands at $(window_one_title)"

echo "$(date +%T) ${SECONDS}s: 4b. The pointer over playing window 1 shows its control bar"
# The pointer enters through the title bar: the render surface's own X child takes no crossing events.
bar_hidden() { take_dump && ! center previewControlBar >/dev/null; }
# off_windows: the pointer on the Search button, away from every window (the menu's Play left it on window 1).
off_windows() {
    local xy
    xy=$(center tablebtn Search) || fail "no Search button"
    xdotool mousemove $xy
}
off_windows
until_ok 30 bar_hidden || fail "window 1's control bar shows while the pointer is off the windows"
title_xy=$(py '"%d %d" % (windows()[0]["rect"]["x"] + windows()[0]["rect"]["width"] // 2, windows()[0]["rect"]["y"] + 8)') ||
    fail "no window 1"
xdotool mousemove $title_xy
shows 30 previewControlBar || fail "the pointer over window 1 shows no control bar"
legible_shot localplayback_controlbar Local_PlayBack || fail "the control bar's PageShot"
grep -q '"objectName": "previewControlBar"' "$output/localplayback_controlbar.json" ||
    fail "the control bar's PageShot holds no control bar"
# Off the window again, the bar goes and window 1's picture is whole for the comparison below.
off_windows
until_ok 30 bar_hidden || fail "window 1's control bar stays after the pointer left"

# devsim's pictures of both channels, each loop as it sent it.
sources() {
    local n files
    for n in 0 1; do
        files=("$dir/source/ch${n}_"*.h264)
        [ ${#files[@]} = 1 ] && [ -s "${files[0]}" ] || return 1
    done
}
until_ok 30 sources || fail "devsim's sources: $(ls "$dir/source")"
# picture_matches: window 1's picture, cut from a root screenshot, is one of devsim's pictures of channel 1:
# found among the loop's pictures at a small size (area averages, where scaling matters little), it matches
# that picture decoded by ffmpeg and scaled to the window's surface (bilinear, as a player stretches it) at
# 30 dB or more; channel 2's best picture at the small size lies 10 dB below channel 1's.
picture_matches() {
    local surface
    screen && surface=$(py '"%(width)d %(height)d %(x)d %(y)d" % windows()[0]["video"]') || return 1
    /usr/bin/python3 - "$dir" $surface >"$dir/psnr.txt" 2>&1 <<'PY'
import glob
import subprocess
import sys
import numpy as np
folder = sys.argv[1]
width, height, x, y = map(int, sys.argv[2:6])
SMALL = (88, 72)


def ffmpeg(source, filters, size):
    """The RGB pictures ffmpeg makes of source through filters, each of size (width, height)."""
    out = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", source, "-vf", filters, "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    return np.frombuffer(out, np.uint8).reshape(-1, size[1], size[0], 3).astype(np.float32)


def psnr(a, b):
    mse = float(np.mean((a - b) ** 2))
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


shot = folder + "/root.ppm"
shown = ffmpeg(shot, "crop=%d:%d:%d:%d" % (width, height, x, y), (width, height))[0]
shown_small = ffmpeg(shot, "crop=%d:%d:%d:%d,scale=%d:%d:flags=area" % ((width, height, x, y) + SMALL), SMALL)[0]
best = []
for n in (0, 1):
    source = glob.glob("%s/source/ch%d_*.h264" % (folder, n))[0]
    small = ffmpeg(source, "scale=%d:%d:flags=area" % SMALL, SMALL)
    scores = [psnr(p, shown_small) for p in small]
    k = int(np.argmax(scores))
    best.append((k, scores[k], source))
    print("channel %d: picture #%d of %d matches best, %.1f dB at %dx%d" % (n + 1, k, len(small), scores[k],
                                                                           SMALL[0], SMALL[1]))
k, _, source = best[0]
picture = ffmpeg(source, "select=eq(n\\,%d),scale=%d:%d:flags=bilinear" % (k, width, height), (width, height))[0]
full = psnr(picture, shown)
print("channel 1: picture #%d at %dx%d: %.1f dB" % (k, width, height, full))
sys.exit(0 if full >= 30 and best[1][1] <= best[0][1] - 10 else 1)
PY
}
within 30 picture_matches || fail "window 1's picture against devsim's: $(cat "$dir/psnr.txt")"
cat "$dir/psnr.txt"
convert "$dir/root.ppm" "$output/localplayback_playing.png"
close_main "the close"

echo "$(date +%T) ${SECONDS}s: 5. An operator without the local playback right"
# The operator, logged in automatically: every right on both channels but the local playback.
q "UPDATE TUser SET AutoLogin = 0"
q "INSERT INTO TUser(Name, Type, Password, LastLoginPwd, AutoLogin, LoginTimes, LastLoginTime)
   VALUES('op', 1, 'o', 'o', 1, 1, '$day 00:00:00')" || fail "the operator"
q "INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, Playback,
   DownloadRecord, RemoteRecord, LocalPlayBack)
   SELECT u.ID, c.ID, 1, 1, 1, 1, 1, 1, 1, 0 FROM TUser u, TGroupChannel c WHERE u.Name = 'op'"
start
home_tile operator "Local Playback"
shows 60 Local_PlayBack || fail "the operator's Local Playback tile opened no page"
tick_first operator
# The refusal is a pop-up (220 x 165) that closes by itself unless the pointer rests on it: the pointer goes
# onto it once it shows, as an operator's would to read it.
windows_now() { xdotool search --onlyvisible --pid "$client" 2>/dev/null | sort; }
windows_now >"$dir/before.txt"
click_on tablebtn Search || fail "no Search button for the operator"
popup_window() {
    local w
    for w in $(windows_now | comm -13 "$dir/before.txt" -); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$WIDTH" = 220 ] && [ "$HEIGHT" = 165 ] && return 0
    done
    return 1
}
until_ok 30 popup_window || fail "no pop-up after the operator's Search"
popup_window
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
shows_text 20 "$first No permission." ||
    fail "the pop-up does not say '$first No permission.': $(grep -o '"text":"[^"]*"' "$dump" | tail -5)"
[ "$(window_one_title)" = "0000-00-00 00:00:00" ] || fail "the operator's window 1 shows $(window_one_title)"
screen && python3 "$e2e_dump" timeline-rows "$dump" "$dir/root.ppm" >"$dir/timeline.txt" || fail "no timeline"
[ -z "$(tr -d ' \n' <"$dir/timeline.txt")" ] ||
    fail "the operator's timeline shows records: $(tr '\n' '|' <"$dir/timeline.txt")"
menu_on_one operator
enabled m_pLabText Play && fail "Play is enabled in the operator's window 1 menu"
xdotool key Escape
close_main "the operator's close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
